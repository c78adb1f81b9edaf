// The map's light colours as a map script sets them: grey levels widen,
// bytes follow the variables, the sun's direction follows yaw and pitch and
// the sun's stand-in light sits outside the world along it.
#include <gtest/gtest.h>

#include <cmath>

#include "lighting/lightcolours.h"
#include "script/script.h"
#include "world/entities.h"
#include "world/octree.h"

namespace
{
    // Runs script commands and compares the variables, colour bytes and sun globals they change
    // with tables of expected values. Both tests call initargidents first and then make their
    // changes through runscript. intvar reads a variable back by name and gives -1 when the name
    // is unknown or has no integer storage. The globals are shared by the cases, so each test ends
    // with a script that sets them to fixed values.
    int intvar(const char *name)
    {
        const ident *id = lookupident(name);
        return id && id->istorage ? *id->istorage : -1;
    }
}

TEST(lightcolours, greylevelswidenandbytesfollow)
{
    initargidents();
    struct
    {
        const char *script, *var;
        // Can differ from the number in the script: 0x40 repeats in all three bytes as 0x404040,
        // while 0x100 stays as it is and gives bytes 0, 1, 0.
        int value;
        const uchar *bytes;
        uchar r, g, b;
    } cases[] = {
        {"ambient 0x40", "ambient", 0x404040, ambientcolor, 0x40, 0x40, 0x40},
        {"ambient 0x102030", "ambient", 0x102030, ambientcolor, 0x10, 0x20, 0x30},
        {"ambient 0", "ambient", 0x010101, ambientcolor, 1, 1, 1},   // clamped to 1, then widened
        {"skylight 0xFF", "skylight", 0xFFFFFF, skylightcolor, 0xFF, 0xFF, 0xFF},
        {"skylight 0", "skylight", 0, skylightcolor, 0, 0, 0},
        {"sunlight 0x100", "sunlight", 0x100, sunlightcolor, 0, 1, 0},  // 256 is no grey level
        {"sunlight 0xC08040", "sunlight", 0xC08040, sunlightcolor, 0xC0, 0x80, 0x40},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.script);
        runscript(c.script);
        EXPECT_EQ(intvar(c.var), c.value);
        EXPECT_EQ(c.bytes[0], c.r);
        EXPECT_EQ(c.bytes[1], c.g);
        EXPECT_EQ(c.bytes[2], c.b);
    }
    runscript("ambient 0x191919; skylight 0; sunlight 0");
}

TEST(lightcolours, thesunsdirectionanditsstandin)
{
    initargidents();
    struct
    {
        int yaw, pitch;
        // Matches (-sin yaw cos pitch, cos yaw cos pitch, sin pitch), so yaw 270 with pitch 45
        // gives 0.7071 in x and z.
        vec3f dir;
    } cases[] = {
        {0, 90, vec3f(0, 0, 1)},
        {0, 0, vec3f(0, 1, 0)},
        {90, 0, vec3f(-1, 0, 0)},
        {180, -90, vec3f(0, 0, -1)},
        {270, 45, vec3f(0.70710678f, 0, 0.70710678f)},
    };
    runscript("sunlight 0x204060; sunlightscale 2");
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch);
        runscript(("sunlightyaw " + std::to_string(c.yaw) + "; sunlightpitch " + std::to_string(c.pitch)).c_str());
        EXPECT_NEAR(sundirection.x, c.dir.x, 1e-5f);
        EXPECT_NEAR(sundirection.y, c.dir.y, 1e-5f);
        EXPECT_NEAR(sundirection.z, c.dir.z, 1e-5f);
        EXPECT_EQ(sunlightent.type, entlight);
        EXPECT_EQ(sunlightent.attr1, 0);
        // Sunlight bytes times sunlightscale: 0x20 doubled is 0x40.
        EXPECT_EQ(sunlightent.attr2, 0x40);
        EXPECT_EQ(sunlightent.attr3, 0x80);
        EXPECT_EQ(sunlightent.attr4, 0xC0);
        // Outside the world, along the sun from its centre.
        vec3f centre(mapsize * 0.5f, mapsize * 0.5f, mapsize * 0.5f), off = sunlightent.o - centre;
        EXPECT_GE(std::max({std::fabs(off.x), std::fabs(off.y), std::fabs(off.z)}), mapsize * 0.5f);
        // The dot product with a unit vector equals the length only when both point the same way.
        EXPECT_NEAR(off.dot(sundirection), off.magnitude(), 1e-2f * off.magnitude());
    }
    runscript("sunlight 0; sunlightscale 1; sunlightyaw 0; sunlightpitch 90");
}
