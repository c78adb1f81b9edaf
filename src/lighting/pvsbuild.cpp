/*
 * Turns the octree into a flat tree of solid boxes, marks in a copy of it what blockers hide from
 * one view cell, and packs the marks into records. `buildworldvisnodes` builds the shared tree
 * bottom up. For each blocker `makeumbra` gives the region and `cullumbra` walks the tree with it,
 * going down just where the region cuts a node. `encodeviewcell` comes last, because
 * `simplifyvisnodes` detaches children and so destroys the detail that culling needs.
 */
#include "lighting/pvsbuild.h"

#include <cstring>

#include "world/octree.h"

growarray<visnode> visnodes;

namespace {

void noboxspans(visnode &n) { n.span[0] = n.span[1] = n.span[2] = visnobox; }

// The sure solid box of a leaf diza of edge `size` as span bytes.
void leafspans(const diza &c, int size, visnode &n)
{
    noboxspans(n);
    if(c.children || isempty(c) || c.material & matalpha) return;
    uchar span[3];
    for(int k = 0; k < 3; k++)
    {
        if(c.faces[k] == facessolid)
        {
            span[k] = 0x80;
            continue;
        }
        int lo = 0, hi = 8;
        for(int e = 0; e < 4; e++)
        {
            lo = maximum(lo, edgestart(c.edges[4 * k + e]));
            hi = minimum(hi, edgeend(c.edges[4 * k + e]));
        }
        // Below edge 8 an eighth is not a whole world unit.
        if(size < 8)
        {
            // The start is rounded up and the end down, so the box can only shrink: at size 4 the
            // step is 2 and a span 3..7 becomes 4..6, which is world units 2..3.
            int step = 8 / size;
            lo = (lo + step - 1) / step * step;
            hi = hi / step * step;
        }
        if(lo >= hi) return;
        span[k] = uchar(hi * 16 + lo);
    }
    memcpy(n.span, span, 3);
}

// Combines a lower and an upper half along one axis into `out`; false when
// the two boxes are not one box.
bool mergehalves(const uchar *lower, const uchar *upper, int k, uchar *out)
{
    // A child's eighth is half an eighth of the parent, so nibbles are halved and those of the
    // upper half moved up by 4: 0x84 becomes 0x42 from below and 0x86 from above.
    bool haslower = lower[k] != visnobox, hasupper = upper[k] != visnobox;
    if(!haslower && !hasupper)
    {
        out[0] = out[1] = out[2] = visnobox;
        return true;
    }
    if(haslower && !hasupper)
    {
        memcpy(out, lower, 3);
        out[k] = uchar((lower[k] >> 1) & 0x77);
        return true;
    }
    if(!haslower)
    {
        memcpy(out, upper, 3);
        out[k] = uchar(((upper[k] >> 1) & 0x77) + 0x44);
        return true;
    }
    for(int j = 0; j < 3; j++)
        if(j != k && lower[j] != upper[j]) return false;
    if(lower[k] >> 4 != 8 || (upper[k] & 0xf) != 0) return false;
    memcpy(out, lower, 3);
    // The start comes from the lower box, the end from the upper one: 0x84 and 0x60 give 0x72.
    out[k] = uchar((((upper[k] >> 1) & 0x70) + 0x40) | ((lower[k] >> 1) & 7));
    return true;
}

} // namespace

bool mergevisnodes(visnode &parent, const visnode *children)
{
    for(int i = 0; i < 8; i++)
    {
        if(children[i].flags != children[0].flags) return false;
        if(children[i].span[0] == visnobox) continue;
        // Halving needs even nibbles; an odd start or end has no exact eighth in the parent, so
        // the children stay separate.
        for(int k = 0; k < 3; k++)
            if(children[i].span[k] & 0x11) return false;
    }
    uchar s[4][3], t[2][3], r[3];
    for(int i = 0; i < 4; i++)
        if(!mergehalves(children[i].span, children[i + 4].span, 2, s[i])) return false;
    for(int i = 0; i < 2; i++)
        if(!mergehalves(s[i], s[i + 2], 1, t[i])) return false;
    if(!mergehalves(t[0], t[1], 0, r)) return false;
    if(r[0] != visnobox) memcpy(parent.span, r, 3);
    return true;
}

// All eight siblings are added before any of them is entered, which keeps them consecutive. Later
// access is by index, since adding can move the array.
void buildvisnodes(growarray<visnode> &tree, const diza *cubes, int parent, const ivec3 &o, int size)
{
    int n = tree.length;
    for(int i = 0; i < 8; i++)
    {
        visnode &v = tree.add();
        v.flags = 0;
        v.children = 0;
        leafspans(cubes[i], size, v);
    }
    int branches = 0;
    for(int i = 0; i < 8; i++)
    {
        if(!cubes[i].children) continue;
        buildvisnodes(tree, cubes[i].children, n + i, ivec3(i, o, size), size / 2);
        // A merged child is a leaf again and has dropped its own nodes, so without branches these
        // eight siblings are the array's tail and `shrink` removes exactly them.
        if(tree[n + i].children) branches++;
    }
    // The root keeps its children even when they would merge: as a leaf it
    // could never be hidden in part.
    if(!branches && parent != 0 && mergevisnodes(tree[parent], &tree[n])) tree.shrink(n);
    else tree[parent].children = uint(n);
}

void buildworldvisnodes()
{
    visnodes.shrink(0);
    visnode &root = visnodes.add();
    noboxspans(root);
    root.flags = 0;
    root.children = 0;
    buildvisnodes(visnodes, worldroot, 0, ivec3(0, 0, 0), mapsize / 2);
}

bool visnodebox(const visnode &n, const ivec3 &o, int size, pvsbox &box)
{
    if(n.span[0] == visnobox) return false;
    for(int k = 0; k < 3; k++)
    {
        int lo = n.span[k] & 0xf, hi = n.span[k] >> 4;
        box.c[k] = ushort(o[k] + size * lo / 8);
        box.c[k + 3] = ushort(o[k] + size * hi / 8);
    }
    return true;
}

void makeumbra(const pvsbox &cell, const pvsbox &blocker, blockerumbra &u)
{
    const ushort *a = cell.c, *b = blocker.c;
    for(int k = 0; k < 3; k++)
    {
        // Where the blocker reaches past the cell, the bounding box leaves that side open; where
        // it falls short, the umbra starts one unit inside the blocker's face. A cell 0..64 and a
        // blocker 100..120 give 101..65535.
        u.bbmin[k] = b[k] < a[k] ? 0 : b[k] > a[k] ? ushort(b[k] + 1) : b[k];
        u.bbmax[k] = b[k + 3] > a[k + 3] ? 65535 : b[k + 3] < a[k + 3] ? ushort(b[k + 3] - 1) : b[k + 3];
    }
    auto sticksout = [&](int f) { return f < 3 ? b[f] < a[f] : b[f] > a[f]; };
    u.planecount = 0;
    for(int i = 0; i < 5; i++)
    {
        if(a[i] == b[i]) continue;
        for(int j = i + 1; j < 6; j++)
        {
            // Two faces on different axes, one sticking out past the cell and one not, meet in a
            // silhouette edge and give a plane. Six faces have at most 8 such pairs, so `planes`
            // cannot overflow.
            if(a[j] == b[j] || j == i + 3 || sticksout(i) == sticksout(j)) continue;
            blockerumbra::plane &p = u.planes[u.planecount++];
            int ap = i % 3, aq = j % 3;
            double ai = a[i], bi = b[i], aj = a[j], bj = b[j];
            p.a = aj - bj;
            // Signs are picked so that points beyond the plane give a positive value. For minimum
            // faces with cell corner (100, 100) and blocker edge (200, 90), a is -10, b is -100
            // and c is 11000; the point (200, 100) gives -1000, inside.
            if((i < 3) == (p.a >= 0))
            {
                p.a = bj - aj;
                p.b = ai - bi;
            }
            else p.b = bi - ai;
            p.c = -(ai * p.a + aj * p.b);
            p.neara = uchar(p.a >= 0 ? ap : ap + 3);
            p.fara = uchar(p.a >= 0 ? ap + 3 : ap);
            p.nearb = uchar(p.b >= 0 ? aq : aq + 3);
            p.farb = uchar(p.b >= 0 ? aq + 3 : aq);
        }
    }
}

bool outsideumbra(const blockerumbra &u, const pvsbox &x)
{
    for(int k = 0; k < 3; k++)
        if(x.c[k] > u.bbmax[k] || x.c[k + 3] < u.bbmin[k]) return true;
    for(int i = 0; i < u.planecount; i++)
    {
        const blockerumbra::plane &p = u.planes[i];
        // If even the corner least far along the normal is beyond the plane, the whole box is. A
        // false here proves no overlap; it just makes the walk go deeper.
        if(p.a * x.c[p.neara] + p.b * x.c[p.nearb] + p.c > 0) return true;
    }
    return false;
}

bool insideumbra(const blockerumbra &u, const pvsbox &x)
{
    for(int k = 0; k < 3; k++)
        if(x.c[k] < u.bbmin[k] || x.c[k + 3] > u.bbmax[k]) return false;
    for(int i = 0; i < u.planecount; i++)
    {
        const blockerumbra::plane &p = u.planes[i];
        if(p.a * x.c[p.fara] + p.b * x.c[p.farb] + p.c > 0) return false;
    }
    return true;
}

void markhidden(growarray<visnode> &tree, int node)
{
    visnode &n = tree[node];
    // Descendants are flagged too, because `pvsoccluders` may be in the middle of this node's
    // children and looks at each child's own flags.
    if(n.children)
        for(int i = 0; i < 8; i++) markhidden(tree, int(n.children) + i);
    else if(n.span[0] != visnobox) n.flags |= visboxhidden;
    n.flags |= vishidden;
}

void cullumbra(growarray<visnode> &tree, const blockerumbra &u, int node, const ivec3 &o, int size)
{
    visnode &n = tree[node];
    if(n.flags & vishidden) return;
    pvsbox x;
    for(int k = 0; k < 3; k++)
    {
        x.c[k] = ushort(o[k]);
        x.c[k + 3] = ushort(o[k] + size);
    }
    if(outsideumbra(u, x)) return;
    if(insideumbra(u, x))
    {
        markhidden(tree, node);
        return;
    }
    if(n.children)
    {
        int first = int(n.children), half = size / 2;
        bool all = true;
        for(int i = 0; i < 8; i++)
        {
            cullumbra(tree, u, first + i, ivec3(i, o, half), half);
            // There is no early exit, as later siblings must be culled even when one stays
            // visible. Eight hidden children, perhaps under different umbras, make the parent
            // hidden.
            all = all && tree[first + i].flags & vishidden;
        }
        if(all) n.flags |= vishidden;
    }
    else if(visnodebox(n, o, size, x) && insideumbra(u, x)) n.flags |= visboxhidden;
}

bool simplifyvisnodes(growarray<visnode> &tree, int node, int size, int leafsize)
{
    visnode &n = tree[node];
    if(!n.children) return true;
    if(n.flags & vishidden)
    {
        n.children = 0;
        return true;
    }
    int first = int(n.children);
    bool leaves = true;
    for(int i = 0; i < 8; i++)
        if(!simplifyvisnodes(tree, first + i, size / 2, leafsize)) leaves = false;
    if(leaves)
    {
        uchar hidden = tree[first].flags & vishidden;
        bool same = true;
        for(int i = 1; i < 8; i++) same = same && (tree[first + i].flags & vishidden) == hidden;
        if(same)
        {
            n.flags = uchar((n.flags & ~vishidden) | hidden);
            n.children = 0;
            return true;
        }
    }
    // A mixed region this small counts as visible, which can only show too much: with leaf size
    // 64, a 64-unit node with seven hidden children becomes one visible leaf.
    if(size <= leafsize)
    {
        n.children = 0;
        return true;
    }
    return false;
}

namespace {

// A node with children that is not wholly hidden needs a record of its own
// (a hidden node with children reads as a hidden leaf).
bool needsrecord(const visnode &n) { return n.children && !(n.flags & vishidden); }

} // namespace

bool encodevisnodes(const growarray<visnode> &tree, int node, int pos, growarray<uchar> &out)
{
    const visnode &n = tree[node];
    if(!needsrecord(n))
    {
        // Only the root reaches here.
        out.add(0xff);
        for(int i = 0; i < 8; i++) out.add(n.flags & vishidden ? 0xff : 0x00);
        return true;
    }
    int first = int(n.children), stop = 0;
    uchar leafbyte = 0;
    if(pos >= 0)
    {
        // Leading leaf children are gathered as one bit each. If all eight are leaves, the node
        // fits into its parent's byte as a bit mask.
        for(; stop < 8; stop++)
        {
            const visnode &c = tree[first + stop];
            if(c.flags & vishidden) leafbyte |= uchar(1 << stop);
            else if(c.children) break;
        }
        if(stop == 8)
        {
            out[pos] = leafbyte;
            return false;
        }
        int a = out.length;
        // The byte holds a distance in records, at most 255; a child further away is written as
        // visible.
        if(a - pos + 8 >= 2304)
        {
            out[pos] = 0x00;
            return false;
        }
        // The added 8 cancels the byte's place within its record: child 3 of a record at 0 has
        // `pos` 4, and a child record at 27 gives 31 / 9 = 3.
        out[pos] = uchar((a - pos + 8) / 9);
    }
    // The nine bytes are set aside before the children append theirs, so the mask is filled in
    // last. A set mask bit means the byte is final; a clear one means it is the distance to a
    // child's record.
    int record = out.length;
    uchar mask = uchar((1 << stop) - 1);
    out.add(0);
    for(int i = 0; i < 8; i++) out.add(leafbyte & (1 << i) ? 0xff : 0x00);
    for(int j = stop; j < 8; j++)
    {
        const visnode &c = tree[first + j];
        if(!needsrecord(c))
        {
            out[record + 1 + j] = c.flags & vishidden ? 0xff : 0x00;
            mask |= uchar(1 << j);
        }
        else if(!encodevisnodes(tree, first + j, record + 1 + j, out)) mask |= uchar(1 << j);
    }
    out[record] = mask;
    return true;
}

int encodeviewcell(growarray<visnode> &tree, int worldsize, int leafsize, int limit, growarray<uchar> &out)
{
    // Simplifying an already simplified tree with a larger leaf size gives
    // what the larger size gives on the marked tree.
    for(;; leafsize *= 2)
    {
        simplifyvisnodes(tree, 0, worldsize, leafsize);
        // The root's record must sit at offset 0, so each pass starts empty. The loop ends because
        // a world-sized leaf size turns the root into a leaf.
        out.shrink(0);
        encodevisnodes(tree, 0, -1, out);
        if(out.length <= limit || leafsize >= worldsize) return leafsize;
    }
}
