// Finishing a surface's sampled lumels into its tile: the anti-aliasing
// filter, dropping and folding uniform tiles, and the blur border.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lighting/lightbake.h"
#include "lighting/lightcolours.h"
#include "lighting/lumelfinish.h"
#include "lighting/lumelgrid.h"
#include "script/script.h"

namespace
{
    // A worker with its own texel buffers, the colour settings and the
    // finishing variables put back afterwards.
    class lumelfinish : public testing::Test
    {
    protected:
        lightworker w;
        std::vector<uchar> colour, direction;
        int savedaa = bakeaa, savedblur = blurlms, savederror = lighterror, savedbump = bumperror, savedsky = blurskylight;
        uchar savedambient[3], savedskycolour[3];

        void SetUp() override
        {
            memcpy(savedambient, ambientcolor, 3);
            memcpy(savedskycolour, skylightcolor, 3);
            setambient(25);
            memset(skylightcolor, 0, 3);
            colour.assign(lightworker::maxlumels * lightworker::maxlumels * 4, 0);
            direction.assign(lightworker::maxlumels * lightworker::maxlumels * 3, 0);
            w.colour = colour.data();
            w.direction = direction.data();
            bakeaa = 0;
            blurlms = 0;
            lighterror = 8;
            bumperror = 3;
            blurskylight = 0;
        }
        void TearDown() override
        {
            memcpy(ambientcolor, savedambient, 3);
            memcpy(skylightcolor, savedskycolour, 3);
            bakeaa = savedaa;
            blurlms = savedblur;
            lighterror = savederror;
            bumperror = savedbump;
            blurskylight = savedsky;
            w.colour = w.direction = nullptr;
        }

        static void setambient(int v) { ambientcolor[0] = ambientcolor[1] = ambientcolor[2] = uchar(v); }

        // A grid whose every sample slot (one extra row and column) is value,
        // sky at the ambient colour, alpha a.
        void grid(int width, int height, int bpp, float value, int a = 255, int type = 0)
        {
            w.width = width;
            w.height = height;
            w.bpp = bpp;
            w.type = type;
            int aa = std::min(1 << bakeaa, 4);
            for(int i = 0; i < (width + 1) * (height + 1) * aa; i++) w.samples[i] = vec3f(value);
            for(int i = 0; i < width * height; i++)
            {
                uchar *s = &w.skybuffer[i * bpp];
                s[0] = s[1] = s[2] = ambientcolor[0];
                if(bpp > 3) s[3] = uchar(a);
                w.directions[i] = vec3f(0, 0, 0);
            }
        }
        vec3f &slot(int x, int y, int i)
        {
            int aa = std::min(1 << bakeaa, 4);
            return w.samples[(y * (w.width + 1) + x) * aa + i];
        }
    };
}

// Level 0 keeps the centre; level 1 averages the centre with the four
// half-lumel samples around it (its own slot 1 and slot 1 of the right,
// lower and lower-right lumels).
TEST_F(lumelfinish, antialiasing)
{
    struct
    {
        int level;
        float expect;
    } cases[] = {{0, 200}, {1, (200 + 100 + 50 + 150 + 250) / 5.0f}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.level);
        bakeaa = c.level;
        grid(4, 4, 3, 40);
        slot(1, 1, 0) = vec3f(200);
        if(c.level > 0)
        {
            slot(1, 1, 1) = vec3f(100);
            slot(2, 1, 1) = vec3f(50);
            slot(1, 2, 1) = vec3f(150);
            slot(2, 2, 1) = vec3f(250);
        }
        EXPECT_EQ(finishsurfacelightmap(w), lumeltileopaque);
        ASSERT_EQ(w.width, 4);
        EXPECT_EQ(colour[(1 * 4 + 1) * 3], uchar(c.expect));
    }
}

TEST_F(lumelfinish, droppingandfolding)
{
    struct
    {
        const char *name;
        int bpp, alpha;
        float value;
        int code, width;
    } cases[] = {
        {"near ambient, no alpha", 3, 255, 30, lumeltileambient, 8},
        {"near ambient, opaque", 4, 255, 30, lumeltileambient, 8},
        {"near ambient, clear", 4, 0, 30, lumeltileambientclear, 8},
        {"near ambient, half alpha folds", 4, 128, 30, lumeltilemixed, 1},
        {"uniform bright folds", 3, 255, 120, lumeltileopaque, 1},
        {"uniform bright and clear folds", 4, 0, 120, lumeltileclear, 1},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        grid(8, 6, c.bpp, c.value, c.alpha);
        // A little variation within lighterror.
        slot(3, 3, 0) = vec3f(c.value + 6);
        EXPECT_EQ(finishsurfacelightmap(w), c.code);
        if(c.code <= lumeltileambient) continue;
        EXPECT_EQ(w.width, c.width);
        EXPECT_EQ(w.height, c.width == 1 ? 1 : 6);
        EXPECT_EQ(colour[0], uchar(c.value + 3));
        if(c.bpp > 3) EXPECT_EQ(colour[3], c.alpha);
    }
    // Beyond lighterror the tile keeps its size.
    grid(8, 6, 3, 120);
    slot(3, 3, 0) = vec3f(130);
    EXPECT_EQ(finishsurfacelightmap(w), lumeltileopaque);
    EXPECT_EQ(w.width, 8);
    EXPECT_EQ(colour[(3 * 8 + 3) * 3], 130);
    // Sky light brighter than the direct light wins per channel.
    grid(4, 4, 3, 60);
    w.skybuffer[(2 * 4 + 2) * 3 + 1] = 90;
    EXPECT_EQ(finishsurfacelightmap(w), lumeltileopaque);
    EXPECT_EQ(colour[(2 * 4 + 2) * 3 + 0], 60);
    EXPECT_EQ(colour[(2 * 4 + 2) * 3 + 1], 90);
}

// A bumped tile of uniform colour folds only when its light directions agree.
TEST_F(lumelfinish, bumpeddirections)
{
    grid(4, 4, 3, 120, 255, 1);
    for(int i = 0; i < 16; i++) w.directions[i] = vec3f(0, 0, 1);
    EXPECT_EQ(finishsurfacelightmap(w), lumeltileopaque);
    EXPECT_EQ(w.width, 1);
    EXPECT_EQ(direction[0], 127);
    EXPECT_EQ(direction[2], 255);

    grid(4, 4, 3, 120, 255, 1);
    for(int i = 0; i < 16; i++) w.directions[i] = i & 1 ? vec3f(1, 0, 1) : vec3f(-1, 0, 1);
    EXPECT_EQ(finishsurfacelightmap(w), lumeltileopaque);
    EXPECT_EQ(w.width, 4);
    EXPECT_EQ(w.height, 4);
    // Light from +x: the direction leans to +x, the sky-free light keeps it steep.
    EXPECT_GT(direction[3], 128);
    EXPECT_LT(direction[0], 128);
    // A lumel no light reached points straight out of the surface.
    grid(4, 4, 3, 120, 255, 1);
    w.directions[5] = vec3f(1, 0, 0);
    finishsurfacelightmap(w);
    EXPECT_EQ(direction[0], 128);
    EXPECT_EQ(direction[2], 255);
}

// With blurlms 2 a 21 x 21 sampled grid becomes a 17 x 17 tile.
TEST_F(lumelfinish, blurborder)
{
    blurlms = 2;
    grid(21, 21, 3, 60);
    for(int y = 0; y < 21; y++) slot(10, y, 0) = vec3f(200);
    EXPECT_EQ(finishsurfacelightmap(w), lumeltileopaque);
    EXPECT_EQ(w.width, 17);
    EXPECT_EQ(w.height, 17);
    // The bright column (now column 8) is spread to its neighbours.
    int row = 8 * 17 * 3;
    EXPECT_LT(colour[row + 8 * 3], 200);
    EXPECT_GT(colour[row + 8 * 3], colour[row + 7 * 3]);
    EXPECT_GT(colour[row + 7 * 3], 60);
    EXPECT_EQ(colour[row + 2 * 3], 60);
}
