// The particle renderers: their table and descriptions, where a particle is
// over its life, landing on the ground, and the renderers' storage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "effects/decals.h"
#include "effects/particles/particles.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "shared/runtime.h"
#include "world/solidcube.h"
#include "world/testworld.h"

namespace
{
    // Gives each test an empty set of particles and decals, a fixed clock and known limits, and
    // puts the process-wide settings it changes back afterwards. Tests may therefore set
    // gamemillis, maxparticles or fewparticles freely, as the storage test does, but must call
    // initparticles() themselves for a new limit to take effect.
    class Particles : public TestWorld
    {
    protected:
        int savedmillis = 0, savedmax = 0, savedfew = 0, saveddecals = 0;
        physobj *savedcamera = nullptr;
        void SetUp() override
        {
            TestWorld::SetUp();
            savedmillis = gamemillis;
            savedmax = maxparticles;
            savedfew = fewparticles;
            saveddecals = decals;
            savedcamera = curcamera;
            curcamera = nullptr;
            // Well above zero, so tests can backdate a particle's start by up to 3000 ms and still
            // have a positive time.
            gamemillis = 10000;
            maxparticles = 4000;
            fewparticles = 100;
            decals = 1;
            // Has to follow the limits above, because the renderers' storage is set up from them.
            initparticles();
            initdecals();
        }
        void TearDown() override
        {
            clearparticles();
            gamemillis = savedmillis;
            maxparticles = savedmax;
            fewparticles = savedfew;
            decals = saveddecals;
            curcamera = savedcamera;
            // Runs after the limits are restored, so the renderers do not keep storage set up for
            // a test's small limits.
            initparticles();
            cleardecals();
            TestWorld::TearDown();
        }
        // Adds a particle of a fixed grey straight to one renderer's storage. The returned pointer
        // lets a test set the start time, owner or collide height afterwards; it can be null for a
        // renderer that stores nothing.
        particle *add(int type, const vec3f &o, const vec3f &d, int fade, float size = 1, int gravity = 0)
        {
            return particlerenderers[type]->addparticle(o, d, fade, 0x808080, size, gravity);
        }
    };
}

TEST_F(Particles, describerenderer)
{
    // Indexed by renderer type, so the order must match the renderer table. Each entry is the
    // particle count, a tab, the kind, the flag letters in brackets if there are any, and the
    // texture's file name without its folder; the text and meter kinds show no texture.
    const char *expect[partrenderercount] = {
        "0\tpart(m,r,f,c): blood.png",  "0\ttrail(l): base.png",         "0\tpart(l,f): smoke.png",
        "0\tpart(f): steam.png",        "0\tpart(g,r,f): flames.png",    "0\tpart(g): ball1.png",
        "0\tpart(g): ball2.png",        "0\tpart(g): ball3.png",         "0\ttape(g): flare.jpg",
        "0\tlightning(g): lightning.jpg", "0\tfireball(g): explosion.png", "0\tfireball(g): plasma.png",
        "0\tpart(g,f): spark.png",      "0\tpart(g,f): base.png",        "0\tpart(r,f,c): snow.png",
        "0\tpart(g,f): muzzleflash1.jpg", "0\tpart(g,f): muzzleflash2.jpg", "0\tpart(g,f): muzzleflash3.jpg",
        "0\tpart: items.png",           "0\tpart: items.png",            "0\ttext(l)",
        "0\tmeter(l)",                  "0\tmetervs(l)",                 "0\tflare: lensflares.png",
    };
    for(int i = 0; i < partrenderercount; i++)
    {
        particlerenderers[i]->describerenderer();
        EXPECT_STREQ(particlerenderers[i]->info, expect[i]) << i;
    }
    for(int i = 0; i < 12; i++) add(partsparks, vec3f(10, 10, 10), vec3f(0, 0, 0), 1000);
    // The text is kept in info and does not follow the count by itself, so it is built again after
    // the twelve additions.
    particlerenderers[partsparks]->describerenderer();
    EXPECT_STREQ(particlerenderers[partsparks]->info, "12\tpart(g,f): spark.png");
}

// A description never runs past its text, however long the texture's name.
TEST_F(Particles, describerendererfits)
{
    // Implements just enough to create a renderer with a chosen texture name and flags; its fixed
    // count of 7 supplies the first character of the expected text.
    struct stub : partrenderer
    {
        using partrenderer::partrenderer;
        void clear() override {}
        particle *addparticle(const vec3f &, const vec3f &, int, int, float, int) override { return nullptr; }
        void draw() override {}
        bool hasparticles() override { return false; }
        int countparticles() override { return 7; }
    };
    std::string name = "packages/" + std::string(400, 'x') + ".png";
    stub r(name.c_str(), 0, partkindpart | partglareflag | partmodulate | partrandomcell, 1);
    // With no zero byte left in the buffer, the first one found afterwards must have been written
    // by describerenderer(). Finding it in the last byte shows both that the text was cut to fit
    // and that the whole buffer was used.
    memset(r.info, '#', sizeof(r.info));
    r.describerenderer();
    ASSERT_EQ(std::string(r.info, sizeof(r.info)).find('\0'), sizeof(r.info) - 1);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(r.info).rfind("7\tpart(g,m,r,c): xxx", 0), 0u) << r.info;
}

TEST_F(Particles, stepoverlife)
{
    struct row
    {
        const char *what;
        int fade, gravity, age;
        vec3f d;
        int blend, outage;
        // Blend is the share of life left, rounded down: at age 900 of 1000 it is 255 * 100 / 1000
        // = 25. The positions fit a sideways move of d * age / 5000, so 50 gives 10 after 1000 ms,
        // and a drop of age * age / (10000 * gravity), so gravity 2 gives 50 and -4 a rise of 25.
        // A larger gravity value thus falls more slowly.
        vec3f at;
    } rows[] = {
        {"fade 5 or less: full blend, no motion", 5, 2, 400, vec3f(50, 0, 0), 255, 1, vec3f(100, 100, 100)},
        {"halfway through", 1000, 0, 500, vec3f(50, 0, 0), 127, 500, vec3f(100, 100, 100)},
        {"gravity 0 never moves", 1000, 0, 900, vec3f(50, 0, 0), 25, 900, vec3f(100, 100, 100)},
        {"moving and falling", 1000, 2, 1000, vec3f(50, 0, 0), 0, 1000, vec3f(110, 100, 50)},
        {"age capped at the fade", 1000, 2, 3000, vec3f(50, 0, 0), 0, 1000, vec3f(110, 100, 50)},
        {"negative gravity rises", 1000, -4, 1000, vec3f(0, 0, 0), 0, 1000, vec3f(100, 100, 125)},
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        particle *p = add(partsmoke, vec3f(100, 100, 100), r.d, r.fade, 1, r.gravity);
        ASSERT_NE(p, nullptr);
        // Backdating the start ages the particle without moving the clock.
        p->millis = gamemillis - r.age;
        int blend, age;
        vec3f o, d;
        stepparticle(particlerenderers[partsmoke], *p, blend, age, o, d, true);
        EXPECT_EQ(blend, r.blend);
        EXPECT_EQ(age, r.outage);
        EXPECT_NEAR(o.dist(r.at), 0, 1e-3) << o.x << " " << o.y << " " << o.z;
    }
}

TEST_F(Particles, landing)
{
    // The cube's top face, at z 512, is the floor for every row.
    placesolidcube(ivec3(0, 0, 0), 512, 1).visible = 0xc0;
    struct row
    {
        const char *what;
        int type;
        float z, collideheight;
        bool removed;
        int blooddecals;
        // The collide height expected after the step; 0 means it is not checked.
        float newheight;
    } rows[] = {
        {"blood on the floor leaves a decal", partblood, 512.5f, 516, true, 1, 0},
        {"blood above the floor falls on", partblood, 514, 516, false, 0, 513},
        {"blood below no height: the ground is 8 below", partblood, 514, 0, false, 0, 0},
        {"snow below its height vanishes without a decal", partsnow, 514, 516, true, 0, 0},
        {"snow above its height stays", partsnow, 517, 516, false, 0, 516},
    };
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.what);
        cleardecals();
        // Dropped from one unit higher 100 ms ago: now at r.z.
        particle *p = add(r.type, vec3f(100, 100, r.z + 1), vec3f(0, 0, 0), 1000, 1.5f, 1);
        p->millis = gamemillis - 100;
        p->collideheight = r.collideheight;
        int blend, age;
        vec3f o, d;
        stepparticle(particlerenderers[r.type], *p, blend, age, o, d, true);
        // A blend of 0 or less is how stepparticle() reports that the particle is finished. At age
        // 100 of 1000 it would otherwise still be far above 0, so only a landing can cause it
        // here.
        EXPECT_EQ(blend <= 0, r.removed) << blend;
        EXPECT_EQ(decalstate(decalblood).decals, r.blooddecals);
        if(r.blooddecals)
        {
            EXPECT_EQ(decalstate(decalblood).vertices, 6) << "a square of radius 2 x size";
            decalvertex v[6];
            ASSERT_EQ(decalvertices(decalblood, v, 6), 6);
            // Size 1.5 gives a radius of 3, so each corner lies 3 * sqrt(2), about 4.24, from the
            // centre. Taking z from the vertex itself leaves only the horizontal distance.
            for(const decalvertex &q : v) EXPECT_NEAR(q.pos.dist(vec3f(100, 100, q.pos.z)), 3 * std::sqrt(2.0f), 0.2f);
        }
        if(!r.removed && r.newheight)
        {
            EXPECT_NEAR(p->collideheight, r.newheight, 0.2f) << "one above the ground found below";
        }
        // Passes that do not advance particles never touch the ground.
        particle *q = add(r.type, vec3f(100, 100, r.z), vec3f(0, 0, 0), 1000, 1.5f);
        q->collideheight = r.collideheight;
        stepparticle(particlerenderers[r.type], *q, blend, age, o, d, false);
        EXPECT_GT(blend, 0);
        clearparticles();
    }
}

TEST_F(Particles, storageandowners)
{
    physobj a, b;
    // Tracked renderers drop their owners' particles; others keep theirs.
    for(int i = 0; i < 3; i++) add(partmuzzleflash1, vec3f(0, 0, 0), vec3f(0, 0, 0), 100)->owner = &a;
    add(partmuzzleflash1, vec3f(0, 0, 0), vec3f(0, 0, 0), 100)->owner = &b;
    // Same owner as the three muzzle flashes, but in a renderer that is not tracked, so it has to
    // survive both removals below.
    add(partsparks, vec3f(0, 0, 0), vec3f(0, 0, 0), 100)->owner = &a;
    removetrackedparticles(&a);
    particlerenderers[partmuzzleflash1]->update();
    EXPECT_EQ(particlerenderers[partmuzzleflash1]->countparticles(), 1);
    // A null owner removes the tracked particles of every owner, here the one left to b.
    removetrackedparticles(nullptr);
    particlerenderers[partmuzzleflash1]->update();
    particlerenderers[partsparks]->update();
    EXPECT_EQ(particlerenderers[partmuzzleflash1]->countparticles(), 0);
    EXPECT_EQ(particlerenderers[partsparks]->countparticles(), 1);

    // A fade of 5 or less lives for one update.
    clearparticles();
    add(partsparks, vec3f(0, 0, 0), vec3f(0, 0, 0), 5);
    add(partsparks, vec3f(0, 0, 0), vec3f(0, 0, 0), 1000);
    particlerenderers[partsparks]->update();
    EXPECT_EQ(particlerenderers[partsparks]->countparticles(), 2);
    // One millisecond is far less than the fade of 5, so the particle that goes is dropped for
    // having had its update, not for its age.
    gamemillis++;
    particlerenderers[partsparks]->update();
    EXPECT_EQ(particlerenderers[partsparks]->countparticles(), 1);

    // A full array replaces particles; the few renderers are capped by the
    // larger limit as well.
    maxparticles = 20;
    fewparticles = 50;
    initparticles();
    for(int i = 0; i < 100; i++)
    {
        add(partsmoke, vec3f(0, 0, 0), vec3f(0, 0, 0), 1000);
        add(partfireball1, vec3f(0, 0, 0), vec3f(0, 0, 0), 1000);
    }
    EXPECT_EQ(particlerenderers[partsmoke]->countparticles(), 20);
    EXPECT_EQ(particlerenderers[partfireball1]->countparticles(), 20);
    fewparticles = 10;
    initparticles();
    EXPECT_EQ(particlerenderers[partsmoke]->countparticles(), 0) << "a limit change empties every renderer";
    for(int i = 0; i < 100; i++) add(partfireball1, vec3f(0, 0, 0), vec3f(0, 0, 0), 1000);
    EXPECT_EQ(particlerenderers[partfireball1]->countparticles(), 10);

    // List renderers keep their nodes in a shared pool.
    maxparticles = 4000;
    initparticles();
    // Unlike the arrays above, the list must hold all 600 at once, with none replaced.
    for(int i = 0; i < 600; i++) add(parttext, vec3f(0, 0, 0), vec3f(0, 0, 0), 1000);
    EXPECT_EQ(particlerenderers[parttext]->countparticles(), 600);
    clearparticles();
    EXPECT_FALSE(particlerenderers[parttext]->hasparticles());
    // The lens flare renderer keeps no particle of its own to hand back, so callers must not use
    // the result unchecked.
    EXPECT_EQ(particlerenderers[partlensflare]->addparticle(vec3f(0, 0, 0), vec3f(0, 0, 0), 1, 0, 1, 0), nullptr);
}
