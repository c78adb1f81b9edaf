// Face merging: coplanar visible faces of one texture become convex polygons
// stored as merged surfaces, and large faces are trimmed to what the
// neighbouring geometry leaves uncovered.
#include "world/merge.h"

#include "lighting/surfaces.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "world/faces.h"

#include <cstring>

// Reduces the polygon count by joining coplanar faces of small cubes and trimming the faces of
// large ones. mergeworldfaces walks the octree; facemergepoly turns a visible face into a 2D
// outline, which is filed in facegroups by plane, texture and orientation. When a block of the
// octree is done, mergegroup joins outlines across shared edges and storemergedface writes the
// results back to the cubes. Outlines point at their cubes, so the octree must stay put between
// filing and storing. The remaining functions undo merges, fit merged faces to the grid and
// combine edge runs.
VAR(maxmerge, 0, 6, 12);
// Faces of cubes with a side of at least 1 << minface, 16 by default, are trimmed against their
// neighbours; 0 turns trimming off.
VAR(minface, 0, 4, 12);

namespace {

// Faces that may merge share orientation, alpha flag, texture and plane.
struct facegroupkey
{
    uchar orient;
    ushort material;
    ushort tex;
    ivec3 n;
    // The plane's constant: n.dot(p) + offset is 0 for its points, in eighths of a world unit.
    // With it and n, two coordinates are enough to restore the third.
    int offset;
};

struct facegroupkeyhash
{
    uint operator()(const facegroupkey &k) const
    {
        // Keys may collide here without harm, because the equality test compares all the fields.
        return uint(k.n.x ^ k.n.y ^ k.n.z ^ k.offset ^ k.tex ^ k.orient ^ k.material);
    }
};
struct facegroupkeyequal
{
    bool operator()(const facegroupkey &a, const facegroupkey &b) const
    {
        return a.orient == b.orient && a.material == b.material && a.tex == b.tex && a.n == b.n && a.offset == b.offset;
    }
};

struct facegroup
{
    facegroupkey key;
    growarray<mergepoly> polys;
};

// An undirected polygon edge, smaller point first; the polygons that run it
// forward (smaller to larger) and backward.
struct edgekey
{
    mergevert from, to;
};
struct edgekeyhash
{
    uint operator()(const edgekey &k) const { return (uint(k.from.v) << 8) ^ k.from.u; }
};
struct edgekeyequal
{
    bool operator()(const edgekey &a, const edgekey &b) const
    {
        return a.from == b.from && a.to == b.to;
    }
};
struct edgeowner
{
    edgekey key;
    // Indices into the group's polygon list, -1 while no polygon runs the edge that way. Candidate
    // lists hold pointers to these entries while others are added, so the table must not move
    // them.
    int forward = -1, backward = -1;
};
typedef chainedhash<edgeowner, edgekey, edgekeyhash, edgekeyequal> edgeowners;

// Built at start-up, empty between merge blocks.
chainedhash<facegroup, facegroupkey, facegroupkeyhash, facegroupkeyequal> facegroups(1024);
int mergeprogress = 0;

// Gives an edge one direction whichever polygon names it: (3,9) comes before (4,0), and (4,0)
// before (4,2). Equal points are not less.
bool pointless(const mergevert &a, const mergevert &b) { return a.u < b.u || (a.u == b.u && a.v < b.v); }

// The turn at b on the way a -> b -> c; not positive for a convex outline.
long long turn(const mergevert &a, const mergevert &b, const mergevert &c)
{
    // For (0,0), (0,8), (8,8) the result is 0 * 0 - 8 * 8 = -64, a proper corner; 0 means the
    // three points are in line. The products of 16-bit distances can exceed an int, hence the
    // wider type.
    return (long long)(b.u - a.u) * (c.v - b.v) - (long long)(b.v - a.v) * (c.u - b.u);
}

using rect = facerect;

} // namespace

void clearmergedface(diza &c, int n)
{
    if(!(c.merged & (1 << n))) return;
    c.merged &= ~(1 << n);
    // The stored surface described the merged outline, so it goes back to the default along with
    // the flag.
    if(c.ext) c.ext->surfaces[n] = defaultfacesurf;
}

// Grows uncovered to the bounding rectangle of those parts of bounds that side m of o leaves open.
// The caller starts it inverted, and it stays so when everything is hidden.
void facecoverbounds(const diza &o, int m, const ivec3 &origin, int size, const rect &bounds, rect &uncovered, int nmat)
{
    int d = m >> 1, ua = (d + 2) % 3, va = (d + 1) % 3;
    if(o.children)
    {
        int half = size / 2;
        // Only the four children lying against side m can cover the face.
        for(int i = 0; i < 8; i++)
            if(((i >> d) & 1) == (m & 1)) facecoverbounds(o.children[i], m, ivec3(i, origin, half), half, bounds, uncovered, nmat);
        return;
    }
    int su = 8 * (origin[ua] & 0xfff), sv = 8 * (origin[va] & 0xfff);
    rect r = {maximum(bounds.umin, su), minimum(bounds.umax, su + 8 * size), maximum(bounds.vmin, sv), minimum(bounds.vmax, sv + 8 * size)};
    if(r.empty()) return;
    // With nmat set to matalpha, alpha cubes do not count as cover; with 0, any non-empty cube
    // whose side reaches the boundary does.
    if(!isempty(o) && faceatboundary(o, m) && !(nmat && (o.material & matalpha) == nmat))
    {
        const uchar *fe = faceedges[m];
        uchar e0 = o.edges[fe[0]], e1 = o.edges[fe[1]], e2 = o.edges[fe[2]], e3 = o.edges[fe[3]];
        // Takes the later start and earlier end of each pair of opposite edges, so a slanted side
        // counts only for what it surely covers: spans 0 to 8 and 2 to 8 give 2 to 8.
        rect cov = {su + size * maximum(edgestart(e2), edgestart(e3)), su + size * minimum(edgeend(e2), edgeend(e3)),
                    sv + size * maximum(edgestart(e0), edgestart(e1)), sv + size * minimum(edgeend(e0), edgeend(e1))};
        cov = {maximum(cov.umin, bounds.umin), minimum(cov.umax, bounds.umax), maximum(cov.vmin, bounds.vmin), minimum(cov.vmax, bounds.vmax)};
        bool spansu = cov.umin <= r.umin && cov.umax >= r.umax, spansv = cov.vmin <= r.vmin && cov.vmax >= r.vmax;
        if(spansu && spansv) return;
        // A cover across the full height can cut r at one end: r from 0 to 64 with a cover from 0
        // to 16 leaves 16 to 64. A strip in the middle leaves r whole, since the remainder would
        // not be one rectangle.
        if(spansv)
        {
            if(cov.umin <= r.umin && cov.umax > r.umin) r.umin = cov.umax;
            else if(cov.umax >= r.umax && cov.umin < r.umax) r.umax = cov.umin;
        }
        else if(spansu)
        {
            if(cov.vmin <= r.vmin && cov.vmax > r.vmin) r.vmin = cov.vmax;
            else if(cov.vmax >= r.vmax && cov.vmin < r.vmax) r.vmax = cov.vmin;
        }
    }
    if(r.empty()) return;
    // Inverted limits mean nothing has been recorded yet, so the first open part is taken as it
    // is.
    if(uncovered.umin > uncovered.umax || uncovered.vmin > uncovered.vmax) uncovered = r;
    else uncovered = {minimum(uncovered.umin, r.umin), maximum(uncovered.umax, r.umax), minimum(uncovered.vmin, r.vmin), maximum(uncovered.vmax, r.vmax)};
}

// Clips the polygon against both lines of one axis; returns the new count.
static int clipaxis(const mergevert *in, int count, int axis, int lo, int hi, mergevert *out, int room)
{
    int num = 0;
    auto coord = [axis](const mergevert &p) { return axis ? p.v : p.u; };
    auto crossing = [axis](const mergevert &p, const mergevert &q, int x)
    {
        int pa = axis ? p.v : p.u, qa = axis ? q.v : q.u, pb = axis ? p.u : p.v, qb = axis ? q.u : q.v;
        // Interpolates from q: between (0,0) and (64,32) at x = 16 this is 32 + (16 - 64) * 32 /
        // 64 = 8. Callers ask only for lines strictly between the ends, so the divisor is not 0.
        int other = qb + int((long long)(x - qa) * (qb - pb) / (qa - pa));
        return axis ? mergevert{ushort(other), ushort(x)} : mergevert{ushort(x), ushort(other)};
    };
    for(int k = 0; k < count; k++)
    {
        const mergevert &p = in[k ? k - 1 : count - 1], &q = in[k];
        int pc = coord(p), qc = coord(q);
        int lines[2] = {lo, hi};
        // An edge running downwards meets hi first; the crossings must come out in the order of
        // travel or the outline would fold over itself.
        if(qc < pc) { lines[0] = hi; lines[1] = lo; }
        for(int x : lines)
            if(((pc < x && x < qc) || (qc < x && x < pc)) && num < room) out[num++] = crossing(p, q, x);
        // Points on a line count as inside and are emitted here. The strict tests above make no
        // crossing for them, so they do not appear twice.
        if(qc >= lo && qc <= hi && num < room) out[num++] = q;
    }
    return num;
}

bool clippolyrect(mergepoly &p, int umin, int umax, int vmin, int vmax)
{
    mergevert first[64], second[64];
    int n = clipaxis(p.verts, p.numverts, 0, umin, umax, first, 64);
    n = clipaxis(first, n, 1, vmin, vmax, second, 64);
    // A surface keeps its vertex count in four bits, hence the limit of 15. On failure p is left
    // unchanged.
    if(n < 3 || n > 15) return false;
    memcpy(p.verts, second, n * sizeof(mergevert));
    p.numverts = n;
    return true;
}

bool facemergepoly(diza &c, int n, const ivec3 &origin, int size, int vis, ivec3 &normal, int &offset, mergepoly &p)
{
    int d = n >> 1, side = n & 1, ua = (d + 2) % 3, va = (d + 1) % 3;
    ivec3 q[4];
    cubefacecorners(c, n, q);
    if(flatface(c, n))
    {
        normal = ivec3(0, 0, 0);
        normal[d] = side ? 1 : -1;
    }
    else
    {
        // A bent face has no single plane to be filed under, so it cannot merge.
        if(quadbend(q[0], q[1], q[2], q[3])) return false;
        normal = (q[1] - q[0]).cross(q[2] - q[0]);
        // If the first three corners lie in line their cross product is zero, and the other
        // triangle of the quad supplies the normal.
        if(normal.iszero()) normal = (q[2] - q[0]).cross(q[3] - q[0]);
        reduceslope(normal);
    }
    // Coordinates are kept within a 4096-unit block and in eighths, to fit 16 bits: origin 4160
    // becomes 64 * 8 = 512, and a cube of size 32 there ends at 768.
    ivec3 base = (origin & 0xfff) * 8;
    for(int k = 0; k < 4; k++) q[k] = q[k] * size + base;
    offset = -normal.dot(q[3]);

    // Bit 2 of vis picks the diagonal to start from, and bits 0 and 1 add the corner on either
    // side of it. vis 3 gives corners 0 1 2 3; vis 5 gives the triangle 1 2 3.
    int o = (vis >> 2) & 1, positions[4], count = 0;
    if(side)
    {
        positions[count++] = o;
        if(vis & 1) positions[count++] = o + 1;
        positions[count++] = o + 2;
        if(vis & 2) positions[count++] = o + 3;
    }
    else
    {
        // The negative side is listed backwards so that outlines of both sides turn the same way
        // in u and v, as the sign test in turn requires.
        if(vis & 2) positions[count++] = o + 3;
        positions[count++] = o + 2;
        if(vis & 1) positions[count++] = o + 1;
        positions[count++] = o;
    }
    p.numverts = count;
    for(int k = 0; k < count; k++)
    {
        const ivec3 &v = q[positions[k] & 3];
        p.verts[k] = mergevert{ushort(v[ua]), ushort(v[va])};
    }
    if(faceedgebytes(c, n) != 0x80808080u)
    {
        for(int k = 0; k < p.numverts;)
        {
            int num = p.numverts;
            long long t = turn(p.verts[(k + num - 1) % num], p.verts[k], p.verts[(k + 1) % num]);
            if(t > 0) return false;
            if(t == 0)
            {
                // One corner in line with its neighbours may go, leaving a triangle: (0,0), (0,4),
                // (0,8), (8,8) loses (0,4). A second one would leave no area. Removal changes the
                // neighbours' turns, so the check starts over.
                if(num != 4) return false;
                memmove(&p.verts[k], &p.verts[k + 1], (num - k - 1) * sizeof(mergevert));
                p.numverts = 3;
                k = 0;
                continue;
            }
            k++;
        }
    }
    p.c = &c;
    p.merged = false;

    if(minface && size >= (1 << minface) && faceatboundary(c, n))
    {
        rect bounds = {p.verts[0].u, p.verts[0].u, p.verts[0].v, p.verts[0].v};
        for(int k = 1; k < p.numverts; k++)
        {
            bounds.umin = minimum(bounds.umin, int(p.verts[k].u));
            bounds.umax = maximum(bounds.umax, int(p.verts[k].u));
            bounds.vmin = minimum(bounds.vmin, int(p.verts[k].v));
            bounds.vmax = maximum(bounds.vmax, int(p.verts[k].v));
        }
        ivec3 no;
        int nsize;
        const diza &nb = adjacentcube(c, n, origin, size, no, nsize);
        // Getting c itself back means there is no neighbour to trim against.
        if(&nb == &c) return true;
        rect uncovered = {1, 0, 1, 0};
        // The side facing this one is n ^ 1. An opaque face stays visible behind alpha cubes, so
        // they are discounted for it.
        facecoverbounds(nb, n ^ 1, no, nsize, bounds, uncovered, c.material & matalpha ? 0 : matalpha);
        // If nothing was found open, the inverted rectangle is ignored and the face keeps its full
        // outline.
        rect moved = bounds;
        if(uncovered.umin <= uncovered.umax && uncovered.vmin <= uncovered.vmax)
        {
            moved.umin = maximum(moved.umin, uncovered.umin);
            moved.umax = minimum(moved.umax, uncovered.umax);
            moved.vmin = maximum(moved.vmin, uncovered.vmin);
            moved.vmax = minimum(moved.vmax, uncovered.vmax);
        }
        if(moved.umin == bounds.umin && moved.umax == bounds.umax && moved.vmin == bounds.vmin && moved.vmax == bounds.vmax) return true;
        // merged marks an outline that differs from the cube's plain face. When clipping fails the
        // untrimmed outline stands, and the face can still be merged.
        if(clippolyrect(p, moved.umin, moved.umax, moved.vmin, moved.vmax)) p.merged = true;
    }
    return true;
}

void storemergedface(diza &c, int n, const ivec3 &normal, int offset, const mergepoly &p)
{
    c.merged |= 1 << n;
    // No vertices means that another cube's polygon has absorbed this face; the empty surface
    // stops it from being drawn a second time.
    if(!p.numverts)
    {
        // A diza without an extension gets one (default surfaces), so that
        // the empty merged surface is kept whatever order faces are stored in.
        if(!c.ext) brightencube(c);
        c.ext->surfaces[n] = facesurf{{0, 0}, 0, 0x20};
        return;
    }
    int d = n >> 1, ua = (d + 2) % 3, va = (d + 1) % 3, count = p.numverts;
    facevert verts[16];
    for(int k = 0; k < count; k++)
    {
        // Undoes the reversal facemergepoly applied to negative sides.
        const mergevert &m = p.verts[n & 1 ? k : count - 1 - k];
        ivec3 v;
        v[ua] = m.u;
        v[va] = m.v;
        // Solves the plane equation for the missing coordinate: with normal (0,0,1) and offset
        // -512, z is 512.
        v[d] = normal[d] ? -(offset + normal[va] * v[va] + normal[ua] * v[ua]) / normal[d] : 0;
        verts[k] = facevert{ushort(v.x), ushort(v.y), ushort(v.z), 0, 0, 0};
    }
    facesurf surf = {{2, 0}, 0, uchar(count | 0x20)};
    // The stored vertices are looked at only when the count matches and their range lies inside
    // the extension.
    if(c.ext && (c.ext->surfaces[n].numverts & 0x0f) == count && c.ext->surfaces[n].verts + count <= c.ext->maxverts)
    {
        // Keep the stored surface (and its lighting) when it holds the same
        // outline, whichever vertex it starts from.
        const facevert *old = c.ext->verts() + c.ext->surfaces[n].verts;
        auto same = [](const facevert &a, const facevert &b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
        for(int start = 0; start < count; start++)
        {
            if(!same(old[start], verts[0])) continue;
            bool all = true;
            for(int k = 1; k < count && all; k++) all = same(old[(start + k) % count], verts[k]);
            if(all) return;
            break;
        }
    }
    setcubesurface(c, n, surf, verts, count);
}

// Merges a and b across the edge from `lo` to `hi`; a keeps the union.
static bool mergepair(edgeowners &owners, growarray<edgeowner *> &candidates, growarray<mergepoly> &polys, int ai, int bi, const edgekey &edge)
{
    mergepoly &a = polys[ai], &b = polys[bi];
    // An earlier merge in this round may have emptied either polygon.
    if(!a.numverts || !b.numverts) return false;
    const mergevert &lo = edge.from, &hi = edge.to;
    int la = -1, hb = -1;
    // Merges change outlines, so the edge is looked up again; a must run it from lo to hi and b
    // from hi to lo.
    for(int k = 0; k < a.numverts; k++) if(a.verts[k] == lo && a.verts[(k + 1) % a.numverts] == hi) { la = k; break; }
    for(int k = 0; k < b.numverts; k++) if(b.verts[k] == hi && b.verts[(k + 1) % b.numverts] == lo) { hb = k; break; }
    if(la < 0 || hb < 0) return false;
    // Each polygon has at most 15 vertices and gives all but one, so at most 28 are written.
    mergevert out[32];
    int num = 0;
    // Starts after hi and ends at lo, where b's part takes over and runs round to hi. Two 8 by 8
    // squares side by side offer 3 + 3 points; both ends of the shared edge then prove to be in
    // line and drop out, leaving 4.
    for(int k = 2; k <= a.numverts; k++) out[num++] = a.verts[(la + k) % a.numverts];
    for(int k = 2; k <= b.numverts; k++)
    {
        const mergevert &v = b.verts[(hb + k) % b.numverts];
        long long t = turn(out[num - 2], out[num - 1], v);
        // The joined outline would be concave. Nothing has been written to a or b yet, so a
        // refusal leaves both as they were.
        if(t > 0) return false;
        if(t == 0) out[num - 1] = v;
        else out[num++] = v;
    }
    // Tests the turn at the last point against the first, which the loop could not do.
    long long t = turn(out[num - 2], out[num - 1], out[0]);
    if(t > 0) return false;
    if(t == 0) num--;
    if(num > 15 || num < 3) return false;
    // b is emptied, not removed, because edge entries refer to polygons by index.
    b.numverts = 0;
    a.merged = b.merged = true;
    memcpy(a.verts, out, num * sizeof(mergevert));
    a.numverts = num;
    // Registers the new outline's edges under a, so entries that named b now lead to the polygon
    // that took it over.
    for(int k = 0; k < num; k++)
    {
        const mergevert &from = out[k ? k - 1 : num - 1], &to = out[k];
        bool forward = pointless(from, to);
        edgeowner &e = owners.access(forward ? edgekey{from, to} : edgekey{to, from});
        int &mine = forward ? e.forward : e.backward, other = forward ? e.backward : e.forward;
        // A new edge with a polygon on its other side may merge next round.
        bool unset = mine < 0;
        mine = ai;
        if(unset && other >= 0) candidates.add(&e);
    }
    return true;
}

static void mergegroup(const facegroupkey &key, growarray<mergepoly> &polys)
{
    if(polys.length > 1)
    {
        edgeowners owners(polys.length <= 32 ? 128 : 1024);
        growarray<edgeowner *> candidates;
        for(int i = 0; i < polys.length; i++)
        {
            const mergepoly &p = polys[i];
            for(int k = 0; k < p.numverts; k++)
            {
                const mergevert &from = p.verts[k ? k - 1 : p.numverts - 1], &to = p.verts[k];
                // A zero-length edge has no direction and no neighbour.
                if(from == to) continue;
                bool forward = pointless(from, to);
                edgeowner &e = owners.access(forward ? edgekey{from, to} : edgekey{to, from});
                (forward ? e.forward : e.backward) = i;
                if(e.forward >= 0 && e.backward >= 0) candidates.add(&e);
            }
        }
        // Rounds go on while merges open new shared edges. They must end, since a successful merge
        // uses up one polygon and a refused one adds no candidates.
        while(candidates.length)
        {
            growarray<edgeowner *> next;
            // Owners are read when the candidate's turn comes, so changes made earlier in the
            // round are taken into account.
            for(edgeowner *e : candidates)
                if(e->forward >= 0 && e->backward >= 0) mergepair(owners, next, polys, e->forward, e->backward, e->key);
            candidates.destroy();
            for(edgeowner *e : next) candidates.add(e);
        }
    }
    for(mergepoly &p : polys)
    {
        // merged is also set for faces that were merely trimmed, so these are stored even if they
        // found no partner. The others lose any merged surface they had from before.
        if(p.merged) storemergedface(*p.c, key.orient, key.n, key.offset, p);
        else clearmergedface(*p.c, key.orient);
    }
}

static void mergeallgroups()
{
    for(facegroup &g : facegroups) mergegroup(g.key, g.polys);
    facegroups.clear();
}

static void mergefacesin(diza *c, const ivec3 &o, int size)
{
    if(mergeprogress++ % 4096 == 0) showprogress(float(mergeprogress) / maximum(cubeoctetcount, 1), "merging faces...");
    // Popped at the end of the function, so there must be no return in between.
    pathstack[++pathdepth] = c;
    // Cubes of 1 << maxmerge and larger, 64 by default, are trimmed but not merged, and neither
    // are the root's own cubes. With maxmerge 0 no cube is small enough to merge.
    bool block = size >= (1 << maxmerge) || c == worldroot;
    for(int i = 0; i < 8; i++)
    {
        diza &d = c[i];
        ivec3 co(i, o, size);
        if(d.children) mergefacesin(d.children, co, size / 2);
        else if(!isempty(d))
        {
            for(int n = 0; n < 6; n++)
            {
                int vis = facevisibleparts(d, n, co, size, matalpha, matalpha);
                if(!vis) continue;
                ivec3 normal;
                int offset;
                mergepoly p;
                if(block)
                {
                    if(minface && size >= (1 << minface) && faceatboundary(d, n) && facemergepoly(d, n, co, size, vis, normal, offset, p) && p.merged)
                    {
                        storemergedface(d, n, normal, offset, p);
                        continue;
                    }
                }
                else if(facemergepoly(d, n, co, size, vis, normal, offset, p))
                {
                    facegroupkey key = {uchar(n), ushort(d.material & matalpha), d.texture[n], normal, offset};
                    facegroups.access(key).polys.add(p);
                    continue;
                }
                // Reached when the face is visible but takes no merged form, so an older merge
                // must not linger.
                clearmergedface(d, n);
            }
        }
        // Groups are settled after each finished cube of the block size, so faces do not merge
        // across its border. The test on worldroot covers worlds in which that size does not
        // occur.
        if((size == (1 << maxmerge) || c == worldroot) && facegroups.count) mergeallgroups();
    }
    pathdepth--;
}

void mergeworldfaces()
{
    mergeprogress = 0;
    mergefacesin(worldroot, ivec3(0, 0, 0), mapsize / 2);
}

void dropmerges(diza &c)
{
    if(c.merged)
    {
        if(!c.ext) growcubeextra(c, 0);
        for(int n = 0; n < 6; n++) c.ext->surfaces[n] = defaultfacesurf;
        c.merged = 0;
    }
    if(c.ext)
    {
        if(c.ext->va)
        {
            // A va without these flags ends the descent: it and everything below it stay as they
            // are.
            if(!(c.ext->va->mergeflags & 3)) return;
            destroyva(c.ext->va, 1);
            c.ext->va = nullptr;
        }
        if(c.ext->tjoints != -1) c.ext->tjoints = -1;
    }
    if(c.children) for(int i = 0; i < 8; i++) dropmerges(c.children[i]);
}

// Returns the power of the smallest grid cell, no smaller than the cube, that contains the whole
// merged face. For x from 512 to 1024 and a size-32 cube at x = 64, cell 5 ends at 768 and is too
// small; cell 6 covers 512 to 1024 and fits.
int mergedfacegrid(const ivec3 &origin, int size, const facevert *verts, int count)
{
    ivec3 lo(0xffff, 0xffff, 0xffff), hi(0, 0, 0);
    for(int k = 0; k < count; k++)
    {
        const ushort v[3] = {verts[k].x, verts[k].y, verts[k].z};
        for(int a = 0; a < 3; a++)
        {
            lo[a] = minimum(lo[a], int(v[a]));
            hi[a] = maximum(hi[a], int(v[a]));
        }
    }
    int g = 0;
    while((1 << g) < size) g++;
    ivec3 o = origin & 0xfff;
    for(; g < 12; g++)
    {
        ivec3 start = (o & ~((1 << g) - 1)) * 8;
        int end = 8 << g;
        bool inside = true;
        for(int a = 0; a < 3; a++) if(lo[a] < start[a] || hi[a] > start[a] + end) inside = false;
        if(inside) return g;
    }
    // 12 stands for the whole 4096-unit block that the coordinates are relative to.
    return 12;
}

// Gives 0 when the fourth corner lies in the plane of the first three, otherwise a value whose
// sign tells the side it is on. Triangles cannot twist.
int quadtwist(const facevert *verts, int count, int size)
{
    if(count < 4) return 0;
    auto pos = [&](int k) { return ivec3(verts[k].x, verts[k].y, verts[k].z); };
    ivec3 p0 = pos(0), e1 = pos(1) - p0, e2 = pos(2) - p0, e3 = pos(3) - p0;
    // Keeps the products within 32 bits at the cost of low bits. At size 8192 an edge reaches
    // 65536, too long to square; at size 256 the cross product still fits, but multiplying it by a
    // third edge of 2048 would not.
    if(size >= 8192)
    {
        e1 = e1 >> 10;
        e2 = e2 >> 10;
        e3 = e3 >> 10;
    }
    ivec3 n = e1.cross(e2);
    if(size >= 256 && size < 8192) n = n >> 10;
    return n.dot(e3);
}

// Joins rectangles in place and returns how many remain at the front of runs. Two 8 by 8 runs side
// by side become one of 16 by 8, and a 16 by 8 run directly above then joins it to make 16 by 16.
int mergeedgeruns(mergerun *runs, int count)
{
    sortrange(runs, runs + count, [](const mergerun &a, const mergerun &b)
    {
        return a.vend < b.vend || (a.vend == b.vend && a.ustart < b.ustart);
    });
    int out = 0;
    for(int i = 0; i < count; i++)
    {
        mergerun r = runs[i];
        for(bool first = true;; first = false)
        {
            // (a) a run just below with the same u span joins on v.
            bool found = false;
            // The kept runs are ordered by vend, so the scan can stop at the first that ends below
            // r.
            for(int j = out - 1; j >= 0 && runs[j].vend >= r.vstart; j--)
            {
                if(runs[j].ustart == r.ustart && runs[j].uend == r.uend && runs[j].vend == r.vstart)
                {
                    r.vstart = runs[j].vstart;
                    memmove(&runs[j], &runs[j + 1], (out - j - 1) * sizeof(mergerun));
                    out--;
                    found = true;
                    break;
                }
            }
            // Joining on u widens r, which may now match a run below it, so (a) is tried again;
            // without a new match there, (b) has nothing further to gain.
            if(!first && !found) break;
            if(!out) break;
            // (b) the last run, same v span, ending where r starts, joins on u.
            const mergerun &last = runs[out - 1];
            if(last.vstart != r.vstart || last.vend != r.vend || last.uend != r.ustart) break;
            r.ustart = last.ustart;
            out--;
        }
        // out has not passed i, so this overwrites only runs already taken up, and r keeps its
        // vend, which preserves the order.
        runs[out++] = r;
    }
    return out;
}
