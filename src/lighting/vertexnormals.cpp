// Smooth vertex normals: the normal groups, their walk over the octree and
// the scanline interpolation across a face.
#include "lighting/vertexnormals.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "lighting/lightbake.h"
#include "render/normals.h"
#include "render/tjoints.h"
#include "script/script.h"
#include "shared/containers.h"
#include "shared/runtime.h"
#include "world/faces.h"
#include "world/merge.h"
#include "world/octree.h"

// Largest angle in degrees between normals that are still blended; 0 turns smoothing off in
// computevertexnormals.
VARM(lerpangle, 0, 44, 180);
// Map settings kept with the map; lighting does not read them.
VARM(lerpsubdiv, 0, 2, 4);
VARM(lerpsubdivsize, 4, 4, 128);

// Smallest dot product at which two unit normals still blend, the cosine form of lerpangle.
float lerpthreshold = 0;
bool tnormalsenabled = false;

namespace
{
    enum { normalbuckets = 1 << 16, chunknodes = 64 };

    // Groups are allocated in chunks that never move, because buckets, chains and t-joint entries
    // hold pointers to them. Normals and t-joint entries live in growing arrays and are therefore
    // linked by index, with -1 as the end.
    struct normalchunk
    {
        normalchunk *next;
        normalgroup nodes[chunknodes];
    };

    normalgroup *buckets[normalbuckets];
    normalchunk *chunks = nullptr;
    // Starting at a full chunk makes the first new group allocate one.
    int chunkused = chunknodes, groupcount = 0;
    growarray<normalentry> normalentries;
    growarray<tjointentry> tjointentries;
    int normalsprogress = 0;

    uint floatbits(float f)
    {
        uint u;
        memcpy(&u, &f, sizeof(u));
        return u;
    }

    // Hashes the exact bits of the position. The mask works because the bucket count is a power of
    // two.
    uint bucketof(const vec3f &p)
    {
        uint h = floatbits(p.x) ^ floatbits(p.y) ^ floatbits(p.z);
        h += h >> 12;
        return h & (normalbuckets - 1);
    }

    const vec3f axisnormals[6] = {vec3f(-1, 0, 0), vec3f(1, 0, 0), vec3f(0, -1, 0),
                                  vec3f(0, 1, 0),  vec3f(0, 0, -1), vec3f(0, 0, 1)};

    // Negative indices stand for the axis directions and need no stored entry: a flat face of
    // orientation 3 has index -3 and reads axisnormals[3], which is (0, 1, 0).
    vec3f indexednormal(int n) { return n < 0 ? axisnormals[n + 6] : normalentries[n].normal; }

    // Sums the normals of the group that lie within the threshold of n and normalizes the sum. If
    // none qualifies, or there is no group, n itself comes back. At 44 degrees the threshold is
    // about 0.719, so a 45 degree slope (0.707) does not blend with a level floor.
    void groupnormal(const normalgroup *g, const vec3f &n, vec3f &out)
    {
        float k = lerpthreshold;
        out = vec3f(0, 0, 0);
        if(!g)
        {
            out = n;
            return;
        }
        int count = 0;
        for(int d = 0; d < 3; d++)
        {
            // flat packs one four-bit count per orientation; axis d has its negative side at
            // orientation 2d and its positive side at 2d + 1. Each count weighs its axis
            // direction.
            int high = (g->flat >> (4 * (2 * d + 1))) & 0xf, low = (g->flat >> (4 * (2 * d))) & 0xf;
            if(n[d] >= k)
            {
                out[d] += high;
                count += high;
            }
            // Not an else: with a threshold of zero or less, both directions of an axis can
            // qualify.
            if(n[d] <= -k)
            {
                out[d] -= low;
                count += low;
            }
        }
        for(int i = g->normals; i >= 0; i = normalentries[i].next)
        {
            const vec3f &m = normalentries[i].normal;
            if(m.dot(n) >= k)
            {
                out += m;
                count++;
            }
        }
        if(!count) out = n;
        else if(count > 1) out.normalize();
    }

    // Finds the edge through this point whose blended normal is closest to n, then smooths n at
    // both ends of that edge and mixes the two results by offset. The point thus gets the normal
    // that the long edge has there. False means no edge was within the threshold.
    bool tjointnormalat(const normalgroup &g, const vec3f &n, vec3f &out)
    {
        const tjointentry *best = nullptr;
        float bestdot = 0;
        for(int i = g.tjoints; i >= 0; i = tjointentries[i].next)
        {
            const tjointentry &t = tjointentries[i];
            vec3f m = indexednormal(t.normals[0]).lerp(indexednormal(t.normals[1]), t.offset);
            // Opposite normals can cancel to zero halfway along, which leaves nothing to
            // normalize.
            if(m.squaredlen() <= 0) continue;
            float dot = m.normalize().dot(n);
            if(dot >= lerpthreshold && (!best || dot >= bestdot))
            {
                best = &t;
                bestdot = dot;
            }
        }
        if(!best) return false;
        vec3f a, b;
        groupnormal(best->groups[0], n, a);
        groupnormal(best->groups[1], n, b);
        out = a + (b - a) * best->offset;
        if(out.squaredlen() > 0) out.normalize();
        else out = n;
        return true;
    }

    // Polls the bake's timer; true when the walk must stop.
    bool normalsaborted()
    {
        // Without a pending poll this returns false even after an abort, so the walk also tests
        // lightaborted itself.
        if(!lightpollrequest) return false;
        if(lightaborted) return true;
        showprogress(float(normalsprogress) / float(maximum(cubeoctetcount, 1)), "computing normals...");
        checklightabort();
        return lightaborted;
    }

    // Adds the t-joints of one face edge by edge: the chain cursor tj moves
    // past the face's records.
    void addtjointnormals(int &tj, int orient, const vec3f *pos, const int *normals, int count)
    {
        while(tj >= 0 && tjointlist[tj].edge < 16 * orient) tj = tjointlist[tj].next;
        // Records carry 16 * orientation + edge index and must be sorted by it, as the cursor only
        // moves forward. Those of skipped faces are dropped by the loop above, and those whose
        // edge index is beyond this face's corners by the test below.
        while(tj >= 0 && tjointlist[tj].edge < 16 * (orient + 1))
        {
            int edge = tjointlist[tj].edge, e = edge & 15;
            if(e >= count)
            {
                tj = tjointlist[tj].next;
                continue;
            }
            int e1 = (e + 1) % count;
            const vec3f &a = pos[e], &b = pos[e1];
            // Works in eighths of a unit. The direction is made positive on its longest axis and
            // reduced, so that both ends and the t-joints can be counted in the same whole steps
            // whichever way the face runs along the edge.
            vec3f d8 = (b - a) * 8;
            ivec3 d(int(d8.x), int(d8.y), int(d8.z));
            int ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
            int axis = ax > ay ? (ax > az ? 0 : 2) : (ay > az ? 1 : 2);
            if(d[axis] < 0) d = -d;
            reduceslope(d);
            int s0 = 0, s1 = 0;
            if(d[axis])
            {
                // Steps are counted from the multiple of 32768 eighths, or 4096 units, at or below
                // the lower end; the t-joint offsets have to use the same origin.
                int base = int(minimum(a[axis], b[axis]) * 8) & ~0x7fff;
                s0 = (int(a[axis] * 8) - base) / d[axis];
                s1 = (int(b[axis] * 8) - base) / d[axis];
            }
            const normalgroup *ga = findnormalgroup(a), *gb = findnormalgroup(b);
            for(; tj >= 0 && tjointlist[tj].edge == edge; tj = tjointlist[tj].next)
            {
                // A collapsed edge carries no t-joints worth a normal.
                if(s0 == s1) continue;
                int t = tjointlist[tj].offset;
                // For an edge from x = 16 to x = 32 with d reduced to (1, 0, 0), s0 is 128 and s1
                // is 256. Offset 192 gives x = 16 + 64 / 8 = 24 and a fraction of 64 / 128 = 0.5.
                // With the ends swapped both differences change sign and the result is the same.
                vec3f p = a + vec3f(d) * (float(t - s0) / 8.0f);
                normalgroup &g = normalgroupat(p);
                tjointentry &j = tjointentries.add();
                j.next = g.tjoints;
                j.offset = float(t - s0) / float(s1 - s0);
                j.normals[0] = normals[e];
                j.normals[1] = normals[e1];
                j.groups[0] = ga;
                j.groups[1] = gb;
                g.tjoints = tjointentries.length - 1;
            }
        }
    }

    void gathercubenormals(diza &c, const ivec3 &o, int size)
    {
        if(normalsaborted()) return;
        if(c.children)
        {
            // Progress counts inner nodes, to be set against cubeoctetcount.
            normalsprogress++;
            int half = size / 2;
            for(int i = 0; i < 8; i++)
            {
                gathercubenormals(c.children[i], ivec3(o.x + (i & 1) * half, o.y + ((i >> 1) & 1) * half, o.z + ((i >> 2) & 1) * half), half);
                if(lightaborted) return;
            }
            return;
        }
        if(isempty(c)) return;
        int tj = tnormalsenabled && c.ext ? c.ext->tjoints : -1;
        for(int i = 0; i < 6; i++)
        {
            if(normalsaborted()) return;
            int vis = facevisibleparts(c, i, o, size);
            if(!vis || c.texture[i] == 0) continue;
            vec3f pos[16];
            int count = 0;
            bool flat = flatface(c, i), twoplanes = false;
            int stored = c.ext ? c.ext->surfaces[i].numverts & 0x0f : 0;
            if(!stored)
            {
                // A merged face without stored vertices adds nothing of its own.
                if(c.merged & (1 << i)) continue;
                ivec3 q[4];
                cubefacecorners(c, i, q);
                int twist = flat ? 0 : quadbend(q[0], q[1], q[2], q[3]);
                // Starting one corner later puts the split diagonal between places 0 and 2, which
                // the plane code below relies on.
                int order = (vis & 4) || twist < 0 ? 1 : 0;
                for(int k = 0; k < 4; k++)
                {
                    // A hidden half loses its outer corner: without bit 1 place 1 goes, without
                    // bit 2 place 3 goes, leaving a triangle.
                    if((k == 1 && !(vis & 1)) || (k == 3 && !(vis & 2))) continue;
                    // Corners are in eighths of the diza's edge: o = 32, q = 8 and size = 16 give
                    // (256 + 128) / 8 = 48.
                    pos[count++] = vec3f(o * 8 + q[(order + k) & 3] * size) / 8.0f;
                }
                twoplanes = twist != 0;
            }
            else
            {
                // Stored positions are eighths of a unit counted from the 4096-unit block that
                // holds the diza.
                vec3f block(float(o.x & ~4095), float(o.y & ~4095), float(o.z & ~4095));
                const facevert *fv = c.ext->verts() + c.ext->surfaces[i].verts;
                for(int k = 0; k < stored; k++) pos[count++] = block + vec3f(fv[k].x, fv[k].y, fv[k].z) / 8.0f;
                twoplanes = !(c.merged & (1 << i)) && !flat && quadtwist(fv, stored, size) != 0;
            }
            // A second plane needs a fourth vertex.
            if(count < 4) twoplanes = false;
            int normals[16];
            if(flat)
            {
                for(int k = 0; k < count; k++)
                {
                    // Flat faces only raise a counter in the group and pass on a negative index,
                    // which saves an entry per corner.
                    normals[k] = i - 6;
                    normalgroupat(pos[k]).flat += 1 << (4 * i);
                }
            }
            else
            {
                // The planes are those of the triangles 0, 1, 2 and 0, 2, 3. Places 0 and 2 lie on
                // the shared diagonal and get the mean of both normals; places 1 and 3 get the
                // normal of their own triangle.
                vec3f p0 = (pos[1] - pos[0]).cross(pos[2] - pos[0]);
                vec3f p1 = twoplanes ? (pos[2] - pos[0]).cross(pos[3] - pos[0]) : p0;
                // A face without area has no plane to give.
                if(p0.squaredlen() <= 0 || p1.squaredlen() <= 0) continue;
                p0.normalize();
                p1.normalize();
                if(!twoplanes)
                    for(int k = 0; k < count; k++) normals[k] = addgroupnormal(pos[k], p0);
                else
                {
                    vec3f m = p0 + p1;
                    if(m.squaredlen() > 0) m.normalize();
                    else m = p0;
                    for(int k = 0; k < count; k++)
                        normals[k] = addgroupnormal(pos[k], k == 0 || k == 2 ? m : (k == 1 ? p0 : p1));
                }
            }
            // Has to follow the loops above: the t-joint entries refer to this face's normal
            // indices and to the groups at its corners.
            if(tj >= 0) addtjointnormals(tj, i, pos, normals, count);
        }
    }
}

// The small margin lets normals at exactly the limit pass despite rounding. At 180 degrees the
// threshold falls below -1 and everything blends.
void updatelerpthreshold() { lerpthreshold = float(std::cos(lerpangle * 0.017453292) - 0.00001); }

// Matches only bit-equal or numerically equal coordinates within one bucket, so callers must
// compute a shared corner to the very same value. Returns null when the position has no group.
normalgroup *findnormalgroup(const vec3f &p)
{
    for(normalgroup *g = buckets[bucketof(p)]; g; g = g->next)
        if(g->pos.x == p.x && g->pos.y == p.y && g->pos.z == p.z) return g;
    return nullptr;
}

// Finds or creates the group. The reference stays good until freevertexnormals, however many
// groups follow.
normalgroup &normalgroupat(const vec3f &p)
{
    uint b = bucketof(p);
    for(normalgroup *g = buckets[b]; g; g = g->next)
        if(g->pos.x == p.x && g->pos.y == p.y && g->pos.z == p.z) return *g;
    if(chunkused >= chunknodes)
    {
        normalchunk *c = static_cast<normalchunk *>(allocorexit(sizeof(normalchunk)));
        c->next = chunks;
        chunks = c;
        chunkused = 0;
    }
    // The chunk is raw memory, so every field has to be set here.
    normalgroup &g = chunks->nodes[chunkused++];
    g.pos = p;
    g.flat = 0;
    g.normals = g.tjoints = -1;
    g.next = buckets[b];
    buckets[b] = &g;
    groupcount++;
    return g;
}

// Puts the normal at the head of the group's chain and returns its index, which the t-joint
// entries keep.
int addgroupnormal(const vec3f &p, const vec3f &n)
{
    normalgroup &g = normalgroupat(p);
    normalentry &e = normalentries.add();
    e.next = g.normals;
    e.normal = n;
    g.normals = normalentries.length - 1;
    return g.normals;
}

int normalgroupcount() { return groupcount; }

void freevertexnormals()
{
    // With no groups the buckets are already clear, and the large table need not be wiped.
    if(groupcount)
    {
        memset(buckets, 0, sizeof(buckets));
        while(chunks)
        {
            normalchunk *next = chunks->next;
            free(chunks);
            chunks = next;
        }
        // Forces a fresh chunk for the next group; the old fill count would index a chunk that is
        // gone.
        chunkused = chunknodes;
        groupcount = 0;
    }
    normalentries.shrink(0);
    tjointentries.shrink(0);
}

// Adds to the groups that exist, so a second run needs freevertexnormals first or its faces count
// twice. With lerpangle at 0 nothing is gathered, and smoothnormalat then hands back the face
// normal for any position without a group.
void computevertexnormals(bool tjoints)
{
    if(!lerpangle) return;
    tnormalsenabled = tjoints;
    // The t-joint chains must exist before the walk, which reads them from each extension.
    if(tjoints) fixtjoints();
    updatelerpthreshold();
    normalsprogress = 1;
    int h = mapsize / 2;
    for(int i = 0; i < 8 && !lightaborted; i++)
        gathercubenormals(worldroot[i], ivec3((i & 1) * h, (i & 2) ? h : 0, (i & 4) ? h : 0), h);
}

void smoothnormalat(const vec3f &p, const vec3f &n, vec3f &out)
{
    const normalgroup *g = findnormalgroup(p);
    if(!g)
    {
        out = n;
        return;
    }
    if(g->tjoints >= 0 && tjointnormalat(*g, n, out)) return;
    groupnormal(g, n, out);
}

// Works in place on a closed polygon and returns the new count: A A B C A becomes A B C. Vertices
// with equal coordinates but different normals are kept.
int dedupelerpvertices(facelerpvertex *verts, int count)
{
    auto same = [](const facelerpvertex &a, const facelerpvertex &b) {
        return a.u == b.u && a.v == b.v && a.normal == b.normal;
    };
    int n = 0;
    for(int i = 0; i < count; i++)
    {
        if(n > 0 && same(verts[i], verts[n - 1])) continue;
        verts[n++] = verts[i];
    }
    // Neighbours already differ here, so at most one vertex can repeat the first across the wrap.
    if(n > 1 && same(verts[n - 1], verts[0])) n--;
    return n;
}

namespace
{
    void setlerpedge(float v, lerpedge &e)
    {
        const facelerpvertex &s = *e.start, &t = *e.end;
        // An edge less than one row high gets a constant position and the mean normal, which
        // avoids dividing by a tiny height.
        if(t.v < s.v + 1)
        {
            e.u = s.u;
            e.ustep = 0;
            e.nstep = vec3f(0, 0, 0);
            e.normal = s.normal == t.normal ? s.normal : (s.normal + t.normal).normalized();
        }
        else
        {
            float rows = t.v - s.v;
            e.ustep = (t.u - s.u) / rows;
            e.nstep = (t.normal - s.normal) / rows;
            e.u = s.u + e.ustep * (v - s.v);
            e.normal = s.normal + e.nstep * (v - s.v);
        }
    }

    const facelerpvertex *stepvertex(const facelerpvertex *p, int dir, const facelerpvertex *verts, int count)
    {
        int i = int(p - verts) + dir;
        // Adding count first keeps a step back from vertex 0 in range: with four vertices, -1
        // becomes 3.
        return &verts[(i + count) % count];
    }

    void advanceedge(float v, lerpedge &e, int dir, const facelerpvertex *verts, int count)
    {
        // At most one full turn, so that a degenerate polygon cannot spin.
        for(int guard = 0; guard < count && v >= e.end->v; guard++)
        {
            const facelerpvertex *next = stepvertex(e.end, dir, verts, count);
            // The next vertex is no further along v, so the chain has reached its end and the last
            // edge stays in use.
            if(!(next->v > e.end->v)) break;
            e.start = e.end;
            e.end = next;
            setlerpedge(v, e);
        }
    }
}

void startlerpedges(float v, const facelerpvertex *verts, int count, lerpedge &left, lerpedge &right)
{
    int first = 0, second = -1;
    for(int i = 1; i < count; i++)
    {
        if(verts[i].v < verts[first].v)
        {
            second = first;
            first = i;
        }
        else if(second < 0 || verts[i].v < verts[second].v) second = i;
    }
    if(second < 0) second = first;
    const facelerpvertex *l = &verts[first], *r = &verts[first];
    // If the two lowest vertices share a whole row, the polygon begins with a level side: the left
    // edge starts at the smaller u and the right edge at the other. Otherwise both start at the
    // lowest vertex.
    if(int(verts[first].v) >= int(verts[second].v))
    {
        if(verts[second].u < verts[first].u) l = &verts[second];
        else r = &verts[second];
    }
    // The sign of the first corner's cross product tells which way the vertices run, so that the
    // two edges walk apart. For (0, 0), (4, 0), (4, 4) it is 16 > 0, hence 1: left steps backwards
    // and right forwards. A zero product counts as -1.
    int winding = count >= 3 && (verts[1].u - verts[0].u) * (verts[2].v - verts[0].v) > (verts[2].u - verts[0].u) * (verts[1].v - verts[0].v) ? 1 : -1;
    left.winding = right.winding = winding;
    left.start = l;
    right.start = r;
    left.end = stepvertex(l, -winding, verts, count);
    right.end = stepvertex(r, winding, verts, count);
    setlerpedge(v, left);
    setlerpedge(v, right);
}

void advancelerpedges(float v, const facelerpvertex *verts, int count, lerpedge &left, lerpedge &right)
{
    advanceedge(v, left, -left.winding, verts, count);
    advanceedge(v, right, right.winding, verts, count);
}

// Call once per row with v rising by 1, since each call ends by moving both edges one row on.
// normal is the value at u, and step is the change for each unit of u.
void lerpnormalat(float u, float v, const facelerpvertex *verts, int count, lerpedge &left, lerpedge &right,
                  vec3f &normal, vec3f &step)
{
    advancelerpedges(v, verts, count, left, right);
    // A span narrower than one unit gets a single mean normal, as dividing by its width would blow
    // up the step.
    if(right.u < left.u + 1)
    {
        step = vec3f(0, 0, 0);
        normal = left.normal + right.normal;
        if(normal.squaredlen() > 0) normal.normalize();
    }
    else
    {
        // Normalizes copies, because the edges' own normals must stay linear for nstep to remain
        // valid. With left.u = 2, right.u = 6 and u = 3, the result is a quarter of the way from l
        // to r.
        vec3f l = left.normal, r = right.normal;
        if(l.squaredlen() > 0) l.normalize();
        if(r.squaredlen() > 0) r.normalize();
        step = (r - l) / (right.u - left.u);
        normal = l + step * (u - left.u);
        if(normal.squaredlen() > 0) normal.normalize();
    }
    left.u += left.ustep;
    left.normal += left.nstep;
    right.u += right.ustep;
    right.normal += right.nstep;
}
