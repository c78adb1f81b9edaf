// End to end: the lamps of a shipped map throw lens flares when the player
// looks up at them. Each view is shot with `flarelights 1` and, some frames
// later, with `flarelights 0`: the flares are the difference. The game is
// paused for both shots, so the lamps' fire stands still between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "effects/gameprogram.h"
#include "testfiles.h"

using namespace gameprogram;

namespace
{
    // The number after the n-th echo of `name` ("name-n value").
    bool logvalue(runningprogram &p, const std::string &name, int n, float &value)
    {
        std::string marker = name + "-" + std::to_string(n) + " ";
        if(!p.waitforlog(marker)) return false;
        std::string log = p.log();
        value = float(atof(log.c_str() + log.find(marker) + marker.size()));
        return true;
    }
}

TEST(lensflares, lampsonashippedmapflarewhenlookedat)
{
    if(!havetool("xdotool") || !havetool("compare") || !havetool("convert"))
        SKIP_MISSING("xdotool and ImageMagick are needed (scripts/setup.sh installs them)");
    privatedisplay display;
    ASSERT_TRUE(display.start("1024x768x24"));
    runningprogram p;
    ASSERT_TRUE(p.makehome("lensflares"));
    // Pair n: F10 pauses, F11 shoots shotNon.png with the flares and
    // switches them off, F12 shoots shotNoff.png and goes on. F8 and F9
    // report the pitch and the yaw.
    std::string script =
        "mode 5; map havnhall; consize 0; flarelights 1; pairs = 0; "
        "bind F10 [paused 1; echo (concatword paused- $pairs)]; "
        "bind F11 [screenshot (concatword shot $pairs on.png); flarelights 0; echo (concatword pair-on- $pairs)]; "
        "bind F12 [screenshot (concatword shot $pairs off.png); flarelights 1; paused 0; "
        "echo (concatword pair-done- $pairs); pairs = (+ $pairs 1)]; "
        "looks = 0; bind F8 [echo (concatword pitch- $looks) (getcampitch); looks = (+ $looks 1)]; "
        "turns = 0; bind F9 [echo (concatword yaw- $turns) (getcamyaw); turns = (+ $turns 1)]; "
        "bind F6 quit; sleep 2000 [echo ready-to-look]";
    p.start(script);
    ASSERT_TRUE(p.waitforlog("ready-to-look")) << p.log();
    unsigned long win = p.window();
    ASSERT_NE(win, 0u);
    std::string winname = std::to_string(win);
    ASSERT_EQ(system(("xdotool mousemove --sync 5 5 mousemove --sync 320 240 windowfocus --sync " + winname).c_str()), 0);

    // Up to about 20 degrees: every spawn spot has a lamp 30 to 45 degrees
    // up within its reach, inside the view at some yaw.
    float pitch = 0;
    for(int looks = 0; looks < 40 && pitch < 20; looks++)
    {
        ASSERT_EQ(system("xdotool mousemove_relative -- 0 -10"), 0);
        p.key(win, "key", "F8");
        ASSERT_TRUE(logvalue(p, "pitch", looks, pitch)) << p.log();
    }
    ASSERT_GE(pitch, 20) << p.log();

    // A pair every 45 degrees or more round the full circle. The upper part
    // of the view, above the gun and the HUD, which sway and count.
    const int x = 0, y = 0, w = 640, h = 260;
    int turns = 0, best = -1;
    long bestpixels = -1;
    float start = 0, last = 0, turned = 0;
    p.key(win, "key", "F9");
    ASSERT_TRUE(logvalue(p, "yaw", turns++, start)) << p.log();
    last = start;
    for(int pair = 0; turned < 360 && pair < 12; pair++)
    {
        // Each key after frames drawn since the one before (paused, the
        // frames go on; timers, which run on game time, would not).
        std::string n = std::to_string(pair) + "\n";
        p.key(win, "key", "F10");
        ASSERT_TRUE(p.waitforlog("paused-" + n)) << p.log();
        usleep(1000000);
        p.key(win, "key", "F11");
        ASSERT_TRUE(p.waitforlog("pair-on-" + n)) << p.log();
        usleep(1000000);
        p.key(win, "key", "F12");
        ASSERT_TRUE(p.waitforlog("pair-done-" + n)) << p.log();
        std::string on = p.home + "shot" + std::to_string(pair) + "on.png",
                    off = p.home + "shot" + std::to_string(pair) + "off.png";
        long pixels = differing(on, off, x, y, w, h);
        ASSERT_GE(pixels, 0) << on;
        if(pixels > bestpixels)
        {
            bestpixels = pixels;
            best = pair;
        }
        float yaw = last, step = 0;
        for(int moves = 0; moves < 40 && step < 45; moves++)
        {
            ASSERT_EQ(system("xdotool mousemove_relative -- 100 0"), 0);
            p.key(win, "key", "F9");
            ASSERT_TRUE(logvalue(p, "yaw", turns++, yaw)) << p.log();
            step = std::fmod(std::fabs(yaw - last), 360.0f);
            if(step > 180) step = 360 - step;
        }
        ASSERT_GE(step, 45) << "the view does not turn\n" << p.log();
        turned += step;
        last = yaw;
    }
    ASSERT_GE(best, 0);
    std::string on = p.home + "shot" + std::to_string(best) + "on.png",
                off = p.home + "shot" + std::to_string(best) + "off.png";
    EXPECT_GT(bestpixels, 60) << "no lamp threw a flare in any direction; the best view is " << on;
    // Flares are added light: the view with them is brighter.
    EXPECT_GT(brightness(on, x, y, w, h), brightness(off, x, y, w, h)) << on;

    p.quitkey(win, "F6");
    EXPECT_EQ(p.log().find("could not load"), std::string::npos) << p.log();
    if(!HasFailure() && !getenv("KEEPTMP")) (void)system(("rm -rf '" + p.home + "'").c_str());
}
