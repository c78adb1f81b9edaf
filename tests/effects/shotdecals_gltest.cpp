// End to end: shots at a wall of a shipped map leave decals that show in a
// screenshot and are gone once their life and fade-out have passed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "effects/gameprogram.h"
#include "testfiles.h"

using namespace gameprogram;

TEST(shotdecals, bulletsandascorchshowandfade)
{
    if(!havetool("xdotool") || !havetool("compare")) SKIP_MISSING("xdotool and ImageMagick are needed (scripts/setup.sh installs them)");
    privatedisplay display;
    ASSERT_TRUE(display.start("1024x768x24"));
    runningprogram p;
    ASSERT_TRUE(p.makehome("shotdecals"));
    // Efficiency hands out every gun: the chaingun's bullets leave bullet
    // holes, the rocket a scorch mark. F11 and F9 take three shots a frame
    // or more apart: decals drawn, not drawn, drawn again (the first and last
    // agree once the view and the debris have come to rest). F7 waits out
    // the decals' life (15000 ms) and fade-out (1000 ms). dbgdec reports
    // every decal added.
    std::string script =
        "mode 5; map havnhall; hudgun 0; consize 0; decalfade 15000; dbgdec 1; bind F12 attack; bind F10 [setweapon 3]; "
        "tries = 0; bind F11 [screenshot a.png; decals 0; sleep 150 [screenshot a0.png; decals 1; "
        "sleep 150 [screenshot a1.png; echo (concatword shot-a-done- $tries); tries = (+ $tries 1)]]]; "
        "bind F7 [sleep 16500 [echo waited-out]]; bind F6 quit; "
        "bind F9 [screenshot c.png; decals 0; sleep 150 [screenshot c0.png; decals 1; "
        "sleep 150 [screenshot c1.png; echo (concatword shot-c-done- $tries); tries = (+ $tries 1)]]]; "
        "looks = 0; bind F8 [echo (concatword pitch- $looks) (getcampitch); looks = (+ $looks 1)]; "
        "sleep 2000 [setweapon 2; echo ready-to-fire]";
    p.start(script);
    ASSERT_TRUE(p.waitforlog("ready-to-fire")) << p.log();
    unsigned long win = p.window();
    ASSERT_NE(win, 0u);
    // Spawn spots differ between runs: look down at the floor just ahead,
    // where the decals are large whatever the spot.
    ASSERT_TRUE(lookdown(p, win, -40)) << p.log();
    p.key(win, "keydown", "F12");
    ASSERT_TRUE(p.waitforlog("tris = ")) << "no bullet decal was added\n" << p.log();
    p.key(win, "keyup", "F12");
    p.key(win, "key", "F10");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t bullets = 0;
    for(size_t at = 0; (at = p.log().find("tris = ", at)) != std::string::npos; at++) bullets++;
    p.key(win, "keydown", "F12");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    p.key(win, "keyup", "F12");
    // The rocket's scorch is the next decal the log reports.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t now = bullets;
    while(now <= bullets && std::chrono::steady_clock::now() < end)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now = 0;
        for(size_t at = 0; (at = p.log().find("tris = ", at)) != std::string::npos; at++) now++;
    }
    ASSERT_GT(now, bullets) << "the rocket left no scorch\n" << p.log();
    const std::string h = p.home;
    // The view above the HUD (the console shows no lines).
    const int x = 0, y = 0, w = 640, hh = 400;
    // Each F11 and F9 round counts on from the last (the script's tries).
    // The scorch fades in over 500 ms of game time, which may lag the clock
    // on a loaded machine: look until the view is still (a few pixels of
    // noise allowed) and shows it.
    int round = 0;
    bool shown = false;
    long moved = -1, decalpixels = -1;
    for(; round < 80 && !shown; round++)
    {
        p.key(win, "key", "F11");
        ASSERT_TRUE(p.waitforlog("shot-a-done-" + std::to_string(round) + "\n")) << p.log();
        moved = differing(h + "a.png", h + "a1.png", x, y, w, hh);
        decalpixels = differing(h + "a.png", h + "a0.png", x, y, w, hh);
        shown = moved >= 0 && moved <= 20 && decalpixels > 100;
    }
    ASSERT_TRUE(shown) << "no decal showed in a still view while the decals lived: " << decalpixels
                       << " pixels change with decals off, " << moved << " between two shots";
    p.key(win, "key", "F7");
    ASSERT_TRUE(p.waitforlog("waited-out", 120)) << p.log();
    // Game time may lag the clock on a loaded machine: look again until the
    // decals are gone, for a while.
    // A few pixels of noise are allowed here as above: a decal that still
    // shows changes far more (the shown check asks for more than 100).
    bool gone = false;
    long still = -1, withdecals = -1;
    for(int i = 0; i < 120 && !gone; i++, round++)
    {
        p.key(win, "key", "F9");
        ASSERT_TRUE(p.waitforlog("shot-c-done-" + std::to_string(round) + "\n")) << p.log();
        still = differing(h + "c.png", h + "c1.png", x, y, w, hh);
        withdecals = differing(h + "c.png", h + "c0.png", x, y, w, hh);
        gone = still >= 0 && still <= 20 && withdecals >= 0 && withdecals <= 20;
    }
    EXPECT_TRUE(gone) << "decals still show after their life and fade-out: " << withdecals
                      << " pixels change with decals off, " << still << " between two shots";
    p.quitkey(win, "F6");
    EXPECT_EQ(p.log().find("could not load"), std::string::npos) << p.log();
    if(!HasFailure()) (void)system(("rm -rf '" + h + "'").c_str());
}
