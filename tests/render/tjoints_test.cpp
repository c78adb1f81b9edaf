// T-joint points found between faces of different sizes.
#include <gtest/gtest.h>

#include <vector>

#include "render/tjoints.h"
#include "world/testworld.h"
#include "world/world.h"

namespace
{
    class TJoints : public TestWorld
    {
    protected:
        void TearDown() override
        {
            tjointlist.shrink(0);
            TestWorld::TearDown();
        }

        diza &place(const ivec3 &p, int size, int tex = 1)
        {
            ivec3 o;
            int s;
            diza &c = findcubeat(p, size, o, s);
            EXPECT_EQ(o, p);
            EXPECT_EQ(s, size);
            if(c.children) dropchildren(c);
            solidfaces(c);
            for(int n = 0; n < 6; n++) c.texture[n] = ushort(tex);
            return c;
        }

        static std::vector<tjointpoint> chain(const diza &c)
        {
            std::vector<tjointpoint> out;
            for(int i = c.ext ? c.ext->tjoints : -1; i >= 0; i = tjointlist[i].next) out.push_back(tjointlist[i]);
            return out;
        }

        // The corners (eighths of a unit) of the polygon the builder draws for
        // an unmerged face: the diagonal's order, hidden triangles left out.
        static std::vector<ivec3> polygon(const diza &c, int n, const ivec3 &o, int size)
        {
            int vis = facevisibleparts(c, n, o, size, matalpha, matalpha);
            ivec3 q[4];
            cubefacecorners(c, n, q);
            int order = (vis & 4) || facebend(c, n) < 0 ? 1 : 0;
            std::vector<ivec3> out;
            for(int k = 0; k < 4; k++)
            {
                if((k == 1 && !(vis & 1)) || (k == 3 && !(vis & 2))) continue;
                out.push_back(o * 8 + q[(order + k) & 3] * size);
            }
            return out;
        }

        static int countpoints(const diza *octet)
        {
            int n = 0;
            for(int i = 0; i < 8; i++)
            {
                n += int(chain(octet[i]).size());
                if(octet[i].children) n += countpoints(octet[i].children);
            }
            return n;
        }

        // Checks the points of the big cube b (origin o, size 16) against its
        // neighbour layer of cells of size `cell` across its +x face: on each
        // of its four side faces, the edge on that plane gets the cells' inner
        // corners, listed from the edge's first corner on.
        void expectjoints(const diza &b, const ivec3 &o, int cell)
        {
            const int plane = (o.x + 16) * 8;
            std::vector<tjointpoint> points = chain(b);
            ASSERT_EQ(points.size(), size_t(4 * (16 / cell - 1)));
            bool up = false, down = false;
            for(size_t k = 1; k < points.size(); k++) EXPECT_LE(points[k - 1].edge, points[k].edge);
            for(int n = 2; n < 6; n++)
            {
                std::vector<ivec3> poly = polygon(b, n, o, 16);
                int edge = -1;
                for(size_t j = 0; j < poly.size(); j++)
                {
                    if(poly[j].x == plane && poly[(j + 1) % poly.size()].x == plane) edge = 16 * n + int(j);
                }
                ASSERT_GE(edge, 0) << "face " << n;
                const ivec3 &start = poly[edge & 15], &end = poly[((edge & 15) + 1) % poly.size()];
                int axis = start.y != end.y ? 1 : 2, step = end[axis] > start[axis] ? 8 * cell : -8 * cell;
                (step > 0 ? up : down) = true;
                std::vector<int> got, want;
                for(const tjointpoint &p : points) if(p.edge == edge) got.push_back(p.offset);
                for(int t = start[axis] + step; t != end[axis]; t += step) want.push_back(t);
                EXPECT_EQ(got, want) << "face " << n;
            }
            // Two of the edges run against their line's direction.
            EXPECT_TRUE(up);
            EXPECT_TRUE(down);
        }
    };
}

TEST_F(TJoints, largecubebesidesmallerones)
{
    // A 16-unit cube beside four 8-unit cubes, then beside sixteen 4-unit
    // ones: every shared edge gets the small faces' inner corners and nothing
    // else gets points.
    const ivec3 o(512, 512, 512);
    for(int cell : {8, 4})
    {
        makeworld(10, facesempty);
        diza &b = place(o, 16);
        for(int y = 0; y < 16; y += cell)
            for(int z = 0; z < 16; z += cell) place(ivec3(528, 512 + y, 512 + z), cell, 2);
        fixtjoints();
        SCOPED_TRACE(cell);
        expectjoints(b, o, cell);
        EXPECT_EQ(countpoints(worldroot), 4 * (16 / cell - 1));
        EXPECT_EQ(tjointlist.length, 4 * (16 / cell - 1));
    }
}

TEST_F(TJoints, manysuchpairsacrossalargeworld)
{
    // The same pairs, hundreds of them and far apart, so that the edges are
    // dealt into many groups and the fuller groups are split again: each
    // big cube still gets exactly its own points.
    makeworld(12, facesempty);
    std::vector<diza *> big;
    std::vector<ivec3> at;
    for(int x = 0; x < 24; x++)
        for(int y = 0; y < 24; y++)
        {
            ivec3 o(64 + 160 * x + 16 * (y % 3), 64 + 160 * y, 512 + 16 * ((x + y) % 5));
            big.push_back(&place(o, 16));
            at.push_back(o);
            for(int dy = 0; dy < 16; dy += 2)
                for(int dz = 0; dz < 16; dz += 2) place(ivec3(o.x + 16, o.y + dy, o.z + dz), 2, 2);
        }
    fixtjoints();
    for(size_t i = 0; i < big.size(); i++)
    {
        SCOPED_TRACE(i);
        expectjoints(*big[i], at[i], 2);
    }
    EXPECT_EQ(countpoints(worldroot), int(big.size()) * 28);
    EXPECT_EQ(tjointlist.length, int(big.size()) * 28);
}

TEST_F(TJoints, equalcubesgetnopointsandrunsstartafresh)
{
    const ivec3 o(512, 512, 512);
    diza &b = place(o, 16);
    for(int y = 0; y < 16; y += 8)
        for(int z = 0; z < 16; z += 8) place(ivec3(528, 512 + y, 512 + z), 8);
    fixtjoints();
    ASSERT_EQ(chain(b).size(), 4u);

    // The small cubes give way to one of equal size: shared spans match and
    // the chains of the last run are gone.
    diza &n = place(ivec3(528, 512, 512), 16);
    fixtjoints();
    EXPECT_EQ(tjointlist.length, 0);
    ASSERT_NE(b.ext, nullptr);
    EXPECT_EQ(b.ext->tjoints, -1);
    EXPECT_TRUE(chain(n).empty());
    // A second run over the same world gives the same result.
    fixtjoints();
    EXPECT_EQ(tjointlist.length, 0);
}

TEST_F(TJoints, extensionsmadeforpointshaveplainsurfaces)
{
    diza &b = place(ivec3(512, 512, 512), 16);
    for(int y = 0; y < 16; y += 8)
        for(int z = 0; z < 16; z += 8) place(ivec3(528, 512 + y, 512 + z), 8);
    ASSERT_EQ(b.ext, nullptr);
    fixtjoints();
    ASSERT_NE(b.ext, nullptr);
    for(const facesurf &s : b.ext->surfaces)
    {
        EXPECT_EQ(s.numverts, 0);
        EXPECT_EQ(s.lmid[0], 0);
    }
}

TEST_F(TJoints, slopedandmergededges)
{
    // A 16-unit ramp rising along x, beside two 8-unit ramps on the same
    // slope: the diagonal edge gets the point where the small ones meet.
    // Textures differ so that no faces merge.
    auto ramp = [](diza &c)
    {
        c.edges[8] = c.edges[10] = 0x00;
        c.edges[9] = c.edges[11] = 0x80;
    };
    diza &big = place(ivec3(512, 512, 512), 16);
    ramp(big);
    ramp(place(ivec3(512, 528, 512), 8, 2));
    place(ivec3(520, 528, 512), 8, 3);
    ramp(place(ivec3(520, 528, 520), 8, 4));
    // Two faces merged into one stored polygon (spanning x 600..616) beside
    // two faces of other textures on the same line.
    diza &m1 = place(ivec3(600, 512, 512), 8), &m2 = place(ivec3(608, 512, 512), 8);
    place(ivec3(600, 520, 512), 8, 2);
    place(ivec3(608, 520, 512), 8, 3);
    mergeworldfaces();
    ASSERT_TRUE(m1.merged & m2.merged & 0x20);
    fixtjoints();

    std::vector<ivec3> top = polygon(big, 5, ivec3(512, 512, 512), 16);
    bool found = false;
    for(const tjointpoint &p : chain(big))
    {
        if(p.edge >> 4 != 5) continue;
        const ivec3 &a = top[p.edge & 15], &b = top[((p.edge & 15) + 1) % top.size()];
        EXPECT_EQ(a.y, 528 * 8);
        EXPECT_EQ(b.y, 528 * 8);
        // The line (1, 0, 1) has z as its axis; (520, 528, 520) is its point.
        EXPECT_EQ(p.offset, 520 * 8);
        found = true;
    }
    EXPECT_TRUE(found);

    const diza &owner = m1.ext && (m1.ext->surfaces[5].numverts & 15) ? m1 : m2, &other = &owner == &m1 ? m2 : m1;
    const facevert *v = owner.ext->verts() + owner.ext->surfaces[5].verts;
    int count = owner.ext->surfaces[5].numverts & 15;
    found = false;
    for(const tjointpoint &p : chain(owner))
    {
        if(p.edge >> 4 != 5) continue;
        ASSERT_LT(p.edge & 15, count);
        const facevert &a = v[p.edge & 15], &b = v[((p.edge & 15) + 1) % count];
        if(a.y != 520 * 8 || b.y != 520 * 8) continue;
        EXPECT_EQ(p.offset, 608 * 8);
        found = true;
    }
    EXPECT_TRUE(found);
    for(const tjointpoint &p : chain(other)) EXPECT_NE(p.edge >> 4, 5);
}

TEST_F(TJoints, thesamepointsatthefarcornerofthelargestworld)
{
    // Cubes of three sizes with ramps among them, near the origin and again
    // a whole number of 4096-unit blocks further on at the far corner of a
    // world of 65536, where positions in eighths reach their largest: each
    // cube's chain is the same in both places.
    auto ramp = [](diza &c)
    {
        c.edges[8] = c.edges[10] = 0x00;
        c.edges[9] = c.edges[11] = 0x80;
    };
    auto build = [&](const ivec3 &o)
    {
        std::vector<diza *> cubes;
        cubes.push_back(&place(o, 16));
        ramp(*cubes.back());
        for(int y = 0; y < 16; y += 8)
            for(int z = 0; z < 16; z += 8) cubes.push_back(&place(o + ivec3(16, y, z), 8, 2));
        // Sixteen 2-unit cubes on top of the first 8-unit one.
        for(int x = 0; x < 8; x += 2)
            for(int y = 0; y < 8; y += 2) cubes.push_back(&place(o + ivec3(16 + x, y, 16), 2, 3));
        // Beside the ramp two smaller ramps on its slope, which meet inside
        // its diagonal edge.
        ramp(place(o + ivec3(0, 16, 0), 8, 2));
        place(o + ivec3(8, 16, 0), 8, 3);
        ramp(place(o + ivec3(8, 16, 8), 8, 4));
        return cubes;
    };
    makeworld(16, facesempty);
    const ivec3 nearo(512, 512, 512), faro = nearo + ivec3(15 * 4096, 15 * 4096, 15 * 4096) - ivec3(0, 0, 4096);
    std::vector<diza *> nearcubes = build(nearo), farcubes = build(faro);
    fixtjoints();
    ASSERT_EQ(nearcubes.size(), farcubes.size());
    int points = 0;
    for(size_t i = 0; i < nearcubes.size(); i++)
    {
        SCOPED_TRACE(i);
        std::vector<tjointpoint> a = chain(*nearcubes[i]), b = chain(*farcubes[i]);
        ASSERT_EQ(a.size(), b.size());
        for(size_t k = 0; k < a.size(); k++)
        {
            EXPECT_EQ(a[k].offset, b[k].offset);
            EXPECT_EQ(a[k].edge, b[k].edge);
        }
        points += int(a.size());
    }
    EXPECT_GT(points, 16);
    EXPECT_EQ(countpoints(worldroot), 2 * points);
    EXPECT_EQ(tjointlist.length, 2 * points);
}
