// Vertex-animated mesh groups on a real GL context: the welded static buffer
// and the streamed animated buffer read back from GL hold what was built.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gl/glcontext.h"
#include "glrecorder.h"
#include "models/modelrender.h"
#include "models/vertmodel.h"
#include "shell/clock.h"
#include "vertfixtures.h"

namespace {

// Copies a buffer's first size bytes out of GL and leaves the target unbound, so callers must not
// count on an earlier binding.
std::vector<unsigned char> readbuffer(GLenum target, GLuint buffer, size_t size)
{
    std::vector<unsigned char> bytes(size);
    glBindBuffer(target, buffer);
    glGetBufferSubData(target, 0, GLsizeiptr(size), bytes.data());
    glBindBuffer(target, 0);
    return bytes;
}

} // namespace

// One frame exercises the static buffer and three the streamed one. What was passed to GL is first
// compared with what GL holds, then the indices are followed to positions.
TEST(VertModelGL, BuffersHoldWhatWasBuilt)
{
    REQUIRE_GL();
    for(int frames : {1, 3})
    {
        SCOPED_TRACE(frames);
        vertmodel::vertmeshgroup *g = vertfixture::group("glbox", frames, {"box", "corners"});
        // Declared outside the block so the recorded uploads outlive the recorder, which is gone
        // before the buffers are read back.
        std::vector<glcall> uploads;
        {
            glrecorder rec(true);
            partanimstate as;
            as.cur.frame1 = 0;
            // With one frame both ends are frame 0 and t changes nothing; with three, frames 0 and
            // 2 are blended halfway.
            as.cur.frame2 = frames - 1;
            as.cur.t = 0.5f;
            ASSERT_NE(g->updatevertbuf(as, false), nullptr);
            uploads = rec.named("glBufferData");
        }
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        GLuint vertbuf = g->vertbufs[0].vertbuf;
        ASSERT_NE(vertbuf, 0u);
        ASSERT_NE(g->indexbuf, 0u);
        for(const glcall &c : uploads)
        {
            GLuint buffer = c.target == GL_ELEMENT_ARRAY_BUFFER ? g->indexbuf : vertbuf;
            EXPECT_EQ(readbuffer(c.target, buffer, c.data.size()), c.data);
        }
        // The index buffer names, for every corner, a vertex at that corner's
        // place: the top is raised halfway to the last frame.
        size_t indices = 2 * 36;
        std::vector<unsigned char> elems = readbuffer(GL_ELEMENT_ARRAY_BUFFER, g->indexbuf, indices * sizeof(ushort));
        std::vector<unsigned char> verts = readbuffer(GL_ARRAY_BUFFER, vertbuf, size_t(g->vertcount) * 32);
        // Animated vertices are kept as built, 24 + 36 = 60. Static ones weld across both meshes
        // down to the box's 24, four per face.
        EXPECT_EQ(g->vertcount, frames > 1 ? 60 : 24);
        for(int j = 0; j < 2; j++)
        {
            const vertmodel::vertmesh &m = *static_cast<vertmodel::vertmesh *>(g->meshes[j]);
            for(int t = 0; t < m.numtris; t++)
                for(int k = 0; k < 3; k++)
                {
                    ushort index;
                    // firstindex counts indices, not bytes, so the sum is doubled for two-byte
                    // indices.
                    memcpy(&index, &elems[2 * size_t(m.firstindex + 3 * t + k)], 2);
                    vec3f pos;
                    memcpy(&pos, &verts[size_t(index) * 32], sizeof(pos));
                    vec3f want = m.verts[m.tris[t].vert[k]].pos;
                    // For three frames the top goes from 4 to 4 + 2 * 0.5 = 5, while corners at z
                    // 0 stay put.
                    if(want.z > 0) want.z += (frames - 1) * 0.5f;
                    EXPECT_EQ(pos, want);
                }
        }
        g->cleanup();
        delete g;
    }
}

namespace {

struct glvertmodel : vertmodel
{
    explicit glvertmodel(const char *name) : vertmodel(name) {}
    int type() const override { return modelmd3; }
};

} // namespace

TEST(VertModelGL, BumpmodelsSwitchesTheLayoutOfAShownModel)
{
    REQUIRE_GL();
    // An animated model whose second skin has a normal map, drawn a frame
    // with normal maps on and one with them off.
    glvertmodel model("glbumpy");
    vertmodel::vertmeshgroup *g = vertfixture::group("glbumpy", 3, {"box", "box"});
    animmodel::part &p = model.addpart();
    p.meshes = g;
    p.initskins();
    gltexture bump;
    p.skins[1].normalmap = &bump;
    partanimstate as;
    as.owner = &p;
    as.cur.frame1 = 0;
    as.cur.frame2 = 1;
    as.cur.t = 0.25f;
    int savedbump = bumpmodels;
    std::vector<size_t> sizes;
    {
        glrecorder rec(true);
        for(int bump : {1, 0})
        {
            // The animation state is the same in both passes, so the single upload expected in the
            // second comes from the layout change alone.
            bumpmodels = bump;
            rec.clear();
            g->render(&as, 0, vec3f(), vec3f(), nullptr, &p);
            std::vector<glcall> streams = rec.uploads(GL_STREAM_DRAW);
            ASSERT_EQ(streams.size(), 1u) << bump;
            sizes.push_back(streams[0].data.size());
            for(const glcall &c : rec.named("glVertexAttribPointer")) EXPECT_EQ(c.stride, bump ? 28 : 32);
        }
        // Unbinds the group's buffers before cleanup releases them.
        unbindvertexbuffers();
        g->cleanup();
    }
    bumpmodels = savedbump;
    // Two boxes give 48 vertices. One skin with a normal map is enough to put the whole group in
    // the 28-byte layout.
    EXPECT_EQ(sizes, (std::vector<size_t>{48 * 28, 48 * 32}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The model outlives the group, so its part must let go of the pointer before the group is
    // deleted.
    p.meshes = nullptr;
    delete g;
}
