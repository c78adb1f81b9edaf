// PVS generation on small worlds, the map's PVS block (its round trip and
// broken blocks), and the run-time queries.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/matsurfs.h"
#include "lighting/pvs.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "shared/stream.h"
#include "ui/console.h"
#include "world/solidcube.h"
#include "world/testworld.h"
#include "memorystreams.h"

namespace {
std::string savedblock()
{
    memorysink out;
    savepvs(&out);
    return out.bytes;
}

void putint(std::string &b, int v)
{
    for(int i = 0; i < 4; i++) b += char(uint(v) >> (8 * i));
}
void putshort(std::string &b, int v)
{
    b += char(v);
    b += char(v >> 8);
}

std::string conlinesoftype(int type)
{
    std::string out;
    for(int i = conlines.count - 1; i >= 0; i--)
        if(conlines.line(i).type == type) out += std::string(conlines.line(i).text) + "\n";
    return out;
}

materialsurface watertop(int x, int y, int z, int size)
{
    materialsurface m = {};
    m.origin = ivec3(x, y, z);
    m.usize = m.vsize = ushort(size);
    m.material = ushort(matwater);
    m.orient = 5;
    return m;
}

class pvs_gen : public TestWorld
{
protected:
    // Stands for the world's geometry, which genpvs takes its bounds and
    // water from.
    vertexarray *geometry = nullptr;
    materialsurface water[2];
    physobj camera;

    void SetUp() override
    {
        TestWorld::SetUp();
        clearconsole();
        curcamera = &camera;
    }
    void TearDown() override
    {
        setprogresshook(nullptr);
        nogeometry();
        clearpvs();
        pvsthreads = 0;
        curcamera = nullptr;
        TestWorld::TearDown();
    }
    void nogeometry()
    {
        if(!geometry) return;
        allvertexarrays.removevalue(geometry);
        geometry->materials = nullptr;
        delete geometry;
        geometry = nullptr;
    }
    void addgeometry(bool withwater = false)
    {
        nogeometry();
        geometry = new vertexarray;
        geometry->vertexmin = ivec3(0, 0, 0);
        geometry->vertexmax = ivec3(mapsize, mapsize, mapsize);
        if(withwater)
        {
            water[0] = watertop(0, 0, 40, 32);
            water[1] = watertop(192, 192, 200, 32);
            geometry->materials = water;
            geometry->materialcount = 2;
        }
        allvertexarrays.add(geometry);
    }
    // A wall across the world at x 96..128 with an optional hole at y, z
    // 96..128, and beyond it small pillars that split the far space.
    void wallworld(bool hole)
    {
        makeworld(8, facesempty);
        for(int y = 0; y < mapsize; y += 32)
            for(int z = 0; z < mapsize; z += 32)
            {
                if(!hole || y != 96 || z != 96) placesolidcube(ivec3(96, y, z), 32, 1);
                for(int x = 160; x < mapsize; x += 32) placesolidcube(ivec3(x, y, z), 8, 1);
            }
        for(int y = 0; y < mapsize; y += 32)
            for(int z = 0; z < mapsize; z += 32)
                for(int x = 0; x < 96; x += 32) placesolidcube(ivec3(x, y, z), 4, 1);
        resetcubeplanecache();
        addgeometry();
    }
    void runpvs(int threads, int edge)
    {
        pvsthreads = threads;
        genpvs(edge);
    }
    void lookfrom(const vec3f &p)
    {
        camera.pos = p;
        selectviewcell(p);
    }
};

// Every view-cell slot's edge, walking the tree.
void slotedges(const viewcellnode *n, int edge, std::vector<int> &edges)
{
    for(int j = 0; j < 8; j++)
    {
        if(!(n->mask & (1 << j))) slotedges(n->slots[j].child, edge / 2, edges);
        else if(n->slots[j].index >= 0) edges.push_back(edge);
    }
}

} // namespace

// One thread and several give the same block byte for byte; the argument's
// defaults and rounding give the same cells.
TEST_F(pvs_gen, threadsandarguments)
{
    wallworld(false);
    runpvs(1, 32);
    ASSERT_GT(viewcells.length, 1);
    EXPECT_NE(conlinesoftype(conmsginfo).find("generated " + std::to_string(viewcells.length) + " unique view cells"),
              std::string::npos);
    const std::string reference = savedblock();
    std::vector<int> edges;
    slotedges(viewcelltree, mapsize / 2, edges);
    ASSERT_FALSE(edges.empty());
    for(int e : edges) EXPECT_EQ(e, 32);

    struct { int threads, edge; } runs[] = { {4, 32}, {8, 32}, {2, 32}, {1, 0}, {3, -5}, {1, 48}, {4, 48} };
    for(const auto &r : runs)
    {
        SCOPED_TRACE(testing::Message() << r.threads << " threads, edge " << r.edge);
        runpvs(r.threads, r.edge);
        EXPECT_EQ(savedblock(), reference);
    }
    runpvs(1, 64);
    EXPECT_NE(savedblock(), reference);
}

// Refusals and the empty world's report.
TEST_F(pvs_gen, commandcases)
{
    wallworld(false);
    runpvs(1, 32);
    const std::string before = savedblock();
    makeworld(16, facesempty);
    clearconsole();
    genpvs(32);
    EXPECT_NE(conlinesoftype(conmsgerror).find("map is too large for PVS"), std::string::npos);
    EXPECT_EQ(savedblock(), before);

    makeworld(8, facesempty);
    nogeometry();
    clearconsole();
    runpvs(1, 32);
    EXPECT_EQ(viewcells.length, 0);
    EXPECT_NE(conlinesoftype(conmsginfo).find("generated 0 unique view cells totaling 0.0 kB and averaging 0 B"),
              std::string::npos);
    clearconsole();
    pvsstats();
    EXPECT_NE(conlinesoftype(conmsginfo).find("0 unique view cells totaling 0.0 kB and averaging 0 B"), std::string::npos);
}

// Escape at the first progress screen drops everything, the PVS from
// before included, and unlocks.
TEST_F(pvs_gen, escapeaborts)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    wallworld(false);
    runpvs(1, 32);
    ASSERT_GT(viewcells.length, 0);
    lookfrom(vec3f(40, 100, 100));
    lockpvs = 1;
    lockviewcell(true);
    ASSERT_FALSE(lockedviewcellpvs.empty());
    setprogresshook([](float, const char *, unsigned int, bool) {
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&e);
    });
    clearconsole();
    runpvs(2, 32);
    EXPECT_NE(conlinesoftype(conmsginfo).find("genpvs aborted"), std::string::npos);
    EXPECT_EQ(lockpvs, 0);
    EXPECT_TRUE(lockedviewcellpvs.empty());
    EXPECT_EQ(viewcells.length, 0);
    EXPECT_EQ(pvsbuffer.length, 0);
    EXPECT_EQ(viewcelltree, nullptr);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Saving and reading back gives the same buffers, cells, tree and water
// heights; the reader leaves the stream just past the block.
TEST_F(pvs_gen, blockroundtrip)
{
    wallworld(false);
    addgeometry(true);
    runpvs(1, 32);
    ASSERT_EQ(pvswaterplanecount, 2);
    const std::vector<uchar> buffer(pvsbuffer.buf, pvsbuffer.buf + pvsbuffer.length);
    std::vector<std::pair<int, int>> cells;
    for(const viewcell &v : viewcells) cells.push_back({v.offset, v.length});
    const std::string block = savedblock();
    EXPECT_EQ(uint(uchar(block[3])) & 0x80, 0x80u);
    const int count = viewcells.length;

    clearpvs();
    memorysource in(block + "next");
    ASSERT_TRUE(loadpvs(&in, count));
    EXPECT_EQ(in.kept.substr(in.pos), "next");
    EXPECT_EQ(std::vector<uchar>(pvsbuffer.buf, pvsbuffer.buf + pvsbuffer.length), buffer);
    std::vector<std::pair<int, int>> loaded;
    for(const viewcell &v : viewcells) loaded.push_back({v.offset, v.length});
    EXPECT_EQ(loaded, cells);
    ASSERT_EQ(pvswaterplanecount, 2);
    EXPECT_EQ(pvswaterplanes[0].height, 40);
    EXPECT_EQ(pvswaterplanes[1].height, 200);
    EXPECT_EQ(savedblock(), block);
}

// A wall hides the far side from a cell before it; a hole shows it again.
// Queries without a PVS, outside the world or with `pvs` 0 hide nothing.
TEST_F(pvs_gen, queries)
{
    const ivec3 far(192, 96, 96), farhi(224, 128, 128), near(40, 96, 96), nearhi(80, 128, 128);
    const vec3f eye(40, 100, 100);
    wallworld(false);
    lookfrom(eye);
    EXPECT_EQ(viewcellpvs, nullptr);
    EXPECT_FALSE(viewcellboxhidden(far, farhi));

    runpvs(1, 32);
    lookfrom(eye);
    ASSERT_NE(viewcellpvs, nullptr);
    EXPECT_TRUE(viewcellboxhidden(far, farhi));
    EXPECT_TRUE(viewcellspherehidden(vec3f(200, 110, 110), 6));
    EXPECT_FALSE(viewcellboxhidden(near, nearhi));
    EXPECT_FALSE(viewcellspherehidden(vec3f(200, 110, 110), 200));
    // Reaching past the world is never hidden.
    EXPECT_FALSE(viewcellboxhidden(ivec3(192, 96, 96), ivec3(300, 128, 128)));
    EXPECT_FALSE(viewcellboxhidden(ivec3(-8, 96, 96), ivec3(-4, 128, 128)));

    // Cells that cannot select: outside the world, negative, solid (-1).
    const vec3f nowhere[] = { vec3f(-1, 100, 100), vec3f(100, 100, 300), vec3f(100, 100, 100), vec3f(1e30f, 0, 0) };
    for(const vec3f &p : nowhere)
    {
        lookfrom(p);
        EXPECT_EQ(viewcellpvs, nullptr) << p.x << "," << p.y << "," << p.z;
    }

    // The lock keeps the cell wherever the camera goes; `pvs` 0 beats it.
    lookfrom(eye);
    lockpvs = 1;
    lockviewcell(true);
    lookfrom(vec3f(200, 100, 100));
    EXPECT_TRUE(viewcellboxhidden(far, farhi));
    usepvs = 0;
    lookfrom(eye);
    EXPECT_FALSE(viewcellboxhidden(far, farhi));
    usepvs = 1;
    lockviewcell(false);
    lookfrom(vec3f(100, 100, 100));
    clearconsole();
    lockviewcell(true);
    EXPECT_TRUE(lockedviewcellpvs.empty());
    EXPECT_EQ(conlinesoftype(conmsginfo), "");

    wallworld(true);
    runpvs(1, 32);
    lookfrom(eye);
    ASSERT_NE(viewcellpvs, nullptr);
    EXPECT_FALSE(viewcellboxhidden(far, farhi));
}

// Water bits: planes hidden from the cell, ignored with `waterpvs` 0, and
// the locked heights searched while locked.
TEST_F(pvs_gen, waterplanes)
{
    wallworld(false);
    addgeometry(true);
    runpvs(1, 32);
    lookfrom(vec3f(40, 100, 100));
    EXPECT_FALSE(waterplanehidden(40));
    EXPECT_TRUE(waterplanehidden(200));
    EXPECT_FALSE(waterplanehidden(123));
    waterpvs = 0;
    lookfrom(vec3f(40, 100, 100));
    EXPECT_FALSE(waterplanehidden(200));
    waterpvs = 1;
    lockviewcell(true);
    pvswaterplanes[1].height = 77;
    lookfrom(vec3f(40, 100, 100));
    EXPECT_TRUE(waterplanehidden(200));
    EXPECT_FALSE(waterplanehidden(77));
    lockviewcell(false);
    pvswaterplanes[1].height = 200;
}

namespace {
// Two cells of one record each (the second with a water byte), and a tree
// whose root's slot 0 is a node of leaves.
struct blockparts
{
    int planes = 1;
    std::vector<int> heights = {60};
    std::vector<int> lengths = {9, 10};
    int datalength = -1;   // -1: the sum of the data
    std::string data = std::string("\xff\0\0\0\0\0\0\0\0", 9) + std::string("\x01\xff\xff\0\0\0\0\0\0\0", 10);
    std::string tree;
    blockparts()
    {
        tree += char(0xfe);
        putint(tree, 0);
        tree += char(0xff);
        for(int i = 0; i < 8; i++) putint(tree, i & 1);
        for(int i = 1; i < 8; i++) putint(tree, -1);
        tree.erase(1, 4);
    }
    std::string bytes() const
    {
        std::string b;
        int len = datalength >= 0 ? datalength : int(data.size());
        putint(b, len | (planes ? int(0x80000000u) : 0));
        if(planes)
        {
            putint(b, planes);
            for(int h : heights) putint(b, h);
        }
        for(int l : lengths) putshort(b, l);
        return b + data + tree;
    }
};

std::string deeptree(int depth)
{
    std::string t;
    for(int i = 0; i < depth; i++) t += char(0xfe);
    t += char(0xff);
    for(int i = 0; i < 8; i++) putint(t, -1);
    for(int d = 0; d < depth; d++)
        for(int i = 1; i < 8; i++) putint(t, -1);
    return t;
}

} // namespace

// Broken blocks leave no PVS and a warning; where the block's extent is
// still known the reader ends just past it, so the map's later blocks read.
TEST_F(pvs_gen, brokenblocks)
{
    makeworld(8, facesempty);
    {
        blockparts good;
        memorysource in(good.bytes() + "next");
        ASSERT_TRUE(loadpvs(&in, 2));
        EXPECT_EQ(in.kept.substr(in.pos), "next");
        EXPECT_EQ(viewcells.length, 2);
        EXPECT_EQ(pvswaterplanecount, 1);
        lookfrom(vec3f(70, 10, 10));
        EXPECT_EQ(viewcellwaterbits, 1u);
        EXPECT_TRUE(waterplanehidden(60));
        EXPECT_TRUE(viewcellboxhidden(ivec3(0, 0, 0), ivec3(8, 8, 8)));
    }

    struct brokencase
    {
        const char *name;
        void (*spoil)(blockparts &b, int &count);
        bool keepsplace;
    } cases[] = {
        { "33 water planes", [](blockparts &b, int &) { b.planes = 33; b.heights.assign(33, 1); }, false },
        { "negative water planes", [](blockparts &b, int &) { b.planes = -1; }, false },
        { "lengths not adding up", [](blockparts &b, int &) { b.lengths = {9, 9}; b.datalength = 19; }, true },
        { "data above the cap", [](blockparts &b, int &) { b.datalength = maxpvsdata + 1; }, false },
        { "more cells than the data holds", [](blockparts &, int &c) { c = 3; }, false },
        { "huge cell count", [](blockparts &, int &c) { c = 1 << 30; }, false },
        { "index beyond the cells", [](blockparts &b, int &) { b.tree[b.tree.size() - 1] = 0; b.tree[b.tree.size() - 4] = 2; }, true },
        { "index below -1", [](blockparts &b, int &) { b.tree.replace(b.tree.size() - 4, 4, std::string("\xfe\xff\xff\xff", 4)); }, true },
        { "water prefix of 5 bytes", [](blockparts &b, int &) { b.lengths = {9, 14}; b.data += "abcd"; }, true },
        { "water prefix of 8 bytes", [](blockparts &b, int &) { b.lengths = {9, 17}; b.data += "abcdefg"; }, true },
        { "tree cut short", [](blockparts &b, int &) { b.tree.resize(b.tree.size() - 3); }, false },
        { "tree of zero masks", [](blockparts &b, int &) { b.tree = std::string(40, '\0'); }, false },
        { "tree deeper than the world", [](blockparts &b, int &) { b.tree = deeptree(mapscale); }, false },
        { "data cut short", [](blockparts &b, int &) { b.tree.clear(); b.data.resize(12); }, false },
    };
    for(const brokencase &c : cases)
    {
        SCOPED_TRACE(c.name);
        blockparts b;
        int count = 2;
        c.spoil(b, count);
        clearconsole();
        // A block cut short ends the stream.
        memorysource in(b.bytes() + (c.keepsplace ? "next" : ""));
        EXPECT_EQ(loadpvs(&in, count), c.keepsplace);
        if(c.keepsplace) { EXPECT_EQ(in.kept.substr(in.pos), "next"); }
        EXPECT_EQ(viewcells.length, 0);
        EXPECT_EQ(pvsbuffer.length, 0);
        EXPECT_EQ(viewcelltree, nullptr);
        EXPECT_EQ(pvswaterplanecount, 0);
        EXPECT_NE(conlinesoftype(conmsgwarning).find("PVS discarded"), std::string::npos);
        lookfrom(vec3f(10, 10, 10));
        EXPECT_EQ(viewcellpvs, nullptr);
    }
    // The deepest tree the world allows is read.
    blockparts b;
    b.tree = deeptree(mapscale - 1);
    memorysource in(b.bytes());
    EXPECT_TRUE(loadpvs(&in, 2));
    EXPECT_NE(viewcelltree, nullptr);
}

// Child distances past a cell's data are not followed.
TEST_F(pvs_gen, recordsendinsidedata)
{
    makeworld(8, facesempty);
    blockparts b;
    b.lengths = {9, 18};
    // The second cell: a root whose child 0 is a record 3 records ahead
    // (past the data), then one record hiding everything.
    b.data = std::string("\xff\0\0\0\0\0\0\0\0", 9) + std::string("\xfe\x03\xff\xff\xff\xff\xff\xff\xff", 9) +
             std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff", 9);
    b.planes = 0;
    memorysource in(b.bytes());
    ASSERT_TRUE(loadpvs(&in, 2));
    lookfrom(vec3f(70, 10, 10));
    ASSERT_NE(viewcellpvs, nullptr);
    EXPECT_FALSE(pvsboxhidden(ivec3(0, 0, 0), ivec3(8, 8, 8)));
    EXPECT_FALSE(pvsboxhidden(ivec3(0, 0, 0), ivec3(200, 200, 200)));
    EXPECT_TRUE(pvsboxhidden(ivec3(130, 0, 0), ivec3(140, 8, 8)));
}

// A leaf byte hiding the upper-z half of a child hides a box there only when
// the box touches none of the child's lower-z octants.
TEST_F(pvs_gen, partlyhiddenleaf)
{
    makeworld(8, facesempty);
    blockparts b;
    b.planes = 0;
    b.lengths = {9, 9};
    b.data = std::string("\xff\0\0\0\0\0\0\0\0", 9) + std::string("\xff\xf0\0\0\0\0\0\0\0", 9);
    memorysource in(b.bytes());
    ASSERT_TRUE(loadpvs(&in, 2));
    lookfrom(vec3f(70, 10, 10));
    ASSERT_NE(viewcellpvs, nullptr);
    struct { ivec3 lo, hi; bool hidden; } boxes[] = {
        { ivec3(0, 0, 64), ivec3(128, 128, 128), true },
        { ivec3(10, 90, 100), ivec3(20, 100, 110), true },
        { ivec3(10, 90, 60), ivec3(20, 100, 70), false },
        { ivec3(10, 10, 10), ivec3(20, 20, 20), false },
        { ivec3(100, 100, 64), ivec3(140, 110, 70), false },
    };
    for(const auto &c : boxes)
        EXPECT_EQ(pvsboxhidden(c.lo, c.hi), c.hidden) << c.lo.x << "," << c.lo.y << "," << c.lo.z;
}

// `testpvs` locks a cell computed at the camera and leaves the stored PVS
// and the water planes as they were.
TEST_F(pvs_gen, testcell)
{
    wallworld(false);
    addgeometry(true);
    runpvs(1, 32);
    const std::string block = savedblock();
    const int planes = pvswaterplanecount;
    pvswaterplanes[0].height = 41;   // as if the water had moved since
    camera.pos = vec3f(40, 100, 100);
    clearconsole();
    testpvs(48);
    EXPECT_NE(conlinesoftype(conmsginfo).find("generated test view cell of size 32 at 40.0, 100.0, 100.0"), std::string::npos);
    EXPECT_EQ(lockpvs, 1);
    ASSERT_FALSE(lockedviewcellpvs.empty());
    EXPECT_EQ(pvswaterplanecount, planes);
    EXPECT_EQ(pvswaterplanes[0].height, 41);
    pvswaterplanes[0].height = 40;
    EXPECT_EQ(savedblock(), block);
    // Locked: the far side stays hidden wherever the camera is.
    lookfrom(vec3f(200, 100, 100));
    EXPECT_TRUE(viewcellboxhidden(ivec3(192, 96, 96), ivec3(224, 128, 128)));
    clearpvs();
    EXPECT_EQ(lockpvs, 0);
    EXPECT_TRUE(lockedviewcellpvs.empty());
}
