// Vertex-animated mesh groups on a recording stand-in for GL: the welded
// static buffer against a count made here, frame interpolation, the cache of
// animated vertex buffers, the layout switch when normal maps come and go,
// tags, drawing and the refusal of groups beyond 16-bit indices.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "gl/gl.h"
#include "gl/texture.h"
#include "glrecorder.h"
#include "models/modelrender.h"
#include "models/vertmodel.h"
#include "render/geometry.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "vertfixtures.h"

namespace {

struct testvertmodel : vertmodel
{
    // Each test that draws or measures a model builds one of these; the name is just a label for
    // the instance.
    explicit testvertmodel(const char *name) : vertmodel(name) {}
    int type() const override { return modelmd3; }
};

// A model with one part drawing the group (owned here, not cached).
struct drawn
{
    testvertmodel model{"vertmodeltest"};
    // Owned: the destructor cleans it up and deletes it, so pass a group made with new, and pass
    // it to one drawn only.
    vertmodel::vertmeshgroup *group;
    animmodel::part *part;
    explicit drawn(vertmodel::vertmeshgroup *g) : group(g)
    {
        part = &model.addpart();
        // The part gets its group before initskins(), so the meshes are in place when the skins
        // are set up.
        part->meshes = g;
        part->initskins();
    }
    ~drawn()
    {
        // cleanup() comes first because it needs a live group to give back its GL buffers. A drawn
        // is local to a test body, so this happens while the fixture's recorder still exists.
        group->cleanup();
        delete group;
    }
};

// Builds an animation state from bare numbers. The current pose lies t of the way from frame1 to
// frame2, the previous one prevt of the way from prev1 to prev2, and blend is the weight of the
// current pose. The default blend of 1 leaves the previous pose out. state(1, 1, 0, 0.25f, 0, 0,
// 0) is a quarter of the way from frame 0 to frame 1. Flags and owner are left for the caller to
// set.
partanimstate state(int frame1, int frame2, float t, float blend = 1, int prev1 = 0, int prev2 = 0, float prevt = 0)
{
    partanimstate as;
    as.cur.frame1 = frame1;
    as.cur.frame2 = frame2;
    as.cur.t = t;
    as.blend = blend;
    as.prev.frame1 = prev1;
    as.prev.frame2 = prev2;
    as.prev.t = prevt;
    return as;
}

// Copies instead of casting, since an offset into the bytes need not be aligned for T. T must be
// trivially copyable, and offset + sizeof(T) must lie within the vector, as nothing here checks
// it.
template<class T> T readat(const std::vector<unsigned char> &bytes, size_t offset)
{
    T v;
    memcpy(&v, &bytes[offset], sizeof(T));
    return v;
}

// Position, texture coordinates and normal, the eight floats of a 32-byte vertex. Tuples order
// themselves, which is what std::set needs, and compare exactly: vertices that differ in the last
// bit of one float count as two.
typedef std::tuple<float, float, float, float, float, float, float, float> normalkey;
// Here the tangent frame is held as packed shorts, so frames that become equal once packed count
// as one vertex, just as their uploaded bytes would be equal.
typedef std::tuple<float, float, float, float, float, short, short, short, short> tangentkey;

const char *newestline() { return conlines.count ? conlines.line(0).text : ""; }

struct VertModel : testing::Test
{
    glrecorder gl;
    // Read while the fixture is constructed, before SetUp() overwrites both globals; TearDown()
    // puts them back for the next test.
    int savedbump = bumpmodels, savedmillis = gamemillis;
    void SetUp() override
    {
        bumpmodels = 1;
        // A fixed clock. Tests about the buffer cache advance it themselves, so two calls fall in
        // the same frame unless a test adds to gamemillis between them.
        gamemillis = 1000;
    }
    void TearDown() override
    {
        // As the end of a run of instances does: nothing stays bound.
        unbindvertexbuffers();
        bumpmodels = savedbump;
        gamemillis = savedmillis;
        // Shader binding is global too, so it is cleared to keep one test from starting with what
        // another had bound.
        boundshader = nullptr;
    }
};

} // namespace

// Welding is checked in two independent ways: the vertex count against a set of distinct records,
// then the uploaded bytes decoded through the uploaded indices and compared with the source
// meshes.
TEST_F(VertModel, StaticGroupWeldsIntoOneBuffer)
{
    // A box with shared face corners, the same box with a vertex per corner,
    // and the box again: the corner list welds onto the first box's vertices.
    for(bool tangents : {false, true})
    {
        SCOPED_TRACE(tangents ? "tangent layout" : "normal layout");
        gl.clear();
        drawn d(vertfixture::group("static", 1, {"box", "corners", "box"}));
        vertmodel::vertmeshgroup &g = *d.group;
        // Entry 0 is the one a static group uses, as the updatevertbuf() calls at the end confirm.
        g.genvbo(tangents, g.vertbufs[0]);

        // The count made here: distinct records of every triangle corner.
        std::set<normalkey> normals;
        std::set<tangentkey> frames;
        for(animmodel::mesh *mm : g.meshes)
        {
            const vertmodel::vertmesh &m = *static_cast<vertmodel::vertmesh *>(mm);
            // Vertices are stored frame after frame; with a single frame the first numverts
            // entries are the whole array.
            for(int i = 0; i < m.numverts; i++)
            {
                const vec3f &p = m.verts[i].pos, &n = m.verts[i].norm;
                const vec2f &tc = m.texcoords[i];
                normals.insert(normalkey(p.x, p.y, p.z, tc.x, tc.y, n.x, n.y, n.z));
                // Tangent frames are read only in the tangent pass, after genvbo(true) has run for
                // this group.
                if(!tangents) continue;
                short q[4];
                packtangent(m.tangentframes[i], q);
                frames.insert(tangentkey(p.x, p.y, p.z, tc.x, tc.y, q[0], q[1], q[2], q[3]));
            }
        }
        int want = tangents ? int(frames.size()) : int(normals.size());
        // Six faces with four corners each. Faces do not share vertices because their normals
        // differ, and all three meshes describe the same 24 records.
        EXPECT_EQ(want, 24);
        EXPECT_EQ(g.vertcount, want);
        // Both layouts start with 12 bytes of position and 8 of texture coordinates; then come 12
        // bytes of normal, making 32, or 8 bytes of packed tangent frame, making 28.
        EXPECT_EQ(g.vertstride, tangents ? 28 : 32);
        EXPECT_EQ(g.hastangents, tangents);

        std::vector<glcall> statics = gl.uploads(GL_STATIC_DRAW);
        // The next lines rely on the order of the uploads: vertices first, indices second.
        ASSERT_EQ(statics.size(), 2u);
        EXPECT_TRUE(gl.uploads(GL_STREAM_DRAW).empty());
        const glcall &verts = statics[0], &elems = statics[1];
        EXPECT_EQ(verts.target, GLenum(GL_ARRAY_BUFFER));
        EXPECT_EQ(verts.buffer, g.vertbufs[0].vertbuf);
        EXPECT_EQ(verts.data.size(), size_t(want) * g.vertstride);
        EXPECT_EQ(elems.target, GLenum(GL_ELEMENT_ARRAY_BUFFER));
        EXPECT_EQ(elems.buffer, g.indexbuf);
        // Three meshes of 12 triangles, 36 indices each. Welding removes vertices but keeps every
        // index.
        ASSERT_EQ(elems.data.size(), 3u * 36 * sizeof(ushort));

        // The uploaded bytes give back every corner of every mesh.
        int offsets[3] = {0, 24, 24};
        // firstvert is the number of vertices in the buffer when the mesh was added. The first box
        // adds 24, so both later meshes have 24 there, although their indices run from 0 to 23.
        for(int j = 0; j < g.meshes.length; j++)
        {
            const vertmodel::vertmesh &m = *static_cast<vertmodel::vertmesh *>(g.meshes[j]);
            EXPECT_EQ(m.firstvert, offsets[j]);
            EXPECT_EQ(m.firstindex, 36 * j);
            EXPECT_EQ(m.indexcount, 36);
            EXPECT_EQ(m.lowvert, 0);
            EXPECT_EQ(m.highvert, 23);
            for(int t = 0; t < m.numtris; t++)
                for(int k = 0; k < 3; k++)
                {
                    // Triangles and their corners keep their order in the index buffer. For mesh
                    // 1, triangle 2, corner 1 the index is number 36 + 6 + 1 = 43, at byte 86.
                    ushort index = readat<ushort>(elems.data, 2 * size_t(m.firstindex + 3 * t + k));
                    // An ASSERT, because an index past the end would make the reads below leave
                    // the vertex data.
                    ASSERT_LT(index, want);
                    int corner = m.tris[t].vert[k];
                    size_t at = size_t(index) * g.vertstride;
                    EXPECT_EQ(readat<vec3f>(verts.data, at), m.verts[corner].pos);
                    vec2f tc = readat<vec2f>(verts.data, at + 12);
                    EXPECT_EQ(tc.x, m.texcoords[corner].x);
                    EXPECT_EQ(tc.y, m.texcoords[corner].y);
                    // Only the plain layout has a float normal at byte 20; the tangent layout has
                    // four shorts in that place.
                    if(!tangents)
                    {
                        EXPECT_EQ(readat<vec3f>(verts.data, at + 20), m.verts[corner].norm);
                    }
                }
        }
        // The two later meshes add no vertex and draw from the first's.
        EXPECT_LT(static_cast<vertmodel::vertmesh *>(g.meshes[1])->lowvert, static_cast<vertmodel::vertmesh *>(g.meshes[1])->firstvert);
        EXPECT_LT(static_cast<vertmodel::vertmesh *>(g.meshes[2])->lowvert, static_cast<vertmodel::vertmesh *>(g.meshes[2])->firstvert);

        // Drawing uses the built buffers: nothing is uploaded again.
        gl.clear();
        // Twice, as a single call would not show that repeated draws also return entry 0 without
        // an upload.
        EXPECT_EQ(g.updatevertbuf(state(0, 0, 0), tangents), &g.vertbufs[0]);
        EXPECT_EQ(g.updatevertbuf(state(0, 0, 0), tangents), &g.vertbufs[0]);
        EXPECT_TRUE(gl.named("glBufferData").empty());
    }
}

TEST_F(VertModel, BlendFrames)
{
    // One vertex moving along x: at x = 4 f in frame f, its normal turning
    // from +x (even frames) to +y (odd frames), its tangent frame from
    // (0, 0, 0, 1) to (0, 0, 1, 0).
    vertmodel::vertmeshgroup g;
    // The mesh is filled by hand and blendframes() writes to plain memory, so this test needs no
    // GL buffers.
    g.framecount = 6;
    vertmodel::vertmesh m;
    m.group = &g;
    m.numverts = 1;
    // One vertex in each of six frames, so the frame number is also the array index.
    m.verts = new vertmodel::vert[6];
    m.tangentframes = new quatf[6];
    for(int f = 0; f < 6; f++)
    {
        m.verts[f].pos = vec3f(4.0f * f, 0, 0);
        m.verts[f].norm = f % 2 ? vec3f(0, 1, 0) : vec3f(1, 0, 0);
        m.tangentframes[f] = f % 2 ? quatf(0, 0, 1, 0) : quatf(0, 0, 0, 1);
    }
    struct
    {
        const char *what;
        partanimstate as;
        // Expected x. For the two moving pairs, the current pose between frames 2 and 3 is at 10,
        // the previous one between 0 and 1 is at 2, and equal weights give 6.
        float x;
        // Blended normals are not brought back to unit length: halfway between +x and +y is (0.5,
        // 0.5, 0).
        vec3f norm;
        // Packed components, with 1 stored as 32767 and fractions cut off, not rounded: 0.5 gives
        // 16383 (from 16383.5), 0.25 gives 8191 and 0.75 gives 24575.
        short tz, tw;
    } cases[] = {
        {"one frame", state(2, 2, 0.7f), 8, {1, 0, 0}, 0, 32767},
        {"halfway", state(0, 1, 0.5f), 2, {0.5f, 0.5f, 0}, 16383, 16383},
        {"blend 0.25 from 0 to 4", state(1, 1, 0, 0.25f, 0, 0, 0), 1, {0.75f, 0.25f, 0}, 8191, 24575},
        {"blend of two moving pairs", state(2, 3, 0.5f, 0.5f, 0, 1, 0.5f), 6, {0.5f, 0.5f, 0}, 16383, 16383},
        {"blend 1 ignores prev", state(4, 4, 0, 1, 0, 0, 0), 16, {1, 0, 0}, 0, 32767},
    };
    // When both frames of a pair are the same, the weight has no effect: frames 2 and 2 at 0.7
    // still give x = 8.
    for(const auto &k : cases)
    {
        SCOPED_TRACE(k.what);
        for(bool tangents : {false, true})
        {
            unsigned char out[32];
            // Filled with a marker value so that bytes blendframes() does not write can be told
            // from those it does.
            memset(out, 0xAB, sizeof(out));
            // The stride is 32 for both layouts; with one vertex it does not affect where anything
            // is written.
            m.blendframes(k.as, tangents, out, 32);
            vec3f pos;
            memcpy(&pos, out, sizeof(pos));
            EXPECT_FLOAT_EQ(pos.x, k.x);
            EXPECT_EQ(out[12], 0xAB) << "texture coordinates are left alone";
            if(!tangents)
            {
                vec3f n;
                memcpy(&n, out + 20, sizeof(n));
                EXPECT_FLOAT_EQ(n.x, k.norm.x);
                EXPECT_FLOAT_EQ(n.y, k.norm.y);
                EXPECT_FLOAT_EQ(n.z, k.norm.z);
                continue;
            }
            short q[4];
            // The four shorts take bytes 20 to 27, the place where the plain layout starts its
            // normal.
            memcpy(q, out + 20, sizeof(q));
            EXPECT_EQ(q[0], 0);
            EXPECT_EQ(q[2], k.tz);
            EXPECT_EQ(q[3], k.tw);
            EXPECT_EQ(out[28], 0xAB) << "the tangent layout ends at 28 bytes";
        }
    }
}

TEST(VertModelStates, Equality)
{
    struct
    {
        const char *what;
        // The order matters for reading the cases: the first state is the one a buffer was filled
        // for, the second the one about to be drawn.
        partanimstate cached, other;
        // True means the cached buffer can be drawn as it is. Values that cannot change the result
        // are ignored: the weight when both frames are equal, and the previous pose when both
        // blends are 1 or more, as with 1 and 1.5.
        bool same;
    } cases[] = {
        {"same frames", state(1, 2, 0.5f), state(1, 2, 0.5f), true},
        {"one frame, any weight", state(3, 3, 0.1f), state(3, 3, 0.9f), true},
        {"two frames, other weight", state(1, 2, 0.5f), state(1, 2, 0.6f), false},
        {"other frame", state(1, 2, 0.5f), state(1, 3, 0.5f), false},
        {"cached unblended, other blending", state(1, 2, 0.5f), state(1, 2, 0.5f, 0.5f), false},
        {"both unblended, prev differs", state(1, 2, 0.5f, 1, 4, 5), state(1, 2, 0.5f, 1.5f, 7, 8), true},
        {"same blend and prev", state(1, 2, 0.5f, 0.5f, 4, 5, 0.25f), state(1, 2, 0.5f, 0.5f, 4, 5, 0.25f), true},
        {"other blend", state(1, 2, 0.5f, 0.5f, 4, 5), state(1, 2, 0.5f, 0.25f, 4, 5), false},
        {"other prev", state(1, 2, 0.5f, 0.5f, 4, 5), state(1, 2, 0.5f, 0.5f, 4, 6), false},
        {"fresh entry", vertmodel::vertbufentry().as, state(0, 0, 0), false},
    };
    // The last case guards the first draw: a new entry must not match frame 0, or a buffer that
    // was never filled would be taken as ready.
    for(const auto &k : cases) EXPECT_EQ(samevertanimstate(k.cached, k.other), k.same) << k.what;
}

TEST_F(VertModel, AnimatedBufferCache)
{
    // Twenty frames, so that the states up to frame 19 used below all exist.
    drawn d(vertfixture::group("animated", 20, {"box", "box"}));
    vertmodel::vertmeshgroup &g = *d.group;
    // Subtracting the start of the array turns the returned entry into its index. This needs a
    // group that is not refused, since updatevertbuf() returns null for one that is.
    auto entryof = [&](const partanimstate &as) { return int(g.updatevertbuf(as, false) - g.vertbufs); };
    // A running total, as the recorder is not cleared in this test; each newly animated state adds
    // one upload.
    auto streams = [&]() { return int(gl.uploads(GL_STREAM_DRAW).size()); };

    // Animated groups keep their vertex-per-mesh layout: no welding.
    EXPECT_EQ(entryof(state(0, 1, 0.5f)), 0);
    // Two boxes of 24 vertices. They are identical, yet both stay in the buffer, and the second
    // box has the range 24 to 47.
    EXPECT_EQ(g.vertcount, 48);
    EXPECT_EQ(static_cast<vertmodel::vertmesh *>(g.meshes[1])->firstvert, 24);
    EXPECT_EQ(static_cast<vertmodel::vertmesh *>(g.meshes[1])->lowvert, 24);
    EXPECT_EQ(static_cast<vertmodel::vertmesh *>(g.meshes[1])->highvert, 47);
    ASSERT_EQ(streams(), 1);
    EXPECT_EQ(gl.uploads(GL_STREAM_DRAW)[0].data.size(), 48u * 32);
    // The top of the box halfway between frames 0 and 1.
    std::vector<unsigned char> bytes = gl.uploads(GL_STREAM_DRAW)[0].data;
    // The box top is at z = 4 in frame 0 and rises by 1 per frame, so halfway to frame 1 it is at
    // 4.5.
    EXPECT_FLOAT_EQ(readat<vec3f>(bytes, 4 * 32).z, 4.5f);
    // Blending leaves texture coordinates alone, so this shows that they were put into the buffer
    // separately.
    EXPECT_EQ(readat<vec2f>(bytes, 2 * 32 + 12).x, 1.0f);

    // A second instance in the same state, in the same frame: no upload.
    EXPECT_EQ(entryof(state(0, 1, 0.5f)), 0);
    EXPECT_EQ(streams(), 1);

    // Sixteen more states in this frame: entries 1 to 15, then the last
    // one is overwritten again.
    for(int i = 1; i <= 16; i++) EXPECT_EQ(entryof(state(i, i, 0)), minimum(i, 15)) << i;
    // One upload for the first state and one for each of the sixteen that followed. Frame 16 found
    // every entry in use and took entry 15 from frame 15.
    EXPECT_EQ(streams(), 17);
    EXPECT_EQ(g.vertbufs[15].as.cur.frame1, 16);

    // The next frame: a state still cached is drawn from its entry; a new
    // one takes the first entry not used in this frame.
    gamemillis += 16;
    // A hit also marks the entry as used in this frame. After entries 5 and 0 are hit, entry 1 is
    // the first free one for frame 19, and entry 2 follows for frame 18.
    EXPECT_EQ(entryof(state(5, 5, 0)), 5);
    EXPECT_EQ(streams(), 17);
    EXPECT_EQ(entryof(state(0, 1, 0.5f)), 0);
    EXPECT_EQ(entryof(state(19, 19, 0)), 1);
    EXPECT_EQ(entryof(state(18, 18, 0)), 2);
    // The two hits cost nothing; only frames 19 and 18 were uploaded.
    EXPECT_EQ(streams(), 19);
    // An entry that is not drawn keeps the time of its last use, which is what makes it free for
    // reuse.
    EXPECT_EQ(g.vertbufs[15].millis, gamemillis - 16);

    // One element buffer for all entries.
    EXPECT_EQ(gl.uploads(GL_STATIC_DRAW).size(), 1u);
}

TEST_F(VertModel, EarlierEntriesBeforeNeverUsedOnes)
{
    drawn d(vertfixture::group("reuse", 8, {"box"}));
    vertmodel::vertmeshgroup &g = *d.group;
    auto entryof = [&](const partanimstate &as) { return int(g.updatevertbuf(as, false) - g.vertbufs); };
    EXPECT_EQ(entryof(state(1, 1, 0)), 0);
    EXPECT_EQ(entryof(state(2, 2, 0)), 1);
    gamemillis += 10;
    // A hit renews entry 0, so the search for a free entry has to pass over it.
    EXPECT_EQ(entryof(state(1, 1, 0)), 0);
    // Entry 1 was used in an earlier frame and comes before the never-used
    // entry 2.
    EXPECT_EQ(entryof(state(3, 3, 0)), 1);
    EXPECT_EQ(entryof(state(4, 4, 0)), 2);
    // State 2 was in entry 1 until state 3 replaced it, so it is a miss now. Entries 0 to 2 are
    // all used in this frame, which leaves entry 3.
    EXPECT_EQ(entryof(state(2, 2, 0)), 3);
}

TEST_F(VertModel, LayoutFollowsNormalMaps)
{
    drawn d(vertfixture::group("bumpy", 3, {"box", "box"}));
    vertmodel::vertmeshgroup &g = *d.group;
    partanimstate as = state(0, 1, 0.25f);
    // What drawing does before the skins: the buffers for the layout and
    // the attributes.
    auto show = [&](bool tangents) {
        vertmodel::vertbufentry *e = g.updatevertbuf(as, tangents);
        // A failed ASSERT returns from the lambda only, which must therefore return void; the test
        // itself goes on.
        ASSERT_NE(e, nullptr);
        g.bindattribs(*e, false);
    };

    show(true);
    ASSERT_EQ(gl.uploads(GL_STREAM_DRAW).size(), 1u);
    EXPECT_EQ(gl.uploads(GL_STREAM_DRAW)[0].data.size(), 48u * 28);
    EXPECT_TRUE(g.hastangents);
    // Tangent frames have been made by now for every mesh of the group, as packing them into the
    // buffer needs them.
    for(animmodel::mesh *m : g.meshes) EXPECT_NE(static_cast<vertmodel::vertmesh *>(m)->tangentframes, nullptr);
    std::vector<glcall> pointers = gl.named("glVertexAttribPointer");
    ASSERT_FALSE(pointers.empty());
    for(const glcall &c : pointers) EXPECT_EQ(c.stride, 28);

    // Normal maps off: the buffers go and come back with the 32-byte layout,
    // uploaded again although the state is the same.
    gl.clear();
    // Kept because the switch replaces the index buffer too, and its old name is needed to find it
    // among the deletions.
    uint oldindex = g.indexbuf;
    show(false);
    EXPECT_FALSE(g.hastangents);
    std::vector<glcall> deleted = gl.named("glDeleteBuffers");
    // One index buffer and one vertex buffer: a single state was drawn, so just one entry had a
    // buffer to delete.
    EXPECT_EQ(deleted.size(), 2u);
    bool indexdeleted = false;
    for(const glcall &c : deleted) indexdeleted |= c.buffer == oldindex;
    EXPECT_TRUE(indexdeleted);
    // The switch has to drop the cached state along with the buffer. Otherwise the unchanged state
    // would count as a hit and nothing would be uploaded.
    ASSERT_EQ(gl.uploads(GL_STREAM_DRAW).size(), 1u);
    EXPECT_EQ(gl.uploads(GL_STREAM_DRAW)[0].data.size(), 48u * 32);
    EXPECT_EQ(gl.uploads(GL_STATIC_DRAW).size(), 1u);
    for(const glcall &c : gl.named("glVertexAttribPointer")) EXPECT_EQ(c.stride, 32);

    // A static group switches the same way ahead of drawing, as its part's
    // skins and bumpmodels ask.
    drawn s(vertfixture::group("bumpystatic", 1, {"box"}));
    gltexture bump;
    // The skin's normal map and bumpmodels together ask for tangents; below, clearing bumpmodels
    // is enough to go back, with the map still set.
    s.part->skins[0].normalmap = &bump;
    bumpmodels = 1;
    gl.clear();
    s.group->preload(s.part);
    // For a static group preload() does all the work: vertices and indices are uploaded with no
    // draw call made.
    ASSERT_EQ(gl.uploads(GL_STATIC_DRAW).size(), 2u);
    EXPECT_EQ(gl.uploads(GL_STATIC_DRAW)[0].data.size(), 24u * 28);
    bumpmodels = 0;
    gl.clear();
    s.group->preload(s.part);
    ASSERT_EQ(gl.uploads(GL_STATIC_DRAW).size(), 2u);
    EXPECT_EQ(gl.uploads(GL_STATIC_DRAW)[0].data.size(), 24u * 32);
}

TEST_F(VertModel, DrawsEveryMeshFromItsRange)
{
    drawn d(vertfixture::group("draw", 4, {"box", "corners"}, {{"tag_top", vec3f(0, 0, 4)}}));
    vertmodel::vertmeshgroup &g = *d.group;
    // A bare link with a tag number and no part behind it, since only its matrix is looked at. The
    // reference stays good because no further link is added.
    partlink &l = d.part->links.add();
    l.tag = 0;
    // These counters are global and keep growing, so the end of the test compares differences.
    int calls = drawcalls, verts = extraverts;
    partanimstate as = state(0, 1, 0.5f);
    as.owner = d.part;

    struct
    {
        const char *what;
        int flags;
        bool draws;
        // One bit per attribute array. The last case expects array 0 because the shape-only case
        // before it left that on and a state without drawing touches no GL state, so the order of
        // the cases matters.
        int enabled;  // the attribute arrays left on
    } cases[] = {
        {"plain", 0, true, 1 << 0 | 1 << 2 | 1 << 4},
        {"shape only", animshapeonly, true, 1 << 0},
        {"no draw", animnodraw, false, 1 << 0},
    };
    for(const auto &k : cases)
    {
        SCOPED_TRACE(k.what);
        gl.clear();
        as.cur.anim = k.flags;
        // Reset so that the place found after a case was written by that case and not left by an
        // earlier one.
        l.matrix = mat4f();
        if(k.draws)
        {
            // The draw as render makes it, each mesh once its skin is bound.
            vertmodel::vertbufentry *e = g.updatevertbuf(as, false);
            ASSERT_NE(e, nullptr);
            g.bindattribs(*e, (k.flags & animshapeonly) != 0);
            for(animmodel::mesh *m : g.meshes) g.drawmesh(*static_cast<vertmodel::vertmesh *>(m));
        }
        else g.render(&as, 0, vec3f(), vec3f(), nullptr, d.part);
        std::vector<glcall> draws = gl.named("glDrawRangeElements");
        if(!k.draws)
        {
            // Only the tags' places are written: halfway between frames 0
            // and 1 the tag is at z 4.5 and its axes are not renormalised.
            EXPECT_TRUE(gl.calls().empty());
            // The tag's place is multiplied by the model's scale, while the axes below are not.
            EXPECT_FLOAT_EQ(l.matrix.d.z, 4.5f * d.model.scale);
            EXPECT_FLOAT_EQ(l.matrix.a.x, 0.5f);
            EXPECT_FLOAT_EQ(l.matrix.a.y, 0.5f);
            EXPECT_FLOAT_EQ(l.matrix.d.w, 1);
            EXPECT_FLOAT_EQ(l.matrix.a.w, 0);
        }
        else
        {
            ASSERT_EQ(draws.size(), 2u);
            for(int i = 0; i < 2; i++)
            {
                const vertmodel::vertmesh &m = *static_cast<vertmodel::vertmesh *>(g.meshes[i]);
                EXPECT_EQ(draws[i].target, GLenum(GL_TRIANGLES));
                EXPECT_EQ(draws[i].start, GLuint(m.lowvert));
                EXPECT_EQ(draws[i].end, GLuint(m.highvert));
                EXPECT_EQ(draws[i].size, 36);
                EXPECT_EQ(draws[i].usage, GLenum(GL_UNSIGNED_SHORT));
                // The offset is in bytes into the bound index buffer, two bytes per index.
                EXPECT_EQ(draws[i].offset, size_t(m.firstindex) * 2);
            }
            // The box fills vertices 0 to 23 and the 36 corners fill 24 to 59; the second mesh
            // starts after 36 indices, at byte 72.
            EXPECT_EQ(draws[1].start, 24u);
            EXPECT_EQ(draws[1].end, 59u);
            EXPECT_EQ(draws[1].offset, 72u);
        }
        EXPECT_EQ(gl.enabledattribs(), k.enabled);
    }
    // Two meshes in each of the two cases that draw.
    EXPECT_EQ(drawcalls - calls, 4);
    // Counts the vertices in each mesh's range, not its indices: the box adds 24 although it draws
    // 36 indices.
    EXPECT_EQ(extraverts - verts, 2 * (24 + 36));
}

TEST_F(VertModel, Tags)
{
    vertmodel::vertmeshgroup *g = vertfixture::group("tags", 3, {"box"}, {{"tag_weapon", vec3f(1, 0, 2)}, {"tag_head", vec3f(0, 0, 4)}});
    drawn d(g);
    EXPECT_EQ(g->lookuptag("tag_weapon"), 0);
    EXPECT_EQ(g->lookuptag("tag_head"), 1);
    EXPECT_EQ(g->lookuptag("tag_none"), -1);
    EXPECT_STREQ(g->tagname(1), "tag_head");
    // Only frame 0 names tags: a name in a later frame is never found.
    g->tags[g->tagcount].name = dupstring("tag_later");
    // Tags are stored frame after frame, so the entry at tagcount is the first tag of frame 1,
    // outside the part that lookuptag() searches.
    EXPECT_EQ(g->lookuptag("tag_later"), -1);

    d.model.scale = 2;
    d.part->translate = vec3f(0, 0, 1);
    struct
    {
        const char *what;
        partanimstate as;
        // Expected place in model units, before translate and scale, and the blended x axis. The
        // tag rises by 1 and makes a quarter turn per frame, so its axis is (1, 0, 0), (0, 1, 0)
        // and (-1, 0, 0) in frames 0, 1 and 2.
        vec3f at, xaxis;
    } cases[] = {
        {"frame 1", state(1, 1, 0), {1, 0, 3}, {0, 1, 0}},
        {"frames 1 to 2 at 0.25", state(1, 2, 0.25f), {1, 0, 3.25f}, {-0.25f, 0.75f, 0}},
        {"blend 0.25 from frame 0", state(2, 2, 0, 0.25f, 0, 0, 0), {1, 0, 2.5f}, {0.5f, 0, 0}},
    };
    // In the last case frame 2 has weight 0.25 against frame 0: z is 0.25 * 4 + 0.75 * 2 = 2.5,
    // and the x axis is 0.75 - 0.25 = 0.5 long.
    for(const auto &k : cases)
    {
        SCOPED_TRACE(k.what);
        mat4f m;
        g->calctagmatrix(d.part, 0, k.as, m);
        // translate is added before scaling. In frame 1 the tag is at z = 3, so the matrix must
        // hold (3 + 1) * 2 = 8.
        vec3f at = (k.at + d.part->translate) * 2;
        EXPECT_FLOAT_EQ(m.d.x, at.x);
        EXPECT_FLOAT_EQ(m.d.y, at.y);
        EXPECT_FLOAT_EQ(m.d.z, at.z);
        EXPECT_FLOAT_EQ(m.a.x, k.xaxis.x);
        EXPECT_FLOAT_EQ(m.a.y, k.xaxis.y);
        EXPECT_FLOAT_EQ(m.a.z, k.xaxis.z);
    }
}

TEST_F(VertModel, LinkedPartBoundsUseFrameZeroTags)
{
    // A one-frame host with a tag on its top carries a second box there; an
    // animated host places it at frame 0's tag too.
    for(int frames : {1, 5})
    {
        SCOPED_TRACE(frames);
        testvertmodel m("linked");
        vertmodel::vertmeshgroup *host = vertfixture::group("host", frames, {"box"}, {{"tag_top", vec3f(0.5f, 0, 4)}});
        vertmodel::vertmeshgroup *rider = vertfixture::group("rider", 1, {"box"});
        // p is still used after the second addpart(), so adding a part must not move the ones
        // already there.
        animmodel::part &p = m.addpart(), &q = m.addpart();
        p.meshes = host;
        q.meshes = rider;
        p.initskins();
        q.initskins();
        ASSERT_TRUE(p.link(&q, "tag_top"));
        vec3f center, radius;
        m.calcbb(center, radius);
        // The host reaches from z = 0 to 4 and the rider on its tag from 4 to 8. The five-frame
        // host gives the same result although its top rises in later frames.
        EXPECT_FLOAT_EQ(center.z + radius.z, 8);
        EXPECT_FLOAT_EQ(center.z - radius.z, 0);
        // The rider is shifted by 0.5 and reaches x = 1.5, while the lower limit of -1 comes from
        // the host.
        EXPECT_FLOAT_EQ(center.x + radius.x, 1.5f);
        EXPECT_FLOAT_EQ(center.x - radius.x, -1);
        delete host;
        delete rider;
    }
}

TEST_F(VertModel, CleanupDropsBuffersUntilTheNextDraw)
{
    drawn d(vertfixture::group("cleanup", 2, {"box"}));
    vertmodel::vertmeshgroup &g = *d.group;
    partanimstate as = state(0, 1, 0.5f);
    ASSERT_NE(g.updatevertbuf(as, false), nullptr);
    g.cleanup();
    // Zero is the mark for a buffer that does not exist, and it makes the next draw build a new
    // one.
    EXPECT_EQ(g.indexbuf, 0u);
    EXPECT_EQ(g.vertbufs[0].vertbuf, 0u);
    EXPECT_EQ(gl.named("glDeleteBuffers").size(), 2u);
    gl.clear();
    // The state is the same as before cleanup(), so this also shows that the entry forgot what it
    // held; a hit here would draw from a deleted buffer.
    EXPECT_EQ(g.updatevertbuf(as, false), &g.vertbufs[0]);
    EXPECT_EQ(gl.uploads(GL_STATIC_DRAW).size(), 1u);
    EXPECT_EQ(gl.uploads(GL_STREAM_DRAW).size(), 1u);
}

namespace {

// A mesh of n distinct vertices (positions along x) in triangles that use
// each of them.
vertmodel::vertmesh *longmesh(vertmodel::vertmeshgroup *g, int n, int frames, float y)
{
    vertmodel::vertmesh *m = new vertmodel::vertmesh();
    m->group = g;
    m->numverts = n;
    // Rounded up so that every vertex is used: 32768 vertices need 10923 triangles, which have
    // 32769 corners.
    m->numtris = (n + 2) / 3;
    // The product is computed as size_t, and the parentheses set the normals to zero, so vertices
    // differ by position alone.
    m->verts = new vertmodel::vert[size_t(n) * frames]();
    m->texcoords = new vec2f[n];
    m->tris = new vertmodel::tri[m->numtris];
    for(int f = 0; f < frames; f++)
        for(int i = 0; i < n; i++) m->verts[size_t(f) * n + i].pos = vec3f(float(i), y, float(f));
    // Corners past the end repeat the last vertex, so with 32768 vertices the final corner is
    // 32767 instead of 32768.
    for(int t = 0; t < m->numtris; t++)
        for(int k = 0; k < 3; k++) m->tris[t].vert[k] = ushort(minimum(3 * t + k, n - 1));
    return m;
}

} // namespace

TEST_F(VertModel, GroupsBeyondSixteenBitIndicesAreRefused)
{
    struct
    {
        const char *what;
        // Vertices in each of the two meshes; the group has twice as many.
        int frames, pervertmesh;
        bool refused;
    } cases[] = {
        {"static, 65536 vertices", 1, 32768, false},
        {"static, 65538 vertices", 1, 32769, true},
        {"animated, 65536 vertices", 2, 32768, false},
        {"animated, 65538 vertices", 2, 32769, true},
    };
    for(const auto &k : cases)
    {
        SCOPED_TRACE(k.what);
        gl.clear();
        vertmodel::vertmeshgroup *g = new vertmodel::vertmeshgroup();
        g->name = dupstring("long");
        g->framecount = k.frames;
        g->meshes.add(longmesh(g, k.pervertmesh, k.frames, 0));
        // A different y keeps the second mesh's vertices apart from the first's. With equal
        // positions the static cases would weld to half the count and stay under the limit.
        g->meshes.add(longmesh(g, k.pervertmesh, k.frames, 1));
        drawn d(g);
        // For a static group this becomes frames 0 and 0, where the weight does not matter.
        partanimstate as = state(0, k.frames - 1, 0.5f);
        EXPECT_EQ(g->updatevertbuf(as, false) == nullptr, k.refused);
        EXPECT_EQ(g->toolarge, k.refused);
        // A refusal must come before any upload, so that no half-built buffers are left behind.
        EXPECT_EQ(gl.named("glBufferData").empty(), k.refused);
        if(k.refused)
        {
            EXPECT_STREQ(newestline(), "model long: too many vertices");
            // Reported once: later draws neither retry nor repeat it.
            int lines = conlines.count;
            gl.clear();
            EXPECT_EQ(g->updatevertbuf(as, false), nullptr);
            // preload() is a second way to the same build and has to respect the earlier refusal
            // as well.
            g->preload(d.part);
            EXPECT_EQ(conlines.count, lines);
            EXPECT_TRUE(gl.named("glBufferData").empty());
        }
        else
        {
            const vertmodel::vertmesh &last = *static_cast<vertmodel::vertmesh *>(g->meshes[1]);
            // The largest group allowed: its highest index, 65535, just fits in a ushort, though
            // the count itself does not.
            EXPECT_EQ(g->vertcount, 65536);
            EXPECT_EQ(last.highvert, 65535);
        }
    }
}

TEST_F(VertModel, CollisionMeshTakesFrameZero)
{
    vertmodel::vertmeshgroup *g = vertfixture::group("collide", 3, {"box"});
    drawn d(g);
    const vertmodel::vertmesh &m = *static_cast<vertmodel::vertmesh *>(g->meshes[0]);
    bihmesh b;
    m.genbih(b);
    EXPECT_EQ(b.numtris, 12);
    // The triangles are shared with the mesh and not copied, so b can be used only while the mesh
    // lives.
    EXPECT_EQ(b.tris, m.tris[0].vert);
    // A vertex is a position and a normal, 12 bytes each, so stepping by 24 goes from one position
    // to the next.
    EXPECT_EQ(b.posstride, 24);
    EXPECT_EQ(b.tcstride, 8);
    float top = 0;
    for(int t = 0; t < b.numtris; t++)
        for(int k = 0; k < 3; k++) top = maximum(top, b.vertex(t, k).z);
    // The box top is at 4 in frame 0 and would be at 6 in frame 2, so a later frame would show
    // here.
    EXPECT_EQ(top, 4.0f);
    vec2f tc;
    // tcstride counts bytes, so this reads the texture coordinates of vertex 2.
    memcpy(&tc, b.tc + 2 * b.tcstride, sizeof(tc));
    EXPECT_EQ(tc.x, 1.0f);
    EXPECT_EQ(tc.y, 1.0f);
}
