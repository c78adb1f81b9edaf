// Dynamic lights: adding rules, the lifetime curves, owners, the list's cap,
// the selection of a view's lights, the per-array masks, the shader
// parameters and the colour at a point.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/dynlights.h"
#include "gl/gl.h"
#include "gl/shader.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "shared/runtime.h"
#include "world/solidcube.h"
#include "world/testworld.h"

namespace
{
    // A 1024 world whose lower half is solid (floor top at z 512), the camera
    // above it, every frustum plane open and no fog.
    class Dynlights : public TestWorld
    {
    protected:
        // Copies of the globals the tests overwrite. SetUp fills them before changing anything and
        // TearDown writes them back, so a global that a new test changes needs a copy here and a
        // line in both.
        int savedmax = 0, saveddist = 0, savedmillis = 0;
        float savedfog = 0;
        vec4f savedplanes[frustumplanecount];
        physobj *savedcamera = nullptr;
        dynlighthooks savedhooks;
        physobj camera;

        void SetUp() override
        {
            TestWorld::SetUp();
            savedmax = maxdynlights;
            saveddist = dynlightdist;
            savedmillis = gamemillis;
            savedfog = fogdistance;
            memcpy(savedplanes, frustumplanes, sizeof(savedplanes));
            savedcamera = curcamera;
            savedhooks = currentdynlighthooks();
            // Empty hooks, so that updatedynlights neither moves a light to an owner nor adds one
            // of its own. A test that needs a hook installs it after this.
            setdynlighthooks(dynlighthooks());
            camera.pos = vec3f(512, 512, 600);
            curcamera = &camera;
            // An all-zero plane gives distance 0 for every point, so no light counts as behind it.
            // Tests that need culling overwrite plane 0 afterwards.
            for(vec4f &p : frustumplanes) p = vec4f(0, 0, 0, 0);
            fogdistance = 1e6f;
            maxdynlights = 3;
            dynlightdist = 1024;
            gamemillis = 1000;
            dynlights.shrink(0);
            visibledynlights.shrink(0);
            // Its faces as a map's visible-face pass leaves them: all exposed.
            for(int x = 0; x < 1024; x += 512)
                for(int y = 0; y < 1024; y += 512) placesolidcube(ivec3(x, y, 0), 512, 1).visible = 0x3f;
        }
        // Both lists are emptied together because visibledynlights holds pointers to lights. The
        // world goes last, the reverse of SetUp.
        void TearDown() override
        {
            dynlights.shrink(0);
            visibledynlights.shrink(0);
            maxdynlights = savedmax;
            dynlightdist = saveddist;
            gamemillis = savedmillis;
            fogdistance = savedfog;
            memcpy(frustumplanes, savedplanes, sizeof(savedplanes));
            curcamera = savedcamera;
            setdynlighthooks(savedhooks);
            TestWorld::TearDown();
        }

        // Adds a white light with a black starting colour. With the default fade and peak of 0 it
        // expires in the millisecond it is made.
        static void light(const vec3f &o, float radius, int fade = 0, int peak = 0, int flags = 0, float initradius = 0,
                          physobj *owner = nullptr)
        {
            adddynlight(o, radius, vec3f(1, 1, 1), fade, peak, flags, initradius, vec3f(0, 0, 0), owner);
        }
        // Just above the floor, lighting it.
        static vec3f onfloor(float x, float y) { return vec3f(x, y, 516); }
    };
}

// The camera stands at z 600, so a light at z -424 is exactly 1024 away and still accepted: the
// distance limit is inclusive.
TEST_F(Dynlights, addingrules)
{
    struct
    {
        int maxlights;
        vec3f at;
        float radius;
        bool added;
    } cases[] = {
        {3, vec3f(512, 512, 600 - 1024), 10, true},  // exactly dynlightdist away
        {3, vec3f(512, 512, 600 - 1025), 10, false}, // farther
        {3, vec3f(512, 512, 520), 0, false},         // no radius
        {3, vec3f(512, 512, 520), -5, false},
        {0, vec3f(512, 512, 520), 10, false},        // dynamic lights off
    };
    for(const auto &c : cases)
    {
        // Emptied for each case, so the length afterwards is 1 or 0 for this light alone.
        dynlights.shrink(0);
        maxdynlights = c.maxlights;
        light(c.at, c.radius, 100);
        EXPECT_EQ(dynlights.length, c.added ? 1 : 0) << c.at.z << " " << c.radius << " " << c.maxlights;
    }
    maxdynlights = 0;
    EXPECT_EQ(finddynlights(), 0);
}

// A light expires at gamemillis + fade + peak, and the list is sorted by that time, earliest
// first. Equal times keep the order of adding: radius 10 and radius 30 both expire at 1300, and 10
// stays ahead.
TEST_F(Dynlights, keptinexpiryorder)
{
    light(onfloor(100, 100), 10, 300);         // expires 1300
    light(onfloor(200, 100), 20, 100);         // 1100
    light(onfloor(300, 100), 30, 200, 100);    // 1300, after the first
    light(onfloor(400, 100), 40, 0);           // 1000: this frame only
    ASSERT_EQ(dynlights.length, 4);
    float radii[] = {40, 20, 10, 30};
    for(int i = 0; i < 4; i++) EXPECT_EQ(dynlights[i].radius, radii[i]) << i;
    // The clock still reads 1000, so the light expiring at 1000 goes: a light is dropped once its
    // expiry time is reached, not only when it is past.
    updatedynlights();
    ASSERT_EQ(dynlights.length, 3) << "a light of fade and peak 0 lives until the next update";
    // Exactly the expiry time of the two lights still in the list, which removes both.
    gamemillis = 1300;
    updatedynlights();
    EXPECT_EQ(dynlights.length, 0);
}

// Colours carry an extra 0.001 on top of the curve, hence 0.501 for a half. The half-faded row is
// 350 - 100 = 250 ms into a fade of 500. Grow spreads the radius over peak and fade together: 100
// of 200 ms gives 20 of 40. Shrink has 25 of its 100 ms left, so a quarter of both radius and
// colour.
TEST_F(Dynlights, curves)
{
    struct
    {
        const char *name;
        int fade, peak, flags;
        float initradius, radius;
        int at;                // ms after creation
        float wantradius, wantcolour;
    } cases[] = {
        {"peak ramp", 500, 100, 0, 10, 50, 50, 30, 0.501f},     // colour ramps from 0 to 1 over the peak: 0.5
        {"peak over", 500, 100, 0, 10, 50, 100, 50, 1.001f},
        {"half faded", 500, 100, 0, 10, 50, 350, 50, 0.501f},
        {"grow", 100, 100, DYNLIGHT_GROW, 0, 40, 100, 20, 1.001f},
        {"shrink", 100, 0, DYNLIGHT_SHRINK, 0, 40, 75, 10, 0.251f},
        {"steady", 100, 100, DYNLIGHT_STEADY, 0, 40, 10, 40, 1.001f},
        {"steady shrink without fade", 0, 100, DYNLIGHT_STEADY | DYNLIGHT_SHRINK, 0, 40, 50, 40, 1.001f},
    };
    for(const auto &c : cases)
    {
        dynlights.shrink(0);
        // The previous case moved the clock on, and a light's age counts from the time it was
        // added.
        gamemillis = 1000;
        light(onfloor(512, 512), c.radius, c.fade, c.peak, c.flags, c.initradius);
        gamemillis = 1000 + c.at;
        // Current radius and colour are worked out here from the new time. The row with fade 0
        // checks that shrinking does not divide by a zero fade.
        updatedynlights();
        ASSERT_EQ(dynlights.length, 1) << c.name;
        EXPECT_NEAR(dynlights[0].currentradius, c.wantradius, 1e-4f) << c.name;
        EXPECT_NEAR(dynlights[0].currentcolor.x, c.wantcolour, 1e-4f) << c.name;
        EXPECT_FALSE(std::isnan(dynlights[0].currentradius)) << c.name;
    }
}

TEST_F(Dynlights, ownersfollowedandremoved)
{
    // Static, so that the hook's lambda can use them without a capture.
    static physobj a, b;
    static vec3f muzzle(300, 300, 530);
    dynlighthooks h;
    // For an owner other than a the hook returns without writing, which leaves the light's stored
    // position as it was.
    h.ownerorigin = [](const physobj *owner, vec3f &origin, vec3f &hudorigin) {
        if(owner != &a) return;
        origin = muzzle;
        hudorigin = muzzle + vec3f(0, 0, 2);
    };
    setdynlighthooks(h);
    light(onfloor(100, 100), 10, 500, 0, 0, 0, &a);
    light(onfloor(110, 100), 10, 500, 0, 0, 0, &b);
    light(onfloor(120, 100), 10, 500);
    // All three lights expire at 1500, so they stay in the order added and the indices below refer
    // to a, b and no owner.
    updatedynlights();
    ASSERT_EQ(dynlights.length, 3);
    EXPECT_EQ(dynlights[0].position.x, 300) << "a light follows its owner's muzzle";
    EXPECT_EQ(dynlights[0].hudposition.z, 532);
    EXPECT_EQ(dynlights[1].position.x, 110) << "an owner without a muzzle leaves its light where it was";
    removetrackeddynlights(&a);
    ASSERT_EQ(dynlights.length, 2);
    EXPECT_EQ(dynlights[0].owner, &b);
    // A null owner means every light that has an owner; the light without one stays.
    removetrackeddynlights(nullptr);
    ASSERT_EQ(dynlights.length, 1);
    EXPECT_EQ(dynlights[0].owner, nullptr);
}

// The hook's light has no lifetime. Were it added before the expiry step, the same update would
// drop it and the length would be 0; added after, it lasts until the next update removes it and
// the hook supplies another.
TEST_F(Dynlights, framelightshookrunsafterexpiry)
{
    static int calls;
    // Reset because a static keeps its count if the test is run again in the same process.
    calls = 0;
    dynlighthooks h;
    h.framelights = [] {
        calls++;
        adddynlight(vec3f(512, 512, 516), 20, vec3f(1, 0.75f, 0.5f), 0, 0, 0, 0, vec3f(0, 0, 0), nullptr);
    };
    setdynlighthooks(h);
    for(int frame = 0; frame < 3; frame++)
    {
        gamemillis += 16;
        updatedynlights();
        EXPECT_EQ(dynlights.length, 1) << "each frame's light replaces the last one";
        EXPECT_EQ(dynlights[0].currentradius, 20);
    }
    EXPECT_EQ(calls, 3);
}

TEST_F(Dynlights, listiscapped)
{
    // Each light expires a millisecond after the one before, so the ten too many push out radii 1
    // to 10 and the front of the list is 11.
    for(int i = 0; i < maxdynlightcount + 10; i++) light(onfloor(512, 512), float(i + 1), 1000 + i);
    ASSERT_EQ(dynlights.length, int(maxdynlightcount));
    EXPECT_EQ(dynlights[0].radius, 11) << "the earliest to expire go first";
    EXPECT_EQ(dynlights.last().radius, float(maxdynlightcount + 10));
}

TEST_F(Dynlights, selection)
{
    // One light in open air first, then 70 on the floor at growing distances
    // from the camera, added farthest first.
    light(vec3f(512, 512, 800), 8, 1000);
    // Equal expiry times keep the order of adding, so the scan meets i = 69 first and has its 63
    // candidates at i = 7. Only then are they sorted by distance, which puts i = 7, at x 540, in
    // front although nearer lights exist.
    for(int i = 69; i >= 0; i--) light(onfloor(512 + 4 * i, 512), 8, 1000);
    updatedynlights();
    ASSERT_EQ(finddynlights(), 63);
    for(int i = 0; i < 63; i++)
    {
        EXPECT_EQ(visibledynlights[i]->position.z, 516) << "the light in open air lights nothing";
        if(i)
        {
            EXPECT_LE(visibledynlights[i - 1]->distance, visibledynlights[i]->distance);
        }
    }
    // Scanned in list order: the 63 candidates found first (the farthest
    // added first), none after.
    EXPECT_EQ(visibledynlights[0]->position.x, 512 + 4 * 7);

    // A plane that leaves out everything with x above 600.
    dynlights.shrink(0);
    light(onfloor(700, 512), 8, 1000);
    light(onfloor(520, 512), 8, 1000);
    updatedynlights();
    // The signed distance is 600 - x: -100 for the light at 700, farther out than its radius of 8,
    // and 80 for the one at 520.
    frustumplanes[0] = vec4f(-1, 0, 0, 600);
    ASSERT_EQ(finddynlights(), 1);
    EXPECT_EQ(visibledynlights[0]->position.x, 520);
}

TEST_F(Dynlights, masksandparameters)
{
    // Six lights on the floor all reaching an array's box, added farthest
    // from the camera first; one far from the box.
    for(int i = 5; i >= 0; i--) light(onfloor(512 + 3 * i, 512), 8, 1000);
    light(onfloor(900, 900), 8, 1000);
    updatedynlights();
    // All seven are selected although maxdynlights is 3: that limit applies per array, in
    // calcdynlightmask.
    ASSERT_EQ(finddynlights(), 7);
    vertexarray va;
    va.vertexmin = ivec3(500, 500, 500);
    va.vertexmax = ivec3(530, 530, 520);
    // The mask has six bits per light, lowest bits first, each holding a place in visibledynlights
    // plus one, with 0 for none. Lights 1, 2 and 3 give 1 + 128 + 12288 = 12417. Five lights take
    // 30 bits, and six bits reach 63, the most finddynlights returned in the selection test.
    struct
    {
        int maxlights, mask;
    } cases[] = {
        {3, 1 | 2 << 6 | 3 << 12},
        {5, 1 | 2 << 6 | 3 << 12 | 4 << 18 | 5 << 24},
        {1, 1},
    };
    for(const auto &c : cases)
    {
        maxdynlights = c.maxlights;
        calcdynlightmask(&va);
        EXPECT_EQ(va.nearlights, c.mask) << c.maxlights;
    }
    // A box in the world's corner, out of reach of all seven lights.
    va.vertexmin = ivec3(0, 0, 0);
    va.vertexmax = ivec3(10, 10, 10);
    calcdynlightmask(&va);
    EXPECT_EQ(va.nearlights, 0);
    EXPECT_EQ(setdynlightparams(&va), 0);

    // Set by hand with the second light first, to show that the parameters follow the order of the
    // mask and not that of visibledynlights.
    va.nearlights = 2 | 1 << 6;
    ASSERT_EQ(setdynlightparams(&va), 2);
    const float *pos = findglobalparam("dynlightpos")->fval, *col = findglobalparam("dynlightcolor")->fval;
    const dynlight &second = *visibledynlights[1];
    // Position is stored as -position / radius with 1 / radius in the fourth float, so point * w +
    // xyz is the offset from the light in radii. Here z is -516 / 8 = -64.5.
    EXPECT_FLOAT_EQ(pos[3], 1 / second.currentradius);
    EXPECT_FLOAT_EQ(pos[2], -second.position.z / second.currentradius);
    EXPECT_FLOAT_EQ(col[0], second.currentcolor.x);
    EXPECT_FLOAT_EQ(col[3], visibledynlights[0]->currentcolor.x) << "colours are packed three floats each";
}

TEST_F(Dynlights, colouratapoint)
{
    light(onfloor(700, 512), 20, 1000);
    updatedynlights();
    // The light at 700 is 100 behind this plane with a radius of 20, so the view selects nothing
    // and any colour found below comes from the full list.
    frustumplanes[0] = vec4f(-1, 0, 0, 600);
    ASSERT_EQ(finddynlights(), 0);
    // The light falls off linearly: 10 of 20 units out leaves half of 1.001, and from the radius
    // on nothing.
    struct
    {
        vec3f at;
        float want;
    } cases[] = {
        {onfloor(700, 512), 1.001f},
        {onfloor(710, 512), 0.5005f}, // halfway out
        {onfloor(720, 512), 0},       // at the radius
        {onfloor(760, 512), 0},
    };
    for(const auto &c : cases)
    {
        vec3f colour(0, 0, 0);
        dynlightcolorat(c.at, colour, false);
        EXPECT_NEAR(colour.y, c.want, 1e-4f) << c.at.x << ": models are lit by lights out of view too";
    }
}
