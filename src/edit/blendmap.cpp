// The blend map's tree, its rectangle operations, its map-file block, the
// lookups the lightmap baker makes through its hooks, and the commands that
// edit the whole map or the selection's rectangle.
#include "edit/blendmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "edit/editmode.h"
#include "edit/editop.h"
#include "edit/selection.h"
#include "lighting/lightbake.h"
#include "lighting/lumelsample.h"
#include "lighting/blendrelight.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/runtime.h"
#include "shared/stream.h"
#include "world/octree.h"
#include "world/worldops.h"

namespace
{
    // Kinds of tree node, also written as the type byte of the map file, so their values must stay
    // as they are. A square is one solid value, a 64 by 64 tile of bytes, or a branch with four
    // children of half its size. Edits split solids on demand down to tiles, while
    // optimizeblendmap folds uniform parts back.
    enum { blendbranch = 0, blendsolid = 1, blendtile = 2, tilesize = 64, tilescale = 6 };

    struct blendquad;
    // The type says which pointer is live. Copying a node copies the pointer, not what it points
    // to, so exactly one copy may go on to own a branch or tile and be freed. There is no
    // destructor; freeblendnode does that work.
    struct blendnode
    {
        uchar type = blendsolid;
        union
        {
            blendquad *branch;
            uchar *tile;
            const uchar *solid;
        };
    };
    // Child index bit 0 is the x half and bit 1 the y half, so child 2 is low x, high y. Lookups,
    // edits and the file order depend on it.
    struct blendquad
    {
        blendnode children[4];
    };

    // Solid nodes point into this table, so they own nothing.
    uchar blendsolidvalues[256];
    bool solidsready = []() {
        for(int i = 0; i < 256; i++) blendsolidvalues[i] = uchar(i);
        return true;
    }();

    blendnode solidnode(int value)
    {
        blendnode n;
        n.type = blendsolid;
        n.solid = &blendsolidvalues[value & 255];
        return n;
    }

    blendnode blendmaproot = solidnode(255);

    // Leaves a valid solid 255 node behind, so the caller can keep using n or overwrite it.
    void freeblendnode(blendnode &n)
    {
        if(n.type == blendbranch)
        {
            for(blendnode &c : n.branch->children) freeblendnode(c);
            delete n.branch;
        }
        else if(n.type == blendtile)
            delete[] n.tile;
        n = solidnode(255);
    }

    // Needs a solid node. The children copy its value before n.branch is set, since branch and
    // solid share storage in the union.
    void splitblendnode(blendnode &n)
    {
        blendquad *q = new blendquad;
        for(blendnode &c : q->children) c = solidnode(*n.solid);
        n.type = blendbranch;
        n.branch = q;
    }

    void tileblendnode(blendnode &n)
    {
        uchar *t = new uchar[tilesize * tilesize];
        memset(t, *n.solid, tilesize * tilesize);
        n.type = blendtile;
        n.tile = t;
    }

    bool samesolid(const blendquad &q, int &value)
    {
        for(const blendnode &c : q.children)
            if(c.type != blendsolid || *c.solid != *q.children[0].solid) return false;
        value = *q.children[0].solid;
        return true;
    }

    // Base-2 logarithm of the map's side in texels, one texel per two world units: a mapscale of
    // 10 gives 9, a side of 512.
    int scaleofsize() { return std::max(mapscale - 1, 0); }

    // Rectangles below are relative to the node and already clipped to it.
    void fillblendnode(blendnode &n, int size, int value, int x1, int y1, int x2, int y2)
    {
        if(x1 <= 0 && y1 <= 0 && x2 >= size && y2 >= size)
        {
            freeblendnode(n);
            n = solidnode(value);
            return;
        }
        if(n.type == blendsolid)
        {
            if(*n.solid == value) return;
            if(size <= tilesize) tileblendnode(n);
            else splitblendnode(n);
        }
        if(n.type == blendbranch)
        {
            int half = size / 2;
            for(int i = 0; i < 4; i++)
            {
                // An overlapped child gets the rectangle shifted to its own corner and cut to its
                // side. At size 128, x from 50 to 100 becomes 50 to 64 on the left and 0 to 36 on
                // the right.
                int cx = (i & 1) * half, cy = (i >> 1) * half;
                if(x1 >= cx + half || x2 <= cx || y1 >= cy + half || y2 <= cy) continue;
                fillblendnode(n.branch->children[i], half, value, std::max(x1 - cx, 0), std::max(y1 - cy, 0),
                              std::min(x2 - cx, half), std::min(y2 - cy, half));
            }
            // Four solid children of the filled value merge back into one node. Tiles are not
            // scanned here; optimizeblendnode does that.
            int same;
            if(samesolid(*n.branch, same) && same == value)
            {
                freeblendnode(n);
                n = solidnode(value);
            }
            return;
        }
        for(int y = y1; y < y2; y++) memset(n.tile + y * tilesize + x1, value, x2 - x1);
    }

    void invertblendnode(blendnode &n, int size, int x1, int y1, int x2, int y2)
    {
        if(n.type == blendbranch)
        {
            int half = size / 2;
            for(int i = 0; i < 4; i++)
            {
                int cx = (i & 1) * half, cy = (i >> 1) * half;
                if(x1 >= cx + half || x2 <= cx || y1 >= cy + half || y2 <= cy) continue;
                invertblendnode(n.branch->children[i], half, std::max(x1 - cx, 0), std::max(y1 - cy, 0),
                                std::min(x2 - cx, half), std::min(y2 - cy, half));
            }
        }
        else if(n.type == blendsolid)
            fillblendnode(n, size, 255 - *n.solid, x1, y1, x2, y2);
        else
            for(int y = y1; y < y2; y++)
                for(uchar *t = n.tile + y * tilesize + x1, *end = t + (x2 - x1); t < end; t++) *t = uchar(255 - *t);
    }

    // Clips a texel rectangle to the map; false when nothing is left.
    bool clipblendrect(int &x, int &y, int &w, int &h)
    {
        // Clips both ends separately, in 64 bits so that x + w cannot overflow. On a 512 map, x =
        // -10 with w = 30 becomes x = 0, w = 20. A false return leaves the arguments untouched.
        int size = blendmapsize();
        int x0 = std::clamp(x, 0, size), y0 = std::clamp(y, 0, size);
        if(std::max(x0, y0) >= size) return false;
        long long ex = (long long)x + w, ey = (long long)y + h;
        int x1 = int(std::clamp(ex, 0LL, (long long)size)), y1 = int(std::clamp(ey, 0LL, (long long)size));
        if(!x1 || !y1 || x0 >= x1 || y0 >= y1) return false;
        x = x0;
        y = y0;
        w = x1 - x0;
        h = y1 - y0;
        return true;
    }

    // For m = 200 and b = 100, modes 1 to 5 give 100, 100, 200, 155 and 200. Other modes keep m.
    uchar paintvalue(int m, int b, int mode)
    {
        switch(mode)
        {
            case 1: return uchar(b);
            case 2: return uchar(std::min(m, b));
            case 3: return uchar(std::max(m, b));
            case 4: return uchar(std::min(m, 255 - b));
            case 5: return uchar(std::max(m, 255 - b));
            default: return uchar(m);
        }
    }

    // The brush rectangle (x, y, w, h) stays in map texels all the way down.
    void paintblendnode(blendnode &n, int x0, int y0, int size, const uchar *src, int x, int y, int w, int h, int mode)
    {
        if(n.type == blendsolid)
        {
            if(size <= tilesize) tileblendnode(n);
            else splitblendnode(n);
        }
        if(n.type == blendbranch)
        {
            int k = size / 2, mx = x0 + k, my = y0 + k;
            blendnode *c = n.branch->children;
            // Tests against the midlines suffice: paintblendrect checked overlap with the whole
            // map, and each step down keeps it true for the child.
            if(y < my)
            {
                if(x < mx) paintblendnode(c[0], x0, y0, k, src, x, y, w, h, mode);
                if(mx < x + w) paintblendnode(c[1], mx, y0, k, src, x, y, w, h, mode);
            }
            if(my < y + h)
            {
                if(x < mx) paintblendnode(c[2], x0, my, k, src, x, y, w, h, mode);
                if(mx < x + w) paintblendnode(c[3], mx, my, k, src, x, y, w, h, mode);
            }
            return;
        }
        int v1 = std::clamp(y - y0, 0, size), v2 = std::min(y + h - y0, size);
        int u1 = std::clamp(x - x0, 0, size), u2 = std::max(0, std::min(x + w - x0, size));
        for(int v = v1; v < v2; v++)
        {
            uchar *t = n.tile + v * tilesize;
            // Offset so that b[u] is the brush column over tile column u. With a 16 wide brush at
            // x = 60 and a tile at x0 = 64, u runs from 0 to 11 and b[0] is brush column 4.
            const uchar *b = src + size_t(y0 + v - y) * w + (x0 - x);
            for(int u = u1; u < u2; u++) t[u] = paintvalue(t[u], b[u], mode);
        }
    }

    // Children go first, so tiles that turn solid can let their parent merge in the same pass.
    void optimizeblendnode(blendnode &n)
    {
        if(n.type == blendbranch)
        {
            for(blendnode &c : n.branch->children) optimizeblendnode(c);
            int value;
            if(samesolid(*n.branch, value))
            {
                freeblendnode(n);
                n = solidnode(value);
            }
        }
        else if(n.type == blendtile)
        {
            const uchar *t = n.tile;
            if(std::all_of(t, t + tilesize * tilesize, [&](uchar v) { return v == t[0]; }))
            {
                int value = t[0];
                freeblendnode(n);
                n = solidnode(value);
            }
        }
    }

    // Writes each leaf of a detached tree into blendmaproot, shifted by (dx, dy). Parts pushed off
    // the map are dropped by the bounds checks in the calls below. Mode 1 replaces values, which
    // gives a plain copy.
    void stampblendtree(const blendnode &n, int x, int y, int size, int dx, int dy)
    {
        if(n.type == blendbranch)
        {
            int h = size / 2;
            for(int i = 0; i < 4; i++)
                stampblendtree(n.branch->children[i], x + (i & 1) * h, y + (i >> 1) * h, h, dx, dy);
        }
        else if(n.type == blendsolid)
            fillblendmap(x + dx, y + dy, size, size, *n.solid);
        else if(size == tilesize)
            paintblendrect(n.tile, x + dx, y + dy, size, size, 1);
        else
        {
            // A tile on a map smaller than a tile uses its upper left part.
            uchar part[tilesize * tilesize];
            for(int v = 0; v < size; v++) memcpy(part + v * size, n.tile + v * tilesize, size);
            paintblendrect(part, x + dx, y + dy, size, size, 1);
        }
    }

    // Reading: a branch only splits squares wider than a tile and a tile
    // never covers more than one, so lookups stay inside the tile's bytes.
    // readshort: a tile cut short; readend: the data ended where a node or
    // a value should be; readbad: a block our writer cannot have made.
    enum { readok, readshort, readend, readbad };

    // Reads nodes in the order saveblendnode writes them. n is a valid node at each return, so a
    // partly read tree can still be used or freed.
    int loadblendnode(stream *f, blendnode &n, int size)
    {
        int type = f->getchar();
        switch(type)
        {
            case blendsolid:
            {
                int v = f->getchar();
                if(v < 0) return readend;
                n = solidnode(v);
                return readok;
            }
            case blendtile:
            {
                if(size > tilesize) return readbad;
                n = solidnode(255);
                tileblendnode(n);
                size_t got = f->read(n.tile, tilesize * tilesize);
                return got == size_t(tilesize * tilesize) ? readok : readshort;
            }
            case blendbranch:
            {
                if(size <= tilesize) return readbad;
                n = solidnode(255);
                splitblendnode(n);
                for(blendnode &c : n.branch->children)
                {
                    int r = loadblendnode(f, c, size / 2);
                    if(r != readok) return r;
                }
                return readok;
            }
            case -1: return readend;
            default: return readbad;
        }
    }

    // A type byte, then one value, 4096 tile bytes, or the four children in index order.
    void saveblendnode(stream *f, const blendnode &n)
    {
        f->putchar(n.type);
        if(n.type == blendsolid) f->putchar(*n.solid);
        else if(n.type == blendtile) f->write(n.tile, tilesize * tilesize);
        else
            for(const blendnode &c : n.branch->children) saveblendnode(f, c);
    }

    int lookupblendvalue(int x, int y, const blendnode &branch, int depth)
    {
        const blendnode *n = &branch;
        // depth is the base-2 logarithm of the branch's side; each level uses one bit of x and y,
        // highest first. With depth 9, texel (300, 10) has x bit 8 set and enters child 1, then
        // child 0 twice if branches continue. A tile there is read at 44 + 64 * 10 = 684.
        for(int d = depth - 1; n->type == blendbranch; d--)
            n = &n->branch->children[((y >> d) & 1) * 2 + ((x >> d) & 1)];
        if(n->type == blendsolid) return *n->solid;
        int mask = tilesize - 1;
        return n->tile[(x & mask) + tilesize * (y & mask)];
    }

    // The bake asks for one surface's region and then samples it on the
    // same thread; each worker keeps its own cursor.
    thread_local blendregion bakecursor;

    bool bakeregion(const ivec3 &o, int size) { return findblendregion(bakecursor, o.x, o.y, size); }
    int bakesample(lightworker &, const vec3f &p) { return sampleblendmap(bakecursor, p); }

    bool hooked = []() {
        lightblendregion = bakeregion;
        lumelblendmap = bakesample;
        lightblendoptimize = optimizeblendmap;
        return true;
    }();
}

int blendmapsize() { return 1 << scaleofsize(); }

void resetblendmap() { freeblendnode(blendmaproot); }
static bool blendmapcleared = addmapreset(mapresetblendmap, resetblendmap);

// Judges by structure: tiles that hold nothing but 255 still count as present until
// optimizeblendmap merges them.
bool blendmappresent() { return blendmaproot.type != blendsolid || *blendmaproot.solid != 255; }

int blendmapvalue(int x, int y)
{
    int size = blendmapsize();
    if(x < 0 || y < 0 || x >= size || y >= size) return 255;
    return lookupblendvalue(x, y, blendmaproot, scaleofsize());
}

void fillblendmap(int x, int y, int w, int h, int value)
{
    if(clipblendrect(x, y, w, h)) fillblendnode(blendmaproot, blendmapsize(), value, x, y, x + w, y + h);
}

void invertblendrect(int x, int y, int w, int h)
{
    if(clipblendrect(x, y, w, h)) invertblendnode(blendmaproot, blendmapsize(), x, y, x + w, y + h);
}

void paintblendrect(const uchar *src, int x, int y, int w, int h, int mode)
{
    int size = blendmapsize();
    // The rectangle is tested but not clipped, because paintblendnode needs the original corner to
    // find its place in src.
    if(std::max(x, y) >= size || std::min(x + w, y + h) <= 0 || std::min(w, h) <= 0) return;
    paintblendnode(blendmaproot, 0, 0, size, src, x, y, w, h, mode);
}

void moveblendtree(int dx, int dy)
{
    // A shallow copy takes over the tree, and the root is then overwritten rather than freed.
    // Stamping reads old while writing the new root, so the two must be separate; old is freed
    // last.
    blendnode old = blendmaproot;
    blendmaproot = solidnode(255);
    stampblendtree(old, 0, 0, blendmapsize(), dx, dy);
    freeblendnode(old);
}

void optimizeblendmap() { optimizeblendnode(blendmaproot); }

void enlargeblendmap()
{
    // A solid root has no stored size, so it already covers the larger map. Otherwise the old root
    // becomes child 0, at the low x and y corner, and the other three quarters start at 255.
    if(blendmaproot.type == blendsolid) return;
    blendnode old = blendmaproot;
    blendmaproot = solidnode(255);
    splitblendnode(blendmaproot);
    blendmaproot.branch->children[0] = old;
}

void shrinkblendmap(int octant)
{
    if(blendmaproot.type != blendbranch) return;
    // The kept child is swapped for a solid before old is freed, or freeing would delete what keep
    // points to. Masking with 3 drops the octant's third bit: octant 6 keeps child 2.
    blendnode old = blendmaproot, keep = old.branch->children[octant & 3];
    old.branch->children[octant & 3] = solidnode(255);
    freeblendnode(old);
    blendmaproot = keep;
}

bool loadblendmap(stream *f)
{
    resetblendmap();
    int r = loadblendnode(f, blendmaproot, blendmapsize());
    if(r == readbad)
    {
        resetblendmap();
        return false;
    }
    // The end of the data: what was read stays, the rest is clear.
    if(r == readend) return false;
    if(r == readshort)
    {
        // A tile cut short keeps its read bytes; the rest of it is cleared
        // so the damage does not look painted.
        conprintf(conmsgwarning, "blend map cut short: its unread part is cleared");
    }
    return true;
}

void saveblendmap(stream *f) { saveblendnode(f, blendmaproot); }

// Finds the smallest node around the surface's texels, so that sampling need not start at the
// root. False means that node is solid 255. r.node points into the live tree, so find the region
// again after an edit.
bool findblendregion(blendregion &r, int x, int y, int size)
{
    int scale = scaleofsize(), bsize = 1 << scale;
    const blendnode *n = &blendmaproot;
    if(n->type != blendbranch)
    {
        r = {n->type, n, scale, 0, 0};
        return n->type != blendsolid || *n->solid != 255;
    }
    // World units become texels, widened by one on each side for bilinear neighbours. x = 120 with
    // size 16 gives x0 = 59 and x1 = 69.
    int x0 = std::max(0, (x >> 1) - 1), y0 = std::max(0, (y >> 1) - 1);
    int x1 = std::min(((x + size + 1) >> 1) + 1, bsize), y1 = std::min(((y + size + 1) >> 1) + 1, bsize);
    // The far ends as inclusive texels for the descent.
    int ex = std::max(x1 - 1, x0), ey = std::max(y1 - 1, y0);
    // Both corners walk down together while they choose the same child. For 59 and 68 in both axes
    // bit 6 differs, so where branches reach that far the walk stops at the 128 wide square at 0,
    // scale 7.
    for(int d = scale - 1; d >= 0; d--)
    {
        int i = ((y0 >> d) & 1) * 2 + ((x0 >> d) & 1), j = ((ey >> d) & 1) * 2 + ((ex >> d) & 1);
        if(i != j) break;
        n = &n->branch->children[i];
        if(n->type != blendbranch)
        {
            r = {n->type, n, d, (x0 >> d) << d, (y0 >> d) << d};
            return n->type != blendsolid || *n->solid != 255;
        }
        scale = d;
    }
    // The ends split inside this branch.
    r = {blendbranch, n, scale, (x0 >> scale) << scale, (y0 >> scale) << scale};
    return true;
}

int sampleblendmap(const blendregion &r, const vec3f &p)
{
    if(!r.node) return 255;
    const blendnode &n = *static_cast<const blendnode *>(r.node);
    if(n.type == blendsolid) return *n.solid;
    // Texel i is centred at world 2i + 1, hence the half texel shift. p.x = 10 gives 4.5, an even
    // mix of texels 4 and 5.
    float fx = p.x / 2 - 0.5f, fy = p.y / 2 - 0.5f;
    if(!std::isfinite(fx) || !std::isfinite(fy)) return 255;
    fx = std::clamp(fx, -2.0f, 1e7f);
    fy = std::clamp(fy, -2.0f, 1e7f);
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    float tx = fx - ix, ty = fy - iy;
    int limit = (1 << r.depth) - 1;
    auto at = [&](int x, int y) -> float {
        // Coordinates become relative to the region and stop at its edge, where the edge texel
        // repeats, so lookups stay inside the node.
        int u = std::clamp(x - r.x, 0, limit), v = std::clamp(y - r.y, 0, limit);
        if(n.type == blendtile) return n.tile[u + tilesize * v];
        return float(lookupblendvalue(u, v, n, r.depth));
    };
    float top = at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx;
    float bottom = at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx;
    return int(top * (1 - ty) + bottom * ty);
}

// Commands

bool blendmpguard() { return nompedit && isremotegame(true); }

void relightblend(const ivec3 &min, const ivec3 &max)
{
    if(relightblendregion(min, max)) commitedit(true);
}

static void relightwholeblendmap() { relightblend(ivec3(0, 0, 0), ivec3(mapsize, mapsize, mapsize)); }

// The selection's rectangle in texels and the world box to relight.
static void selblendrect(int &x, int &y, int &w, int &h, ivec3 &min, ivec3 &max)
{
    // Adding 1 before halving rounds the far end up. Origin 4 with one cube of grid 1 gives x1 =
    // 6, x = 2, w = 1 and a box from 4 to 6; without it w would be 0.
    const ivec3 &o = cursel.origin;
    int x1 = o.x + cursel.grid * cursel.size.x + 1, y1 = o.y + cursel.grid * cursel.size.y + 1;
    x = o.x >> 1;
    y = o.y >> 1;
    w = (x1 >> 1) - x;
    h = (y1 >> 1) - y;
    min = ivec3(o.x & ~1, o.y & ~1, 0);
    max = ivec3(x1 & ~1, y1 & ~1, mapsize);
}

static bool blendeditallowed(bool full)
{
    if(full ? editblocked() : editblocked(true)) return false;
    return !blendmpguard();
}

ICOMMAND(clearblendmap, "", (), {
    if(!blendeditallowed(false)) return;
    resetblendmap();
    relightwholeblendmap();
});

ICOMMAND(showblendmap, "", (), {
    if(!blendeditallowed(false)) return;
    relightwholeblendmap();
});

ICOMMAND(invertblendmap, "", (), {
    if(!blendeditallowed(true)) return;
    invertblendrect(0, 0, blendmapsize(), blendmapsize());
    relightwholeblendmap();
});

ICOMMAND(invertblendmapsel, "", (), {
    if(!blendeditallowed(true)) return;
    int x, y, w, h;
    ivec3 min, max;
    selblendrect(x, y, w, h, min, max);
    invertblendrect(x, y, w, h);
    relightblend(min, max);
});

ICOMMAND(clearblendmapsel, "", (), {
    if(!blendeditallowed(true)) return;
    int x, y, w, h;
    ivec3 min, max;
    selblendrect(x, y, w, h, min, max);
    fillblendmap(x, y, w, h, 255);
    relightblend(min, max);
});

// Offsets are world units: 128 units are 64 texels, one tile, so on maps at least that large moved
// tiles land exactly on tile squares. A shift by the map's side or more pushes everything off,
// which equals a reset.
ICOMMAND(moveblendmap, "ii", (int *dx, int *dy), {
    if(!blendeditallowed(false)) return;
    if(*dx % 128 || *dy % 128)
    {
        conprintf(conmsgerror, "blendmap movement must be in multiples of %d", 128);
        return;
    }
    if(*dx > -mapsize && *dx < mapsize && *dy > -mapsize && *dy < mapsize) moveblendtree(*dx / 2, *dy / 2);
    else resetblendmap();
    relightwholeblendmap();
});

// Alters the tree's shape but no value, so no relight follows.
ICOMMAND(optimizeblendmap, "", (), optimizeblendmap());
