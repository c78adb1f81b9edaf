// End to end: the pools of water_room show their water, each in its own
// variant's colour, waving or flat, and the brick pillar in the second pool
// is reflected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "effects/gameprogram.h"
#include "testfiles.h"

using namespace gameprogram;

TEST(water, poolsshowtheirvariantscolours)
{
    if(!havetool("xdotool") || !havetool("convert")) SKIP_MISSING("xdotool and ImageMagick are needed (scripts/setup.sh installs them)");
    privatedisplay display;
    ASSERT_TRUE(display.start("1024x768x24"));
    runningprogram p;
    ASSERT_TRUE(p.makehome("water"));
    ASSERT_TRUE(p.installtestworld("water_room"));
    // The start looks down the walkway between the two pools (water on the
    // left, water2 on the right). F9 shoots the pools plain, waving and
    // flat, then with the first variant turned red; before those, with the
    // reflection and without. Glare is off: it would add the lava's light.
    std::string script =
        "map water_room; hudgun 0; consize 0; glare 0; "
        "steps = 0; bind F7 [echo (concatword pos- $steps) (getcampos); steps = (+ $steps 1)]; "
        "looks = 0; bind F8 [echo (concatword pitch- $looks) (getcampitch); looks = (+ $looks 1)]; "
        "bind F9 [screenshot refl.png; waterreflect 0; sleep 300 [screenshot norefl.png; waterrefract 0; waterenvmap 0; "
        "sleep 300 [screenshot wave.png; sleep 370 [screenshot wave2.png; sleep 410 [screenshot wave3.png; vertwater 0; "
        "sleep 300 [screenshot flat.png; watercolour 0xFF0000; "
        "sleep 300 [screenshot red.png; echo shots-done]]]]]]]; bind F6 quit; sleep 1500 [echo ready]";
    p.start(script);
    ASSERT_TRUE(p.waitforlog("ready")) << p.log();
    unsigned long win = p.window();
    ASSERT_NE(win, 0u);
    // Walk forward (towards -y) until the camera stands between the pools.
    p.key(win, "keydown", "w");
    bool arrived = false;
    for(int i = 0; i < 400 && !arrived; i++)
    {
        p.key(win, "key", "F7");
        std::string marker = "pos-" + std::to_string(i) + " ";
        ASSERT_TRUE(p.waitforlog(marker)) << p.log();
        std::string log = p.log();
        float x = 0, y = 0, z = 0;
        ASSERT_EQ(sscanf(log.c_str() + log.find(marker) + marker.size(), "%f %f %f", &x, &y, &z), 3);
        arrived = y < 260;
    }
    p.key(win, "keyup", "w");
    ASSERT_TRUE(arrived) << p.log();
    ASSERT_TRUE(lookdown(p, win, -35)) << p.log();
    p.key(win, "key", "F9");
    ASSERT_TRUE(p.waitforlog("shots-done")) << p.log();
    p.quitkey(win, "F6");
    const std::string &h = p.home;
    // Boxes over the left pool (first variant) and the right one (water2).
    const char *left = "40x30+20+150", *right = "40x30+580+150";
    for(const char *shot : {"wave.png", "flat.png"})
    {
        SCOPED_TRACE(shot);
        // The default water colour 0x144650 over the dark pit: blue-green,
        // far from the pale floor tiles.
        double r = channelmean(h + shot, left, 'r'), g = channelmean(h + shot, left, 'g'), b = channelmean(h + shot, left, 'b');
        ASSERT_GE(r, 0);
        EXPECT_GT(g, r + 15);
        EXPECT_GT(b, r + 15);
        EXPECT_LT(g, 170);
    }
    EXPECT_GT(channelmean(h + "red.png", left, 'r'), channelmean(h + "flat.png", left, 'r') + 80) << "the first variant's colour did not apply";
    EXPECT_NEAR(channelmean(h + "red.png", right, 'r'), channelmean(h + "flat.png", right, 'r'), 6) << "water2 took the first variant's colour";
    // The brick pillar stands at the right edge; its reflection reddens the
    // water below it.
    const char *underpillar = "40x40+560+150";
    double withred = channelmean(h + "refl.png", underpillar, 'r'), withoutred = channelmean(h + "norefl.png", underpillar, 'r');
    ASSERT_GE(withred, 0);
    EXPECT_GT(withred, withoutred + 15) << "no reflection of the pillar";
    EXPECT_GT(differing(h + "refl.png", h + "norefl.png", 560, 150, 40, 40), 400);
    // Waves shade the surface unevenly; the flat surface is the same all over
    // up to its normal map. How far the waves have risen depends on the
    // moment of the shot (at their lowest only a few pixels differ), so of
    // three moments apart at least one shows them.
    long waves = 0;
    for(const char *shot : {"wave.png", "wave2.png", "wave3.png"})
        waves = std::max(waves, differing(h + shot, h + "flat.png", 0, 100, 640, 100));
    EXPECT_GT(waves, 20);
}
