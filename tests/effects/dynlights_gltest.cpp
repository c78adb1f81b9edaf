// End to end: a rocket's explosion on a shipped map lights the geometry
// around it. At a tenth of the game speed two screenshots, with the light
// and then with `maxdynlights 0`, show nearly the same moment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "effects/gameprogram.h"
#include "testfiles.h"

using namespace gameprogram;

TEST(dynlights, rocketexplosionlightsthefloor)
{
    if(!havetool("xdotool") || !havetool("compare") || !havetool("convert"))
        SKIP_MISSING("xdotool and ImageMagick are needed (scripts/setup.sh installs them)");
    privatedisplay display;
    ASSERT_TRUE(display.start("1024x768x24"));
    runningprogram p;
    ASSERT_TRUE(p.makehome("dynlights"));
    // F12 fires the rocket launcher (once: its release runs the bind too)
    // and 300 ms of game time later (the rocket has landed, its light
    // lasts 800 ms) takes the screenshot with the light, switches dynamic
    // lights off and takes the next frame's.
    std::string script =
        "mode 5; map havnhall; consize 0; fired = 0; "
        "bind F11 [screenshot shot0.png; echo shot-done-0]; "
        "bind F12 [attack; if (= $fired 0) [fired = 1; sleep 300 [screenshot shot1.png; maxdynlights 0; "
        "sleep 1 [screenshot shot2.png; echo lights-compared]]]]; bind F6 quit; "
        "looks = 0; bind F8 [echo (concatword pitch- $looks) (getcampitch); looks = (+ $looks 1)]; "
        "sleep 2000 [setweapon 3; gamespeed 10; echo ready-to-fire]";
    p.start(script);
    ASSERT_TRUE(p.waitforlog("ready-to-fire")) << p.log();
    unsigned long win = p.window();
    ASSERT_NE(win, 0u);
    // The floor some 60 units ahead: beyond the blast, well inside the light.
    ASSERT_TRUE(lookdown(p, win, -12)) << p.log();
    auto file = [&](int n) { return p.home + "shot" + std::to_string(n) + ".png"; };
    p.key(win, "key", "F11");
    ASSERT_TRUE(p.waitforlog("shot-done-0")) << p.log();
    p.key(win, "keydown", "F12");
    p.key(win, "keyup", "F12");
    ASSERT_TRUE(p.waitforlog("lights-compared")) << p.log();

    // Around the crosshair, left of the gun model.
    const int x = 120, y = 140, w = 300, h = 240;
    double before = brightness(file(0), x, y, w, h), lit = brightness(file(1), x, y, w, h),
           off = brightness(file(2), x, y, w, h);
    ASSERT_GE(before, 0);
    ASSERT_GE(lit, 0);
    ASSERT_GE(off, 0);
    EXPECT_GT(lit, off + 0.03) << "the explosion's light does not brighten the floor: lit " << lit << ", off " << off;
    EXPECT_GT(differing(file(1), file(2), x, y, w, h), 2000);
    EXPECT_LT(off, before + 0.03) << "with maxdynlights 0 the floor is as dark as before the shot";

    p.quitkey(win, "F6");
    EXPECT_EQ(p.log().find("could not load"), std::string::npos) << p.log();
    if(!HasFailure() && !getenv("KEEPTMP")) (void)system(("rm -rf '" + p.home + "'").c_str());
}

