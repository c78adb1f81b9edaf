// Blob shadows: which faces under a blob receive it, the alpha of its fade
// bands, the position cache and the rings under pressure.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "effects/blobs.h"
#include "shared/runtime.h"
#include "world/solidcube.h"
#include "world/testworld.h"

namespace
{
    // Every leaf of the subtree tested for visible faces, as the geometry
    // build leaves them.
    void markvisible(diza *octet)
    {
        for(int i = 0; i < 8; i++)
        {
            if(octet[i].children) markvisible(octet[i].children);
            else octet[i].visible = 0xc0;
        }
    }

    class Blobs : public TestWorld
    {
    protected:
        int saved[8];
        int savedmillis = 0;
        void SetUp() override
        {
            TestWorld::SetUp();
            int *vars[8] = {&blobs, &blobheight, &blobfadelow, &blobfadehigh, &blobmargin, &blobintensity, &blobstattris, &blobdyntris};
            for(int i = 0; i < 8; i++) saved[i] = *vars[i];
            savedmillis = totalmillis;
            blobs = 1;
            blobheight = 32;
            blobfadelow = blobfadehigh = 8;
            blobintensity = 60;
            totalmillis = 1000;
        }
        void TearDown() override
        {
            int *vars[8] = {&blobs, &blobheight, &blobfadelow, &blobfadehigh, &blobmargin, &blobintensity, &blobstattris, &blobdyntris};
            for(int i = 0; i < 8; i++) *vars[i] = saved[i];
            totalmillis = savedmillis;
            resetblobs();
            TestWorld::TearDown();
        }

        std::vector<blobvertex> trianglesof(int type, int record)
        {
            std::vector<blobvertex> v(3 * 16384);
            v.resize(blobtriangles(type, record, v.data(), int(v.size())));
            return v;
        }

        // A new frame: the clock moves on, so records made now are fresh
        // after any earlier reset.
        void nextframe() { totalmillis += 16; }
    };
}

// First, while nothing has asked for a blob yet in this program.
TEST_F(Blobs, offallocatesnothing)
{
    blobs = 0;
    renderblob(0, vec3f(100, 100, 520), 8, 1);
    renderblob(1, vec3f(100, 100, 520), 8, 1);
    endblobs();
    EXPECT_FALSE(blobstate(0).allocated);
    EXPECT_FALSE(blobstate(1).allocated);
    initblobs(-1);
    EXPECT_FALSE(blobstate(0).allocated);
    EXPECT_FALSE(blobstate(1).allocated);
    // A budget change re-initialises only renderers that were set up.
    blobs = 1;
    initblobs(0);
    EXPECT_FALSE(blobstate(0).allocated);
    initblobs(-1);
    EXPECT_TRUE(blobstate(0).allocated);
    EXPECT_TRUE(blobstate(1).allocated);
}

TEST_F(Blobs, flatfloorfullalpha)
{
    placesolidcube(ivec3(0, 0, 0), 512, 1);
    markvisible(worldroot);
    nextframe();
    int rec = lookupblob(0, vec3f(100, 100, 520), 8, 1);
    ASSERT_GE(rec, 0);
    std::vector<blobvertex> v = trianglesof(0, rec);
    ASSERT_EQ(v.size(), 6u) << "the floor square as two triangles";
    for(const blobvertex &p : v)
    {
        EXPECT_FLOAT_EQ(p.pos.z, 512);
        EXPECT_NEAR(std::fabs(p.pos.x - 100), 8, 1e-4);
        EXPECT_NEAR(std::fabs(p.pos.y - 100), 8, 1e-4);
        EXPECT_EQ(p.color[3], 153) << "60 percent inside the bands";
        EXPECT_EQ(p.color[0], 255);
        EXPECT_NEAR(p.u, p.pos.x < 100 ? 0 : 1, 1e-4);
        EXPECT_NEAR(p.v, p.pos.y < 100 ? 0 : 1, 1e-4);
    }
    // Below the blob's reach (centre 40 above the floor's lowest band edge)
    // the floor gets nothing.
    nextframe();
    int far = lookupblob(0, vec3f(200, 200, 553), 8, 1);
    EXPECT_TRUE(far < 0 || trianglesof(0, far).empty());
}

TEST_F(Blobs, slopesplitsatthebandedge)
{
    // A 16 cube whose top falls from z 512 (low x) to 504 (high x).
    diza &c = placesolidcube(ivec3(96, 96, 496), 16, 1);
    edgeset(c.edges[8 + 1], 1, 4);
    edgeset(c.edges[8 + 3], 1, 4);
    markvisible(worldroot);
    nextframe();
    // Centre 540: the box's bottom is 500 and its bottom band ends at 508.
    int rec = lookupblob(0, vec3f(104, 104, 540), 20, 1);
    ASSERT_GE(rec, 0);
    std::vector<blobvertex> v = trianglesof(0, rec);
    ASSERT_FALSE(v.empty());
    bool atedge = false;
    for(const blobvertex &p : v)
    {
        EXPECT_GE(p.pos.z, 504 - 1e-4);
        EXPECT_LE(p.pos.z, 512 + 1e-4);
        if(std::fabs(p.pos.z - 508) < 1e-4)
        {
            atedge = true;
            EXPECT_EQ(p.color[3], 153);
        }
        if(p.pos.z < 508 - 1e-3)
        {
            EXPECT_LT(p.color[3], 153) << p.pos.z;
        }
        if(p.pos.z > 508 + 1e-3)
        {
            EXPECT_EQ(p.color[3], 153) << p.pos.z;
        }
        if(std::fabs(p.pos.z - 504) < 1e-4)
        {
            EXPECT_EQ(p.color[3], 76) << "(504 - 500) x 153 / 8";
        }
    }
    EXPECT_TRUE(atedge) << "no vertex was made at the band edge";
}

TEST_F(Blobs, wallsandceilingsgetnone)
{
    // Only a ceiling just below the box's top and a wall through the box
    // whose top lies above it.
    placesolidcube(ivec3(96, 96, 528), 16, 1);
    placesolidcube(ivec3(128, 96, 512), 32, 1);
    markvisible(worldroot);
    nextframe();
    int rec = lookupblob(0, vec3f(104, 104, 522), 26, 1);
    EXPECT_TRUE(rec < 0 || trianglesof(0, rec).empty());
}

TEST_F(Blobs, cacheandregeneration)
{
    placesolidcube(ivec3(0, 0, 0), 512, 1);
    markvisible(worldroot);
    nextframe();
    const vec3f o(100, 100, 520);
    int first = lookupblob(0, o, 8, 1);
    ASSERT_GE(first, 0);
    int made = blobstate(0).generated;
    struct step
    {
        const char *what;
        vec3f o;
        float radius, fade;
        bool regenerate;
        int alpha;
    } steps[] = {
        {"the same place and size: a hit", o, 8, 1, false, 153},
        {"a hit again", o, 8, 1, false, 153},
        {"fade below 1 refades once a frame", o, 8, 0.5f, false, 76},
        {"fade 1 again keeps the faded alpha", o, 8, 1, false, 76},
        {"another radius", o, 9, 1, true, 153},
        {"a move by the smallest step", vec3f(std::nextafter(100.0f, 200.0f), 100, 520), 8, 1, true, 153},
    };
    for(const step &s : steps)
    {
        SCOPED_TRACE(s.what);
        nextframe();
        int rec = lookupblob(0, s.o, s.radius, s.fade);
        ASSERT_GE(rec, 0);
        int now = blobstate(0).generated;
        EXPECT_EQ(now != made, s.regenerate);
        made = now;
        if(!s.regenerate)
        {
            EXPECT_EQ(rec, first);
        }
        for(const blobvertex &p : trianglesof(0, rec)) EXPECT_EQ(p.color[3], s.alpha);
    }
    // Within one frame a second fade is not applied.
    nextframe();
    int rec = lookupblob(0, o, 8, 0.25f);
    for(const blobvertex &p : trianglesof(0, rec)) EXPECT_EQ(p.color[3], 38);
    rec = lookupblob(0, o, 8, 0.75f);
    for(const blobvertex &p : trianglesof(0, rec)) EXPECT_EQ(p.color[3], 38);
    // A setting change resets every cached blob.
    nextframe();
    blobintensity = 100;
    resetblobs();
    nextframe();
    made = blobstate(0).generated;
    rec = lookupblob(0, o, 8, 1);
    EXPECT_EQ(blobstate(0).generated, made + 1);
    for(const blobvertex &p : trianglesof(0, rec)) EXPECT_EQ(p.color[3], 255);
}

TEST_F(Blobs, ringpressure)
{
    // A floor of 16 cubes with a few raised blocks, many dynamic blobs of
    // every size on the smallest budget: the rings stay sound throughout.
    placesolidcube(ivec3(0, 0, 0), 512, 1);
    subdivideworld(16);
    std::mt19937 rng(11);
    for(int i = 0; i < 40; i++)
        placesolidcube(ivec3(16 * int(rng() % 32), 16 * int(rng() % 32), 512), 16, 1);
    markvisible(worldroot);
    blobdyntris = 128;
    initblobs(-1);
    for(int i = 0; i < 2000; i++)
    {
        if(i % 7 == 0) nextframe();
        vec3f o(float(rng() % 5000) / 10, float(rng() % 5000) / 10, 514 + float(rng() % 300) / 10);
        float radius = 1 + float(rng() % 600) / 10;
        float fade = rng() % 3 ? 1 : 0.5f;
        int rec = lookupblob(1, o, radius, fade);
        const char *fault = blobringfault(1);
        ASSERT_STREQ(fault, "") << "after blob " << i;
        if(rec >= 0)
            for(const blobvertex &p : trianglesof(1, rec))
            {
                ASSERT_GE(p.pos.x, o.x - radius - 1e-3);
                ASSERT_LE(p.pos.x, o.x + radius + 1e-3);
            }
    }
    EXPECT_GT(blobstate(1).generated, 1000);
}
