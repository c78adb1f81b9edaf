// Material surfaces of the vertex arrays and the material name table.
#include "effects/matsurfs.h"

#include <algorithm>
#include <cstring>

#include "effects/liquids.h"
#include "script/script.h"
#include "world/faces.h"
#include "world/octree.h"
#include "world/worldops.h"

// Turns the exposed material faces of octree leaves into rectangles, joins those rectangles, and
// maps material values to names and back. `genmatsurfs` tests the six faces of a leaf through
// `matsurfvisible` and appends at most one square for each. `optimizematsurfs` later sorts such an
// array and compacts it in place, one coplanar run at a time: large liquid tops go through a
// quadtree that yields squares, other runs through a row merge that yields rectangles. The name
// table serves `findmaterial` and `materialdesc` and takes no part in the geometry.
VARFP(optmats, 0, 1, 1, geometrychanged(true));

// Order matters where values repeat: "water" and "water1" share one value, and `firstnameof`
// reports whichever stands first, so the plain name must precede the numbered one.
const materialname materialnames[21] = {
    {"air", matair},
    {"water", matwater},     {"water1", matwater},     {"water2", matwater + 1}, {"water3", matwater + 2},
    {"water4", matwater + 3},
    {"glass", matglass},     {"glass1", matglass},     {"glass2", matglass + 1}, {"glass3", matglass + 2},
    {"glass4", matglass + 3},
    {"lava", matlava},       {"lava1", matlava},       {"lava2", matlava + 1},   {"lava3", matlava + 2},
    {"lava4", matlava + 3},
    {"clip", matclip},       {"noclip", matnoclip},    {"gameclip", matgameclip},
    {"death", matdeath},     {"alpha", matalpha},
};

int findmaterial(const char *name)
{
    for(const materialname &m : materialnames) if(!strcmp(name, m.name)) return m.value;
    return -1;
}

static const char *firstnameof(int value)
{
    for(const materialname &m : materialnames) if(m.value == value) return m.name;
    return nullptr;
}

// The result lives in one static buffer, so the next call overwrites it; copy the text if it must
// last.
const char *materialdesc(int material)
{
    static char desc[260];
    desc[0] = '\0';
    size_t len = 0;
    auto append = [&](const char *text) {
        size_t n = strlen(text);
        // Cuts the text so that at most 259 characters are stored and the terminator still fits.
        if(len + n > sizeof(desc) - 1) n = sizeof(desc) - 1 - len;
        memcpy(desc + len, text, n);
        len += n;
        desc[len] = '\0';
    };
    if(material & 0x1f)
    {
        if(const char *name = firstnameof(material & 0x1f))
        {
            append(": ");
            append(name);
        }
    }
    const int flags[] = {matclipfield, matdeath, matalpha};
    for(int mask : flags)
    {
        if(!(material & mask)) continue;
        // Looks up the masked value rather than the mask, because the clip mask covers several
        // kinds. A value without a table entry is skipped.
        const char *name = firstnameof(material & mask);
        if(!name) continue;
        append(len ? ", " : ": ");
        append(name);
    }
    return desc;
}

// The equality tests below expect a mask without the two variant bits. With them kept, matwater +
// 1 would match neither liquid nor glass and come back as 2.
int matsurfvisible(const diza &c, int orient, const ivec3 &o, int size, int mask)
{
    int m = c.material & mask;
    if(!m) return 0;
    bool shows = facevismat(c, orient, o, size, m, matair, mask) != 0;
    if(!shows) return 0;
    // Orientation 4 is the low z face, so the underside of a liquid shows only while editing.
    if(m == matwater || m == matlava) return orient == 4 ? 2 : 1;
    if(m == matglass) return 1;
    return 2;
}

void genmatsurfs(const diza &c, const ivec3 &o, int size, growarray<materialsurface> &surfs)
{
    static const int masks[4] = {0x1f, matclipfield, matdeath, matalpha};
    for(int orient = 0; orient < 6; orient++)
    {
        for(int mask : masks)
        {
            // Visibility is decided without the variant bits, but the surface stores the material
            // under the full mask, so the variant survives. The first mask that shows claims the
            // face, which puts volumes ahead of clip, death and alpha.
            int vis = matsurfvisible(c, orient, o, size, mask & ~3);
            if(!vis) continue;
            materialsurface &m = surfs.add();
            memset(static_cast<void *>(&m), 0, sizeof(m));
            m.material = ushort(c.material & mask);
            m.orient = uchar(orient);
            m.visibility = uchar(vis);
            m.origin = o;
            // Odd orientations face the positive side of their axis: a leaf at z 64 of size 32
            // gets its top face (orient 5) at z 96.
            if(orient & 1) m.origin[orient / 2] += size;
            m.usize = m.vsize = ushort(size);
            break;
        }
    }
}

namespace
{
    inline int uaxis(int orient) { return (orient / 2 + 1) % 3; }
    inline int vaxis(int orient) { return (orient / 2 + 2) % 3; }

    // Brings surfaces of equal material, orientation and plane next to each other, which the run
    // search in `optimizematsurfs` relies on. Orientation descends, so tops come first within a
    // material.
    bool mergeoptcmp(const materialsurface &x, const materialsurface &y)
    {
        if(x.material != y.material) return x.material < y.material;
        if(x.orient != y.orient) return x.orient > y.orient;
        int d = x.orient / 2;
        return x.origin[d] < y.origin[d];
    }

    // Orders by the far u edge, then by v. `mergesurface` depends on this order to stop its
    // backward search early.
    bool mergerowcmp(const materialsurface &x, const materialsurface &y)
    {
        int u = uaxis(x.orient), v = vaxis(x.orient);
        int xe = x.origin[u] + x.usize, ye = y.origin[u] + y.usize;
        if(xe != ye) return xe < ye;
        return x.origin[v] < y.origin[v];
    }

    bool sameplane(const materialsurface &x, const materialsurface &y)
    {
        return x.material == y.material && x.orient == y.orient && x.visibility == y.visibility &&
               x.origin[x.orient / 2] == y.origin[y.orient / 2];
    }

    // Appends n to the merged prefix m[0..count) of a row-sorted run, joining
    // it with neighbours along u and then v as long as joins happen.
    int mergesurface(materialsurface *m, int count, materialsurface n)
    {
        int u = uaxis(n.orient), v = vaxis(n.orient);
        for(bool first = true;; first = false)
        {
            bool umerged = false;
            for(int i = count - 1; i >= 0; i--)
            {
                int far = m[i].origin[u] + m[i].usize;
                // Far edges ascend in the prefix, so once one ends short of n, the earlier ones do
                // too.
                if(far < n.origin[u]) break;
                if(far == n.origin[u] && m[i].origin[v] == n.origin[v] && m[i].vsize == n.vsize)
                {
                    // n takes over the neighbour's start and keeps its own far edge, so appending
                    // it leaves the prefix sorted. With u 0 and usize 16 before n at u 16 and
                    // usize 16, n becomes u 0, usize 32.
                    n.origin[u] = m[i].origin[u];
                    n.usize = ushort(n.usize + m[i].usize);
                    memmove(static_cast<void *>(&m[i]), &m[i + 1], sizeof(materialsurface) * (count - i - 1));
                    count--;
                    umerged = true;
                    break;
                }
            }
            if((!umerged && !first) || !count) break;
            const materialsurface &last = m[count - 1];
            if(last.origin[u] != n.origin[u] || last.usize != n.usize || last.origin[v] + last.vsize != n.origin[v])
                break;
            // Joining along v needs an identical u span: v 0 with vsize 16 followed by n at v 16
            // with vsize 16 gives v 0, vsize 32. The wider n may now match a neighbour along u,
            // hence another round.
            n.origin[v] = last.origin[v];
            n.vsize = ushort(n.vsize + last.vsize);
            count--;
        }
        m[count++] = n;
        return count;
    }

    // Squares must lie on the quadtree's grid, with s equal to the root size halved some number of
    // times; otherwise the descent finds no matching level. Example: in a root of 1024, a square
    // of 256 at (512, 0) creates child 1 of size 512 and sets bit 0 there.
    void quadnodeinsert(matquadnode &node, int x, int y, int s)
    {
        if(s == node.size)
        {
            node.filled = 15;
            return;
        }
        int half = node.size / 2;
        int i = (x >= node.x + half ? 1 : 0) + (y >= node.y + half ? 2 : 0);
        if(s == half)
        {
            node.filled |= uchar(1 << i);
            return;
        }
        if(!node.child[i]) node.child[i] = new matquadnode(i & 1 ? node.x + half : node.x, i & 2 ? node.y + half : node.y, half);
        quadnodeinsert(*node.child[i], x, y, s);
        for(int j = 0; j < 4; j++)
        {
            // A fully covered child is replaced by one bit in its parent. As the recursion
            // unwinds, this can cascade up to the root.
            if(node.child[j] && node.child[j]->filled == 15)
            {
                delete node.child[j];
                node.child[j] = nullptr;
                node.filled |= uchar(1 << j);
            }
        }
    }

    // Writes the node's squares at out (at most `room`); the number written.
    int quadnodeemit(const matquadnode &node, materialsurface *out, int room, const materialsurface &proto)
    {
        int n = 0;
        auto emit = [&](int x, int y, int s) {
            if(n >= room) return;
            materialsurface &m = out[n++];
            int d = proto.orient / 2;
            m.material = proto.material;
            m.orient = proto.orient;
            m.visibility = proto.visibility;
            // x runs along the v axis and y along the u axis, matching the argument order of the
            // insertion in `optimizematsurfs`. Fields not assigned here keep what the slot held
            // before.
            m.origin[vaxis(proto.orient)] = x;
            m.origin[uaxis(proto.orient)] = y;
            m.origin[d] = proto.origin[d];
            m.vsize = m.usize = ushort(s);
        };
        if(node.filled == 15) emit(node.x, node.y, node.size);
        else
        {
            int half = node.size / 2;
            for(int i = 0; i < 4; i++)
                if(node.filled & (1 << i)) emit(i & 1 ? node.x + half : node.x, i & 2 ? node.y + half : node.y, half);
        }
        for(int i = 0; i < 4; i++)
            if(node.child[i]) n += quadnodeemit(*node.child[i], out + n, room - n, proto);
        return n;
    }
}

matquadnode::~matquadnode()
{
    for(matquadnode *c : child) delete c;
}

// Sorting happens even with `optmats` off, so callers get grouped surfaces either way. The write
// cursor never passes the start of the run being read, since a run yields no more surfaces than it
// had; a count of 0 returns 0.
int optimizematsurfs(materialsurface *surfs, int count)
{
    std::sort(surfs, surfs + count, mergeoptcmp);
    if(!optmats) return count;
    materialsurface *cursor = surfs, *end = surfs + count;
    for(materialsurface *start = surfs; start < end;)
    {
        materialsurface *stop = start + 1;
        while(stop < end && sameplane(*start, *stop)) stop++;
        int runlength = int(stop - start);
        int kind = start->material & matvolume;
        if((kind == matwater || kind == matlava) && start->orient == 5 && vertwater)
        {
            // Four quadrants are needed to form a larger square, so shorter runs are only moved
            // down.
            if(runlength < 4)
            {
                memmove(static_cast<void *>(cursor), start, sizeof(materialsurface) * runlength);
                cursor += runlength;
            }
            else
            {
                // Copied because the output may overwrite the run's first surface. The tree
                // likewise takes in the whole run before anything is written.
                materialsurface proto = *start;
                matquadnode root(0, 0, mapsize);
                int u = uaxis(proto.orient), v = vaxis(proto.orient);
                for(const materialsurface *m = start; m < stop; m++) quadnodeinsert(root, m->origin[v], m->origin[u], m->vsize);
                cursor += quadnodeemit(root, cursor, runlength, proto);
            }
        }
        else
        {
            memmove(static_cast<void *>(cursor), start, sizeof(materialsurface) * runlength);
            std::sort(cursor, cursor + runlength, mergerowcmp);
            int merged = 0;
            // The surface is passed by value and the merged prefix is no longer than i, so writing
            // its end cannot clobber surfaces still to be read.
            for(int i = 0; i < runlength; i++) merged = mergesurface(cursor, merged, cursor[i]);
            cursor += merged;
        }
        start = stop;
    }
    return int(cursor - surfs);
}
