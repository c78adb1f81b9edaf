// The PVS of the maze world: the same from any number of threads, kept by
// the map file (and left out of a map written for sending), and drawing less
// where walls hide rooms.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "lighting/pvs.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/geometry.h"
#include "render/scenecanvas.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/stream.h"
#include "shell/clock.h"
#include "world/mapfile.h"
#include "world/testworld.h"
#include "memorystreams.h"

namespace
{
    std::string savedblock()
    {
        memorysink out;
        savepvs(&out);
        return out.bytes;
    }

    class pvs_glmaze : public TestWorldHome
    {
    protected:
        scenecanvas scene;
        physobj &cam = scene.cam;

        void SetUp() override
        {
            REQUIRE_CANVAS();
            makehome("pvsmaze_", "packages/base");
            const std::string source = GLIMMERHAVN_SOURCE, data = source + "/tests/data/packages/base/";
            ASSERT_EQ(system(("mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" + home +
                              "data/' && cp '" + data + "pvs_maze.ogz' '" + data + "pvs_maze.cfg' '" + home + "packages/base/'")
                                 .c_str()),
                      0);
            resetfpshistory();
            ASSERT_TRUE(scene.begin());
            ASSERT_TRUE(readmapfile("pvs_maze"));
        }
        void TearDown() override
        {
            runscript("vacubesize 128; vafacemax 384; vafacemin 96; oqfrags 8");
            clearpvs();
            pvsthreads = 0;
            usepvs = 1;
            scene.end();
            TestWorldHome::TearDown();
        }

        // World triangles drawn from the camera, after a frame that lets the
        // occlusion queries settle.
        int trisfrom(const vec3f &p, float yaw)
        {
            cam.pos = p;
            cam.yaw = yaw;
            cam.pitch = 0;
            cam.roll = 0;
            int tris = 0;
            for(int i = 0; i < 2; i++)
            {
                selectviewcell(cam.pos);
                glBindFramebuffer(GL_FRAMEBUFFER, hudcanvas::fbo);
                glViewport(0, 0, hudcanvas::width, hudcanvas::height);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                drawframe();
                tris = worldtrisdrawn;
            }
            return tris;
        }
    };
}

TEST_F(pvs_glmaze, threadsandmapfile)
{
    pvsthreads = 1;
    genpvs(32);
    ASSERT_GT(viewcells.length, 1);
    const std::string block = savedblock();
    for(int threads : {4, 8})
    {
        pvsthreads = threads;
        genpvs(32);
        EXPECT_EQ(savedblock(), block) << threads << " threads";
    }

    ASSERT_TRUE(writemapfile("pvs_maze_saved"));
    clearpvs();
    ASSERT_TRUE(readmapfile("pvs_maze_saved"));
    EXPECT_EQ(savedblock(), block);

    ASSERT_TRUE(writemapfile("pvs_maze_sent", true));
    ASSERT_TRUE(readmapfile("pvs_maze_sent"));
    EXPECT_EQ(getnumviewcells(), 0);
    EXPECT_EQ(viewcelltree, nullptr);
}

// From the first room looking across the maze the PVS leaves out rooms
// behind walls; a cell locked there keeps them out from another room, and
// `pvs` 0 draws them again.
TEST_F(pvs_glmaze, drawsless)
{
    const vec3f first(96, 96, 96), last(96 + 3 * 96, 96 + 3 * 96, 96);
    // Arrays small enough for rooms to be arrays of their own.
    // and no occlusion queries, which would hide the same rooms a frame
    // later.
    runscript("vacubesize 32; vafacemax 64; vafacemin 0; oqfrags 0");
    ASSERT_GT(allvertexarrays.length, 8);
    // Yaw 315 looks from the first room across the maze, 135 back.
    const int without = trisfrom(first, 315);
    ASSERT_GT(without, 0);
    const int lastwithout = trisfrom(last, 135);
    pvsthreads = 4;
    genpvs(32);
    const int with = trisfrom(first, 315);
    EXPECT_GT(with, 0);
    EXPECT_LT(with, without);
    EXPECT_LE(trisfrom(last, 135), lastwithout);

    cam.pos = first;
    lockpvs = 1;
    lockviewcell(true);
    ASSERT_FALSE(lockedviewcellpvs.empty());
    const int locked = trisfrom(last, 135);
    EXPECT_LT(locked, lastwithout);
    const std::vector<unsigned char> lockedshot = hudcanvas::pixels();
    usepvs = 0;
    EXPECT_EQ(trisfrom(last, 135), lastwithout);
    const std::vector<unsigned char> fullshot = hudcanvas::pixels();
    // What the locked cell hides is missing from the picture: a wall of the
    // last room, drawn with the PVS off, leaves background where it was.
    ASSERT_EQ(lockedshot.size(), fullshot.size());
    int changed = 0;
    for(size_t i = 0; i < fullshot.size(); i += 4)
        if(abs(lockedshot[i] - fullshot[i]) + abs(lockedshot[i + 1] - fullshot[i + 1]) + abs(lockedshot[i + 2] - fullshot[i + 2]) > 48)
            changed++;
    EXPECT_GT(changed, hudcanvas::width * hudcanvas::height / 50);
    if(getenv("KEEPSHOTS"))
        for(const auto *shot : {&lockedshot, &fullshot})
        {
            std::vector<unsigned char> p = *shot;
            for(size_t i = 3; i < p.size(); i += 4) p[i] = 255;
            std::string path = testing::TempDir() + (shot == &lockedshot ? "pvslocked.png" : "pvsoff.png");
            SDL_Surface *sf = SDL_CreateRGBSurfaceWithFormatFrom(p.data(), hudcanvas::width, hudcanvas::height, 32,
                                                                 hudcanvas::width * 4, SDL_PIXELFORMAT_ABGR8888);
            EXPECT_EQ(IMG_SavePNG(sf, path.c_str()), 0) << path << " " << SDL_GetError();
            SDL_FreeSurface(sf);
        }
}

// The shipped maps come with their PVS (baked by the program when they are
// generated), and give the same PVS on one thread and on several.
TEST_F(pvs_glmaze, shippedmaps)
{
    ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
    for(const char *name : {"havnhall", "twinbastion", "glimmerdeep"})
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(readmapfile(name));
        EXPECT_GT(getnumviewcells(), 100) << "shipped without a PVS";
        pvsthreads = 1;
        genpvs(32);
        ASSERT_GT(viewcells.length, 1);
        const std::string block = savedblock();
        for(int threads : {4, 8})
        {
            pvsthreads = threads;
            genpvs(32);
            EXPECT_EQ(savedblock(), block) << threads << " threads";
        }
    }
}
