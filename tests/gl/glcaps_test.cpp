/*
 * Checks the parts of the capability code that work on plain strings, so no window or context is
 * made: reading a version number, sorting drivers into classes and keeping the set of extension
 * names.
 */
#include <gtest/gtest.h>

#include "gl/gl_local.h"

TEST(GLCaps, VersionStrings)
{
    // Leading spaces are skipped and text after the minor number is ignored, but the string must
    // start with the number and have both parts: "4" fails for want of a minor version.
    struct { const char *text; bool ok; int major, minor; } cases[] = {
        {"4.5 (Core Profile) Mesa 22.3.6", true, 4, 5},
        {"3.3.0 NVIDIA 535.1", true, 3, 3},
        {"  2.1 Mesa 22.3.6", true, 2, 1},
        {"OpenGL ES 3.2", false, 0, 0},
        {"4", false, 0, 0},
        {"", false, 0, 0},
    };
    for(auto &c : cases)
    {
        int major = 0, minor = 0;
        EXPECT_EQ(parseglversion(c.text, major, minor), c.ok) << c.text;
        // The numbers are compared only after a successful parse; their values after a failure are
        // left open.
        if(c.ok)
        {
            EXPECT_EQ(major, c.major) << c.text;
            EXPECT_EQ(minor, c.minor) << c.text;
        }
    }
    int major = 0, minor = 0;
    EXPECT_FALSE(parseglversion(nullptr, major, minor));
}

TEST(GLCaps, DriverClasses)
{
    // The result is a set of bits, so Mesa on Intel hardware carries two of them, and an unknown
    // driver gives 0. The name Mesa counts in the renderer string too, as the second row shows.
    struct { const char *vendor, *renderer, *version; int driver; } cases[] = {
        {"Mesa/X.org", "llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Core Profile) Mesa 22.3.6", gldrivermesa},
        {"Intel", "Mesa Intel(R) UHD Graphics 620", "4.6 (Core Profile) Mesa 23.0", gldrivermesa | gldriverintel},
        // Mesa is tested first: an ATI vendor with a Mesa renderer is Mesa.
        {"ATI Technologies Inc.", "AMD Radeon (Mesa driver)", "4.6", gldrivermesa},
        {"NVIDIA Corporation", "GeForce GTX 1080", "4.6.0 NVIDIA 535.1", gldrivernvidia},
        {"ATI Technologies Inc.", "Radeon", "4.5.0", gldriveramd},
        {"Advanced Micro Devices, Inc.", "Radeon", "4.6.0", gldriveramd},
        {"Intel Corporation", "Intel HD", "4.5.0 - Build 27", gldriverintel},
        {"Someone", "Something", "3.0", 0},
    };
    for(auto &c : cases) EXPECT_EQ(classifygldriver(c.vendor, c.renderer, c.version), c.driver) << c.vendor << " / " << c.renderer;
}

TEST(GLCaps, ExtensionSetKeepsOneCopy)
{
    addglexts("  GL_TEST_one GL_TEST_two   GL_TEST_one ");
    addglext("GL_TEST_two");
    addglext("GL_TEST_three");
    EXPECT_TRUE(hasglext("GL_TEST_one"));
    EXPECT_TRUE(hasglext("GL_TEST_two"));
    EXPECT_TRUE(hasglext("GL_TEST_three"));
    // A name must match in full; the common prefix of the three stored names is not enough.
    EXPECT_FALSE(hasglext("GL_TEST"));
    EXPECT_FALSE(hasglext(""));
}
