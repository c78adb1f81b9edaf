// Face geometry and visibility: corners, outlines, coverage by neighbours.
#include "world/faces.h"

#include <cstring>

// Triangles (bits) with a corner off the boundary plane, which no neighbour
// can cover; indexed by the on-plane corner mask, + 16 for a concave face.
static const uchar facenotouch[32] =
{
    3, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3, 3, 3, 1, 3, 0,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 3, 3, 2, 0
};

// Outline point indices of the two triangles by [order][side]. Side-0
// outlines list the corners in reverse.
static const uchar facetris[2][2][2][3] =
{
    {{{1, 2, 3}, {0, 1, 3}}, {{0, 1, 2}, {0, 2, 3}}},
    {{{0, 1, 2}, {3, 0, 2}}, {{1, 2, 3}, {1, 3, 0}}}
};

namespace
{
    // Where each face corner's three nibbles lie: the edge byte, and 4 for
    // the high nibble. Geometry building asks for a face's corners several
    // times for every face of the world.
    struct facecornernibbles
    {
        uchar byte[6][4][3], shift[6][4][3];

        facecornernibbles()
        {
            for(int n = 0; n < 6; n++)
                for(int k = 0; k < 4; k++)
                {
                    // i has one bit per axis, set at the high end. The byte is chosen by the other
                    // two axes, the nibble by the axis itself. For i = 5, x is the high nibble of
                    // byte 2, y the low nibble of byte 7 and z the high nibble of byte 9.
                    int i = cornerbits[facecorners[n][k]];
                    for(int d = 0; d < 3; d++)
                    {
                        int a = (i >> ((d + 1) % 3)) & 1, b = (i >> ((d + 2) % 3)) & 1;
                        byte[n][k][d] = uchar(4 * d + a + 2 * b);
                        shift[n][k][d] = uchar((i >> d) & 1 ? 4 : 0);
                    }
                }
        }
    };
    const facecornernibbles cornernibbles;
}

// Corners come out in the node's own units, 0 to 8 along each axis whatever the node's size. An
// edge byte of 0x80 runs the full length, from 0 in the low nibble to 8 in the high one.
void cubefacecorners(const diza &c, int n, ivec3 q[4])
{
    const uchar (*b)[3] = cornernibbles.byte[n], (*s)[3] = cornernibbles.shift[n];
    for(int k = 0; k < 4; k++)
        q[k] = ivec3((c.edges[b[k][0]] >> s[k][0]) & 0xf, (c.edges[b[k][1]] >> s[k][1]) & 0xf, (c.edges[b[k][2]] >> s[k][2]) & 0xf);
}

// Zero when p3 lies in the plane of the other three; the sign tells to which side it is bent. For
// (0,0,8), (8,0,8), (8,8,8) and (0,8,6) the normal is (0,0,64) and the result 128.
int quadbend(const ivec3 &p0, const ivec3 &p1, const ivec3 &p2, const ivec3 &p3)
{
    return (p1 - p0).cross(p2 - p0).dot(p0 - p3);
}

int facebend(const diza &c, int n, const ivec3 q[4])
{
    return flatface(c, n) ? 0 : quadbend(q[0], q[1], q[2], q[3]);
}

int facebend(const diza &c, int n)
{
    if(flatface(c, n)) return 0;
    ivec3 q[4];
    cubefacecorners(c, n, q);
    return quadbend(q[0], q[1], q[2], q[3]);
}

bool faceoffboundary(const diza &c, int n)
{
    uint w = c.faces[n >> 1];
    // Coordinates stop at 8, so bit 3 of a high nibble is set just when that edge reaches the high
    // boundary. No such bit means that no corner touches it.
    if(n & 1) return (w & 0x80808080u) == 0;
    // On the low side a corner touches the boundary when its low nibble is 0, so one zero nibble
    // is enough for false.
    for(int k = 0; k < 4; k++) if(!((w >> (8 * k)) & 0x0f)) return false;
    return true;
}

bool degenerateface(const diza &c, int n)
{
    int d = n >> 1, side = n & 1;
    ivec3 p00 = cornervalues(c, d, 0, 0, side), p10 = cornervalues(c, d, 1, 0, side),
          p01 = cornervalues(c, d, 0, 1, side), p11 = cornervalues(c, d, 1, 1, side);
    // Both triangles along the diagonal from p00 to p11 must have no area; a face with one real
    // triangle left is not degenerate.
    return (p10 - p00).cross(p11 - p00).iszero() && (p01 - p00).cross(p11 - p00).iszero();
}

// For a flat quad, kind becomes 1 if just triangle 0-1-2 has area and 2 if just 0-2-3 has. In all
// other cases, bent quads included, kind is left alone, so the caller must set it beforehand.
int quadflatness(const ivec3 p[4], int &kind)
{
    ivec3 normal = (p[1] - p[0]).cross(p[2] - p[0]);
    int bend = normal.dot(p[0] - p[3]);
    if(bend) return bend;
    if((p[2] - p[0]).cross(p[0] - p[3]).iszero())
    {
        if(!normal.iszero()) kind = 1;
    }
    else if(normal.iszero()) kind = 2;
    return 0;
}

// Outlines are measured in eighths of a world unit, which keeps nodes of every size in integers:
// corner 4 of a size 16 node at 32 gives 256 + 64 = 320, which is 40 units. u is axis d + 2 and v
// axis d + 1, and `clipto` must use the same pairing.
static facepoint outlinepoint(const ivec3 &corner, int d, const ivec3 &o, int size)
{
    int ua = (d + 2) % 3, va = (d + 1) % 3;
    return facepoint{8 * o[ua] + size * corner[ua], 8 * o[va] + size * corner[va]};
}

// Returns 0 to 4 points; fewer than 3 enclose no area. With full set, the whole square of the node
// is used and corners is ignored.
int faceoutline(const diza &c, int n, const ivec3 &o, int size, bool full, facepoint out[4], const ivec3 *corners)
{
    int d = n >> 1, side = n & 1;
    ivec3 q[4];
    if(full)
    {
        diza solid;
        solidfaces(solid);
        cubefacecorners(solid, n, q);
    }
    else if(corners) memcpy(q, corners, sizeof(q));
    else cubefacecorners(c, n, q);
    int count = 0;
    for(int k = 0; k < 4; k++)
    {
        // Reading side 0 backwards gives the outlines of two facing sides the same turning
        // direction, which the sign test in `edgeside` relies on.
        const ivec3 &corner = q[side ? k : 3 - k];
        if(corner[d] != 8 * side) continue;
        facepoint p = outlinepoint(corner, d, o, size);
        // Corners that coincide are dropped here, and a last point equal to the first below, so
        // that the count reflects the real shape.
        if(!count || out[count - 1] != p) out[count++] = p;
    }
    if(count > 1 && out[count - 1] == out[0]) count--;
    return count;
}

// Which side of the edge p->q the point lies on: not positive means inside.
// Products of 16-bit coordinates need 64 bits.
static long long edgeside(const facepoint &p, const facepoint &q, const facepoint &x)
{
    return (long long)(q.u - p.u) * (x.v - p.v) - (long long)(q.v - p.v) * (x.u - p.u);
}

static bool insideoutline(const facepoint &x, const facepoint *b, int nb)
{
    if(nb < 3) return false;
    // prev starts at the last point to close the outline. A point exactly on an edge counts as
    // inside, so equal outlines cover each other.
    for(int k = 0, prev = nb - 1; k < nb; prev = k++) if(edgeside(b[prev], b[k], x) > 0) return false;
    return true;
}

bool outlineinside(const facepoint *a, int na, const facepoint *b, int nb)
{
    if(nb < 3) return false;
    // Testing the corners of a is enough as long as b is convex. The order of a's points does not
    // matter, and an empty a counts as inside.
    for(int k = 0; k < na; k++) if(!insideoutline(a[k], b, nb)) return false;
    return true;
}

// Collects the corners of the overlap between outline and square: outline points in the square,
// crossings with its sides, and square corners in the outline. They are not in order around the
// shape, so the result may serve as the inner outline in `outlineinside` but not as the outer one.
// Fewer than 3 points mean no shared area; touching along a side gives 2.
int clipoutline(const facepoint *outline, int count, int ou, int ov, int size, facepoint out[maxclippoints])
{
    int a = 8 * ou, b = 8 * ov, d = a + 8 * size, e = b + 8 * size, num = 0;
    auto emit = [&](int u, int v) { if(num < maxclippoints) out[num++] = facepoint{u, v}; };
    for(int k = 0; k < count; k++)
    {
        const facepoint &p = outline[k ? k - 1 : count - 1], &q = outline[k];
        // Points on the square's corners are left to the last loop; adding them twice would raise
        // the count that callers compare with 3.
        bool corner = (p.u == a || p.u == d) && (p.v == b || p.v == e);
        if(p.u >= a && p.u <= d && p.v >= b && p.v <= e && !corner) emit(p.u, p.v);
        for(int line : {b, e})
        {
            // Needs a strict crossing, so the divisor below is never zero and an end lying on the
            // line is not added a second time.
            if(!((p.v < line && line < q.v) || (q.v < line && line < p.v))) continue;
            int t = int((long long)(line - p.v) * (q.u - p.u) / (q.v - p.v));
            if(a < p.u + t && p.u + t < d) emit(p.u + t, line);
        }
        for(int line : {a, d})
        {
            if(!((p.u < line && line < q.u) || (q.u < line && line < p.u))) continue;
            int t = int((long long)(line - p.u) * (q.v - p.v) / (q.u - p.u));
            if(b < p.v + t && p.v + t < e) emit(line, p.v + t);
        }
    }
    const facepoint square[4] = {{a, b}, {d, b}, {d, e}, {a, e}};
    for(const facepoint &s : square) if(insideoutline(s, outline, count)) emit(s.u, s.v);
    return num;
}

static bool fullsquareface(const diza &c, int m)
{
    return faceatboundary(c, m) && faceedgebytes(c, m) == 0x80808080u;
}

static bool seethrough(const diza &o, int nmat, int matmask)
{
    // With nmat 0 the test is off and no neighbour is see-through.
    return nmat && (o.material & matmask) == nmat;
}

// A volume material that o's material hides: the same one, or glass in front
// of water or lava.
static bool hidesvolume(const diza &o, int vmat, int matmask)
{
    return vmat && ((o.material & matmask) == vmat || ((vmat == matwater || vmat == matlava) && (o.material & matvolume) == matglass));
}

static int clipto(int m, const ivec3 &origin, int size, const facepoint *outline, int count, facepoint out[maxclippoints])
{
    int d = m >> 1;
    return clipoutline(outline, count, origin[(d + 2) % 3], origin[(d + 1) % 3], size, out);
}

bool coveredby(const diza &o, int m, const ivec3 &origin, int size, int vmat, int nmat, int matmask, const facepoint *outline, int count)
{
    if(o.children)
    {
        int d = m >> 1, half = size / 2;
        for(int i = 0; i < 8; i++)
        {
            // Just the four children lying against face m matter: for m = 1, axis 0 and high side,
            // these are 1, 3, 5 and 7. All four must cover their part of the outline.
            if(((i >> d) & 1) != (m & 1)) continue;
            if(!coveredby(o.children[i], m, ivec3(i, origin, half), half, vmat, nmat, matmask, outline, count)) return false;
        }
        return true;
    }
    facepoint clipped[maxclippoints];
    // Comes before the solid test, because a see-through node hides nothing even when it is solid.
    // It counts as covering just where the outline does not reach into it.
    if(seethrough(o, nmat, matmask)) return clipto(m, origin, size, outline, count, clipped) < 3;
    if(isentirelysolid(o)) return true;
    if(hidesvolume(o, vmat, matmask)) return true;
    if(fullsquareface(o, m)) return true;
    int nc = clipto(m, origin, size, outline, count, clipped);
    // No part of the outline lies in this node, so it has nothing to hide. Without this, an empty
    // child beside the face would make it visible.
    if(nc < 3) return true;
    if(isempty(o) || faceoffboundary(o, m)) return false;
    facepoint own[4];
    int nown = faceoutline(o, m, origin, size, false, own);
    return nown >= 3 && outlineinside(clipped, nc, own, nown);
}

// Keeps the low 12 bits, so 4100 becomes 4, which holds down the products in the outline tests.
// Both nodes must be reduced, since their outlines are compared with each other.
static ivec3 reduced(const ivec3 &o) { return o & 0xfff; }

// Bits 1 and 2 of the result say which triangle is visible, 0 that the face is hidden. Bit 4 is
// added when the face has to be split along the other diagonal for the answer to hold.
int facevisibleparts(const diza &c, int n, const ivec3 &origin, int size, int mat, int matmask)
{
    int d = n >> 1, side = n & 1, opp = n ^ 1;
    ivec3 q[4];
    cubefacecorners(c, n, q);
    ivec3 e1 = q[1] - q[0], e2 = q[2] - q[0], e3 = q[0] - q[3], normal = e1.cross(e2);
    int bend = e3.dot(normal);
    int vis = 3, mask = 15;
    if(!bend)
    {
        // A flat face with one empty triangle is reduced to the other: vis keeps its bit and mask
        // drops the unused corner, 3 or 1. With both empty nothing is visible.
        if(e3.cross(e2).iszero() || q[1] == q[3])
        {
            if(normal.iszero()) return 0;
            vis = 1;
            mask = 7;
        }
        else if(normal.iszero())
        {
            vis = 2;
            mask = 13;
        }
    }
    for(int k = 0; k < 4; k++) if(q[k][d] != 8 * side) mask &= ~(1 << k);
    int notouch = facenotouch[mask + (bend < 0 ? 16 : 0)];
    // open holds the triangles that are visible whatever the neighbour looks like. If it already
    // equals vis, the neighbour is not looked up at all.
    int open = notouch & vis;
    if(open == vis) return vis;

    ivec3 no;
    int nsize;
    const diza &o = adjacentcube(const_cast<diza &>(c), n, origin, size, no, nsize);
    // When `adjacentcube` hands back c itself there is no other node to test, and the face counts
    // as hidden.
    if(&o == &c) return 0;
    // The neighbour is see-through just where c lacks the material itself, so the face between two
    // nodes that both have mat can be hidden.
    int nmat = (c.material & matmask) == mat ? 0 : mat;
    ivec3 vo = reduced(origin);
    no = reduced(no);
    facepoint a[4], b[4];
    int na = faceoutline(c, n, vo, size, false, a, q), nb = 0;
    bool leaf = !o.children, covered;
    if(leaf)
    {
        if(isempty(o) || faceoffboundary(o, opp) || seethrough(o, nmat, matmask)) return vis;
        // A full cover hides the triangles on the boundary plane, but those in open stand away
        // from it and stay visible.
        if(isentirelysolid(o) || fullsquareface(o, opp)) return open;
        nb = faceoutline(o, opp, no, nsize, false, b);
        if(nb < 3) return vis;
        covered = outlineinside(a, na, b, nb);
    }
    else covered = coveredby(o, opp, no, nsize, 0, nmat, matmask, a, na);
    if(covered) return open;
    if(vis != 3) return vis;
    if(notouch) return 3;
    if(na != 4) return 3;
    // Half the face may still be hidden, and which half depends on the diagonal, so the second
    // split is tried after the first. If triangle 0 of the second split is covered, vis is 7 and
    // the result 6. If no triangle is covered in either, 3 is returned without bit 4.
    for(int order = bend < 0 ? 1 : 0; order <= 1; order++)
    {
        for(int t = 0; t < 2; t++)
        {
            const uchar *idx = facetris[order][side][t];
            facepoint tri[3] = {a[idx[0]], a[idx[1]], a[idx[2]]};
            bool hidden = leaf ? outlineinside(tri, 3, b, nb) : coveredby(o, opp, no, nsize, 0, nmat, matmask, tri, 3);
            if(hidden) return vis & ~(1 << t);
        }
        vis |= 4;
    }
    return 3;
}

int facevismat(const diza &c, int n, const ivec3 &origin, int size, int vmat, int nmat, int matmask)
{
    int opp = n ^ 1;
    if(vmat)
    {
        // A volume's face is judged as the full square of the node, and c's own geometry hides it
        // when that fills the square.
        if(fullsquareface(c, n)) return 0;
    }
    else
    {
        if(degenerateface(c, n)) return 0;
        if(!faceatboundary(c, n)) return 1;
    }
    ivec3 no;
    int nsize;
    const diza &o = adjacentcube(const_cast<diza &>(c), n, origin, size, no, nsize);
    if(&o == &c) return 0;
    ivec3 vo = reduced(origin);
    no = reduced(no);
    facepoint a[4];
    int na = faceoutline(c, n, vo, size, vmat != 0, a);
    if(!o.children)
    {
        if(seethrough(o, nmat, matmask)) return 1;
        if(isentirelysolid(o)) return 0;
        if(hidesvolume(o, vmat, matmask)) return 0;
        if(!isempty(o))
        {
            if(faceoffboundary(o, opp)) return 1;
            if(fullsquareface(o, opp)) return 0;
            facepoint b[4];
            int nb = faceoutline(o, opp, no, nsize, false, b);
            if(nb >= 3 && outlineinside(a, na, b, nb)) return 0;
        }
        return 1;
    }
    return coveredby(o, opp, no, nsize, vmat, nmat, matmask, a, na) ? 0 : 1;
}

int facealphavis(const diza &c, int n, const ivec3 &origin, int size)
{
    int opp = n ^ 1;
    // A solid diza's faces are whole squares.
    if(!isentirelysolid(c) && degenerateface(c, n)) return 0;
    bool noclip = (c.material & matclipfield) == matnoclip;
    // The result has two independent bits: 1 treats alpha neighbours as see-through, 2 noclip
    // ones. For a noclip node the second is not asked.
    int open = noclip ? 1 : 3;
    if(!faceatboundary(c, n)) return open;
    ivec3 no;
    int nsize;
    const diza &o = adjacentcube(const_cast<diza &>(c), n, origin, size, no, nsize);
    if(&o == &c) return 0;
    // Most neighbours are leaves that settle it without outlines.
    facepoint a[4];
    if(o.children)
    {
        int na = faceoutline(c, n, reduced(origin), size, false, a);
        no = reduced(no);
        // Children can differ in material, so each bit needs its own pass over them.
        bool t1 = coveredby(o, opp, no, nsize, 0, c.material & matalpha ? 0 : matalpha, matalpha, a, na);
        if(noclip) return t1 ? 0 : 1;
        bool t2 = coveredby(o, opp, no, nsize, 0, matnoclip, matclipfield, a, na);
        return (t1 ? 0 : 1) + (t2 ? 0 : 2);
    }
    // start holds the bits that stay set even if the neighbour covers the face completely. For a
    // plain c against a solid alpha neighbour it is 1 while open is 3.
    int start = ((o.material & matalpha) && !(c.material & matalpha) ? 1 : 0) |
                ((o.material & matclipfield) == matnoclip && !noclip ? 2 : 0);
    // Covered or not, the answer would be the same, so the outlines are not needed.
    if(start == open) return start;
    if(isentirelysolid(o)) return start;
    if(isempty(o)) return open;
    if(!faceoffboundary(o, opp))
    {
        if(fullsquareface(o, opp)) return start;
        facepoint b[4];
        int na = faceoutline(c, n, reduced(origin), size, false, a);
        int nb = faceoutline(o, opp, reduced(no), nsize, false, b);
        if(nb >= 3 && outlineinside(a, na, b, nb)) return start;
    }
    return open;
}
