// Mesh geometry shared by the model formats: vertex normals from faces,
// normals smoothed across vertices at one position, tangent frames, and the
// welding of equal vertices when a static vertex buffer is built.
//
// A tangent frame is a unit quaternion whose rotation maps the x, y and z
// axes onto the tangent, the bitangent and the normal. The sign of w carries
// the handedness of the texture mapping: w >= 0 when the bitangent agrees
// with normal x tangent, w < 0 when the texture is mirrored. Vertex buffers
// store the frame as four signed 16-bit values, so a negative w is kept at
// or below -1.5/65535, which still packs to a negative value.
//
// Every routine exists for the vertex record of vertex-animated meshes
// (`vertmeshvert`, positions and normals per frame, texture coordinates in
// an array of their own) and, as a template, for the skeletal vertex record
// (position, normal and texture coordinate in one record). All of them work
// in place on arrays the caller owns, and trust that every triangle index is
// below the vertex count: the readers refuse files that break it.
//
// A zero normal or tangent (a vertex only on degenerate triangles) stays
// zero instead of being divided by its length.
//
// Main thread only; no state is kept between calls.
#pragma once

#include <cstring>

#include "shared/containers.h"
#include "shared/matrix.h"
#include "shared/vec.h"

// A triangle: three vertex indices.
struct meshtri
{
    ushort vert[3];
};

// The vertex of a vertex-animated mesh in one frame.
struct vertmeshvert
{
    vec3f pos, norm;
};

// The two interleaved vertex-buffer layouts of meshes drawn without GPU
// skinning: with a normal (32 bytes) or with a packed tangent frame (28).
struct vertlayoutnormal
{
    vec3f pos;
    vec2f tc;
    vec3f norm;
};
struct vertlayouttangent
{
    vec3f pos;
    vec2f tc;
    short tangent[4];
};
static_assert(sizeof(vertmeshvert) == 24, "vertex records are 24 bytes");
static_assert(sizeof(vertlayoutnormal) == 32 && sizeof(vertlayouttangent) == 28, "vertex layouts are 32 and 28 bytes");

// The largest negative w a mirrored tangent frame may have.
constexpr float mirroredtangentw = -1.5f / 65535;

// One component of a unit quaternion as a signed normalised 16-bit value.
inline short packtangentcomponent(float c) { return short(int(c * 32767.5f - 0.5f)); }
inline void packtangent(const quatf &q, short out[4])
{
    for(int i = 0; i < 4; i++) out[i] = packtangentcomponent(q[i]);
}

// Gives q the sign its handedness asks for: w >= 0 for handedness >= 0,
// otherwise w < 0 and no closer to 0 than mirroredtangentw.
void fixtangentsign(quatf &q, float handedness);

// Normals of a mesh from its faces: each vertex gets the normalised sum of the
// face normals of its triangles, weighted by their areas.
void buildvertnormals(vertmeshvert *verts, int numverts, const meshtri *tris, int numtris);
// As buildvertnormals, and vertices at one position whose face-summed normals
// lie within the angle whose cosine is cutoff share their sums; a cutoff
// above 1 shares nothing.
void smoothvertnormals(vertmeshvert *verts, int numverts, const meshtri *tris, int numtris, float cutoff);
// The tangent frame of every vertex of one frame from its positions and
// normals and the mesh's texture coordinates.
void calcverttangents(quatf *out, const vertmeshvert *verts, const vec2f *tcs, int numverts, const meshtri *tris, int numtris);

// ---------------------------------------------------------------------------
// The algorithms, for any vertex record with `pos` and `norm`.

namespace modelgeom {

// Normalises v unless it is zero.
inline vec3f safenormalized(const vec3f &v)
{
    float len = v.magnitude();
    return len > 0 ? v * (1 / len) : v;
}

// Not normalised, so that larger triangles weigh more.
inline vec3f facenormal(const vec3f &p0, const vec3f &p1, const vec3f &p2)
{
    return (p1 - p0).cross(p2 - p0);
}

// The 32-bit patterns of a position folded into a table start slot.
inline uint positionhash(const vec3f &p)
{
    uint x, y, z;
    memcpy(&x, &p.x, 4);
    memcpy(&y, &p.y, 4);
    memcpy(&z, &p.z, 4);
    uint h = x ^ y ^ z;
    return h + (h >> 12);
}

template<class V> void buildnormals(V *verts, int numverts, const meshtri *tris, int numtris)
{
    for(int i = 0; i < numverts; i++) verts[i].norm = vec3f(0, 0, 0);
    for(int i = 0; i < numtris; i++)
    {
        const meshtri &t = tris[i];
        vec3f n = facenormal(verts[t.vert[0]].pos, verts[t.vert[1]].pos, verts[t.vert[2]].pos);
        for(int k = 0; k < 3; k++) verts[t.vert[k]].norm += n;
    }
    for(int i = 0; i < numverts; i++) verts[i].norm = safenormalized(verts[i].norm);
}

// The first vertex seen at a position.
struct positionentry
{
    vec3f key;
    int first = -1;
};
struct positionkeyhash
{
    uint operator()(const vec3f &p) const { return positionhash(p); }
};
struct positionkeyequal
{
    bool operator()(const vec3f &a, const vec3f &b) const { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

template<class V> void smoothnormals(V *verts, int numverts, const meshtri *tris, int numtris, float cutoff)
{
    if(numverts <= 0) return;
    chainedhash<positionentry, vec3f, positionkeyhash, positionkeyequal> positions(1024);
    growarray<int> next;
    next.reserve(numverts);
    for(int i = 0; i < numverts; i++)
    {
        next.add(-1);
        verts[i].norm = vec3f(0, 0, 0);
        positionentry &e = positions.access(verts[i].pos);
        if(e.first < 0) e.first = i;
        else
        {
            next[i] = next[e.first];
            next[e.first] = i;
        }
    }
    for(int i = 0; i < numtris; i++)
    {
        const meshtri &t = tris[i];
        vec3f n = facenormal(verts[t.vert[0]].pos, verts[t.vert[1]].pos, verts[t.vert[2]].pos);
        for(int k = 0; k < 3; k++) verts[t.vert[k]].norm += n;
    }
    growarray<vec3f> smoothed;
    smoothed.reserve(numverts);
    for(int i = 0; i < numverts; i++) smoothed.add(vec3f(0, 0, 0));
    for(int i = 0; i < numverts; i++)
    {
        const vec3f &ni = verts[i].norm;
        smoothed[i] += ni;
        for(int f = next[i]; f >= 0; f = next[f])
        {
            const vec3f &nf = verts[f].norm;
            if(nf.dot(ni) >= nf.magnitude() * ni.magnitude() * cutoff)
            {
                smoothed[i] += nf;
                smoothed[f] += ni;
            }
        }
    }
    for(int i = 0; i < numverts; i++) verts[i].norm = safenormalized(smoothed[i]);
}

// tc(i) gives the texture coordinate of vertex i as a vec2f.
template<class V, class TC> void calctangents(quatf *out, const V *verts, TC tc, int numverts, const meshtri *tris, int numtris)
{
    if(numverts <= 0) return;
    growarray<vec3f> tangents, bitangents;
    tangents.reserve(numverts);
    bitangents.reserve(numverts);
    for(int i = 0; i < numverts; i++)
    {
        tangents.add(vec3f(0, 0, 0));
        bitangents.add(vec3f(0, 0, 0));
    }
    for(int i = 0; i < numtris; i++)
    {
        const meshtri &t = tris[i];
        const vec3f &p0 = verts[t.vert[0]].pos;
        vec3f e1 = verts[t.vert[1]].pos - p0, e2 = verts[t.vert[2]].pos - p0;
        vec2f tc0 = tc(t.vert[0]), tc1 = tc(t.vert[1]), tc2 = tc(t.vert[2]);
        float du1 = tc1.x - tc0.x, dv1 = tc1.y - tc0.y, du2 = tc2.x - tc0.x, dv2 = tc2.y - tc0.y;
        vec3f u = e1 * dv2 - e2 * dv1, v = e2 * du1 - e1 * du2;
        if(u.cross(v).dot(e1.cross(e2)) <= 0)
        {
            u = u * -1;
            v = v * -1;
        }
        for(int k = 0; k < 3; k++)
        {
            tangents[t.vert[k]] += u;
            bitangents[t.vert[k]] += v;
        }
    }
    for(int i = 0; i < numverts; i++)
    {
        const vec3f &n = verts[i].norm, &t = tangents[i];
        vec3f tt = safenormalized(t - n * n.dot(t)), bt = n.cross(tt);
        quatf q;
        q.frommat3(tt, bt, n);
        fixtangentsign(q, bt.dot(bitangents[i]));
        out[i] = q;
    }
}

// Where one mesh landed in a welded buffer.
struct weldrange
{
    int firstvert = 0, firstindex = 0, indexcount = 0, lowvert = 0, highvert = 0;
};

// Appends a mesh's triangle corners to a vertex list, reusing any equal
// record (byte for byte) already in it, and their indices to an index list.
// record(i) gives the layout record of vertex i; table is an open-addressed
// table of tablesize slots (a power of two above the total vertex count,
// -1 when empty) shared by all meshes of one buffer, so a mesh may reuse
// an earlier mesh's vertices. offset is where the mesh's own vertices begin.
// Returns the vertices appended. An index above 65535 wraps: the caller
// refuses a buffer that long.
template<class R, class MAKE>
int weldmesh(const meshtri *tris, int numtris, MAKE record, int offset, growarray<ushort> &indices,
             growarray<R> &vertices, int *table, int tablesize, weldrange &range)
{
    range.firstvert = offset;
    range.firstindex = indices.length;
    int lowvert = 65535;
    for(int i = 0; i < numtris; i++)
        for(int k = 0; k < 3; k++)
        {
            R r = record(tris[i].vert[k]);
            for(uint slot = positionhash(r.pos);; slot++)
            {
                int &entry = table[slot & (tablesize - 1)];
                if(entry < 0)
                {
                    entry = vertices.length;
                    indices.add(ushort(entry));
                    vertices.add(r);
                    break;
                }
                if(!memcmp(&vertices[entry], &r, sizeof(R)))
                {
                    indices.add(ushort(entry));
                    lowvert = minimum(lowvert, entry);
                    break;
                }
            }
        }
    range.lowvert = minimum(lowvert, offset);
    range.highvert = maximum(vertices.length - 1, range.lowvert);
    range.indexcount = indices.length - range.firstindex;
    return vertices.length - offset;
}

} // namespace modelgeom

// The skeletal forms, for a record holding its texture coordinate as `tc`.
template<class V> void buildskelnormals(V *verts, int numverts, const meshtri *tris, int numtris)
{
    modelgeom::buildnormals(verts, numverts, tris, numtris);
}
template<class V> void smoothskelnormals(V *verts, int numverts, const meshtri *tris, int numtris, float cutoff)
{
    modelgeom::smoothnormals(verts, numverts, tris, numtris, cutoff);
}
template<class V> void calcskeltangents(quatf *out, const V *verts, int numverts, const meshtri *tris, int numtris)
{
    modelgeom::calctangents(out, verts, [verts](int i) { return verts[i].tc; }, numverts, tris, numtris);
}
