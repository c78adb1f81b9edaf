// The sky's rules that need no GL: which box faces a turned box shows, and
// whether the frame draws the sky before the world geometry.
#include <gtest/gtest.h>

#include "edit/editmode.h"
#include "effects/sky.h"
#include "render/frame.h"
#include "world/octree.h"

// Box face bits: 0 x = -w, 1 x = +w, 2 y = -w, 3 y = +w, 4 bottom, 5 top.
TEST(skyfaces, turnedboxshowstheoppositeside)
{
    const struct
    {
        int faces, yaw, spin, want;
    } cases[] = {
        // World side y = +w seen: a quarter turn shows it with box face 0.
        {0x08, 90, 0, 0x01},
        {0x01, 90, 0, 0x04},
        {0x02, 90, 0, 0x08},
        {0x04, 90, 0, 0x02},
        {0x01, 180, 0, 0x02},
        {0x04, 180, 0, 0x08},
        {0x01, 270, 0, 0x08},
        {0x08, 270, 0, 0x02},
        {0x04, 270, 0, 0x01},
        // No turn, a whole turn: unchanged; the bottom and top never move.
        {0x15, 0, 0, 0x15},
        {0x2A, 360, 0, 0x2A},
        {0x30, 90, 0, 0x30},
        {0x31, 180, 0, 0x32},
        // Between the quarters or spinning, one side may show any side.
        {0x01, 45, 0, 0x0F},
        {0x24, 1, 0, 0x2F},
        {0x08, 0, 5, 0x0F},
        {0x18, 90, -720, 0x1F},
        {0x30, 45, 3, 0x30},
        {0x00, 45, 3, 0x00},
    };
    for(const auto &c : cases)
        EXPECT_EQ(yawskyfaces(c.faces, c.yaw, c.spin), c.want)
            << "faces 0x" << std::hex << c.faces << std::dec << " yaw " << c.yaw << " spin " << c.spin;
}

TEST(skyfaces, skyfirstrule)
{
    int oldexplicit = explicitsky, oldtexture = skytexture, oldsparkly = sparklyfix, oldsize = mapsize;
    bool oldedit = editmode;
    double oldarea = skyarea;
    mapsize = 1024;
    const double boundary = 6.0 * 1024 * 1024;
    const struct
    {
        int explicitfaces, texture;
        bool edit;
        int sparkly;
        double share;   // of the world's boundary covered by sky faces
        bool want;
    } cases[] = {
        {12, 1, false, 0, 1.0, true},
        {12, 0, false, 0, 1.0, false},
        {12, 0, true, 0, 1.0, true},
        {0, 1, true, 0, 0.0, false},
        {0, 0, false, 1, 0.5, true},
        {0, 0, false, 1, 0.95, false},
        {0, 0, false, 1, 0.9, false},
        {0, 0, false, 0, 0.5, false},
        {12, 0, false, 1, 0.5, true},
        {12, 0, false, 1, 0.95, false},
    };
    for(const auto &c : cases)
    {
        explicitsky = c.explicitfaces;
        skytexture = c.texture;
        editmode = c.edit;
        sparklyfix = c.sparkly;
        skyarea = c.share * boundary;
        EXPECT_EQ(renderskyfirst(), c.want) << "explicit " << c.explicitfaces << " skytexture " << c.texture << " edit "
                                            << c.edit << " sparklyfix " << c.sparkly << " share " << c.share;
    }
    explicitsky = oldexplicit;
    skytexture = oldtexture;
    sparklyfix = oldsparkly;
    mapsize = oldsize;
    editmode = oldedit;
    skyarea = oldarea;
}
