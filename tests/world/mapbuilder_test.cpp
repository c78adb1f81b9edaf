// The map generator's builder on a scratch world: ramps rise evenly through
// shaped cubes, bad shapes keep a map from being saved, and painting gives
// every face around a room its texture, also where a large cube borders it.
#include <gtest/gtest.h>

#include <string>

#include "gl/slots.h"
#include "mapbuilder.h"
#include "testfiles.h"
#include "testworld.h"

namespace
{
    const std::string source = GLIMMERHAVN_SOURCE;

    class MapBuilder : public TestWorldHome
    {
    protected:
        void SetUp() override
        {
            makehome("mapbuilder_", "data");
            ASSERT_EQ(system(("cp '" + source + "/data/default_map_settings.cfg' '" + home + "data/'").c_str()), 0);
            ASSERT_TRUE(genmap::startmap(10));
        }
    };

    // Calls f for every leaf inside b.
    template<class F> void forleaves(diza *octet, const ivec3 &o, int size, const genmap::box &b, F f)
    {
        for(int i = 0; i < 8; i++)
        {
            ivec3 co(i, o, size);
            bool overlaps = true;
            for(int d = 0; d < 3; d++) if(co[d] >= b.hi[d] || co[d] + size <= b.lo[d]) overlaps = false;
            if(!overlaps) continue;
            if(octet[i].children) forleaves(octet[i].children, co, size / 2, b, f);
            else f(octet[i], co, size);
        }
    }

    diza &leafat(int x, int y, int z)
    {
        ivec3 origin;
        int size;
        return findcubeat(ivec3(x, y, z), 0, origin, size);
    }
}

TEST_F(MapBuilder, RampsRiseEvenlyAlongTheirAxis)
{
    const struct
    {
        genmap::box b;
        int axis;
        bool descending;
        int shaped;   // shaped cubes: one per column and cell across
    } cases[] = {
        {genmap::box(384, 576, 512, 448, 640, 544), 0, false, 16},  // the arena's: 1 in 2 in 16-cubes
        {genmap::box(32, 0, 16, 48, 64, 32), 1, true, 4},           // 1 in 4, falling along y
        {genmap::box(0, 0, 0, 8, 8, 8), 0, false, 1},               // 1 in 1 in one cube
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.axis * 2 + c.descending);
        genmap::carve(genmap::box(c.b.lo, ivec3(c.b.hi.x, c.b.hi.y, c.b.hi.z + 16)));
        genmap::ramp(c.b, c.axis, c.descending);
        int length = c.b.hi[c.axis] - c.b.lo[c.axis], height = c.b.hi.z - c.b.lo.z, shaped = 0;
        forleaves(worldroot, ivec3(0, 0, 0), mapsize / 2, c.b, [&](const diza &leaf, const ivec3 &o, int size) {
            EXPECT_TRUE(isempty(leaf) || validcubeshape(leaf));
            if(isempty(leaf) || isentirelysolid(leaf)) return;
            shaped++;
            for(int i = 4; i < 8; i++)
            {
                // Each top corner lies on the plane of the ramp.
                ivec3 corner = getcubecorner(leaf, i);
                int along = o[c.axis] + ((i >> c.axis) & 1) * size - c.b.lo[c.axis];
                if(c.descending) along = length - along;
                EXPECT_EQ((o.z * 8 + corner.z * size) * length, (c.b.lo.z * length + along * height) * 8)
                    << o.x << " " << o.y << " " << o.z << " corner " << i;
            }
        });
        EXPECT_EQ(shaped, c.shaped);
    }
    EXPECT_TRUE(genmap::savemap("ramps", ""));
}

TEST_F(MapBuilder, ShapesThatDoNotFitKeepTheMapUnsaved)
{
    const struct
    {
        bool ramp;
        genmap::box b;
        int steps;
    } cases[] = {
        {true, genmap::box(0, 0, 0, 48, 16, 32), 0},    // 2 in 3: not whole eighths
        {true, genmap::box(0, 0, 0, 16, 16, 32), 0},    // steeper than 1 in 1
        {false, genmap::box(0, 0, 0, 64, 16, 32), 3},   // 3 steps across 64
        {false, genmap::box(0, 0, 0, 64, 16, 32), 0},
    };
    for(const auto &c : cases)
    {
        ASSERT_TRUE(genmap::startmap(10));
        if(c.ramp) genmap::ramp(c.b, 0, false);
        else genmap::stairs(c.b, 0, false, c.steps);
        EXPECT_FALSE(genmap::savemap("refused", ""));
    }
    EXPECT_NE(access((home + "packages/base/refused.ogz").c_str(), F_OK), 0);
    EXPECT_NE(access((home + "packages/base/refused.cfg").c_str(), F_OK), 0);
}

TEST_F(MapBuilder, PaintingReachesEveryFaceAroundARoom)
{
    int floor = genmap::palettetexture("tiles"), wall = genmap::palettetexture("brick"),
        ceiling = genmap::palettetexture("concrete"), other = genmap::palettetexture("stone");
    ASSERT_GE(floor, 2);
    ASSERT_GE(wall, 2);
    ASSERT_GE(ceiling, 2);
    ASSERT_GE(other, 2);
    EXPECT_EQ(genmap::palettetexture("nosuchimage"), -1);
    // The floor lies on the top of a 512-cube that nothing else splits.
    genmap::room(genmap::box(528, 528, 512, 592, 560, 560), floor, wall, ceiling);
    genmap::paintworld(other);
    const struct
    {
        ivec3 p;
        int orient, texture;
    } faces[] = {
        {ivec3(530, 530, 511), 5, floor}, {ivec3(590, 558, 511), 5, floor},
        {ivec3(527, 540, 530), 1, wall}, {ivec3(592, 540, 530), 0, wall},
        {ivec3(540, 527, 530), 3, wall}, {ivec3(540, 560, 530), 2, wall},
        {ivec3(540, 540, 560), 4, ceiling},
        // Faces away from the room keep the fallback.
        {ivec3(600, 540, 511), 5, other}, {ivec3(100, 100, 100), 5, other}, {ivec3(527, 540, 530), 0, other},
    };
    for(const auto &f : faces)
    {
        const diza &c = leafat(f.p.x, f.p.y, f.p.z);
        EXPECT_FALSE(isempty(c)) << f.p.x << " " << f.p.y << " " << f.p.z;
        EXPECT_EQ(c.texture[f.orient], f.texture) << f.p.x << " " << f.p.y << " " << f.p.z << " face " << f.orient;
    }
    EXPECT_TRUE(isempty(leafat(560, 544, 536)));
    ASSERT_TRUE(genmap::savemap("painted", "maptitle \"painted\"\n"));
    EXPECT_EQ(readfile(home + "packages/base/painted.cfg"), "maptitle \"painted\"\n");

    // The same faces after the remip and a round trip through the map file.
    ASSERT_TRUE(readmapfile("painted"));
    EXPECT_STREQ(maptitle, "painted");
    for(const auto &f : faces)
    {
        const diza &c = leafat(f.p.x, f.p.y, f.p.z);
        EXPECT_EQ(c.texture[f.orient], f.texture) << f.p.x << " " << f.p.y << " " << f.p.z << " face " << f.orient;
    }
}

TEST_F(MapBuilder, EntitiesAreAppendedInOrder)
{
    EXPECT_EQ(genmap::entity(entplayerstart, vec3f(520, 520, 513), 90, 1), 0);
    EXPECT_EQ(genmap::entity(entlight, vec3f(520, 520, 550), 128, 255, 200, 100), 1);
    ASSERT_EQ(worldents.length, 2);
    const worldent &start = *worldents[0], &light = *worldents[1];
    EXPECT_EQ(start.type, entplayerstart);
    EXPECT_EQ(start.attr1, 90);
    EXPECT_EQ(start.attr2, 1);
    EXPECT_EQ(light.type, entlight);
    EXPECT_EQ(light.o, vec3f(520, 520, 550));
    EXPECT_EQ(light.attr4, 100);
    EXPECT_TRUE(light.flags & entflaglinked);
}
