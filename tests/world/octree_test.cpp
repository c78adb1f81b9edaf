#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ui/console.h"
#include "world/world.h"

namespace {

// A world of the given scale whose root children are fresh octets; the
// previous world comes back afterwards.
class OctreeWorld : public testing::Test
{
protected:
    diza *savedroot = nullptr;
    int savedsize = 0, savedscale = 0;

    void SetUp() override
    {
        savedroot = worldroot;
        savedsize = mapsize;
        savedscale = mapscale;
        makeworld(10, facesempty);
    }

    void TearDown() override
    {
        freecubeoctet(worldroot);
        worldroot = savedroot;
        mapsize = savedsize;
        mapscale = savedscale;
        pathdepth = -1;
    }

    void makeworld(int scale, uint face)
    {
        if(worldroot != savedroot) freecubeoctet(worldroot);
        mapscale = scale;
        mapsize = 1 << scale;
        worldroot = newcubeoctet(face, matair);
    }
};

uint wordof(const uchar e[4]) { return uint(e[0]) | uint(e[1]) << 8 | uint(e[2]) << 16 | uint(e[3]) << 24; }

// A random valid leaf: every edge some lo <= hi <= 8, no axis fully collapsed.
// Octant shapes keep every corner inside its own half on each axis (starts
// 0..4, ends 4..8), so each child holds its own corner of the parent.
diza randomshape(std::mt19937 &rng, bool octant)
{
    diza c;
    memset(&c, 0, sizeof(c));
    for(int n = 0; n < 6; n++) c.texture[n] = 1;
    do
    {
        int kind = rng() % 3;
        for(int e = 0; e < 12; e++)
        {
            int lo, hi;
            if(octant) { lo = 0; hi = 8; }
            else if(kind == 0) { lo = rng() % 9; hi = lo + rng() % (9 - lo); }
            else if(kind == 1) { lo = 0; hi = e >= 8 ? int(rng() % 9) : 8; }   // heightfield
            else { lo = rng() % 2 ? 0 : int(rng() % 5); hi = 8 - (rng() % 2 ? 0 : int(rng() % 5)); if(hi < lo) hi = lo; }
            c.edges[e] = uchar(lo | hi << 4);
        }
        // Octant shapes: a solid diza with a few corners pushed inwards, as
        // editing does, never past the middle.
        for(int pushes = octant ? 1 + rng() % 4 : 0; pushes > 0; pushes--)
        {
            int i = rng() % 8, d = rng() % 3;
            ivec3 v = getcubecorner(c, i);
            v[d] = (i >> d) & 1 ? 8 - int(rng() % 5) : int(rng() % 5);
            setcubecorner(c, i, v);
        }
    } while(!validcubeshape(c));
    return c;
}

} // namespace

TEST_F(OctreeWorld, FreshOctetsAndEmptiness)
{
    int before = cubeoctetcount;
    diza *empty = newcubeoctet(facesempty, matwater), *solid = newcubeoctet(facessolid, matair);
    EXPECT_EQ(cubeoctetcount, before + 2);
    for(int i = 0; i < 8; i++)
    {
        EXPECT_TRUE(isempty(empty[i]));
        EXPECT_EQ(empty[i].material, matwater);
        EXPECT_TRUE(isentirelysolid(solid[i]));
        EXPECT_EQ(solid[i].children, nullptr);
        EXPECT_EQ(solid[i].ext, nullptr);
        EXPECT_EQ(solid[i].merged | solid[i].visible, 0);
        for(int n = 0; n < 6; n++) EXPECT_EQ(solid[i].texture[n], 1);
    }
    // Only word 0 decides emptiness.
    diza &odd = empty[3];
    odd.faces[1] = facessolid;
    odd.faces[2] = 0x12345678;
    EXPECT_TRUE(isempty(odd));
    freecubeoctet(empty);
    freecubeoctet(solid);
    EXPECT_EQ(cubeoctetcount, before);
}

TEST_F(OctreeWorld, CornerNibbles)
{
    diza &c = worldroot[0];
    solidfaces(c);
    EXPECT_EQ(getcubecorner(c, 1 | 4), ivec3(8, 0, 8));
    setcubecorner(c, 0, ivec3(2, 3, 4));
    for(int e = 0; e < 12; e++)
    {
        uchar want = e == 0 ? 0x82 : e == 4 ? 0x83 : e == 8 ? 0x84 : 0x80;
        EXPECT_EQ(c.edges[e], want) << "edge " << e;
    }
    // Corner (x, y, z) reads the x edge y + 2z, the y edge 4 + z + 2x and the
    // z edge 8 + x + 2y, each at the end of its own coordinate bit.
    std::mt19937 rng(7);
    for(int e = 0; e < 12; e++) c.edges[e] = uchar(rng());
    for(int i = 0; i < 8; i++)
    {
        int x = i & 1, y = (i >> 1) & 1, z = (i >> 2) & 1;
        ivec3 want(edgeget(c.edges[y + 2 * z], x), edgeget(c.edges[4 + z + 2 * x], y), edgeget(c.edges[8 + x + 2 * y], z));
        EXPECT_EQ(getcubecorner(c, i), want) << i;
        EXPECT_EQ(edgevalue(c, 0, ivec3(x * 8, y * 8, z * 8)), want.x);
        EXPECT_EQ(edgevalue(c, 2, ivec3(x * 8, y * 8, z * 8)), want.z);
    }
    // Relative addressing reaches the same corners.
    for(int d = 0; d < 3; d++)
        for(int i = 0; i < 8; i++)
        {
            int a = (i >> ((d + 1) % 3)) & 1, b = (i >> ((d + 2) % 3)) & 1, side = (i >> d) & 1;
            EXPECT_EQ(cornervalues(c, d, a, b, side), getcubecorner(c, i));
        }
    uchar e4[4];
    getfaceedges(c, 3, e4);
    EXPECT_EQ(faceedgebytes(c, 3), wordof(e4));
    EXPECT_EQ(e4[0], c.edges[10]);
    EXPECT_EQ(e4[3], c.edges[3]);
}

TEST_F(OctreeWorld, FacePredicates)
{
    diza c;
    memset(&c, 0, sizeof(c));
    solidfaces(c);
    for(int n = 0; n < 6; n++)
    {
        EXPECT_TRUE(flatface(c, n));
        EXPECT_TRUE(faceatboundary(c, n));
        EXPECT_TRUE(facehasarea(c, n));
    }
    // A slope on +z: not flat, not at the boundary.
    c.edges[8] = 0x40;
    EXPECT_FALSE(flatface(c, 5));
    EXPECT_FALSE(faceatboundary(c, 5));
    EXPECT_TRUE(flatface(c, 4));
    // Face 0 flat at x = 0 but with both y edges bounding it collapsed.
    solidfaces(c);
    c.edges[4] = c.edges[5] = 0;
    EXPECT_FALSE(facehasarea(c, 0));
    // An axis whose four edges have no length empties the diza.
    diza f = c;
    f.faces[2] = 0x44444444;
    checkcollapsed(f);
    EXPECT_TRUE(isempty(f));
    EXPECT_EQ(f.faces[1], 0u);
    EXPECT_FALSE(validcubeshape([] { diza d; memset(&d, 0, sizeof(d)); solidfaces(d); d.edges[3] = 0x38; return d; }()));
    EXPECT_FALSE(validcubeshape([] { diza d; memset(&d, 0, sizeof(d)); solidfaces(d); d.edges[3] = 0x90; return d; }()));
}

TEST_F(OctreeWorld, ShownOrientation)
{
    diza c;
    memset(&c, 0, sizeof(c));
    solidfaces(c);
    EXPECT_EQ(shownorient(c, 0), 0);
    c.edges[4] = c.edges[5] = 0;
    EXPECT_EQ(shownorient(c, 0), 3);
    c.edges[4] = c.edges[5] = 0x88;
    EXPECT_EQ(shownorient(c, 0), 2);
    // Off the boundary plane nothing changes.
    c.edges[0] = 0x81;
    EXPECT_EQ(shownorient(c, 0), 0);
}

TEST_F(OctreeWorld, ExtensionsGrowAndKeep)
{
    diza &c = worldroot[1];
    cubeextra *e = growcubeextra(c, 4);
    EXPECT_EQ(e->maxverts, 4);
    EXPECT_EQ(e->tjoints, -1);
    EXPECT_EQ(e->va, nullptr);
    for(int n = 0; n < 6; n++) e->surfaces[n] = facesurf{{uchar(n), 0}, uchar(n), 3};
    for(int k = 0; k < 4; k++) e->verts()[k] = facevert{ushort(k), 1, 2, 3, 4, 5};
    e->tjoints = 17;
    EXPECT_EQ(growcubeextra(c, 2, true), e);
    EXPECT_EQ(growcubeextra(c, 4, true), e);
    cubeextra *bigger = growcubeextra(c, 9, true);
    EXPECT_EQ(c.ext, bigger);
    EXPECT_EQ(bigger->maxverts, 9);
    EXPECT_EQ(bigger->tjoints, 17);
    for(int n = 0; n < 6; n++) EXPECT_EQ(bigger->surfaces[n].verts, n);
    for(int k = 0; k < 4; k++) EXPECT_EQ(bigger->verts()[k].x, k);
    // A fresh record made with keep has zero surfaces.
    diza &d = worldroot[2];
    cubeextra *z = growcubeextra(d, 0, true);
    for(int n = 0; n < 6; n++) EXPECT_EQ(z->surfaces[n].numverts, 0);
    brightencube(d);
    EXPECT_EQ(d.ext->surfaces[5].lmid[0], 2);
    EXPECT_EQ(d.ext->surfaces[5].numverts, 0x20);
}

TEST_F(OctreeWorld, SplitSolidEmptyAndSlab)
{
    diza &c = worldroot[0];
    solidfaces(c);
    for(int n = 0; n < 6; n++) c.texture[n] = ushort(10 + n);
    c.material = matglass;
    int before = cubeoctetcount;
    EXPECT_TRUE(splitcube(c, true, true));
    EXPECT_EQ(cubeoctetcount, before + 1);
    for(int i = 0; i < 8; i++)
    {
        EXPECT_TRUE(isentirelysolid(c.children[i]));
        EXPECT_EQ(c.children[i].material, matglass);
        EXPECT_EQ(c.children[i].texture[4], 14);
        ASSERT_NE(c.children[i].ext, nullptr);
        EXPECT_EQ(c.children[i].ext->surfaces[0].numverts, 0x20);
    }
    // Splitting again is a no-op.
    diza *kids = c.children;
    EXPECT_TRUE(splitcube(c));
    EXPECT_EQ(c.children, kids);

    diza &e = worldroot[1];
    EXPECT_TRUE(splitcube(e, false, true));
    for(int i = 0; i < 8; i++)
    {
        EXPECT_TRUE(isempty(e.children[i]));
        EXPECT_EQ(e.children[i].ext, nullptr);
    }

    // Half-height slab: lower children solid, upper ones empty.
    diza &s = worldroot[2];
    solidfaces(s);
    s.faces[2] = 0x40404040;
    EXPECT_TRUE(splitcube(s));
    for(int i = 0; i < 8; i++)
    {
        const diza &k = s.children[i];
        if(i & 4) EXPECT_EQ(k.faces[0] | k.faces[1] | k.faces[2], 0u) << i;
        else EXPECT_TRUE(isentirelysolid(k)) << i;
    }
}

TEST_F(OctreeWorld, SplitOfKnownShapes)
{
    // A ramp rising along x on the top face: z ends at 0 on x = 0 and 8 on
    // x = 8. The children halve it exactly.
    diza &r = worldroot[3];
    solidfaces(r);
    r.edges[8] = r.edges[10] = 0x00 | 0 << 4;   // z edges at x = 0 collapse
    r.edges[9] = r.edges[11] = 0x80;
    diza copy = r;
    bool exact = splitcube(r);
    EXPECT_TRUE(exact);
    // The lower-left child (0) keeps the ramp's slope: from 0 to 8 eighths of
    // its own size across x.
    EXPECT_EQ(getcubecorner(r.children[0], 1 | 4).z, 8);
    EXPECT_EQ(getcubecorner(r.children[0], 4).z, 0);
    EXPECT_TRUE(isempty(r.children[4]));
    EXPECT_TRUE(isentirelysolid(r.children[1]));
    // Child 4 is empty, so the parent's corner (0, y, 8) is rebuilt from child
    // 5 as (4, y, 4): another point on the same slope, the same solid.
    edgesfromchildren(r);
    EXPECT_EQ(getcubecorner(r, 4), ivec3(4, 0, 4));
    EXPECT_EQ(getcubecorner(r, 0), getcubecorner(copy, 0));
    EXPECT_EQ(getcubecorner(r, 5), getcubecorner(copy, 5));
}

TEST_F(OctreeWorld, SplitThenMergeReproducesExactShapes)
{
    std::mt19937 rng(99);
    int start = cubeoctetcount, exact = 0, inexact = 0;
    for(int iter = 0; iter < 4000; iter++)
    {
        diza &c = worldroot[iter & 7];
        bool octant = iter & 1;
        diza shape = randomshape(rng, octant);
        memcpy(c.edges, shape.edges, sizeof(c.edges));
        for(int n = 0; n < 6; n++) c.texture[n] = ushort(1 + rng() % 3);
        bool isexact = splitcube(c, iter & 2, iter & 4);
        for(int i = 0; i < 8; i++)
        {
            const diza &ch = c.children[i];
            if(!isempty(ch)) EXPECT_TRUE(validcubeshape(ch)) << iter << " child " << i;
            else EXPECT_EQ(ch.faces[1] | ch.faces[2], 0u);
            for(int n = 0; n < 6; n++) EXPECT_EQ(ch.texture[n], c.texture[n]);
        }
        if(octant)
        {
            if(isexact)
            {
                diza parent = c;
                edgesfromchildren(parent, false);
                for(int d = 0; d < 3; d++) EXPECT_EQ(parent.faces[d], shape.faces[d]) << "iteration " << iter << " axis " << d;
                exact++;
            }
            else inexact++;
        }
        if(iter % 5 == 0)
        {
            // Go a level deeper before freeing, to exercise the recursion.
            for(int i = 0; i < 8; i++) splitcube(c.children[i], false, true);
        }
        dropchildren(c, iter % 3 == 0, 0);
        EXPECT_EQ(c.children, nullptr);
        EXPECT_EQ(cubeoctetcount, start);
    }
    EXPECT_GT(exact, 200);
    EXPECT_GT(inexact, 50);
}

TEST_F(OctreeWorld, DropChildrenMipsAndFills)
{
    // A two-level subtree with an extension at the top: dropping it at depth 0
    // frees three octets, clears the bytes and leaves the faces alone.
    diza &c = worldroot[0];
    solidfaces(c);
    c.faces[1] = 0x11223344;
    ASSERT_TRUE(splitcube(c));
    ASSERT_TRUE(splitcube(c.children[5], false, true));
    ASSERT_TRUE(splitcube(c.children[6]));
    growcubeextra(c, 3);
    c.material = matwater;
    c.visible = 0x41;
    c.merged = 2;
    int before = cubeoctetcount;
    dropchildren(c, true, 0);
    EXPECT_EQ(cubeoctetcount, before - 3);
    EXPECT_EQ(c.children, nullptr);
    EXPECT_EQ(c.ext, nullptr);
    EXPECT_EQ(c.material | c.visible | c.merged, 0);
    EXPECT_EQ(c.faces[0], facessolid);
    EXPECT_EQ(c.faces[1], 0x11223344u);

    // One level down: a diza with geometry below turns its first word solid,
    // keeps the other two and takes the mipped textures; one with only empty
    // children stays empty.
    diza &p = worldroot[1];
    ASSERT_TRUE(splitcube(p));
    diza &s = p.children[0];
    ASSERT_TRUE(splitcube(s));
    solidfaces(s.children[7]);
    s.children[7].texture[1] = 42;
    emptyfaces(s);
    s.faces[1] = 0x55555555;
    dropchildren(s, true, 1);
    EXPECT_EQ(s.faces[0], facessolid);
    EXPECT_EQ(s.faces[1], 0x55555555u);
    EXPECT_EQ(s.faces[2], 0u);
    EXPECT_EQ(s.texture[1], 42);
    diza &t = p.children[1];
    ASSERT_TRUE(splitcube(t));
    dropchildren(t, true, 1);
    EXPECT_TRUE(isempty(t));
    // Without texture fixing nothing is filled in.
    diza &u = p.children[2];
    ASSERT_TRUE(splitcube(u));
    solidfaces(u.children[0]);
    dropchildren(u, false, 1);
    EXPECT_TRUE(isempty(u));
}

TEST_F(OctreeWorld, FreeingCountsEveryOctet)
{
    int before = cubeoctetcount;
    diza *octet = newcubeoctet(facessolid, matair);
    splitcube(octet[0], false, true);
    splitcube(octet[0].children[3], false, true);
    splitcube(octet[5]);
    growcubeextra(octet[5], 6);
    growcubeextra(octet[0].children[3].children[1], 2, true);
    EXPECT_EQ(countcubes(octet[0]), 1 + 8 + 8);
    EXPECT_EQ(countcubes(octet[1]), 1);
    EXPECT_EQ(cubeoctetcount, before + 4);
    freecubeoctet(octet);
    EXPECT_EQ(cubeoctetcount, before);
    freecubeoctet(nullptr);
    EXPECT_EQ(cubeoctetcount, before);
}

TEST_F(OctreeWorld, MippedTextures)
{
    diza &c = worldroot[0];
    ASSERT_TRUE(splitcube(c));   // empty world: empty children
    auto kid = [&](int i) -> diza & { return c.children[i]; };
    // Face 5 (+z) looks at the children with z bit 1 first: 4, 6, 5, 7 in the
    // (x, y) order (0,0), (0,1), (1,0), (1,1).
    EXPECT_EQ(mipfacetexture(c, 5), 1);
    const int upper[4] = {4, 6, 5, 7};
    const int cases[][5] = {
        // textures of children 4, 6, 5, 7 -> expected
        {3, 4, 3, 5, 3},    // a repeat wins at once
        {3, 4, 5, 6, 6},    // none repeats: the last non-zero
        {3, 4, 5, 0, 5},
        {0, 0, 0, 0, 0},    // all zero: the first entry
        {7, 0, 0, 0, 7},
    };
    for(const auto &cs : cases)
    {
        for(int k = 0; k < 4; k++) { solidfaces(kid(upper[k])); kid(upper[k]).texture[5] = ushort(cs[k]); }
        EXPECT_EQ(mipfacetexture(c, 5), cs[4]) << cs[0] << cs[1] << cs[2] << cs[3];
    }
    // An empty child lets the one behind it show; both empty skips the spot.
    for(int k = 0; k < 4; k++) { solidfaces(kid(upper[k])); kid(upper[k]).texture[5] = ushort(20 + k); }
    emptyfaces(kid(7));
    solidfaces(kid(3));
    kid(3).texture[5] = 9;
    EXPECT_EQ(mipfacetexture(c, 5), 9);
    emptyfaces(kid(3));
    EXPECT_EQ(mipfacetexture(c, 5), 22);
}

TEST_F(OctreeWorld, FindCubeAtClampsAndSplits)
{
    makeworld(10, facessolid);
    ivec3 o;
    int size;
    diza &leaf = findcubeat(ivec3(-5, 10, mapsize + 3), 0, o, size);
    EXPECT_EQ(size, 512);
    EXPECT_EQ(o, ivec3(0, 0, 512));
    EXPECT_EQ(&leaf, &worldroot[4]);

    // Size 16 inside a solid leaf of 64 splits twice.
    diza &big = worldroot[0];
    splitcube(big);
    splitcube(big.children[0]);
    splitcube(big.children[0].children[0]);   // leaves of 64 from 0 to 128
    int before = cubeoctetcount;
    diza &sixteen = findcubeat(ivec3(70, 5, 30), 16, o, size);
    EXPECT_EQ(cubeoctetcount, before + 2);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(o, ivec3(64, 0, 16));
    EXPECT_TRUE(isentirelysolid(sixteen));

    // A negative size stops at a larger leaf without splitting.
    before = cubeoctetcount;
    findcubeat(ivec3(200, 200, 200), -8, o, size);
    EXPECT_EQ(size, 128);
    EXPECT_EQ(o, ivec3(128, 128, 128));
    EXPECT_EQ(cubeoctetcount, before);
    // A size that is no power of two ends at the power of two below it.
    findcubeat(ivec3(600, 600, 600), 100, o, size);
    EXPECT_EQ(size, 64);
    EXPECT_EQ(o, ivec3(576, 576, 576));

    lookupcube(ivec3(70, 5, 30), 0);
    EXPECT_EQ(lookupsize, 16);
    EXPECT_EQ(lookuporigin, ivec3(64, 0, 16));
}

TEST_F(OctreeWorld, AdjacentCubes)
{
    makeworld(10, facessolid);
    ivec3 o, no;
    int size, nsize;
    // Outside the world the diza itself comes back.
    diza &edge = findcubeat(ivec3(0, 100, 100), 0, o, size);
    EXPECT_EQ(&adjacentcube(edge, 0, o, size, no, nsize), &edge);
    EXPECT_EQ(no, ivec3(-512, 0, 0));
    diza &top = findcubeat(ivec3(700, 700, 700), 0, o, size);
    EXPECT_EQ(&adjacentcube(top, 5, o, size, no, nsize), &top);

    // Small cubes next to a big leaf see the big leaf.
    diza &small = findcubeat(ivec3(509, 10, 10), 4, o, size);
    EXPECT_EQ(o, ivec3(508, 8, 8));
    diza &across = adjacentcube(small, 1, o, size, no, nsize);
    EXPECT_EQ(&across, &worldroot[1]);
    EXPECT_EQ(nsize, 512);
    EXPECT_EQ(no, ivec3(512, 0, 0));
    // And a neighbour of equal size in a subdivided region.
    diza &left = adjacentcube(small, 0, o, size, no, nsize);
    ivec3 want;
    int wantsize;
    EXPECT_EQ(&left, &findcubeat(ivec3(o.x - 4, o.y, o.z), 0, want, wantsize));
    EXPECT_EQ(no, want);
    EXPECT_EQ(nsize, 4);

    // With the path stack registered the answers are the same.
    diza *octets[12];
    int depth = 0;
    {
        diza *octet = worldroot;
        ivec3 p = o;
        for(int scale = mapscale - 1; scale >= 2; scale--)
        {
            octets[depth++] = octet;
            diza &c = octet[octastep(p, scale)];
            if(!c.children) break;
            octet = c.children;
        }
    }
    for(int k = 0; k < depth; k++) pathstack[k] = octets[k];
    pathdepth = depth - 1;
    for(int n = 0; n < 6; n++)
    {
        pathdepth = -1;
        ivec3 ro;
        int rs;
        diza *plain = &adjacentcube(small, n, o, size, ro, rs);
        pathdepth = depth - 1;
        ivec3 so;
        int ss;
        diza *stacked = &adjacentcube(small, n, o, size, so, ss);
        EXPECT_EQ(plain, stacked) << n;
        EXPECT_EQ(ro, so) << n;
        EXPECT_EQ(rs, ss) << n;
    }
}

TEST_F(OctreeWorld, MaterialAtPoints)
{
    ivec3 o;
    int size;
    diza &c = findcubeat(ivec3(1023, 5, 5), 64, o, size);
    c.material = matwater;
    EXPECT_EQ(materialat(ivec3(1023, 5, 5)), matwater);
    EXPECT_EQ(materialat(ivec3(1024, 5, 5)), matair);
    EXPECT_EQ(materialat(ivec3(5, -1, 5)), matair);
    EXPECT_EQ(materialat(ivec3(900, 5, 5)), matair);
}

TEST_F(OctreeWorld, ValidationRepairsLoadedTrees)
{
    makeworld(14, facessolid);   // root children of 8192
    // A broken leaf, and children below size 1.
    diza &a = worldroot[1];
    a.edges[0] = 0x39;
    int before = cubeoctetcount;
    validateoctree(worldroot, mapsize / 2);
    EXPECT_EQ(cubeoctetcount, before + 8);
    ivec3 o;
    int size;
    findcubeat(ivec3(100, 100, 100), 0, o, size);
    EXPECT_EQ(size, 4096);
    // The broken 8192 leaf was split first; its children carry the break on.
    for(int i = 0; i < 8; i++) EXPECT_FALSE(worldroot[1].children[i].children);

    makeworld(10, facessolid);
    diza &b = worldroot[2];
    b.edges[5] = 0x09;   // end above 8
    diza &ok = worldroot[3];
    ok.edges[8] = 0x40;
    validateoctree(worldroot, mapsize / 2);
    EXPECT_TRUE(isempty(b));
    EXPECT_EQ(b.faces[2], 0u);
    EXPECT_EQ(ok.edges[8], 0x40);

    // Children hanging off a size-1 diza are dropped, the diza made solid.
    makeworld(1, facesempty);   // root children of size 1
    splitcube(worldroot[0]);
    worldroot[0].children[3].texture[0] = 5;
    solidfaces(worldroot[0].children[3]);
    before = cubeoctetcount;
    validateoctree(worldroot, mapsize / 2);
    EXPECT_EQ(cubeoctetcount, before - 1);
    EXPECT_EQ(worldroot[0].children, nullptr);
    EXPECT_TRUE(isentirelysolid(worldroot[0]));
}

TEST_F(OctreeWorld, PrintCubeShowsTheLookup)
{
    makeworld(10, facessolid);
    ivec3 o;
    int size;
    diza &c = findcubeat(ivec3(300, 40, 8), 32, o, size);
    c.faces[1] = 0x00abcdef;
    lookuporigin = ivec3(300, 40, 8);
    printcube();
    ASSERT_GE(conlines.count, 4);
    char want[64];
    snprintf(want, sizeof(want), "= %p = (288, 32, 0) @ 32", (void *)&c);
    EXPECT_STREQ(conlines.line(3).text, want);
    EXPECT_STREQ(conlines.line(2).text, " x  80808080");
    EXPECT_STREQ(conlines.line(1).text, " y  00abcdef");
    EXPECT_STREQ(conlines.line(0).text, " z  80808080");
}
