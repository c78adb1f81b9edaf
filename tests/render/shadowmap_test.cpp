// The shadow map's settings and geometry without drawing: the direction
// from the angle and the guess from the map's lights and models, the
// ambient colour's grey levels, casters kept to the map's depth range and
// area, and the map rectangle of a caster.
#include <gtest/gtest.h>

#include "physics/physics.h"
#include "render/camera.h"
#include "render/rendertarget.h"
#include "render/shadowmap.h"
#include "script/script.h"
#include "world/entities.h"

namespace
{
    void expectdir(float x, float y)
    {
        EXPECT_NEAR(shadowdir.x, x, 1e-6f);
        EXPECT_NEAR(shadowdir.y, y, 1e-6f);
        EXPECT_EQ(shadowdir.z, 1);
    }
}

TEST(shadowmapsettings, angleandguesseddirection)
{
    initargidents();
    struct anglecase
    {
        int angle;
        float x, y;
    } cases[] = {{0, 0, 0.7071068f}, {90, -0.7071068f, 0}, {180, 0, -0.7071068f}, {270, 0.7071068f, 0}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.angle);
        setvar("shadowmapangle", c.angle);
        expectdir(c.x, c.y);
    }

    // A light of radius 0 at (100, 0) and a map model at the origin: the
    // light lies towards +x.
    ASSERT_EQ(worldents.length, 0);
    worldent light, model;
    light.type = entlight;
    light.attr1 = 0;
    light.o = vec3f(100, 0, 50);
    model.type = entmapmodel;
    model.o = vec3f(0, 0, 0);
    worldents.add(&light);
    worldents.add(&model);
    setvar("shadowmapangle", 90);
    guessshadowdir();
    expectdir(-0.7071068f, 0);
    setvar("shadowmapangle", 0);
    guessshadowdir();
    expectdir(0.7071068f, 0);
    // Without a light of radius 0 nothing changes.
    light.attr1 = 200;
    setvar("shadowmapangle", 180);
    setvar("shadowmapangle", 0);
    guessshadowdir();
    expectdir(0, 0.7071068f);
    worldents.shrink(0);
}

TEST(shadowmapsettings, ambientgreylevels)
{
    initargidents();
    struct ambientcase
    {
        int set, stored;
    } cases[] = {{0, 0}, {1, 0x010101}, {0x80, 0x808080}, {255, 0xFFFFFF}, {256, 0x000100}, {0x123456, 0x123456}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.set);
        setvar("shadowmapambient", c.set);
        EXPECT_EQ(shadowmapambient, c.stored);
    }
    setvar("shadowmapambient", 0);
}

// Casters count only while the map is drawn and inside its depth range
// below the focus and its area around the focus along the light.
TEST(shadowmapgeometry, castersandtheirrectangle)
{
    physobj cam;
    cam.pos = vec3f(0, 0, 100);
    cam.yaw = 0;
    cam.pitch = 0;
    physobj *old = curcamera;
    curcamera = &cam;
    shadowdir = vec3f(0, 0.7071068f, 1);
    shadowfocus = vec3f(0, 96, 132);

    EXPECT_FALSE(castsshadow(vec3f(0, 96, 100), 4));
    inshadowmap = true;
    struct castcase
    {
        vec3f centre;
        float radius;
        bool casts;
    } cases[] = {
        {vec3f(0, 96, 100), 4, true},
        {vec3f(0, 96, 140), 4, false},               // above the focus
        {vec3f(0, 96 - 0.7071068f * 261, 132 - 256 - 5), 4, false},   // below the depth range
        {vec3f(0, 96 - 0.7071068f * 259, 132 - 256 - 3), 4, true},    // reaching into it
        {vec3f(200, 96, 100), 4, false},             // beside the map
        {vec3f(95, 96, 100), 4, true},
        // Lower casters are found further back along the light.
        {vec3f(0, 96 - 0.7071068f * 100 - 90, 32), 4, true},
        {vec3f(0, 96 + 90, 32), 4, false},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.centre.x << " " << c.centre.y << " " << c.centre.z);
        EXPECT_EQ(castsshadow(c.centre, c.radius), c.casts);
    }
    inshadowmap = false;

    // Looking along +y from (0, 0, 100) the map is centred ahead: a point
    // ahead at the map's radius on the camera's height lies at its centre
    // in x and at the light's slope times the height difference in y.
    float x1, y1, x2, y2;
    calcshadowmapbb(vec3f(0, shadowmapradius, 100), 0, 0, x1, y1, x2, y2);
    EXPECT_NEAR(x1, 0, 0.02f);
    EXPECT_NEAR(x2, 0, 0.02f);
    EXPECT_NEAR(y1, 0, 0.02f);
    // The radius widens the rectangle by itself, the vertical extent by the
    // light's slope.
    calcshadowmapbb(vec3f(0, shadowmapradius, 100), 10, 20, x1, y1, x2, y2);
    EXPECT_NEAR((x2 - x1) * shadowmapradius, 20, 0.01f);
    EXPECT_NEAR((y2 - y1) * shadowmapradius, 20 + 2 * 0.7071068f * 20, 0.01f);
    curcamera = old;
}
