// Decals: the triangles cut from the world's faces, the ring that keeps them
// and their fade by game time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/decals.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "shared/runtime.h"
#include "world/solidcube.h"
#include "world/testworld.h"

namespace
{
    class Decals : public TestWorld
    {
    protected:
        int savedtris = 0, saveddecals = 0, saveddistance = 0, savedmillis = 0, savedfade = 0;
        physobj *savedcamera = nullptr;
        physobj camera;

        void SetUp() override
        {
            TestWorld::SetUp();
            savedtris = maxdecaltris;
            saveddecals = decals;
            saveddistance = maxdecaldistance;
            savedmillis = gamemillis;
            savedfade = decalfade;
            savedcamera = curcamera;
            camera.pos = vec3f(100, 100, 600);
            curcamera = &camera;
            decals = 1;
            maxdecaldistance = 512;
            decalfade = 10000;
            gamemillis = 1000;
            maxdecaltris = 1024;
            initdecals();
            // A floor: the lower half of the world solid, its top face at
            // z 512 to be tested for visibility.
            diza &floor = placesolidcube(ivec3(0, 0, 0), 512, 1);
            floor.visible = 0xc0;
        }
        void TearDown() override
        {
            maxdecaltris = savedtris;
            decals = saveddecals;
            maxdecaldistance = saveddistance;
            gamemillis = savedmillis;
            decalfade = savedfade;
            curcamera = savedcamera;
            initdecals();
            TestWorld::TearDown();
        }

        std::vector<decalvertex> verticesof(int type)
        {
            std::vector<decalvertex> v(3 * 16384 + 3);
            v.resize(decalvertices(type, v.data(), int(v.size())));
            return v;
        }
    };
}

TEST_F(Decals, squareonaflatfloor)
{
    adddecal(decalbullet, vec3f(100, 100, 512), vec3f(0, 0, 1), 4);
    std::vector<decalvertex> v = verticesof(decalbullet);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(decalstate(decalbullet).decals, 1);
    for(const decalvertex &p : v)
    {
        EXPECT_FLOAT_EQ(p.pos.z, 512);
        EXPECT_NEAR(std::fabs(p.pos.x - 100), 4, 1e-3);
        EXPECT_NEAR(std::fabs(p.pos.y - 100), 4, 1e-3);
        EXPECT_NEAR(p.u, p.pos.x < 100 ? 0 : 1, 1e-3) << "whole texture across the square";
        EXPECT_EQ(p.color[3], 255);
    }
    // A rotated scorch is still a square of side 8 about the centre.
    adddecal(decalscorch, vec3f(200, 150, 512), vec3f(0, 0, 1), 4);
    v = verticesof(decalscorch);
    ASSERT_EQ(v.size(), 6u);
    for(const decalvertex &p : v) EXPECT_NEAR(p.pos.dist(vec3f(200, 150, 512)), 4 * std::sqrt(2.0f), 1e-3);
    // Blood with info 3 takes the texture's upper quarter in u and v.
    adddecal(decalblood, vec3f(300, 300, 512), vec3f(0, 0, 1), 4, 0xFF0000, 3);
    v = verticesof(decalblood);
    ASSERT_EQ(v.size(), 6u);
    for(const decalvertex &p : v)
    {
        EXPECT_GE(p.u, 0.5f - 1e-4f);
        EXPECT_LE(p.u, 1 + 1e-4f);
        EXPECT_GE(p.v, 0.5f - 1e-4f);
        EXPECT_LE(p.v, 1 + 1e-4f);
    }
}

TEST_F(Decals, nothingadded)
{
    struct row
    {
        const char *what;
        vec3f center, normal;
        bool sky;
        vec3f camera;
    } rows[] = {
        {"a face turned away from the decal", vec3f(100, 100, 512), vec3f(0, 0, -1), false, vec3f(100, 100, 600)},
        {"a zero normal", vec3f(100, 100, 512), vec3f(0, 0, 0), false, vec3f(100, 100, 600)},
        {"a sky face", vec3f(100, 100, 512), vec3f(0, 0, 1), true, vec3f(100, 100, 600)},
        {"beyond maxdecaldistance", vec3f(100, 100, 512), vec3f(0, 0, 1), false, vec3f(100, 100, 512 + 517)},
        {"too far from every face", vec3f(100, 100, 520), vec3f(0, 0, 1), false, vec3f(100, 100, 600)},
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        cleardecals();
        ivec3 o;
        int s;
        diza &floor = findcubeat(ivec3(0, 0, 0), 512, o, s);
        floor.texture[5] = r.sky ? 0 : 1;
        camera.pos = r.camera;
        adddecal(decalbullet, r.center, r.normal, 4);
        EXPECT_EQ(decalstate(decalbullet).vertices, 0);
        EXPECT_EQ(decalstate(decalbullet).decals, 0);
    }
    // Just inside the distance the decal is placed.
    cleardecals();
    ivec3 o;
    int s;
    findcubeat(ivec3(0, 0, 0), 512, o, s).texture[5] = 1;
    camera.pos = vec3f(100, 100, 512 + 515);
    adddecal(decalbullet, vec3f(100, 100, 512), vec3f(0, 0, 1), 4);
    EXPECT_EQ(decalstate(decalbullet).vertices, 6);
    // With decals off nothing is added.
    cleardecals();
    decals = 0;
    adddecal(decalbullet, vec3f(100, 100, 512), vec3f(0, 0, 1), 4);
    EXPECT_EQ(decalstate(decalbullet).vertices, 0);
}

TEST_F(Decals, ringlimits)
{
    // One triangle of room: a square needs two and never fits.
    maxdecaltris = 1;
    initdecals();
    EXPECT_EQ(decalstate(decalbullet).freeverts, 3);
    adddecal(decalbullet, vec3f(100, 100, 512), vec3f(0, 0, 1), 4);
    EXPECT_EQ(decalstate(decalbullet).vertices, 0);
    EXPECT_EQ(decalstate(decalbullet).decals, 0);

    // Room for two squares: the third frees the oldest, one by one.
    maxdecaltris = 4;
    initdecals();
    EXPECT_EQ(decalstate(decalbullet).freeverts, 12);
    const float xs[] = {100, 120, 140, 160, 180};
    for(int i = 0; i < 5; i++)
    {
        adddecal(decalbullet, vec3f(xs[i], 100, 512), vec3f(0, 0, 1), 4);
        decalstats s = decalstate(decalbullet);
        EXPECT_EQ(s.decals, i < 2 ? i + 1 : 2) << i;
        EXPECT_EQ(s.vertices, i < 2 ? 6 * (i + 1) : 12) << i;
        EXPECT_EQ(s.freeverts, i < 2 ? 6 - 6 * i : 0) << i;
        // The newest two are the ones kept.
        std::vector<decalvertex> v = verticesof(decalbullet);
        ASSERT_FALSE(v.empty());
        EXPECT_NEAR(v.back().pos.x, xs[i] + (v.back().pos.x > xs[i] ? 4 : -4), 1e-3) << i;
        if(i >= 1)
        {
            EXPECT_NEAR(v.front().pos.x, xs[i - 1] + (v.front().pos.x > xs[i - 1] ? 4 : -4), 1e-3) << i;
        }
    }
}

TEST_F(Decals, fadesbygametime)
{
    // Scorch: 500 ms fade-in, 1000 ms fade-out after decalfade. Ageing runs
    // with decals off too (nothing is drawn then).
    decals = 0;
    gamemillis = 1000;
    decals = 1;
    adddecal(decalscorch, vec3f(100, 100, 512), vec3f(0, 0, 1), 4);
    decals = 0;
    ASSERT_EQ(decalstate(decalscorch).decals, 1);
    struct row
    {
        int millis, alpha, decals;
    } rows[] = {
        {1000, 0, 1},     {1250, 128, 1},  {1250, 128, 1},  // paused: the same game time, the same alpha
        {1499, 255, 1},   {11000, 255, 1}, {11500, 128, 1}, {11999, 0, 1},
        {12000, 0, 0},
    };
    for(const row &r : rows)
    {
        gamemillis = r.millis;
        renderdecals(true);
        decalstats s = decalstate(decalscorch);
        EXPECT_EQ(s.decals, r.decals) << r.millis;
        if(!r.decals)
        {
            EXPECT_EQ(s.vertices, 0) << r.millis;
            EXPECT_EQ(s.freeverts, 3 * maxdecaltris) << r.millis;
            continue;
        }
        for(const decalvertex &v : verticesof(decalscorch)) EXPECT_EQ(v.color[3], r.alpha) << r.millis;
    }
    // A further pass (not the main one) does not age.
    cleardecals();
    gamemillis = 1000;
    decals = 1;
    adddecal(decalscorch, vec3f(100, 100, 512), vec3f(0, 0, 1), 4);
    decals = 0;
    gamemillis = 20000;
    renderdecals(false);
    EXPECT_EQ(decalstate(decalscorch).decals, 1);
}
