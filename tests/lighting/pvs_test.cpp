// The occlusion tree, umbras, the visibility encoding and one view cell, on
// small trees and worlds whose hidden parts are known by construction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "effects/matsurfs.h"
#include "lighting/pvscell.h"
#include "testfiles.h"
#include "world/mapfile.h"
#include "world/raycast.h"
#include "world/solidcube.h"
#include "world/testworld.h"

namespace {

visnode leaf(uchar x, uchar y, uchar z, uchar flags = 0)
{
    visnode n;
    n.span[0] = x;
    n.span[1] = y;
    n.span[2] = z;
    n.flags = flags;
    n.children = 0;
    return n;
}
const visnode none = leaf(0xff, 0xff, 0xff), solid = leaf(0x80, 0x80, 0x80);

pvsbox makebox(int x0, int y0, int z0, int x1, int y1, int z1)
{
    return {{ushort(x0), ushort(y0), ushort(z0), ushort(x1), ushort(y1), ushort(z1)}};
}

// A diza whose edges along axis k all run lo..hi (eighths), full elsewhere.
diza shapedcube(int k, int lo, int hi)
{
    diza c;
    memset(&c, 0, sizeof(c));
    solidfaces(c);
    for(int e = 0; e < 4; e++) c.edges[4 * k + e] = uchar(hi << 4 | lo);
    return c;
}

// A reader of the records independent of the encoder: the box lo..hi
// (half-open) is hidden when every octant it overlaps is marked so. A
// distance past the data hides nothing.
bool recordhidden(const std::vector<uchar> &d, size_t r, const ivec3 &o, int size, const ivec3 &lo, const ivec3 &hi)
{
    if(r + 9 > d.size()) return false;
    int half = size / 2;
    for(int j = 0; j < 8; j++)
    {
        ivec3 c(j, o, half);
        bool overlaps = true;
        for(int k = 0; k < 3; k++) overlaps = overlaps && lo[k] < c[k] + half && hi[k] > c[k];
        if(!overlaps) continue;
        uchar b = d[r + 1 + j];
        if(!(d[r] & (1 << j)))
        {
            if(!b || !recordhidden(d, r + 9 * b, c, half, lo, hi)) return false;
            continue;
        }
        int q = half / 2;
        for(int m = 0; m < 8; m++)
        {
            ivec3 g(m, c, q);
            bool touches = true;
            for(int k = 0; k < 3; k++) touches = touches && lo[k] < g[k] + q && hi[k] > g[k];
            if(touches && !(b & (1 << m))) return false;
        }
    }
    return true;
}
bool datahidden(const std::vector<uchar> &d, int worldsize, const ivec3 &lo, const ivec3 &hi)
{
    return recordhidden(d, d.size() % 9, ivec3(0, 0, 0), worldsize, lo, hi);
}
std::vector<uchar> bytes(const growarray<uchar> &a) { return std::vector<uchar>(a.buf, a.buf + a.length); }

// The tree's own answer: every node the box overlaps is hidden.
bool treehidden(const growarray<visnode> &t, int node, const ivec3 &o, int size, const ivec3 &lo, const ivec3 &hi)
{
    const visnode &n = t[node];
    if(n.flags & vishidden) return true;
    if(!n.children) return false;
    int half = size / 2;
    for(int j = 0; j < 8; j++)
    {
        ivec3 c(j, o, half);
        bool overlaps = true;
        for(int k = 0; k < 3; k++) overlaps = overlaps && lo[k] < c[k] + half && hi[k] > c[k];
        if(overlaps && !treehidden(t, int(n.children) + j, c, half, lo, hi)) return false;
    }
    return true;
}

// Appends 8 leaf children to node `parent`; returns the first's index.
int split(growarray<visnode> &t, int parent, uchar hiddenmask = 0)
{
    int first = t.length;
    for(int i = 0; i < 8; i++) t.add(leaf(0xff, 0xff, 0xff, hiddenmask & (1 << i) ? vishidden : 0));
    t[parent].children = uint(first);
    return first;
}

} // namespace

TEST(pvs_tree, mergecases)
{
    struct
    {
        const char *what;
        visnode c[8];
        bool merges;
        uchar span[3];
    } cases[] = {
        {"eight solid", {solid, solid, solid, solid, solid, solid, solid, solid}, true, {0x80, 0x80, 0x80}},
        {"only child 4", {none, none, none, none, solid, none, none, none}, true, {0x40, 0x40, 0x84}},
        {"none at all", {none, none, none, none, none, none, none, none}, true, {0xff, 0xff, 0xff}},
        {"lower z halves", {solid, solid, solid, solid, none, none, none, none}, true, {0x80, 0x80, 0x40}},
        {"gap at the middle",
         {leaf(0x80, 0x80, 0x60), none, none, none, solid, none, none, none}, false, {0xff, 0xff, 0xff}},
        {"upper starts above 0", {solid, none, none, none, leaf(0x80, 0x80, 0x82), none, none, none}, false, {0xff, 0xff, 0xff}},
        {"odd nibble", {leaf(0x80, 0x80, 0x71), none, none, none, none, none, none, none}, false, {0xff, 0xff, 0xff}},
        {"other spans differ", {solid, none, none, none, leaf(0x40, 0x80, 0x80), none, none, none}, false, {0xff, 0xff, 0xff}},
        {"flags differ", {solid, solid, solid, solid, solid, solid, solid, leaf(0x80, 0x80, 0x80, vishidden)}, false,
         {0xff, 0xff, 0xff}},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        visnode parent = none;
        EXPECT_EQ(mergevisnodes(parent, c.c), c.merges);
        EXPECT_EQ(parent.span[0], c.span[0]);
        EXPECT_EQ(parent.span[1], c.span[1]);
        EXPECT_EQ(parent.span[2], c.span[2]);
    }
}

// Spans of built leaves, with the rounding to whole world units below edge 8;
// eight equal leaves without a box vanish into their parent.
TEST(pvs_tree, buildspans)
{
    struct
    {
        int axis, lo, hi, size;
        int nodes;      // the tree's length afterwards
        uchar span;     // of child 0 on the axis when the children stay
    } cases[] = {
        {0, 1, 7, 2, 2, 0},       // lo 4, hi 4 on edge 2: no box
        {0, 1, 7, 4, 10, 0x62},   // lo 2, hi 6 on edge 4
        {1, 1, 7, 8, 10, 0x71},   // exact at edge 8
        {2, 1, 8, 1, 2, 0},       // edge 1: only 0..8 survives
        {2, 0, 8, 1, 2, 0x80},    // full: eight solid leaves merge
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.axis << " " << c.lo << ".." << c.hi << " edge " << c.size);
        diza cubes[8];
        for(diza &d : cubes) d = shapedcube(c.axis, c.lo, c.hi);
        growarray<visnode> t;
        t.add(none);
        t.add(none);
        buildvisnodes(t, cubes, 1, ivec3(0, 0, 0), c.size);
        ASSERT_EQ(t.length, c.nodes);
        if(c.nodes == 10)
        {
            EXPECT_EQ(t[1].children, 2u);
            EXPECT_EQ(t[2].span[c.axis], c.span);
        }
        else
        {
            EXPECT_EQ(t[1].children, 0u);
            EXPECT_EQ(t[1].span[c.axis], c.span ? c.span : 0xff);
        }
    }
    // Empty and alpha cubes carry no box; the alpha cube keeps the solid ones
    // from merging.
    diza cubes[8];
    for(diza &d : cubes) d = shapedcube(0, 0, 8);
    cubes[3].material = matalpha;
    emptyfaces(cubes[5]);
    growarray<visnode> t;
    t.add(none);
    t.add(none);
    buildvisnodes(t, cubes, 1, ivec3(0, 0, 0), 16);
    ASSERT_EQ(t.length, 10);
    EXPECT_EQ(t[5].span[0], 0xff);
    EXPECT_EQ(t[7].span[0], 0xff);
    EXPECT_EQ(t[2].span[0], 0x80);
    // The root keeps even mergeable children, and never holds a box.
    for(diza &d : cubes) d = shapedcube(0, 0, 8);
    t.shrink(0);
    t.add(none);
    buildvisnodes(t, cubes, 0, ivec3(0, 0, 0), 16);
    EXPECT_EQ(t.length, 9);
    EXPECT_EQ(t[0].children, 1u);
    EXPECT_EQ(t[0].span[0], 0xff);
}

TEST(pvs_umbra, planesandbounds)
{
    pvsbox cell = makebox(0, 0, 0, 32, 32, 32);
    // Equal faces on x and y: no plane, and the blocker's coordinates bound
    // the umbra there.
    blockerumbra u;
    makeumbra(cell, makebox(0, 0, 64, 32, 32, 72), u);
    EXPECT_EQ(u.planecount, 0);
    EXPECT_EQ(u.bbmin[0], 0);
    EXPECT_EQ(u.bbmax[0], 32);
    EXPECT_EQ(u.bbmin[2], 65);
    EXPECT_EQ(u.bbmax[2], 65535);
    EXPECT_TRUE(insideumbra(u, makebox(0, 0, 100, 32, 32, 200)));
    EXPECT_FALSE(insideumbra(u, makebox(0, 0, 100, 33, 32, 200)));

    // Wider than the cell along x: one plane through the cell's edge
    // (x 32, z 0) and the blocker's (x 64, z 64), so x <= 32 + z / 2.
    makeumbra(cell, makebox(0, 0, 64, 64, 32, 72), u);
    ASSERT_EQ(u.planecount, 1);
    struct
    {
        pvsbox box;
        bool inside, outside;
    } cases[] = {
        {makebox(72, 0, 80, 72, 32, 80), true, false},     // on the plane
        {makebox(73, 0, 80, 73, 32, 80), false, true},     // just beyond it
        {makebox(0, 0, 100, 82, 32, 120), true, false},
        {makebox(0, 0, 100, 83, 32, 120), false, false},   // straddles the plane
        {makebox(0, 0, 0, 10, 32, 65), false, false},      // touches the bounding box at a face
        {makebox(100, 0, 0, 110, 32, 65), false, true},    // touches it, but beyond the plane
        {makebox(0, 0, 0, 10, 32, 64), false, true},       // before the bounding box
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.box.c[0] << "," << c.box.c[2] << " " << c.box.c[3] << "," << c.box.c[5]);
        EXPECT_EQ(insideumbra(u, c.box), c.inside);
        EXPECT_EQ(outsideumbra(u, c.box), c.outside);
    }
}

// Umbras that each hide one child hide the parent once all eight are
// hidden; a leaf's box alone gets bit 0.
TEST(pvs_umbra, cullingmarks)
{
    growarray<visnode> t;
    t.add(none);
    int first = split(t, 0);
    t[first + 7] = solid;
    for(int i = 0; i < 8; i++)
    {
        ivec3 o(i, ivec3(0, 0, 0), 32);
        blockerumbra u;
        u.planecount = 0;
        for(int k = 0; k < 3; k++)
        {
            u.bbmin[k] = ushort(o[k]);
            u.bbmax[k] = ushort(o[k] + 32);
        }
        cullumbra(t, u, 0, ivec3(0, 0, 0), 64);
        EXPECT_TRUE(t[first + i].flags & vishidden) << i;
        EXPECT_EQ(bool(t[0].flags & vishidden), i == 7) << i;
    }
    EXPECT_EQ(t[first + 7].flags, visboxhidden | vishidden);
    EXPECT_EQ(t[first].flags, vishidden);

    // Only the solid box (the lower half of a leaf) lies in the umbra.
    growarray<visnode> b;
    b.add(none);
    split(b, 0);
    b[1] = leaf(0x80, 0x80, 0x40);
    blockerumbra u;
    u.planecount = 0;
    for(int k = 0; k < 3; k++)
    {
        u.bbmin[k] = 0;
        u.bbmax[k] = 32;
    }
    u.bbmax[2] = 16;
    cullumbra(b, u, 0, ivec3(0, 0, 0), 64);
    EXPECT_EQ(b[1].flags, visboxhidden);
}

TEST(pvs_encoding, cases)
{
    growarray<uchar> out;
    // Nothing hidden: one record of a visible root.
    growarray<visnode> t;
    t.add(none);
    split(t, 0);
    EXPECT_EQ(encodeviewcell(t, 256, 64, 65535, out), 64);
    EXPECT_EQ(bytes(out), std::vector<uchar>({0xff, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Child 0's leaves 0, 1 and 5 hidden: a leaf byte in the root's record.
    t.shrink(0);
    t.add(none);
    int first = split(t, 0);
    split(t, first, 0x23);
    encodeviewcell(t, 256, 1, 65535, out);
    EXPECT_EQ(bytes(out), std::vector<uchar>({0xff, 0x23, 0, 0, 0, 0, 0, 0, 0}));

    // Wholly hidden children read 0xFF; a child with mixed grandchildren gets
    // its own record one record on.
    t.shrink(0);
    t.add(none);
    first = split(t, 0, 0x80);
    int second = split(t, first);
    split(t, second, 0x01);
    encodeviewcell(t, 256, 1, 65535, out);
    EXPECT_EQ(bytes(out), std::vector<uchar>({0xfe, 1, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0x01, 0, 0, 0, 0, 0, 0, 0}));

    // The leaf size: mixed below edge 64 stays with 32, goes visible with 64.
    struct
    {
        int worldsize, leafsize;
        bool keeps;
    } sizes[] = {{128, 64, true}, {64, 64, false}, {64, 32, true}, {64, 1024, false}};
    for(const auto &s : sizes)
    {
        SCOPED_TRACE(testing::Message() << s.worldsize << " " << s.leafsize);
        t.shrink(0);
        t.add(none);
        split(t, 0, 0x0f);
        EXPECT_EQ(!simplifyvisnodes(t, 0, s.worldsize, s.leafsize), s.keeps);
        EXPECT_EQ(t[0].children != 0, s.keeps);
        EXPECT_FALSE(t[0].flags & vishidden);
    }
}

// A child whose record would lie more than 255 records on is stored visible.
TEST(pvs_encoding, farchildbecomesvisible)
{
    growarray<visnode> t;
    t.add(none);
    int root = split(t, 0);
    // Child 0: four levels of mixed nodes, 1 + 8 + 64 + 512 records.
    std::vector<int> level = {root};
    for(int depth = 0; depth < 4; depth++)
    {
        std::vector<int> next;
        for(int n : level)
        {
            int f = split(t, n);
            for(int i = 0; i < 8; i++) next.push_back(f + i);
        }
        level = next;
    }
    for(int n : level) split(t, n, 0x01);
    // Child 1: one mixed node that would need a record after all of them.
    split(t, split(t, root + 1), 0x01);
    growarray<uchar> out;
    encodeviewcell(t, 1 << 12, 1, 65535, out);
    // Below child 0 the fifth of its children would be 293 records on, so
    // only four keep theirs: 1 + 1 + 4 x 73 records.
    ASSERT_EQ(out.length, 9 * 294);
    EXPECT_EQ(out[0], 0xfe);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 0x00);
    std::vector<uchar> d = bytes(out);
    EXPECT_FALSE(datahidden(d, 1 << 12, ivec3(2048, 0, 0), ivec3(2049, 1, 1)));
    EXPECT_FALSE(datahidden(d, 1 << 12, ivec3(0, 0, 1024), ivec3(8, 8, 1032)));
    // The records that were written still hold their hidden leaves.
    EXPECT_TRUE(datahidden(d, 1 << 12, ivec3(0, 0, 0), ivec3(8, 8, 8)));
    EXPECT_TRUE(datahidden(d, 1 << 12, ivec3(0, 0, 768), ivec3(8, 8, 776)));
}

// Random marked trees: the records never hide what the tree shows, and with
// leaf size 1 on small trees they say exactly what the tree says.
TEST(pvs_encoding, roundtripproperty)
{
    std::mt19937 rng(1234);
    const int worldsize = 128;
    int hiddenanswers = 0;
    for(int trial = 0; trial < 300; trial++)
    {
        growarray<visnode> t;
        t.add(none);
        int maxdepth = 1 + int(rng() % 4);
        struct item
        {
            int node, depth;
        };
        std::vector<item> todo = {{0, 0}};
        while(!todo.empty())
        {
            item it = todo.back();
            todo.pop_back();
            if(it.depth >= maxdepth) continue;
            int f = split(t, it.node, uchar(rng()));
            for(int i = 0; i < 8; i++)
                if(rng() % 3 == 0)
                {
                    t[f + i].flags = 0;
                    todo.push_back({f + i, it.depth + 1});
                }
        }
        for(int n = 0; n < t.length; n++)
            if(t[n].children && rng() % 10 == 0) markhidden(t, n);
        growarray<visnode> marked = t;
        int leafsize = trial % 2 ? 1 : 1 << (rng() % 7);
        growarray<uchar> out;
        encodeviewcell(t, worldsize, leafsize, 65535, out);
        std::vector<uchar> d = bytes(out);
        ASSERT_EQ(d.size() % 9, 0u);
        for(int q = 0; q < 200; q++)
        {
            ivec3 lo, hi;
            for(int k = 0; k < 3; k++)
            {
                int a = int(rng() % worldsize), b = int(rng() % worldsize);
                lo[k] = minimum(a, b);
                hi[k] = maximum(a, b) + 1;
            }
            bool want = treehidden(marked, 0, ivec3(0, 0, 0), worldsize, lo, hi), got = datahidden(d, worldsize, lo, hi);
            if(got)
            {
                ASSERT_TRUE(want) << "trial " << trial << " box " << lo.x << "," << lo.y << "," << lo.z;
            }
            if(leafsize == 1)
            {
                ASSERT_EQ(got, want) << "trial " << trial;
            }
            hiddenanswers += got;
        }
    }
    EXPECT_GT(hiddenanswers, 1000);
}

// Data too long for its 16-bit length is coarsened until it fits, and the
// coarse data hides nothing the fine data shows.
TEST(pvs_encoding, coarsenedtofit)
{
    std::mt19937 rng(99);
    growarray<visnode> t;
    t.add(none);
    int root = split(t, 0);
    for(int i = 0; i < 8; i++)
    {
        int f = split(t, root + i);
        for(int j = 0; j < 8; j++) split(t, f + j, uchar((rng() | 1) & 0x7f));
    }
    growarray<visnode> copy = t;
    growarray<uchar> fine, coarse;
    EXPECT_EQ(encodeviewcell(copy, 256, 1, 65535, fine), 1);
    ASSERT_EQ(fine.length, 9 * 9);
    struct
    {
        int limit, leafsize, length;
    } cases[] = {{81, 1, 81}, {80, 64, 9}, {9, 64, 9}, {8, 256, 9}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.limit);
        copy = t;
        EXPECT_EQ(encodeviewcell(copy, 256, 1, c.limit, coarse), c.leafsize);
        EXPECT_EQ(coarse.length, c.length);
        if(c.length == 9)
        {
            EXPECT_EQ(bytes(coarse), std::vector<uchar>({0xff, 0, 0, 0, 0, 0, 0, 0, 0}));
        }
        std::vector<uchar> f = bytes(fine), g = bytes(coarse);
        for(int q = 0; q < 500; q++)
        {
            ivec3 lo(int(rng() % 256), int(rng() % 256), int(rng() % 256)), hi = lo + ivec3(1, 1, 1);
            if(datahidden(g, 256, lo, hi))
            {
                ASSERT_TRUE(datahidden(f, 256, lo, hi));
            }
        }
    }
}

namespace {

// Any clear sightline from a point of the cell to a point of the box, among
// `tries` random pairs.
bool seenfrom(const ivec3 &cell, int size, const ivec3 &lo, const ivec3 &hi, std::mt19937 &rng, int tries)
{
    std::uniform_real_distribution<float> unit(0.01f, 0.99f);
    for(int i = 0; i < tries; i++)
    {
        vec3f a, b, hit;
        for(int k = 0; k < 3; k++)
        {
            a[k] = cell[k] + size * unit(rng);
            b[k] = lo[k] + (hi[k] - lo[k]) * unit(rng);
        }
        if(sightline(a, b, hit)) return true;
    }
    return false;
}

class pvs_cell : public TestWorldHome
{
protected:
    void SetUp() override { makehome("pvscell_", "packages/base"); }
    void TearDown() override
    {
        visnodes.shrink(0);
        maxpvsblocker = 512;
        pvsleafsize = 64;
        gatherwaterplanes(nullptr, 0);
        TestWorldHome::TearDown();
    }

    std::vector<uchar> cell(const ivec3 &o, int size, pvsworker *out = nullptr)
    {
        buildworldvisnodes();
        pvsworker local;
        pvsworker &w = out ? *out : local;
        calcviewcell(w, o, size);
        return bytes(w.output);
    }

    // Every box of the grid that a sightline reaches is reported visible;
    // the number of boxes reported hidden.
    int checkconservative(const std::vector<uchar> &d, const ivec3 &o, int size, int box, int tries, std::mt19937 &rng)
    {
        int hidden = 0;
        for(int z = 0; z < mapsize; z += box)
            for(int y = 0; y < mapsize; y += box)
                for(int x = 0; x < mapsize; x += box)
                {
                    ivec3 lo(x, y, z), hi = lo + ivec3(box, box, box);
                    if(!datahidden(d, mapsize, lo, hi)) continue;
                    hidden++;
                    EXPECT_FALSE(seenfrom(o, size, lo, hi, rng, tries))
                        << "box " << x << "," << y << "," << z << " from " << o.x << "," << o.y << "," << o.z;
                }
        return hidden;
    }

    // A wall across the world at x 96..128, and beyond it small pillars in
    // the corners of 32-unit cells (so that the empty space there is split
    // into nodes that can be hidden one by one).
    void wall()
    {
        for(int y = 0; y < mapsize; y += 32)
            for(int z = 0; z < mapsize; z += 32)
            {
                placesolidcube(ivec3(96, y, z), 32, 1);
                for(int x = 160; x < mapsize; x += 32) placesolidcube(ivec3(x, y, z), 8, 1);
            }
        resetcubeplanecache();
    }
};

materialsurface watertop(int x, int y, int z, int size, int material = matwater, int orient = 5)
{
    materialsurface m = {};
    m.origin = ivec3(x, y, z);
    m.usize = m.vsize = ushort(size);
    m.material = ushort(material);
    m.orient = uchar(orient);
    return m;
}

} // namespace

// A wall across the world hides the far room; a hole in it shows it again.
TEST_F(pvs_cell, wallandopening)
{
    makeworld(8, facesempty);
    wall();
    const ivec3 o(32, 96, 96), far(192, 96, 96), farhi(224, 128, 128), near(64, 96, 96), nearhi(96, 128, 128);
    std::mt19937 rng(7);
    std::vector<uchar> d = cell(o, 32);
    EXPECT_TRUE(datahidden(d, mapsize, far, farhi));
        EXPECT_FALSE(datahidden(d, mapsize, near, nearhi));
    EXPECT_FALSE(datahidden(d, mapsize, ivec3(0, 0, 0), ivec3(97, 256, 256)));
    EXPECT_TRUE(datahidden(d, mapsize, ivec3(128, 0, 0), ivec3(256, 256, 256)));
    checkconservative(d, o, 32, 32, 16, rng);
    EXPECT_EQ(cell(o, 32), d);

    ivec3 co;
    int cs;
    emptyfaces(findcubeat(ivec3(96, 96, 96), 32, co, cs));
    resetcubeplanecache();
    d = cell(o, 32);
    EXPECT_FALSE(datahidden(d, mapsize, far, farhi));
    int hidden = checkconservative(d, o, 32, 32, 64, rng);
    // Corners behind the wall are still out of sight through the hole.
    EXPECT_GT(hidden, 0);
    EXPECT_TRUE(datahidden(d, mapsize, ivec3(224, 224, 224), ivec3(256, 256, 256)));
    EXPECT_EQ(cell(o, 32), d);
}

// A world too large for 16-bit boxes, or no tree: nothing is hidden.
TEST_F(pvs_cell, nothinghiddenwithouttree)
{
    const std::vector<uchar> nothing = {0xff, 0, 0, 0, 0, 0, 0, 0, 0};
    makeworld(16, facesempty);
    placesolidcube(ivec3(0, 0, 0), 32768, 1);
    EXPECT_EQ(cell(ivec3(40000, 40000, 40000), 32), nothing);
    makeworld(8, facesempty);
    wall();
    visnodes.shrink(0);
    pvsworker w;
    calcviewcell(w, ivec3(32, 96, 96), 32);
    EXPECT_EQ(bytes(w.output), nothing);
    EXPECT_EQ(w.waterbits, 0u);
    // No water bits, no prefix.
    growarray<uchar> stored;
    appendviewcell(w, stored);
    EXPECT_EQ(bytes(stored), nothing);
}

// Random block mazes, half of the blocks with corners pushed in: no box that
// a sightline reaches is hidden.
TEST_F(pvs_cell, randommazesareconservative)
{
    // Small visible leaves, so that hidden parts of this small world show.
    pvsleafsize = 4;
    int hidden = 0;
    for(unsigned seed = 1; seed <= 8; seed++)
    {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        makeworld(7, facesempty);
        std::vector<ivec3> open;
        for(int z = 0; z < mapsize; z += 16)
            for(int y = 0; y < mapsize; y += 16)
                for(int x = 0; x < mapsize; x += 16)
                {
                    if(rng() % 100 < 45)
                    {
                        diza &c = placesolidcube(ivec3(x, y, z), 16, 1);
                        for(int push = rng() % 2 ? 3 : 0; push > 0; push--)
                        {
                            diza keep = c;
                            int i = int(rng() % 8), k = int(rng() % 3);
                            ivec3 v = getcubecorner(c, i);
                            v[k] = int(rng() % 9);
                            setcubecorner(c, i, v);
                            if(!validcubeshape(c)) c = keep;
                        }
                    }
                    else open.push_back(ivec3(x, y, z));
                }
        resetcubeplanecache();
        for(int c = 0; c < 3 && !open.empty(); c++)
        {
            ivec3 o = open[rng() % open.size()];
            std::vector<uchar> d = cell(o, 16);
            hidden += checkconservative(d, o, 16, 16, 12, rng);
            EXPECT_EQ(cell(o, 16), d);
        }
    }
    EXPECT_GT(hidden, 24 * 10);
}

// The shipped maze: along its sight list, seen pairs are never hidden, and
// most blind pairs are.
TEST_F(pvs_cell, mazesightlist)
{
    const std::string source = GLIMMERHAVN_SOURCE, data = source + "/tests/data/packages/base/";
    ASSERT_EQ(system(("mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" + home +
                      "data/' && cp '" + data + "pvs_maze.ogz' '" + data + "pvs_maze.cfg' '" + home + "packages/base/'").c_str()),
              0);
    ASSERT_TRUE(readmapfile("pvs_maze"));
    std::istringstream lines(readfile(data + "pvs_maze.sight"));
    int blind = 0, blindhidden = 0, sees = 0;
    std::mt19937 rng(3);
    for(std::string line; std::getline(lines, line);)
    {
        std::istringstream f(line);
        std::string kind;
        ivec3 a, b;
        f >> kind >> a.x >> a.y >> a.z >> b.x >> b.y >> b.z;
        ivec3 o = a & ~31;
        std::vector<uchar> d = cell(o, 32);
        bool hidden = datahidden(d, mapsize, b - ivec3(4, 4, 4), b + ivec3(4, 4, 4));
        if(kind == "sees")
        {
            sees++;
            EXPECT_FALSE(hidden) << line;
        }
        else
        {
            blind++;
            blindhidden += hidden;
        }
    }
    EXPECT_GT(sees, 0);
    EXPECT_GT(blind, 0);
    EXPECT_GE(blindhidden * 2, blind) << blindhidden << " of " << blind;
    // And over the whole world from the first and the last room.
    for(const ivec3 &o : {ivec3(64, 64, 64), ivec3(352, 352, 64)})
    {
        std::vector<uchar> d = cell(o, 32);
        EXPECT_GT(checkconservative(d, o, 32, 32, 24, rng), 0);
    }
}

TEST(pvs_water, gathering)
{
    std::vector<materialsurface> surfs;
    for(int h = 0; h < 33; h++) surfs.push_back(watertop(0, 0, 10 + h, 8));
    surfs.push_back(watertop(0, 0, 10, 8, matwater, 0));   // a fall
    matsurfrange r = {surfs.data(), int(surfs.size())};
    gatherwaterplanes(&r, 1);
    EXPECT_EQ(pvswaterplanecount, 32);
    EXPECT_EQ(pvswaterplanes[31].height, 41);
    EXPECT_EQ(pvswaterplanes[31].matsurfs.length, 1);
    EXPECT_EQ(pvswaterfalls.length, 1);

    // Two heights in two arrays, a fall, and surfaces that do not count:
    // lava with the two after it, a water bottom, a water variant.
    std::vector<materialsurface> first = {watertop(0, 0, 20, 8), watertop(0, 0, 30, 8, matlava),
                                          watertop(0, 0, 40, 8), watertop(0, 0, 50, 8),
                                          watertop(0, 0, 60, 8, matwater, 4), watertop(0, 0, 20, 8, matwater | 1)};
    first[1].skipcount = 2;
    std::vector<materialsurface> second = {watertop(0, 0, 70, 8), watertop(8, 0, 20, 8, matwater, 3)};
    matsurfrange arrays[2] = {{first.data(), int(first.size())}, {second.data(), int(second.size())}};
    gatherwaterplanes(arrays, 2);
    ASSERT_EQ(pvswaterplanecount, 3);
    EXPECT_EQ(pvswaterplanes[0].height, 20);
    EXPECT_EQ(pvswaterplanes[0].matsurfs.length, 2);
    EXPECT_EQ(pvswaterplanes[1].height, 70);
    EXPECT_EQ(pvswaterplanes[2].height, -1);
    EXPECT_EQ(pvswaterfalls.length, 1);
    EXPECT_EQ(pvswaterplanes[3].height, -1);
    gatherwaterplanes(nullptr, 0);
    EXPECT_EQ(pvswaterplanecount, 0);
}

// Water behind the wall gets its bit; water in front of it, a plane with one
// surface in front, and a plane without surfaces do not.
TEST_F(pvs_cell, waterbits)
{
    makeworld(8, facesempty);
    wall();
    std::vector<materialsurface> surfs;
    for(int n = 0; n < 8; n++) surfs.push_back(watertop(64, 96, 100 + n, 32));
    surfs.push_back(watertop(192, 96, 90, 32));    // plane 8: behind the wall
    surfs.push_back(watertop(192, 96, 80, 32));    // plane 9: one surface behind,
    surfs.push_back(watertop(64, 160, 80, 16));    // one in front
    matsurfrange r = {surfs.data(), int(surfs.size())};
    gatherwaterplanes(&r, 1);
    ASSERT_EQ(pvswaterplanecount, 10);
    pvsworker w;
    cell(ivec3(32, 96, 96), 32, &w);
    EXPECT_EQ(w.waterbits, 0x100u);
    EXPECT_EQ(w.waterbytes, 2);
    growarray<uchar> stored;
    appendviewcell(w, stored);
    ASSERT_EQ(stored.length, 2 + w.output.length);
    EXPECT_EQ(stored.length % 9, 2);
    EXPECT_EQ(stored[0], 0x00);
    EXPECT_EQ(stored[1], 0x01);
    EXPECT_EQ(memcmp(stored.buf + 2, w.output.buf, size_t(w.output.length)), 0);
    // The records after the water bytes still read as the cell's.
    EXPECT_TRUE(datahidden(bytes(stored), mapsize, ivec3(192, 96, 96), ivec3(224, 128, 128)));

    pvswaterplanes[10].height = 5;   // a plane without surfaces
    pvswaterplanecount = 11;
    cell(ivec3(32, 96, 96), 32, &w);
    EXPECT_EQ(w.waterbits, 0x100u);
}

// Blockers grow to the world's edge, or at most `maxpvsblocker` along an
// axis; a blocker inside one already remembered builds no umbra and is not
// remembered again.
TEST_F(pvs_cell, blockergrowth)
{
    makeworld(8, facesempty);
    wall();
    const ivec3 o(32, 96, 96);
    std::mt19937 rng(5);
    int few = 0, many = 0;
    for(int limit : {512, 64, 16})
    {
        SCOPED_TRACE(limit);
        maxpvsblocker = limit;
        pvsworker w;
        std::vector<uchar> d = cell(o, 32, &w);
        ASSERT_GT(w.umbracount, 0);
        ASSERT_EQ(w.ringcount, minimum(w.umbracount, 32));
        // The ring in the order its boxes came in.
        int start = w.umbracount > 32 ? w.ringpos : 0;
        auto ring = [&](int i) -> const pvsbox & { return w.ring[(start + i) % 32]; };
        bool wholewall = false;
        for(int i = 0; i < w.ringcount; i++)
        {
            const pvsbox &k = ring(i);
            // Growth may overshoot the limit by one jump over a solid run,
            // but never reaches across the world when the limit is small.
            for(int a = 0; a < 3; a++)
            {
                EXPECT_LE(k.c[a + 3], mapsize);
                if(limit <= 64)
                {
                    EXPECT_LT(k.c[a + 3] - k.c[a], mapsize / 2) << i << " axis " << a;
                }
            }
            wholewall |= k.c[0] == 96 && k.c[1] == 0 && k.c[2] == 0 && k.c[4] == 256 && k.c[5] == 256;
            for(int j = 0; j < i; j++)
            {
                const pvsbox &r = ring(j);
                bool inside = true;
                for(int a = 0; a < 3; a++) inside = inside && k.c[a] >= r.c[a] && k.c[a + 3] <= r.c[a + 3];
                EXPECT_FALSE(inside) << "blocker " << i << " lies in " << j;
            }
        }
        if(limit == 512)
        {
            EXPECT_TRUE(wholewall);
        }
        (limit == 512 ? few : many) = w.umbracount;
        // Small blockers fuse through the regions they hid.
        EXPECT_TRUE(datahidden(d, mapsize, ivec3(192, 96, 96), ivec3(224, 128, 128)));
        checkconservative(d, o, 32, 32, 16, rng);
    }
    EXPECT_LT(few, many);
}

// Front to back: with the cell's centre at the node's centre the plain
// order; otherwise the near half first along the axis farthest off.
TEST(pvs_walk, childorder)
{
    struct
    {
        pvsbox cell;
        ivec3 o;
        int size;
        uchar order[8];
    } cases[] = {
        {makebox(16, 16, 16, 48, 48, 48), ivec3(0, 0, 0), 64, {0, 1, 2, 4, 3, 5, 6, 7}},
        {makebox(96, 0, 0, 128, 32, 32), ivec3(0, 0, 0), 64, {1, 3, 5, 7, 0, 2, 4, 6}},
        {makebox(0, 0, 0, 8, 8, 8), ivec3(0, 0, 0), 64, {0, 1, 2, 4, 3, 5, 6, 7}},
        {makebox(0, 0, 56, 8, 8, 64), ivec3(0, 0, 0), 64, {4, 5, 6, 0, 7, 1, 2, 3}},
    };
    for(const auto &c : cases)
    {
        uchar order[8];
        pvschildorder(c.cell, c.o, c.size, order);
        EXPECT_EQ(std::vector<uchar>(order, order + 8), std::vector<uchar>(c.order, c.order + 8))
            << c.cell.c[0] << "," << c.cell.c[1] << "," << c.cell.c[2];
    }
}
