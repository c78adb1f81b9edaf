// Vertex-animated meshes and mesh groups: tags, buffer building, frame
// interpolation, the cache of animated vertex buffers and drawing.
#include "models/vertmodel.h"

#include <cstring>

#include "gl/gl.h"
#include "models/modelrender.h"
#include "render/geometry.h"
#include "shell/clock.h"
#include "ui/console.h"

// ---------------------------------------------------------------------------
// Meshes

vertmodel::vertmesh::~vertmesh()
{
    delete[] verts;
    delete[] texcoords;
    delete[] tangentframes;
    delete[] tris;
}

// Only widens the box, so the caller must give it starting bounds; a mesh without vertices leaves
// them as they were.
void vertmodel::vertmesh::calcbb(vec3f &bbmin, vec3f &bbmax, const mat3x4f &m) const
{
    for(int j = 0; j < numverts; j++)
    {
        vec3f v = m.transform(verts[j].pos);
        bbmin = bbmin.minimize(v);
        bbmax = bbmax.maximize(v);
    }
}

void vertmodel::vertmesh::genbih(bihmesh &m) const
{
    // Points into the mesh's own arrays without copying, so they must outlive the use of m through
    // these pointers.
    m.tris = tris ? tris[0].vert : nullptr;
    m.numtris = numtris;
    m.pos = reinterpret_cast<const uchar *>(verts);  // the position leads each record
    m.posstride = sizeof(vert);
    m.tc = reinterpret_cast<const uchar *>(texcoords);
    m.tcstride = sizeof(vec2f);
}

void vertmodel::vertmesh::buildnormals()
{
    if(!numverts) return;
    // A mesh outside a group is taken to hold a single frame.
    int frames = group ? group->numframes() : 1;
    for(int f = 0; f < frames; f++) buildvertnormals(&verts[f * numverts], numverts, tris, numtris);
}

void vertmodel::vertmesh::calctangents()
{
    if(tangentframes || !numverts) return;
    int frames = group ? maximum(group->numframes(), 1) : 1;
    tangentframes = new quatf[size_t(frames) * numverts];
    // Frame f starts at f * numverts in both arrays, while the texture coordinates and triangles
    // are the same for every frame.
    for(int f = 0; f < frames; f++)
        calcverttangents(&tangentframes[f * numverts], &verts[f * numverts], texcoords, numverts, tris, numtris);
}

namespace {

void setrange(vertmodel::vertmesh &m, const modelgeom::weldrange &r)
{
    m.firstvert = r.firstvert;
    m.firstindex = r.firstindex;
    m.indexcount = r.indexcount;
    // The casts wrap above 65535, but the group's genvbo refuses a buffer that long before it can
    // be drawn.
    m.lowvert = ushort(r.lowvert);
    m.highvert = ushort(r.highvert);
}

} // namespace

// The record callback reads entries below numverts, which is frame 0, the frame a static group
// draws.
int vertmodel::vertmesh::genvbo(growarray<ushort> &indices, int offset, growarray<vertlayoutnormal> &vertices, int *table, int tablesize)
{
    modelgeom::weldrange r;
    auto record = [this](int i) {
        vertlayoutnormal v;
        v.pos = verts[i].pos;
        v.tc = texcoords[i];
        v.norm = verts[i].norm;
        return v;
    };
    int added = modelgeom::weldmesh(tris, numtris, record, offset, indices, vertices, table, tablesize, r);
    setrange(*this, r);
    return added;
}

int vertmodel::vertmesh::genvbo(growarray<ushort> &indices, int offset, growarray<vertlayouttangent> &vertices, int *table, int tablesize)
{
    modelgeom::weldrange r;
    auto record = [this](int i) {
        vertlayouttangent v;
        v.pos = verts[i].pos;
        v.tc = texcoords[i];
        // Needs the tangent frames to exist already; the group's genvbo calls calctangents on its
        // meshes before welding.
        packtangent(tangentframes[i], v.tangent);
        return v;
    };
    int added = modelgeom::weldmesh(tris, numtris, record, offset, indices, vertices, table, tablesize, r);
    setrange(*this, r);
    return added;
}

void vertmodel::vertmesh::blendframes(const partanimstate &as, bool tangents, uchar *dst, int stride) const
{
    // Vertex j's records in the two frames of a frame pair.
    auto ends = [this](const auto *frames, const framepair &fp, int j) {
        // With 100 vertices, frame 2 and vertex 5 give entry 205.
        const auto &a = frames[fp.frame1 * numverts + j], &b = frames[fp.frame2 * numverts + j];
        return std::make_pair(a, b);
    };
    for(int j = 0; j < numverts; j++, dst += stride)
    {
        auto [c1, c2] = ends(verts, as.cur, j);
        vec3f pos = c1.pos.lerp(c2.pos, as.cur.t), norm = c1.norm.lerp(c2.norm, as.cur.t);
        // At a blend of 1 or more the previous pair is not read at all. Below that, the result
        // moves from the previous pose towards the current one: for one coordinate, a current pair
        // of 0 and 8 at t 0.25 gives 2, and with a previous pose of 6 and a blend of 0.5 the
        // result is 4.
        if(as.blend < 1)
        {
            auto [p1, p2] = ends(verts, as.prev, j);
            vec3f ppos = p1.pos.lerp(p2.pos, as.prev.t), pnorm = p1.norm.lerp(p2.norm, as.prev.t);
            pos = ppos.lerp(pos, as.blend);
            norm = pnorm.lerp(norm, as.blend);
        }
        memcpy(dst, &pos, sizeof(pos));
        if(!tangents)
        {
            // Bytes 12 to 19 are skipped, since genvbo has already staged the texture coordinates
            // there.
            memcpy(dst + 20, &norm, sizeof(norm));
            continue;
        }
        auto [t1, t2] = ends(tangentframes, as.cur, j);
        // Mixed component by component in the same two steps as the positions, then packed into
        // four shorts.
        quatf q = t1 + (t2 - t1) * as.cur.t;
        if(as.blend < 1)
        {
            auto [s1, s2] = ends(tangentframes, as.prev, j);
            quatf pq = s1 + (s2 - s1) * as.prev.t;
            q = pq + (q - pq) * as.blend;
        }
        short packed[4];
        packtangent(q, packed);
        memcpy(dst + 20, packed, sizeof(packed));
    }
}

// ---------------------------------------------------------------------------
// Mesh groups

vertmodel::vertmeshgroup::~vertmeshgroup()
{
    if(tags)
    {
        // Entries without a name hold null, which delete[] accepts.
        for(int i = 0; i < framecount * tagcount; i++) delete[] tags[i].name;
        delete[] tags;
    }
    if(indexbuf) glDeleteBuffers(1, &indexbuf);
    for(vertbufentry &e : vertbufs) if(e.vertbuf) glDeleteBuffers(1, &e.vertbuf);
    delete[] stagedverts;
}

int vertmodel::vertmeshgroup::lookuptag(const char *name) const
{
    if(!tags) return -1;
    // Searches the first tagCount entries, frame 0's, so the result is an index within a frame and
    // can be added to any frame's start.
    for(int i = 0; i < tagcount; i++) if(tags[i].name && !strcmp(tags[i].name, name)) return i;
    return -1;
}

void vertmodel::vertmeshgroup::tagtransform(const part *p, int tag, const mat3x4f &m, mat3x4f &out) const
{
    out.mul(m, tags[tag].transform);
    // The part's offset is turned by m before it is added, and scaled by the model's scale.
    out.translate(m.transformnormal(p->translate) * p->model->scale);
}

void vertmodel::vertmeshgroup::calctagmatrix(const part *p, int tag, const partanimstate &as, mat4f &out) const
{
    auto at = [this, tag](const framepair &fp) {
        mat3x4f c;
        c.lerp(tags[fp.frame1 * tagcount + tag].transform, tags[fp.frame2 * tagcount + tag].transform, fp.t);
        return c;
    };
    mat3x4f c = at(as.cur);
    if(as.blend < 1)
    {
        // The current pose is copied first because c is also the destination of the mix.
        mat3x4f q = at(as.prev), cur = c;
        c.lerp(q, cur, as.blend);
    }
    // Only the position is scaled, not the axes: a coordinate of 4 with an offset of 1 and a scale
    // of 2 becomes 10.
    out = mat4f(vec4f(c.a, 0), vec4f(c.b, 0), vec4f(c.c, 0), vec4f((c.d + p->translate) * p->model->scale, 1));
}

void vertmodel::vertmeshgroup::genvbo(bool tangents, vertbufentry &e)
{
    // Comes before the early return because a further cache entry needs just a name of its own;
    // the element buffer and layout already exist by then.
    if(!e.vertbuf) glGenBuffers(1, &e.vertbuf);
    if(indexbuf || toolarge) return;

    if(tangents)
        for(mesh *m : meshes) static_cast<vertmesh *>(m)->calctangents();
    hastangents = tangents;
    vertstride = tangents ? sizeof(vertlayouttangent) : sizeof(vertlayoutnormal);
    vertcount = 0;
    growarray<ushort> indices;
    // Indices are 16-bit: a longer buffer would draw wrong triangles, so
    // the group is refused instead.
    auto refuse = [this]() {
        // The flag outlasts cleanup, so a refused group is not built again and reports its error
        // once.
        toolarge = true;
        conprintf(conmsgerror, "model %s: too many vertices", name ? name : "");
    };

    if(framecount <= 1)
    {
        int total = 0;
        for(const mesh *m : meshes) total += static_cast<const vertmesh *>(m)->numverts;
        int tablesize = 128;
        while(tablesize < total) tablesize *= 2;
        // The size is a power of two with at least a quarter of the slots free even if no vertices
        // are shared. For 100 vertices the loop stops at 128, but 384 is less than 400, so the
        // table grows to 256; 96 vertices stay at 128.
        if(tablesize * 3 < total * 4) tablesize *= 2;
        int *table = new int[tablesize];
        // Filling every byte with 0xFF makes each int -1, a value no vertex index has.
        memset(table, -1, sizeof(int) * tablesize);
        // Both layouts weld the same way; only the record differs.
        auto weld = [&](auto &list) {
            // The table is shared by the meshes, and vertcount serves as the offset of the next
            // one, so the meshes must be welded in order.
            for(mesh *m : meshes) vertcount += static_cast<vertmesh *>(m)->genvbo(indices, vertcount, list, table, tablesize);
            // Tested on the welded count, so shared vertices do not weigh against the limit. 65536
            // vertices still fit, with 65535 as the highest index; one more is refused.
            if(vertcount > 65536) return refuse();
            guarddisableattribs();
            glBindBuffer(GL_ARRAY_BUFFER, e.vertbuf);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.length) * vertstride, list.buf, GL_STATIC_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        };
        if(tangents)
        {
            growarray<vertlayouttangent> list;
            weld(list);
        }
        else
        {
            growarray<vertlayoutnormal> list;
            weld(list);
        }
        delete[] table;
    }
    else
    {
        for(mesh *mm : meshes)
        {
            vertmesh &m = *static_cast<vertmesh *>(mm);
            m.firstvert = vertcount;
            m.firstindex = indices.length;
            // Nothing is welded here: blendframes writes one record per source vertex, so the
            // buffer must keep their order. After a mesh of 300 vertices, the next mesh's index 5
            // becomes 305.
            for(int i = 0; i < m.numtris; i++)
                for(int k = 0; k < 3; k++) indices.add(ushort(m.tris[i].vert[k] + m.firstvert));
            m.lowvert = ushort(m.firstvert);
            m.highvert = ushort(m.firstvert + m.numverts - 1);
            m.indexcount = indices.length - m.firstindex;
            vertcount += m.numverts;
        }
        if(vertcount > 65536) return refuse();
        // cleanup leaves the staging bytes in place, so a rebuild for the other layout replaces
        // them here with ones of the new stride.
        delete[] stagedverts;
        stagedverts = new uchar[size_t(vertcount) * vertstride]();
        for(const mesh *mm : meshes)
        {
            const vertmesh &m = *static_cast<const vertmesh *>(mm);
            // Written once per build, as they do not change with the frame; blendframes later
            // fills in the bytes around them.
            for(int j = 0; j < m.numverts; j++)
                memcpy(&stagedverts[size_t(m.firstvert + j) * vertstride + 12], &m.texcoords[j], sizeof(vec2f));
        }
    }
    if(toolarge) return;

    // Created last, since a nonzero name tells later calls that the layout and the mesh ranges are
    // complete.
    glGenBuffers(1, &indexbuf);
    guarddisableattribs();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexbuf);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.length) * sizeof(ushort), indices.buf, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

namespace {

bool sameframes(const framepair &a, const framepair &b)
{
    // The weight has no effect between a frame and itself, so frames 3 and 3 at 0.2 match frames 3
    // and 3 at 0.7.
    return a.frame1 == b.frame1 && a.frame2 == b.frame2 && (a.frame1 == a.frame2 || a.t == b.t);
}

} // namespace

bool samevertanimstate(const partanimstate &cached, const partanimstate &as)
{
    if(!sameframes(cached.cur, as.cur)) return false;
    // A finished blend shows nothing of the previous frames, so they are left out of the
    // comparison.
    if(cached.blend >= 1) return as.blend >= 1;
    return cached.blend == as.blend && sameframes(cached.prev, as.prev);
}

vertmodel::vertbufentry &vertmodel::vertmeshgroup::findvertbuf(const partanimstate &as)
{
    if(framecount <= 1) return vertbufs[0];
    // The whole cache is searched for a match before an entry is given up, or a state already
    // uploaded could be blended a second time.
    for(vertbufentry &e : vertbufs) if(e.vertbuf && samevertanimstate(e.as, as)) return e;
    // An entry last used at an earlier gamemillis may be overwritten. When all 16 were used at the
    // current one, the last entry is taken again; render issues its draws right after the update,
    // so those already made are not affected.
    for(vertbufentry &e : vertbufs) if(!e.vertbuf || e.millis < gamemillis) return e;
    return vertbufs[maxvertbufs - 1];
}

vertmodel::vertbufentry *vertmodel::vertmeshgroup::updatevertbuf(const partanimstate &as, bool tangents)
{
    if(toolarge) return nullptr;
    if(tangents != hastangents)
    {
        cleanup();
        // GL may hand out the deleted names again. Without the reset the binding code could take a
        // new buffer for the old one and keep pointers with the wrong stride.
        unbindvertexbuffers();
    }
    vertbufentry &e = findvertbuf(as);
    if(!e.vertbuf) genvbo(tangents, e);
    if(toolarge) return nullptr;
    if(framecount > 1)
    {
        // A new or cleaned entry has cur.frame1 at -1, which matches no real frame, so it is
        // filled on first use.
        if(!samevertanimstate(e.as, as))
        {
            e.as = as;
            for(const mesh *mm : meshes)
            {
                const vertmesh &m = *static_cast<const vertmesh *>(mm);
                // The staging bytes are shared by all entries and hold just the latest state, so
                // they must be uploaded before another state is blended.
                m.blendframes(as, hastangents, &stagedverts[size_t(m.firstvert) * vertstride], vertstride);
            }
            guarddisableattribs();
            glBindBuffer(GL_ARRAY_BUFFER, e.vertbuf);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertcount) * vertstride, stagedverts, GL_STREAM_DRAW);
        }
        // Marks the entry as used now, which keeps findvertbuf from choosing it for another state
        // while others are free.
        e.millis = gamemillis;
    }
    return &e;
}

void vertmodel::vertmeshgroup::bindattribs(const vertbufentry &e, bool shapeonly) const
{
    // Must come first: the attribute calls compare against the buffer remembered here, and their
    // pointers take the one bound in GL.
    bindvertexbuffers(indexbuf, e.vertbuf, vertstride);
    if(shapeonly)
    {
        disabletexcoordattrib();
        disablenormalattrib();
        disabletangentattrib();
    }
    else
    {
        if(hastangents)
        {
            // The normal and the tangent frame both start at byte 20, so just one of them may be
            // enabled for a layout.
            disablenormalattrib();
            bindtangentattrib(vertstride);
        }
        else
        {
            disabletangentattrib();
            bindnormalattrib(vertstride);
        }
        bindtexcoordattrib(vertstride);
    }
    disableboneattribs();
}

void vertmodel::vertmeshgroup::drawmesh(const vertmesh &m) const
{
    // GL takes the start as a byte offset into the element buffer: firstindex 300 becomes 600.
    glDrawRangeElements(GL_TRIANGLES, m.lowvert, m.highvert, m.indexcount, GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void *>(size_t(m.firstindex) * sizeof(ushort)));
    drawcalls++;
    extraverts += m.numverts;
}

void vertmodel::vertmeshgroup::render(const partanimstate *as, float pitch, const vec3f &axis, const vec3f &forward, dynent *d, part *p)
{
    (void)pitch;
    (void)axis;
    (void)forward;
    (void)d;
    bool tangents = !(as->cur.anim & animnodraw) && p->bumpmapped();
    // With animnodraw the buffers are not touched, so the false value of tangents causes no change
    // of layout.
    vertbufentry *e = as->cur.anim & animnodraw ? nullptr : updatevertbuf(*as, tangents);
    if(e)
    {
        bindattribs(*e, (as->cur.anim & animshapeonly) != 0);
        // A mesh without a matching skin is not drawn.
        for(int i = 0; i < meshes.length && i < p->skins.length; i++)
        {
            vertmesh &m = *static_cast<vertmesh *>(meshes[i]);
            bindskin(p->skins[i], &m, as, tangents);
            if(boundshader) drawmesh(m);
        }
    }
    // Runs even when nothing was drawn, so that linked parts still get their matrices.
    for(partlink &l : p->links) calctagmatrix(p, l.tag, *as, l.matrix);
}

void vertmodel::vertmeshgroup::preload(part *p)
{
    // An animated group is left to render, because its buffers depend on an animation state that
    // is not known here.
    if(framecount > 1 || toolarge) return;
    bool tangents = p->bumpmapped();
    if(tangents != hastangents) cleanup();
    if(!vertbufs[0].vertbuf) genvbo(tangents, vertbufs[0]);
}

// Deletes just the GL side. The zeroed element buffer name makes the next genvbo build everything
// again, while meshes, tags and tangent frames stay.
void vertmodel::vertmeshgroup::cleanup()
{
    for(vertbufentry &e : vertbufs)
    {
        if(e.vertbuf) glDeleteBuffers(1, &e.vertbuf);
        e.vertbuf = 0;
        e.as.cur.frame1 = -1;
    }
    if(indexbuf) glDeleteBuffers(1, &indexbuf);
    indexbuf = 0;
}
