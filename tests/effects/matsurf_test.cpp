// Material surfaces: what the faces of material leaves yield, how runs of
// surfaces are sorted and joined, and the material name table.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "effects/liquids.h"
#include "effects/matsurfs.h"
#include "world/testworld.h"
#include "world/world.h"

namespace
{
    // Each test here sets its own optmats and vertwater where it needs them, so the fixture keeps
    // the values found at set-up and puts them back; otherwise one test's choice would reach the
    // tests run after it.
    class Matsurf : public TestWorld
    {
    protected:
        int savedoptmats = 0, savedvertwater = 0;
        void SetUp() override
        {
            TestWorld::SetUp();
            savedoptmats = optmats;
            savedvertwater = vertwater;
        }
        void TearDown() override
        {
            optmats = savedoptmats;
            vertwater = savedvertwater;
            TestWorld::TearDown();
        }

        // A leaf of the given size and material at p, in the empty world.
        diza &materialcube(const ivec3 &p, int size, int material)
        {
            ivec3 o;
            int s;
            // findcubeat also writes to o and s, which nothing here uses. The leaf comes back by
            // reference, so the material set below lands in the world itself and not in a copy.
            diza &c = findcubeat(p, size, o, s);
            c.material = ushort(material);
            return c;
        }

        // genmatsurfs appends to the engine's own array type; the copy into a vector lets the
        // tests use size(), indexing and range loops after that array is gone.
        std::vector<materialsurface> surfacesof(const diza &c, const ivec3 &o, int size)
        {
            growarray<materialsurface> list;
            genmatsurfs(c, o, size, list);
            return std::vector<materialsurface>(list.buf, list.buf + list.length);
        }
    };

    materialsurface square(int orient, int material, int x, int y, int z, int size, int vis = 1)
    {
        materialsurface m;
        // Zeroes the fields that are not set below, so that no surface carries stack garbage into
        // the sort. The cast to void * tells the compiler that clearing a class type bytewise is
        // intended.
        memset(static_cast<void *>(&m), 0, sizeof(m));
        m.orient = uchar(orient);
        m.material = ushort(material);
        m.visibility = uchar(vis);
        m.origin = ivec3(x, y, z);
        m.usize = m.vsize = ushort(size);
        return m;
    }
}

TEST_F(Matsurf, facesofonematerialleaf)
{
    // Expected material and visibility per orientation 0..5 of a lone leaf.
    struct row
    {
        const char *what;
        int material, surfacematerial;
        // Index 4 is the face at low z, the underside: 2 for water and lava, but 1 for glass. The
        // clip kinds, death and alpha have 2 on all sides.
        int vis[6];
    } rows[] = {
        {"water with clip: the volume kind wins", matwater | matclip, matwater, {1, 1, 1, 1, 2, 1}},
        {"lava keeps its variant", matlava + 1, matlava + 1, {1, 1, 1, 1, 2, 1}},
        {"glass", matglass + 2, matglass + 2, {1, 1, 1, 1, 1, 1}},
        {"clip", matclip, matclip, {2, 2, 2, 2, 2, 2}},
        {"noclip", matnoclip, matnoclip, {2, 2, 2, 2, 2, 2}},
        {"gameclip", matgameclip, matgameclip, {2, 2, 2, 2, 2, 2}},
        {"death", matdeath, matdeath, {2, 2, 2, 2, 2, 2}},
        {"alpha", matalpha, matalpha, {2, 2, 2, 2, 2, 2}},
    };
    // The three coordinates differ, so a face placed along the wrong axis gets a wrong origin.
    const ivec3 o(64, 128, 256);
    const int size = 16;
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        diza &c = materialcube(o, size, r.material);
        std::vector<materialsurface> s = surfacesof(c, o, size);
        ASSERT_EQ(s.size(), 6u);
        for(int i = 0; i < 6; i++)
        {
            EXPECT_EQ(s[i].orient, i);
            EXPECT_EQ(s[i].material, r.surfacematerial);
            EXPECT_EQ(s[i].visibility, r.vis[i]) << "orient " << i;
            ivec3 want = o;
            // Orient / 2 is the axis and the low bit the side: orient 2 keeps the leaf's corner
            // (64, 128, 256), while orient 3 lies at the far side of y, (64, 144, 256).
            if(i & 1) want[i / 2] += size;
            EXPECT_EQ(s[i].origin, want) << "orient " << i;
            EXPECT_EQ(s[i].usize, size);
            EXPECT_EQ(s[i].vsize, size);
        }
        c.material = matair;
    }
}

TEST_F(Matsurf, sharedfacesofonevolumeshownothing)
{
    // Two water leaves side by side along x: the faces between them are
    // hidden; a clip leaf beside water still shows its clip face toward it.
    diza &a = materialcube(ivec3(64, 64, 64), 16, matwater);
    // At size 16 the leaf at x 64 ends where this one begins, so a's face 1 and b's face 0 are the
    // same square.
    diza &b = materialcube(ivec3(80, 64, 64), 16, matwater);
    std::vector<materialsurface> sa = surfacesof(a, ivec3(64, 64, 64), 16);
    std::vector<materialsurface> sb = surfacesof(b, ivec3(80, 64, 64), 16);
    EXPECT_EQ(sa.size(), 5u);
    EXPECT_EQ(sb.size(), 5u);
    for(const materialsurface &m : sa) EXPECT_NE(m.orient, 1);
    for(const materialsurface &m : sb) EXPECT_NE(m.orient, 0);
    // The last argument is the mask of material bits to compare. Face 1 is covered by b and gives
    // 0; face 0 looks into empty space and gives 1.
    EXPECT_EQ(matsurfvisible(a, 1, ivec3(64, 64, 64), 16, matvolume), 0);
    EXPECT_EQ(matsurfvisible(a, 0, ivec3(64, 64, 64), 16, matvolume), 1);
    // Under another mask the water leaf has no material at all.
    EXPECT_EQ(matsurfvisible(a, 0, ivec3(64, 64, 64), 16, matclipfield), 0);
}

TEST_F(Matsurf, optimizingruns)
{
    struct row
    {
        const char *what;
        int optmats, vertwater;
        std::vector<materialsurface> in;
        // usize runs along axis (d + 1) % 3 and vsize along (d + 2) % 3, d being orient / 2. For
        // orient 5 that is x and y, so three squares of 16 along x give 48 by 16; for orient 0 it
        // is y and z, so three of 8 along z give 8 by 24.
        std::vector<std::tuple<int, int, int, int, int>> out;   // x, y, z, usize, vsize
    } rows[] = {
        {"three water-top squares stay with vertwater", 1, 1,
         {square(5, matwater, 0, 0, 32, 16), square(5, matwater, 16, 0, 32, 16), square(5, matwater, 0, 16, 32, 16)},
         {}},
        {"four water-top squares filling a parent become one", 1, 1,
         {square(5, matwater, 0, 0, 32, 16), square(5, matwater, 16, 0, 32, 16), square(5, matwater, 0, 16, 32, 16),
          square(5, matwater, 16, 16, 32, 16)},
         {{0, 0, 32, 32, 32}}},
        {"four water-top squares in a row stay squares with vertwater", 1, 1,
         {square(5, matwater, 0, 0, 32, 16), square(5, matwater, 16, 0, 32, 16), square(5, matwater, 32, 0, 32, 16),
          square(5, matwater, 48, 0, 32, 16)},
         {}},
        {"without vertwater a row becomes one rectangle along u", 1, 0,
         {square(5, matwater, 0, 0, 32, 16), square(5, matwater, 16, 0, 32, 16), square(5, matwater, 32, 0, 32, 16)},
         {{0, 0, 32, 48, 16}}},
        {"glass sides join along v", 1, 1,
         {square(0, matglass, 64, 0, 0, 8), square(0, matglass, 64, 0, 8, 8), square(0, matglass, 64, 0, 16, 8)},
         {{64, 0, 0, 8, 24}}},
        {"different planes never join", 1, 0,
         {square(5, matwater, 0, 0, 32, 16), square(5, matwater, 16, 0, 48, 16)},
         {}},
    };
    mapsize = 1024;
    for(row &r : rows)
    {
        SCOPED_TRACE(r.what);
        optmats = r.optmats;
        vertwater = r.vertwater;
        std::vector<materialsurface> s = r.in;
        int n = optimizematsurfs(s.data(), int(s.size()));
        // The function works in place and returns how many surfaces remain at the front; the slots
        // past n are left over and must not be compared.
        s.resize(n);
        // An empty out means that nothing may join. Just the count is checked, since sorting may
        // still change the order.
        if(r.out.empty())
        {
            EXPECT_EQ(n, int(r.in.size()));
            continue;
        }
        ASSERT_EQ(n, int(r.out.size()));
        for(int i = 0; i < n; i++)
        {
            auto [x, y, z, us, vs] = r.out[i];
            EXPECT_EQ(s[i].origin, ivec3(x, y, z));
            EXPECT_EQ(s[i].usize, us);
            EXPECT_EQ(s[i].vsize, vs);
            // The squares of a row share one material and orient, so the first input speaks for
            // them all.
            EXPECT_EQ(s[i].material, r.in[0].material);
            EXPECT_EQ(s[i].orient, r.in[0].orient);
        }
    }
}

TEST_F(Matsurf, withoutoptmatsonlysorted)
{
    optmats = 0;
    vertwater = 1;
    std::vector<materialsurface> s = {
        square(4, matglass, 0, 0, 8, 8), square(5, matwater, 16, 0, 32, 16), square(5, matwater, 0, 0, 32, 16),
        square(5, matwater, 0, 0, 16, 16), square(1, matwater, 8, 0, 0, 8), square(2, matclip, 0, 4, 0, 4),
    };
    int n = optimizematsurfs(s.data(), int(s.size()));
    ASSERT_EQ(n, 6);
    // Material up, orient down, plane coordinate up.
    for(int i = 1; i < n; i++)
    {
        // A later key counts only where the earlier ones are equal, hence the two continues.
        const materialsurface &a = s[i - 1], &b = s[i];
        ASSERT_LE(a.material, b.material) << i;
        if(a.material != b.material) continue;
        ASSERT_GE(a.orient, b.orient) << i;
        if(a.orient != b.orient) continue;
        ASSERT_LE(a.origin[a.orient / 2], b.origin[b.orient / 2]) << i;
    }
    // The four water squares come first: the tops at z 16, 32 and 32, then the side with orient 1
    // at index 3. Glass follows and clip is last.
    EXPECT_EQ(s[0].origin.z, 16);
    EXPECT_EQ(s[3].orient, 1);
    EXPECT_EQ(s[5].material, matclip);
}

TEST_F(Matsurf, mergingkeepsareaandnevergrows)
{
    // Random sets of distinct grid squares on a few planes: the joined
    // rectangles cover exactly the same cells, once each, and are never more.
    std::mt19937 rng(7);
    // The generator's fixed seed repeats the same 300 rounds on every run, so a round number in a
    // failure can be reproduced.
    mapsize = 1024;
    const int materials[] = {matwater, matlava, matglass, matclip, matdeath};
    int joined = 0;
    for(int round = 0; round < 300; round++)
    {
        optmats = 1;
        // Odd rounds run with vertwater and even ones without, so both ways of joining water are
        // covered.
        vertwater = round & 1;
        std::vector<materialsurface> in;
        std::set<std::tuple<int, int, int, int, int>> cells;   // material, orient, plane, u cell, v cell
        int count = 1 + int(rng() % 60);
        for(int i = 0; i < count; i++)
        {
            int orient = int(rng() % 6), material = materials[rng() % 5];
            int plane = 64 * int(rng() % 2), cu = int(rng() % 8), cv = int(rng() % 8);
            // Visibility follows from material and orient alone, so squares that could join never
            // differ in it.
            int vis = material == matwater && orient == 4 ? 2 : 1;
            // A repeated square is dropped before it reaches the input; it would overlap its twin
            // and break the check that each cell is covered once.
            if(!cells.insert({material, orient, plane, cu, cv}).second) continue;
            int d = orient / 2, u = (d + 1) % 3, v = (d + 2) % 3;
            ivec3 o;
            o[d] = plane;
            // Cells are 8 units wide: cu 3 starts at 24.
            o[u] = cu * 8;
            o[v] = cv * 8;
            in.push_back(square(orient, material, 0, 0, 0, 8, vis));
            in.back().origin = o;
        }
        std::vector<materialsurface> s = in;
        int n = optimizematsurfs(s.data(), int(s.size()));
        ASSERT_LE(n, int(in.size()));
        joined += int(in.size()) - n;
        std::set<std::tuple<int, int, int, int, int>> covered;
        for(int i = 0; i < n; i++)
        {
            const materialsurface &m = s[i];
            int d = m.orient / 2, u = (d + 1) % 3, v = (d + 2) % 3;
            ASSERT_EQ(m.usize % 8, 0);
            ASSERT_EQ(m.vsize % 8, 0);
            // Cuts the rectangle back into cells: 24 by 16 gives 3 x 2 = 6. The remainder checks
            // above make sure that no partial cell is counted as whole.
            for(int a = 0; a < m.usize; a += 8)
                for(int b = 0; b < m.vsize; b += 8)
                {
                    // Built in the same field order as the entries of cells, so the two sets can
                    // be compared directly.
                    auto cell = std::make_tuple(int(m.material), int(m.orient), m.origin[d], (m.origin[u] + a) / 8,
                                                (m.origin[v] + b) / 8);
                    ASSERT_TRUE(covered.insert(cell).second) << "overlap in round " << round;
                }
        }
        // Equality catches lost cells as well as ones that were not in the input.
        ASSERT_EQ(covered, cells) << "round " << round;
    }
    // Returning the input unjoined would pass all the checks above, so this demands that squares
    // really were merged over the rounds.
    EXPECT_GT(joined, 100);
}

TEST(Materialnames, lookupanddescription)
{
    // Variants count from 1 in names but from 0 in the value: lava4 is matlava + 3. Lookup is
    // case-sensitive, and an unknown or empty name gives -1.
    EXPECT_EQ(findmaterial("water1"), 4);
    EXPECT_EQ(findmaterial("Water"), -1);
    EXPECT_EQ(findmaterial("lava4"), 11);
    EXPECT_EQ(findmaterial("gameclip"), 96);
    EXPECT_EQ(findmaterial(""), -1);
    struct row
    {
        // The text starts with ": " and separates further names with ", "; material 0 gives an
        // empty string. The first variant is written without its number, so matwater reads "water"
        // and matwater + 1 "water2".
        int material;
        const char *text;
    } rows[] = {
        {0, ""},
        {matdeath, ": death"},
        {matwater | matclip | matdeath, ": water, clip, death"},
        {matwater + 1, ": water2"},
        {matglass, ": glass"},
        {matnoclip | matalpha, ": noclip, alpha"},
        {(matlava + 3) | matgameclip, ": lava4, gameclip"},
    };
    for(const row &r : rows) EXPECT_STREQ(materialdesc(r.material), r.text) << r.material;
}
