// Face polygons into the collector: corners, world vertices with texture and
// lightmap coordinates, normals and tangents, fan triangles with the vertices
// that t-joints add, grass surfaces and the shadow casters' box.
#include "gl/envmaps.h"
#include "gl/slots.h"
#include "lighting/lightmaps.h"
#include "render/normals.h"
#include "render/shadowmap.h"
#include "render/tjoints.h"
#include "render/va_local.h"
#include "world/faces.h"

#include <cmath>
#include <cstdint>

// Turns cube faces into vertices, triangle indices and grass records gathered in one shared
// collector. emitcubefaces works out the corners of a cube's drawn sides and passes them to
// emitfacepolygon, which computes the vertex attributes, merges equal vertices through
// addworldvertex, picks a batch key and has triangleemitter write the fan. Grass records come
// last, from the same corners. Everything accumulates in vc until clear() empties it, and two
// lookup tables, texscales and normalcache, save repeated arithmetic between faces. Vertices and
// indices each have a ceiling, and a polygon that reaches one ends early.
vertexcollector vc;

namespace
{
    // A variant's texture coordinate scales and offsets, as the array being
    // built last worked them out for it.
    struct texscale
    {
        // Address of the variant the entry was worked out for; null marks an empty entry, as no
        // variant has that address.
        const vslot *vs;
        // sw and tw are signed reciprocals of the texture's size, sc and tc the offsets already
        // multiplied by them, and k the factor from world units to texels.
        float sw, tw, sc, tc, k;
        bool swap;
    };
    texscale texscales[64];
}

// Empties the collector for another build. Most arrays shrink to length zero, while the batches'
// index buffers move to sparelists, from which newbatch hands them out again.
void vertexcollector::clear()
{
    forgetfacevslots();
    // Entries are matched by address alone, so one kept beyond this point could give a variant
    // that has since changed its old scales. normalcache needs no such reset, being keyed by
    // values.
    for(texscale &t : texscales) t.vs = nullptr;
    for(ushort &b : vhash) b = nochain;
    verts.shrink(0);
    chain.shrink(0);
    for(batchlists &b : batches)
        for(growarray<ushort> &l : b.indices)
        {
            if(!l.buf) continue;
            if(sparelists.length < 4096)
            {
                // The buffer changes hands here: init() then detaches it from the list, so that it
                // has one holder when the batches are cleared. Past 4096 spares the list keeps its
                // buffer.
                sparelists.add({l.buf, l.capacity});
                l.init();
            }
        }
    batches.clear();
    keys.shrink(0);
    grassfaces.shrink(0);
    matsurfs.shrink(0);
    modellinks.shrink(0);
    edgeskyindices.shrink(0);
    skytexindices.shrink(0);
    for(growarray<mergerun> &b : edgeskybounds) b.shrink(0);
    worldindices = skyindices = 0;
    skysides = 0;
    // Starts at the largest int, so the first sky corner's height replaces it through minimum().
    skyfloor = 0x7fffffff;
    skyarea = 0;
    // An inside-out box, so that the first point given to widencasters sets both ends on each
    // axis.
    castermin = vec3f(1e16f, 1e16f, 1e16f);
    castermax = vec3f(-1e16f, -1e16f, -1e16f);
}

// Adds the entry for k and gives its index lists spare buffers, the last one stored going out
// first. When the spares run out, the remaining lists stay as access() made them. The buffer comes
// with its capacity but no length, so the old indices in it don't count.
batchlists &vertexcollector::newbatch(const batchkey &k)
{
    batchlists &b = batches.access(k);
    for(growarray<ushort> &l : b.indices)
    {
        if(sparelists.empty()) break;
        sparelist s = sparelists.pop();
        l.buf = s.buf;
        l.capacity = s.capacity;
    }
    return b;
}

// Copies the bits instead of casting the pointer, which the aliasing rules would forbid.
static uint floatbits(float f)
{
    uint u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

// The lightmap coordinates have to stay out of the hash: addworldvertex lets a vertex without them
// match one that has them, and the two could not meet if their hashes differed.
uint worldvertexhash(const worldvertex &v)
{
    // The hash covers everything the match compares but the lightmap
    // coordinates, so equal vertices share a bucket, where the newest comes
    // first. A grid's corners are met by faces of several orientations and
    // textures, whose vertices would otherwise share buckets by position.
    // Adding zero makes zero's two signs alike, as they compare equal.
    uint nt[2];
    memcpy(&nt[0], v.norm, 4);
    memcpy(&nt[1], v.tangent, 4);
    unsigned long long h = (floatbits(v.pos.x + 0.0f) | (unsigned long long)floatbits(v.pos.y + 0.0f) << 32) * 0x9e3779b97f4a7c15ull;
    h = ((h ^ (h >> 29)) + (floatbits(v.pos.z + 0.0f) | (unsigned long long)nt[0] << 32)) * 0xbf58476d1ce4e5b9ull;
    h = ((h ^ (h >> 29)) + (floatbits(v.tc.x + 0.0f) | (unsigned long long)floatbits(v.tc.y + 0.0f) << 32)) * 0x94d049bb133111ebull;
    h = ((h ^ (h >> 29)) + nt[1]) * 0x9e3779b97f4a7c15ull;
    // Multiplication carries bits upwards, so the upper half is the better mixed one;
    // addworldvertex takes its bucket from the low bits of what is returned here.
    return uint(h >> 32);
}

// Returns the index of an equal vertex already collected, or adds v and returns its index, or -1
// when the array is full. The hash must be the one worldvertexhash gives for v, as candidates with
// another hash are skipped before their fields are compared.
int addworldvertex(const worldvertex &v, uint hash)
{
    // The mask picks a bucket evenly as long as vertexhashsize is a power of two.
    int bucket = int(hash & (vertexhashsize - 1));
    // Two zero coordinates, as emitfacepolygon sets for a face without a computed lightmap, accept
    // whatever the stored vertex has. The reverse doesn't hold: a vertex with coordinates isn't
    // merged into a stored one with zeros, which would lose them.
    bool anylm = v.lm[0] == 0 && v.lm[1] == 0;
    for(int i = vc.vhash[bucket]; i != nochain; i = vc.chain[i].next)
    {
        if(vc.chain[i].hash != hash) continue;
        const worldvertex &o = vc.verts[i];
        if(o.pos == v.pos && o.tc.x == v.tc.x && o.tc.y == v.tc.y && !memcmp(o.norm, v.norm, 4) &&
           !memcmp(o.tangent, v.tangent, 4) && (anylm || (o.lm[0] == v.lm[0] && o.lm[1] == v.lm[1])))
            return i;
    }
    // Tested after the search, so that a full array still serves vertices it already holds.
    if(vc.verts.length >= maxworldvertices) return -1;
    vc.verts.add(v);
    vc.chain.add({hash, vc.vhash[bucket]});
    // The new vertex becomes the head of its bucket and the former head its successor. Indices are
    // kept in 16 bits here, which the limit on the vertex count has to respect.
    vc.vhash[bucket] = ushort(vc.verts.length - 1);
    return vc.verts.length - 1;
}

namespace
{
    // Per variant rotation: flip s, flip t, swap s and t.
    const uchar rotations[8][3] = {{0, 0, 0}, {0, 1, 1}, {1, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};

    // Tangent and bitangent by rotation and face axis.
    const vec3f tangents[8][3] = {
        {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}},   {{0, 0, -1}, {0, 0, -1}, {0, 1, 0}}, {{0, -1, 0}, {-1, 0, 0}, {-1, 0, 0}},
        {{0, 0, 1}, {0, 0, 1}, {0, -1, 0}},  {{0, -1, 0}, {-1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}},
        {{0, 0, -1}, {0, 0, -1}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, 1}, {0, -1, 0}}};
    // Used for direction alone: setnormal stores on which side of this vector the cross product of
    // normal and tangent falls, not the vector itself.
    const vec3f bitangents[8][3] = {
        {{0, 0, -1}, {0, 0, -1}, {0, 1, 0}}, {{0, -1, 0}, {-1, 0, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, 0, 1}, {0, -1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}},   {{0, 0, -1}, {0, 0, -1}, {0, 1, 0}},  {{0, 0, 1}, {0, 0, 1}, {0, -1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}},   {{0, -1, 0}, {-1, 0, 0}, {-1, 0, 0}}};

    // Maps -1..1 to 0..255 and cuts the fraction off: -1 gives 0, 0 gives 127 and 1 gives 255.
    uchar unitbyte(float c) { return uchar(int((c + 1) * 127.5f)); }

    // Texture coordinates as two planes over the position.
    struct texgen
    {
        float sw, tw, sc, tc, k;
        int a, b;
        bool swap, negate;

        texgen(const vslot &vs, int d)
        {
            // Faces repeat their variants, and the divisions cost more than
            // the rest of a polygon's setup.
            texscale &t = texscales[(uintptr_t(&vs) >> 5 ^ uintptr_t(&vs) >> 11) & 63];
            // One variant per entry: another that falls on the same entry replaces it, which costs
            // a recalculation but can't give wrong scales, since the address is compared.
            if(t.vs != &vs)
            {
                int w, h;
                slottexsize(vs, w, h);
                const uchar *r = rotations[vs.rotation & 7];
                t.k = 8.0f / vs.scale;
                t.swap = r[2];
                // With a width of 512 and a scale of 1, k is 8 and sw is 1/512, so s grows by 1/64
                // per world unit and the texture repeats every 64 units. A flip makes the
                // reciprocal negative, which reverses both the slope and the offset.
                t.sw = 1.0f / (r[0] ? -w : w);
                t.tw = 1.0f / (r[1] ? -h : h);
                // The offsets are in texels and belong to the position axes, so a swap exchanges
                // them along with s and t. An offset of 16 on a width of 512 moves s by -1/32.
                t.sc = -(t.swap ? vs.offset[1] : vs.offset[0]) * t.sw;
                t.tc = -(t.swap ? vs.offset[0] : vs.offset[1]) * t.tw;
                t.vs = &vs;
            }
            k = t.k;
            swap = t.swap;
            sw = t.sw;
            tw = t.tw;
            sc = t.sc;
            tc = t.tc;
            // For faces across x the two axes are z and y, across y they are z and x, and across z
            // they are y and x. On the first two, the sides, z is counted downwards.
            static const int as[3] = {2, 2, 1}, bs[3] = {1, 0, 0};
            a = as[d];
            b = bs[d];
            negate = d < 2;
        }

        // The negation follows axis a, the z axis of side faces, so it falls on t normally and on
        // s when the two are swapped.
        vec2f at(const vec3f &p) const
        {
            float s, t;
            if(!swap)
            {
                s = p[b] * sw * k;
                t = p[a] * tw * k;
                if(negate) t = -t;
            }
            else
            {
                s = p[a] * sw * k;
                if(negate) s = -s;
                t = p[b] * tw * k;
            }
            return vec2f(s + sc, t + tc);
        }
    };

    // Plain comparisons: positions are never NaN, and the box is rounded
    // to whole units, where the two zeros are alike.
    void widencasters(const vec3f &p)
    {
        for(int d = 0; d < 3; d++)
        {
            if(p[d] < vc.castermin[d]) vc.castermin[d] = p[d];
            if(p[d] > vc.castermax[d]) vc.castermax[d] = p[d];
        }
    }

    // Bit k for fan triangle k (corners 0, k + 1, k + 2) facing the
    // shadow-map light; such triangles widen the casters' box.
    int shadowfacingmask(const vec3f *p, int n)
    {
        int mask = 0;
        for(int k = 0; k + 2 < n; k++)
        {
            // A triangle edge-on to the light or without area gives exactly or nearly 0; the zero
            // case counts as not facing.
            if((p[k + 1] - p[0]).cross(p[k + 2] - p[0]).dot(shadowdir) <= 0) continue;
            mask |= 1 << k;
            widencasters(p[0]);
            widencasters(p[k + 1]);
            widencasters(p[k + 2]);
        }
        return mask;
    }

    void addgrassface(const worldvertex *const *corners, int count, const batchkey &key)
    {
        // Expects three or four corners. With three, the last is repeated so that all four slots
        // are filled, while cornercount keeps the loops below to the real ones.
        grassface g;
        for(int k = 0; k < 4; k++) g.corners[k] = corners[minimum(k, count - 1)]->pos;
        g.cornercount = count;
        planefrompoints(g.plane, g.corners[0], g.corners[1], g.corners[2]);
        // Grass needs a surface that faces upwards; walls and ceilings end here without a record.
        if(g.plane.z <= 0) return;
        g.centre = vec3f(0, 0, 0);
        for(int k = 0; k < count; k++) g.centre += g.corners[k];
        g.centre /= float(count);
        g.radius = 0;
        g.lowz = g.highz = g.corners[0].z;
        for(int k = 0; k < count; k++)
        {
            g.radius = maximum(g.radius, g.corners[k].dist(g.centre));
            g.lowz = minimum(g.lowz, g.corners[k].z);
            g.highz = maximum(g.highz, g.corners[k].z);
        }
        // The lightmap coordinates as planes over the two axes other than the
        // normal's largest, through the first three corners exactly.
        vec3f an(std::fabs(g.plane.x), std::fabs(g.plane.y), std::fabs(g.plane.z));
        // Dropping the normal's largest axis projects the triangle where its area is greatest, so
        // det stays away from zero for any triangle that has area.
        int axis = an.x > an.y && an.x > an.z ? 0 : (an.y > an.z ? 1 : 2);
        int pa = (axis + 1) % 3, qa = (axis + 2) % 3;
        const vec3f &p0 = g.corners[0], &p1 = g.corners[1], &p2 = g.corners[2];
        float dp1 = p1[pa] - p0[pa], dq1 = p1[qa] - p0[qa], dp2 = p2[pa] - p0[pa], dq2 = p2[qa] - p0[qa];
        float det = dp1 * dq2 - dp2 * dq1;
        for(int c = 0; c < 2; c++)
        {
            float l0 = corners[0]->lm[c] / 32767.0f, du1 = corners[1]->lm[c] / 32767.0f - l0,
                  du2 = corners[2]->lm[c] / 32767.0f - l0;
            // Cramer's rule for the slopes along the two axes. For flat corners (0,0), (8,0),
            // (8,8) with values 0, 0.25 and 0.5, det is 64 and both slopes are 2/64, which gives
            // 0.25 + 0.25 = 0.5 back at the third corner. Without a det the value stays constant
            // at the first corner's.
            float a = det ? (du1 * dq2 - du2 * dq1) / det : 0, b = det ? (dp1 * du2 - dp2 * du1) / det : 0;
            vec4f plane(0, 0, 0, l0 - a * p0[pa] - b * p0[qa]);
            plane[pa] = a;
            plane[qa] = b;
            (c ? g.lmvplane : g.lmuplane) = plane;
        }
        g.slotindex = key.slotindex;
        g.lightmapid = key.lightmapid;
        vc.grassfaces.add(g);
    }

    // Fan triangles of a polygon into its batch (or the sky list), with the
    // vertices that t-joint points add along its edges.
    struct triangleemitter
    {
        const batchkey &key;
        const worldvertex *corners;
        // edgebase is the number of the face's first edge in the t-joint list, where each
        // orientation has 16 numbers; tjoints is the first chain entry to look at, or negative for
        // none.
        int n, edgebase, tjoints;
        bool sky;
        // Stays null for sky, which has a single list; otherwise run() picks one of the batch's
        // lists for each fan triangle.
        batchlists *lists = nullptr;
        growarray<ushort> *out = nullptr;

        triangleemitter(const batchkey &key, int orient, const worldvertex *corners, int n, int tjoints)
            : key(key), corners(corners), n(n), edgebase(16 * orient), tjoints(tjoints), sky(key.slotindex == 0)
        {
            if(sky) out = &vc.skytexindices;
            else lists = &vc.batch(key);
        }

        bool emit(int i0, int i1, int i2)
        {
            // A vertex a t-joint adds can be one the fan already holds (equal
            // vertices are shared); a triangle repeating it covers nothing.
            if(i0 == i1 || i1 == i2 || i2 == i0) return true;
            int &count = sky ? vc.skyindices : vc.worldindices;
            // False stops the whole polygon. Testing for three at once means that a triangle goes
            // in whole or not at all.
            if(count + 3 > maxworldindices) return false;
            count += 3;
            // Room is made before the pointer is taken, since growing the array may move its
            // buffer.
            out->reservemore(3);
            ushort *tri = &out->buf[out->length];
            tri[0] = ushort(i0);
            tri[1] = ushort(i1);
            tri[2] = ushort(i2);
            out->length += 3;
            return true;
        }

        // The vertex at t-joint point offset t on the polygon edge from ea
        // to eb, interpolated in the build form.
        static worldvertex jointvertex(const worldvertex &ea, const worldvertex &eb, const ivec3 &dv, const vec3f &base,
                                       int t, float f)
        {
            // Starting from a copy keeps ea's fourth normal and tangent bytes, among them the
            // tangent's sign, which must not be blended. The other bytes are interpolated without
            // normalising the result.
            worldvertex v = ea;
            v.pos = base + vec3f(dv) * (t / 8.0f);
            v.tc = vec2f(ea.tc.x + (eb.tc.x - ea.tc.x) * f, ea.tc.y + (eb.tc.y - ea.tc.y) * f);
            for(int c = 0; c < 2; c++) v.lm[c] = short(ea.lm[c] + (eb.lm[c] - ea.lm[c]) * f);
            for(int c = 0; c < 3; c++)
            {
                v.norm[c] = uchar(ea.norm[c] + (eb.norm[c] - ea.norm[c]) * f);
                v.tangent[c] = uchar(ea.tangent[c] + (eb.tangent[c] - ea.tangent[c]) * f);
            }
            return v;
        }

        // Walks the points of one polygon edge; false ends the face.
        bool edgejoints(int edge, int &start, int &i0, int &i1)
        {
            int p = tjoints;
            while(p >= 0 && tjointlist[p].edge < edge) p = tjointlist[p].next;
            if(p < 0 || tjointlist[p].edge != edge) return true;
            int j = edge - edgebase;
            const worldvertex &ea = corners[j], &eb = corners[(j + 1) % n];
            // From here on the edge is measured in eighths of a unit, as the t-joint offsets are.
            vec3f d8 = (eb.pos - ea.pos) * 8;
            ivec3 dv(int(d8.x), int(d8.y), int(d8.z));
            int ax = std::abs(dv.x), ay = std::abs(dv.y), az = std::abs(dv.z);
            int axis = ax > ay && ax > az ? 0 : (ay > az ? 1 : 2);
            // Pointing the slope up its main axis gives an edge the same offsets whichever way a
            // face runs along it.
            if(dv[axis] < 0) dv = -dv;
            reduceslope(dv);
            if(!dv[axis]) return true;
            // Offsets count from the start of the 4096-unit block that holds the edge's lower end
            // (0x8000 eighths). Clearing the low bits rounds down for negative positions too, so
            // they don't turn negative.
            int origin = int(minimum(ea.pos[axis], eb.pos[axis]) * 8) & ~0x7fff;
            int o1 = (int(ea.pos[axis] * 8) - origin) / dv[axis], o2 = (int(eb.pos[axis] * 8) - origin) / dv[axis];
            if(o1 == o2) return true;
            // The point at offset 0 on the edge's line, often beyond the edge itself. For an edge
            // from x = 4 to 12 whose slope reduces to (1,0,0), o1 is 32, o2 is 96 and base lies at
            // x = 0; a point with offset 64 gets f = 0.5 and lands at x = 8.
            vec3f base = ea.pos - vec3f(dv) * (o1 / 8.0f);
            // No second corner yet means the fan is just starting: the last point on the edge
            // becomes its start. The points before it are picked up when run() comes back to this
            // edge in its last step.
            if(i1 < 0)
            {
                while(tjointlist[p].next >= 0 && tjointlist[tjointlist[p].next].edge == edge) p = tjointlist[p].next;
            }
            for(; p >= 0 && tjointlist[p].edge == edge; p = tjointlist[p].next)
            {
                int t = tjointlist[p].offset;
                float f = float(t - o1) / float(o2 - o1);
                int nv = addworldvertex(jointvertex(ea, eb, dv, base, t, f));
                if(nv < 0) return false;
                if(i1 >= 0)
                {
                    // Each point closes a triangle with the current pair and then becomes its
                    // second vertex, so the fan moves along the edge without gaps.
                    if(!emit(i0, i1, nv)) return false;
                    i1 = nv;
                }
                else start = i0 = nv;
            }
            return true;
        }

        // Splits each fan triangle further at its t-joint points, in four steps: points on the
        // first edge, the middle corner, the right corner and the return to the left one. Without
        // points, i0 and i1 end up as mid and right, and the last step emits (mid, right, left).
        // With one point J on the edge from mid to right, it emits (left, mid, J) and then (J,
        // right, left).
        void run(const int *idx, int shadowmask)
        {
            for(int k = 0; k + 2 < n; k++)
            {
                int left = idx[0], mid = idx[k + 1], right = idx[k + 2];
                if(left == mid || mid == right || right == left) continue;
                // List 1 takes the triangles that face the shadow-map light, list 0 the others.
                if(!sky) out = &lists->indices[(shadowmask >> k) & 1];
                int start = left, i0 = left, i1 = -1;
                for(int s = 0; s < 4; s++)
                {
                    int i2 = -1, edge = -1;
                    switch(s)
                    {
                    case 0:
                        // The polygon's first edge belongs to the first fan triangle, and its last
                        // edge to the last one. The diagonals between fan triangles lie inside the
                        // polygon and are given no points.
                        if(k == 0) edge = edgebase;
                        break;
                    case 1:
                        i1 = i2 = mid;
                        edge = edgebase + k + 1;
                        break;
                    case 2:
                        // Moves the fan's pivot on to the latest vertex, unless a point on the
                        // first edge already serves as pivot and the second edge added none. In
                        // that case the pivot stays and the triangle to the right corner is
                        // emitted below.
                        if(i1 != mid || i0 == left)
                        {
                            i0 = i1;
                            i1 = right;
                        }
                        i2 = right;
                        if(k == n - 3) edge = edgebase + k + 2;
                        break;
                    case 3:
                        // If the pivot is still the start, the return to the left corner would
                        // fold back on it, so the latest vertex takes over as pivot.
                        if(i0 == start)
                        {
                            i0 = i1;
                            i1 = left;
                        }
                        i2 = left;
                        if(k == 0) edge = edgebase;
                        break;
                    }
                    if(i1 != i2)
                    {
                        if(!emit(i0, i1, i2)) return;
                        i1 = i2;
                    }
                    if(edge >= 0 && tjoints >= 0 && !edgejoints(edge, start, i0, i1)) return;
                }
            }
        }
    };

    // The lightmap page a face's lightmap id names, when it has one of its
    // own whose texture exists.
    const lightmap *facelightmap(int lmid, const lightmaptexture *&tex)
    {
        // Ids below reservedlightmaps name no page of their own; the rest count pages from that
        // value on.
        if(lmid < reservedlightmaps || lmid - reservedlightmaps >= lightmaps.length) return nullptr;
        const lightmap &lm = lightmaps[lmid - reservedlightmaps];
        int type = lm.type & 0xf;
        // A page of type 1 is usable just when a page of type 2 directly follows it. tex is set on
        // success alone, so callers must test the returned pointer first.
        bool usable = type == 0 || (type == 1 && lmid - reservedlightmaps + 1 < lightmaps.length &&
                                    (lightmaps[lmid - reservedlightmaps + 1].type & 0xf) == 2);
        if(!usable || !lightmaptextures.inrange(lm.tex)) return nullptr;
        tex = &lightmaptextures[lm.tex];
        return &lm;
    }

    // The bytes of the last normals worked out, by normal index, variant
    // rotation and face axis: a face's corners, and its neighbours on the
    // same plane, mostly share one.
    struct normalbytes
    {
        // 0 marks an unused entry, which works because setnormal builds no key of 0.
        uint key = 0;
        uchar norm[4], tangent[4];
    };
    normalbytes normalcache[4096];

    void setnormal(worldvertex &v, const vslot &vs, int d, ushort normindex)
    {
        // No stored normal: the bytes stand for a normal along z and a tangent along x, whatever
        // the face's axis.
        if(!normindex)
        {
            const uchar n[4] = {128, 128, 255, 0}, t[4] = {255, 128, 128, 255};
            memcpy(v.norm, n, 4);
            memcpy(v.tangent, t, 4);
            return;
        }
        int r = vs.rotation & 7;
        // Never 0 for a normal index above 0.
        uint key = uint(normindex) << 5 | uint(r) << 2 | uint(d);
        normalbytes &cached = normalcache[(key ^ (key >> 12)) & 4095];
        if(cached.key == key)
        {
            memcpy(v.norm, cached.norm, 4);
            memcpy(v.tangent, cached.tangent, 4);
            return;
        }
        vec3f n = unpacknormalindex(normindex);
        // Takes out the part of the table's tangent that lies along the normal, leaving the two
        // perpendicular.
        vec3f t = tangents[r][d] - n * n.dot(tangents[r][d]);
        // A normal along the table's tangent leaves nothing to normalise.
        if(t.squaredlen() > 0) t.normalize();
        else t = tangents[r][d];
        v.norm[0] = unitbyte(n.x);
        v.norm[1] = unitbyte(n.y);
        v.norm[2] = unitbyte(n.z);
        v.norm[3] = 0;
        v.tangent[0] = unitbyte(t.x);
        v.tangent[1] = unitbyte(t.y);
        v.tangent[2] = unitbyte(t.z);
        // 255 or 0 tells which way the bitangent points, so a mirrored rotation can be told apart
        // from a plain one without storing a third vector.
        v.tangent[3] = n.cross(t).dot(bitangents[r][d]) >= 0 ? 255 : 0;
        cached.key = key;
        memcpy(cached.norm, v.norm, 4);
        memcpy(cached.tangent, v.tangent, 4);
    }
}

// idx[k] must be the collected index of corners[k], since points on the edges are interpolated
// from corners while triangles use idx. Bit k of shadowmask belongs to fan triangle k.
void emittriangles(const batchkey &key, int orient, const worldvertex *corners, const int *idx, int n, int tjoints,
                   int shadowmask)
{
    triangleemitter(key, orient, corners, n, tjoints).run(idx, shadowmask);
}

// Takes at most 16 corners, the size of its index and hash arrays. All corners are placed before a
// key is built, so a polygon that doesn't fit leaves no triangles behind, though some of its
// vertices may stay.
void emitfacepolygon(const vslot &vs, int orient, const vec3f *pos, int slotindex, int lmid, const facevert *faceverts,
                     int n, int tjoints, int envmap, int grass, bool alpha, int layer)
{
    int d = orient / 2;
    // Sky and alpha faces get an empty mask, so they neither enter the light-facing lists nor
    // widen the casters' box.
    int shadowmask = slotindex == 0 || alpha ? 0 : shadowfacingmask(pos, n);

    const lightmaptexture *lmtex = nullptr;
    // The coordinates come from the stored vertices: without them the face
    // draws with no computed lightmap.
    const lightmap *lm = faceverts ? facelightmap(lmid, lmtex) : nullptr;

    texgen tg(vs, d);
    cornerbuffer<worldvertex, 16> corners;
    int idx[16];
    for(int k = 0; k < n; k++)
    {
        worldvertex &v = corners[k];
        v.pos = pos[k];
        v.tc = tg.at(pos[k]);
        v.lm[0] = v.lm[1] = 0;
        if(lm)
        {
            // 255.99219 is 32767/128, so u counts 128ths of a lightmap texel, and 16383.5 adds
            // half a texel to reach its centre. With u = 256, an offset of 10 and a width of 512
            // this is 12.5 * 32767 / 512 = 799.98, stored as 800.
            v.lm[0] = short(int(std::ceil((faceverts[k].u * 255.99219f + lm->offsetx * 32767.0f + 16383.5f) / lmtex->width)));
            v.lm[1] = short(int(std::ceil((faceverts[k].v * 255.99219f + lm->offsety * 32767.0f + 16383.5f) / lmtex->height)));
        }
        setnormal(v, vs, d, faceverts ? faceverts[k].norm : 0);
    }
    // The hashes first: the corners' lookups then wait on no arithmetic.
    uint hashes[16];
    for(int k = 0; k < n; k++) hashes[k] = worldvertexhash(corners[k]);
    for(int k = 0; k < n; k++)
    {
        idx[k] = addworldvertex(corners[k], hashes[k]);
        if(idx[k] < 0) return;
    }

    if(slotindex == 0)
    {
        for(int k = 0; k < n; k++) vc.skyfloor = minimum(vc.skyfloor, int(std::floor(pos[k].z)));
        // Marks the five sides other than the face's own: orientation 4 adds 0x2f. Two sky faces
        // of different orientations therefore set all six bits.
        vc.skysides |= 0x3f & ~(1 << orient);
    }

    // The key takes the texture's index in place of the page's, so faces on different pages of one
    // texture can share a batch. An id whose page can't be used becomes 0.
    if(lm) lmid = lm->tex;
    else if(lmid >= reservedlightmaps) lmid = 0;

    batchkey key;
    key.slotindex = ushort(slotindex);
    key.lightmapid = ushort(lmid);
    key.envmapid = ushort(envmap);
    // The axis matters to the batch just when the texture scrolls; 3 lets still faces of all
    // orientations share one.
    key.texgenaxis = uchar(vs.scroll[0] == 0 && vs.scroll[1] == 0 ? 3 : d);
    key.layerkind = uchar(layer == 0x60 ? 0x60 : 0x20);
    key.alphakind = uchar(!alpha ? 0 : vs.alphaback ? 1 : vs.alphafront ? 2 : 0);

    emittriangles(key, orient, corners, idx, n, tjoints, shadowmask);

    if(!grass) return;
    // From the polygon's own corners: a triangle counts when its corners
    // are three distinct vertices.
    auto counts = [&](int a, int b, int c) { return idx[a] != idx[b] && idx[b] != idx[c] && idx[c] != idx[a]; };
    // Goes through the fan two triangles at a time, so that a pair can become one four-cornered
    // surface. With grass at 1, or when one of the pair repeats a vertex, the triangles are added
    // separately.
    for(int k = 0; k + 2 < n; k += 2)
    {
        bool first = counts(0, k + 1, k + 2), second = k + 3 < n && counts(0, k + 2, k + 3);
        if(grass == 2 && first && second)
        {
            const worldvertex *q[4] = {&corners[0], &corners[k + 1], &corners[k + 2], &corners[k + 3]};
            addgrassface(q, 4, key);
            continue;
        }
        if(first)
        {
            const worldvertex *t[3] = {&corners[0], &corners[k + 1], &corners[k + 2]};
            addgrassface(t, 3, key);
        }
        if(second)
        {
            // Starts at another corner but keeps the winding, on which the upward test in
            // addgrassface depends.
            const worldvertex *t[3] = {&corners[k + 2], &corners[k + 3], &corners[0]};
            addgrassface(t, 3, key);
        }
    }
}

// Emits a cube's sides in order of orientation. A knownvis of 0 or more holds the visible parts
// already worked out, three bits per side, so side 2 has bits 6 to 8; a negative one has them
// computed here.
void emitcubefaces(diza &c, const ivec3 &o, int size, int knownvis)
{
    if(!(c.visible & 0xc0)) return;
    int faces = ~c.merged & 0x3f;
    // Without bit 0x80 the low six bits of visible limit which sides are considered.
    if(!(c.visible & 0x80)) faces &= c.visible & 0x3f;
    int tj = filltjoints && c.ext ? c.ext->tjoints : -1;
    for(int i = 0; i < 6; i++)
    {
        if(!(faces & (1 << i))) continue;
        int vis = knownvis >= 0 ? (knownvis >> (3 * i)) & 7 : facevisibleparts(c, i, o, size, matalpha, matalpha);
        if(!vis) continue;

        cornerbuffer<vec3f, 16> pos;
        const facevert *fv = nullptr;
        int n = 0, twist = 0;
        int stored = c.ext ? c.ext->surfaces[i].numverts & 0x0f : 0;
        if(stored)
        {
            // Stored vertices are in eighths of a unit from the start of the 4096-unit block
            // around the cube.
            vec3f block(float(o.x & ~4095), float(o.y & ~4095), float(o.z & ~4095));
            fv = c.ext->verts() + c.ext->surfaces[i].verts;
            for(int k = 0; k < stored; k++) pos[k] = block + vec3f(fv[k].x, fv[k].y, fv[k].z) / 8.0f;
            n = stored;
            twist = flatface(c, i) ? 0 : quadtwist(fv, n, size);
        }
        else
        {
            ivec3 q[4];
            cubefacecorners(c, i, q);
            twist = facebend(c, i, q);
            // Starting one corner later turns the diagonal the fan splits the quad along, from
            // corners 0 and 2 to 1 and 3.
            int order = (vis & 4) || twist < 0 ? 1 : 0;
            for(int k = 0; k < 4; k++)
            {
                // Bit 1 stands for the triangle with corner 1 and bit 2 for the one with corner 3.
                // With vis at 2, corner 1 is left out and 0, 2 and 3 remain.
                if((k == 1 && !(vis & 1)) || (k == 3 && !(vis & 2))) continue;
                // Corners are in eighths of the cube's edge: 8 with a size of 16 gives 128 / 8 =
                // 16 units.
                pos[n++] = vec3f(o * 8 + q[(order + k) & 3] * size) / 8.0f;
            }
        }

        const vslot &vs = facevslot(c.texture[i]);
        const vslot *layer = vs.layer && !(c.material & matalpha) ? &facevslot(vs.layer) : nullptr;
        auto envmapof = [&](const vslot &v) {
            // 0 means no environment map and 1 the slot's own; otherwise the closest one to the
            // face is looked up.
            if(!(slotshadertype(v) & shaderenvmapped)) return 0;
            return slottexmask(v) & slotenvmapbit ? 1 : closestfaceenvmap(i, o, size);
        };
        int envmap = envmapof(vs), layerenvmap = layer ? envmapof(*layer) : envmap;

        // The chain is ordered by edge: the face's points follow those of
        // lower orientations.
        while(tj >= 0 && tjointlist[tj].edge < 16 * i) tj = tjointlist[tj].next;
        // tj moves forward and is kept between sides, which relies on the loop taking them in
        // rising order. Sides skipped above are caught up with by the search.
        int facetj = tj >= 0 && tjointlist[tj].edge < 16 * (i + 1) ? tj : -1;

        // 2 allows four-cornered grass surfaces, which need both triangles visible and a flat
        // face; a bent one gets separate triangles. Side 4 grows none.
        int grass = slothasgrass(vs) && i != 4 ? (vis == 3 && twist == 0 ? 2 : 1) : 0;
        bool alpha = c.material & matalpha;
        if(c.ext)
        {
            const facesurf &surf = c.ext->surfaces[i];
            // The low four bits count the vertices, 0x20 asks for the base surface, 0x40 for a
            // second layer, and 0x80 says that the layer has vertices of its own, stored right
            // after the base's. With no flags at all the base is still drawn.
            int flags = surf.numverts;
            if(!flags || (flags & 0x20))
                emitfacepolygon(vs, i, pos, c.texture[i], surf.lmid[0], fv, n, facetj, envmap, grass, alpha,
                                (flags & 0x40) | 0x20);
            if(flags & 0x40)
                emitfacepolygon(layer ? *layer : vs, i, pos, vs.layer, surf.lmid[1], fv && (flags & 0x80) ? fv + n : fv,
                                n, facetj, layerenvmap, 0, false, 0x20);
        }
        else emitfacepolygon(vs, i, pos, c.texture[i], 0, nullptr, n, facetj, envmap, grass, alpha, 0x20);
    }
}
