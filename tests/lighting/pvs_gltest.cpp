// The water planes of a loaded world, gathered from its vertex arrays (which
// need GL to be built), and their bits from a few view cells of the maze.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "effects/matsurfs.h"
#include "gl/glcontext.h"
#include "lighting/pvscell.h"
#include "render/va.h"
#include "world/mapfile.h"
#include "world/raycast.h"
#include "world/testworld.h"

namespace
{
    class pvs_glwater : public TestWorldHome
    {
    protected:
        void SetUp() override
        {
            REQUIRE_GL();
            makehome("pvswater_", "packages/base");
        }
        void TearDown() override
        {
            visnodes.shrink(0);
            gatherwaterplanes(nullptr, 0);
            TestWorldHome::TearDown();
        }
    };
}

// The maze's one pool is hidden from a room of another row off column 0,
// never from its own room; wherever its bit is set, no sightline reaches the
// water's surface.
TEST_F(pvs_glwater, mazepool)
{
    const std::string source = GLIMMERHAVN_SOURCE, data = source + "/tests/data/packages/base/";
    ASSERT_EQ(system(("mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" + home +
                      "data/' && cp '" + data + "pvs_maze.ogz' '" + data + "pvs_maze.cfg' '" + home + "packages/base/'").c_str()),
              0);
    ASSERT_TRUE(readmapfile("pvs_maze"));
    ASSERT_GT(allvertexarrays.length, 0);
    gatherwaterplanes();
    ASSERT_EQ(pvswaterplanecount, 1);
    EXPECT_EQ(pvswaterplanes[0].height, 60);
    ASSERT_GT(pvswaterplanes[0].matsurfs.length, 0);
    EXPECT_TRUE(pvswaterfalls.empty());

    buildworldvisnodes();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.01f, 0.99f);
    int hiddencells = 0;
    for(int j = 0; j < 4; j++)
        for(int i = 0; i < 4; i++)
        {
            ivec3 o(64 + 96 * i, 64 + 96 * j, 64);
            pvsworker w;
            calcviewcell(w, o, 32);
            SCOPED_TRACE(testing::Message() << "room " << i << "," << j);
            if(i == 3 && j == 3) EXPECT_EQ(w.waterbits, 0u);
            if(i == 1 && j == 1) EXPECT_EQ(w.waterbits, 1u);
            if(!w.waterbits) continue;
            hiddencells++;
            EXPECT_EQ(w.waterbytes, 1);
            for(int t = 0; t < 400; t++)
            {
                const materialsurface *m = pvswaterplanes[0].matsurfs[int(rng() % pvswaterplanes[0].matsurfs.length)];
                vec3f a(o.x + 32 * unit(rng), o.y + 32 * unit(rng), o.z + 32 * unit(rng)),
                    b(m->origin.x + m->usize * unit(rng), m->origin.y + m->vsize * unit(rng), m->origin.z + 0.25f), hit;
                ASSERT_FALSE(sightline(a, b, hit)) << a.x << "," << a.y << "," << a.z;
            }
        }
    EXPECT_GT(hiddencells, 0);
}
