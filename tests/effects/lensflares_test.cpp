// Lens flares: which lights make them and how strong, the limit of a frame,
// lights hidden behind the world, the flare entities' rules and the sprites
// of the chain with their sparkles.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "edit/editmode.h"
#include "effects/particles/lensflares.h"
#include "lighting/light.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "shared/runtime.h"
#include "world/octree.h"
#include "world/testworld.h"

namespace
{
    // An empty world of 4096 with the camera at (100, 500, 600) looking
    // along +x (right is -y, up +z); the view is cut only by the plane
    // through the camera facing forward, with the fog 1000 ahead.
    class LensFlares : public TestWorld
    {
    protected:
        physobj eye;
        physobj *savedcamera = nullptr;
        vec3f saveddir, savedright, savedup;
        vec4f savedplanes[frustumplanecount];
        float savedfog = 0;
        int savedmillis = 0, savedlights = 0, savedsize = 0, savedcutoff = 0;

        void SetUp() override
        {
            TestWorld::SetUp();
            makeworld(12, facesempty);
            savedcamera = curcamera;
            saveddir = viewdir;
            savedright = viewright;
            savedup = viewup;
            for(int i = 0; i < frustumplanecount; i++) savedplanes[i] = frustumplanes[i];
            savedfog = fogdistance;
            savedmillis = gamemillis;
            savedlights = flarelights;
            savedsize = flaresize;
            savedcutoff = flarecutoff;

            eye.pos = vec3f(100, 500, 600);
            curcamera = &eye;
            viewdir = vec3f(1, 0, 0);
            viewright = vec3f(0, -1, 0);
            viewup = vec3f(0, 0, 1);
            for(vec4f &p : frustumplanes) p = vec4f(0, 0, 0, 0);
            frustumplanes[frustumnear] = vec4f(viewdir, -viewdir.dot(eye.pos));
            fogdistance = 1000;
            gamemillis = 12345;
            flarelights = 1;
            flaresize = 100;
            flarecutoff = 1000;
            clearlightcache(-1);
            lensflares.clear();
        }
        void TearDown() override
        {
            lensflares.clear();
            editmode = false;
            inglarepass = inreflection = false;
            inrefraction = 0;
            curcamera = savedcamera;
            viewdir = saveddir;
            viewright = savedright;
            viewup = savedup;
            for(int i = 0; i < frustumplanecount; i++) frustumplanes[i] = savedplanes[i];
            fogdistance = savedfog;
            gamemillis = savedmillis;
            flarelights = savedlights;
            flaresize = savedsize;
            flarecutoff = savedcutoff;
            TestWorld::TearDown();
            clearlightcache(-1);
        }

        // A light at the camera plus offset, coloured (r, g, b).
        int light(const vec3f &offset, int radius, int r = 200, int g = 100, int b = 40)
        {
            int id = addent(entlight, eye.pos + offset, radius, r, g);
            worldents[id]->attr4 = short(b);
            clearlightcache(-1);
            return id;
        }
        static const flare &first() { return lensflares.flares[0]; }
    };
}

// Lights with a radius fade out towards it and must be in view before the
// fog; radius 0 lights are full strength, sparkle, grow with distance and
// show beyond the fog; nothing behind the camera.
TEST_F(LensFlares, lightflaresbydistanceandview)
{
    struct
    {
        vec3f offset;
        int radius;
        bool flares;
        uchar colour[3];
        float size;
        bool sparkle;
    } cases[] = {
        {vec3f(120, 90, 0), 200, true, {50, 25, 10}, 20, false},     // 150 of 200: strength 0.25
        {vec3f(160, 120, 0), 200, true, {0, 0, 0}, 20, false},       // at the radius: strength 0
        {vec3f(160.8f, 120.6f, 0), 200, false, {}, 0, false},        // 201: out of reach
        {vec3f(1200, 0, 0), 2000, false, {}, 0, false},              // beyond the fog
        {vec3f(-50, 0, 0), 200, false, {}, 0, false},                // behind the camera
        {vec3f(300, 0, 400), 0, true, {200, 100, 40}, 500, true},    // sun-like, 500 away
        {vec3f(1200, 0, 500), 0, true, {200, 100, 40}, 1300, true},  // sun-like beyond the fog
        {vec3f(-300, 0, 0), 0, false, {}, 0, false},                 // sun-like behind
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.offset.x << " " << c.offset.y << " " << c.offset.z << " r" << c.radius);
        clearents();
        light(c.offset, c.radius);
        makelightflares();
        ASSERT_EQ(lensflares.countparticles(), c.flares ? 1 : 0);
        if(!c.flares) continue;
        const flare &f = first();
        EXPECT_EQ(f.o, eye.pos + c.offset);
        EXPECT_EQ(f.centre, eye.pos + vec3f(c.offset.x, 0, 0)) << "the nearest point of the view axis";
        EXPECT_EQ(f.color[0], c.colour[0]);
        EXPECT_EQ(f.color[1], c.colour[1]);
        EXPECT_EQ(f.color[2], c.colour[2]);
        EXPECT_NEAR(f.size, c.size, 0.01f);
        EXPECT_EQ(f.sparkle, c.sparkle);
    }
    // The size follows flaresize.
    clearents();
    light(vec3f(100, 0, 0), 500);
    flaresize = 250;
    makelightflares();
    ASSERT_EQ(lensflares.countparticles(), 1);
    EXPECT_FLOAT_EQ(first().size, 50);
}

// No flares without flarelights or in edit mode, and every frame starts
// anew: a light gone is a flare gone.
TEST_F(LensFlares, switchedoffandemptiedeachframe)
{
    int id = light(vec3f(100, 0, 0), 0);
    makelightflares();
    EXPECT_EQ(lensflares.countparticles(), 1);
    EXPECT_TRUE(lensflares.hasparticles());
    inglarepass = true;
    EXPECT_FALSE(lensflares.hasparticles()) << "not in the glare pass";
    inglarepass = false;
    inreflection = true;
    EXPECT_FALSE(lensflares.hasparticles()) << "not in a water reflection";
    inreflection = false;
    inrefraction = 1;
    EXPECT_FALSE(lensflares.hasparticles()) << "not in a water refraction";
    inrefraction = 0;

    flarelights = 0;
    makelightflares();
    EXPECT_EQ(lensflares.countparticles(), 0);
    flarelights = 1;
    editmode = true;
    makelightflares();
    EXPECT_EQ(lensflares.countparticles(), 0);
    editmode = false;
    worldents[id]->type = entspotlight;
    clearlightcache(-1);
    makelightflares();
    EXPECT_EQ(lensflares.countparticles(), 0) << "only lights flare";
}

// A wall between the light and the camera hides the flare however bright
// the light; the same light in the open flares.
TEST_F(LensFlares, blockedlightmakesnone)
{
    light(vec3f(200, 0, 0), 0, 255, 255, 255);
    light(vec3f(200, 0, 100), 5000, 255, 255, 255);
    makelightflares();
    EXPECT_EQ(lensflares.countparticles(), 2);
    // A solid block in front of the camera covering both lines.
    for(int z : {576, 640}) solidfaces(lookupcube(ivec3(192, 448, z), 64));
    makelightflares();
    EXPECT_EQ(lensflares.countparticles(), 0);
    // addflare itself asks for the sight line.
    addflare(eye.pos + vec3f(200, 0, 0), eye.pos, 255, 255, 255, 1, 10, false);
    EXPECT_EQ(lensflares.countparticles(), 0);
    addflare(eye.pos + vec3f(0, 0, -50), eye.pos, 255, 255, 255, 1, 10, false);
    EXPECT_EQ(lensflares.countparticles(), 1);
}

// At most 64 flares a frame: the 65th light (and any later addflare) is
// dropped.
TEST_F(LensFlares, sixtyfifthflaredropped)
{
    for(int i = 0; i < 65; i++) light(vec3f(100 + i, float(i % 8), 0), 0);
    makelightflares();
    EXPECT_EQ(lensflares.countparticles(), 64);
    EXPECT_EQ(lensflares.flares[63].o, eye.pos + vec3f(163, 7, 0));
    addflare(eye.pos + vec3f(50, 0, 0), eye.pos, 1, 1, 1, 1, 1, false);
    EXPECT_EQ(lensflares.countparticles(), 64);
    EXPECT_EQ(lensflares.flares[63].o, eye.pos + vec3f(163, 7, 0)) << "the last flare is kept";
    clearents();
    light(vec3f(100, 0, 0), 0);
    makelightflares();
    EXPECT_EQ(lensflares.countparticles(), 1);
}

// Flare entities do not need flarelights; sun-like ones are full strength
// and show beyond the fog, the others fade with the squared distance from
// the view axis and vanish at flarecutoff.
TEST_F(LensFlares, particleentityflares)
{
    flarelights = 0;
    struct
    {
        vec3f offset;
        bool sun, flares;
        uchar red;
        float size;
    } cases[] = {
        {vec3f(300, 20, 0), false, true, 120, 20},    // 400 of 1000: strength 0.6
        {vec3f(300, 0, 10), false, true, 180, 20},    // 100: 0.9
        {vec3f(300, 40, 0), false, false, 0, 0},      // 1600: past the cutoff
        {vec3f(1200, 0, 0), false, false, 0, 0},      // beyond the fog
        {vec3f(-10, 0, 0), false, false, 0, 0},       // behind
        {vec3f(1200, 0, 500), true, true, 200, 1300}, // sun beyond the fog
        {vec3f(300, 400, 0), true, true, 200, 500},   // sun far off the axis
        {vec3f(-300, 0, 0), true, false, 0, 0},       // sun behind
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.offset.x << " " << c.offset.y << " " << c.offset.z << " sun " << c.sun);
        makelightflares();
        particleflare(eye.pos + c.offset, 200, 0, 0, c.sun, !c.sun);
        ASSERT_EQ(lensflares.countparticles(), c.flares ? 1 : 0);
        if(!c.flares) continue;
        EXPECT_NEAR(first().color[0], c.red, 1);
        EXPECT_NEAR(first().size, c.size, 0.01f);
        EXPECT_EQ(first().sparkle, !c.sun);
    }
    flarecutoff = 0;
    makelightflares();
    particleflare(eye.pos + vec3f(300, 0, 0), 200, 0, 0, false, false);
    EXPECT_EQ(lensflares.countparticles(), 0) << "a cutoff of 0 leaves nothing";
}

// The chain runs from past the light through the centre to the far side;
// sparkles sit on the light, keep one colour channel each and take the star
// cells 6..15 in turn, starting after gamemillis / 10.
TEST_F(LensFlares, spritesandsparklecells)
{
    flare f;
    f.o = vec3f(300, 500, 700);
    f.centre = vec3f(100, 500, 700);
    f.size = 100;
    f.color[0] = 200;
    f.color[1] = 150;
    f.color[2] = 100;
    f.sparkle = false;
    flaresprite s[12];
    makelightflares();
    ASSERT_EQ(lensflares.sprites(f, s), 9);
    const int cells[9] = {2, 3, 1, 3, 0, 5, 5, 5, 5};
    const float along[9] = {1.3f, 1.0f, 0.5f, 0.2f, 0, -0.25f, -0.4f, -0.6f, -1.0f};
    const float scale[9] = {0.04f, 0.1f, 0.2f, 0.05f, 0.04f, 0.07f, 0.02f, 0.04f, 0.03f};
    const int alpha[9] = {153, 102, 77, 77, 77, 127, 153, 102, 51};
    for(int i = 0; i < 9; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].cell, cells[i]);
        EXPECT_NEAR(s[i].pos.x, 100 + 200 * along[i], 0.001f);
        EXPECT_EQ(s[i].pos.y, 500);
        EXPECT_NEAR(s[i].size, 100 * scale[i], 0.0001f);
        EXPECT_EQ(s[i].color[0], 200);
        EXPECT_EQ(s[i].color[2], 100);
        EXPECT_EQ(s[i].color[3], alpha[i]);
    }
    EXPECT_EQ(lensflares.shine, 1234) << "no sparkles, no turn";

    // Four sparkling flares: 12 sparkles, cells 6..15 in order from
    // (1234 + 1) % 10 + 6 = 11, each keeping red, green or blue.
    f.sparkle = true;
    std::vector<int> seen;
    for(int n = 0; n < 4; n++)
    {
        ASSERT_EQ(lensflares.sprites(f, s), 12);
        for(int k = 9; k < 12; k++)
        {
            seen.push_back(s[k].cell);
            EXPECT_EQ(s[k].pos, f.o);
            EXPECT_EQ(s[k].color[3], 255);
            for(int c = 0; c < 3; c++) EXPECT_EQ(s[k].color[c], c == k - 9 ? f.color[c] : 0) << k;
        }
    }
    const std::vector<int> expect = {11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(seen, expect);
    EXPECT_EQ(std::set<int>(seen.begin(), seen.end()).size(), 10u);
    // The next frame starts again from its own gamemillis.
    gamemillis = 20000;
    makelightflares();
    lensflares.sprites(f, s);
    EXPECT_EQ(s[9].cell, 7);
}
