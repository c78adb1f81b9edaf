// End to end: shots on a shipped map draw their particles (muzzle flash,
// tracers, sparks at the impact, the rifle's smoke trail), which are gone
// once their fades have passed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "effects/gameprogram.h"
#include "testfiles.h"

using namespace gameprogram;

namespace
{
    // Takes screenshot `name` through F11 (the script names it after the
    // variable `shotname`) and waits until it is written.
    struct shooter
    {
        runningprogram &p;
        unsigned long win;
        int taken = 0;

        bool shot()
        {
            p.key(win, "key", "F11");
            return p.waitforlog("shot-done-" + std::to_string(taken++) + "\n");
        }
        std::string file(int n) const { return p.home + "shot" + std::to_string(n) + ".png"; }
    };
}

TEST(shotparticles, shotsdrawparticlesthatfade)
{
    if(!havetool("xdotool") || !havetool("compare")) SKIP_MISSING("xdotool and ImageMagick are needed (scripts/setup.sh installs them)");
    privatedisplay display;
    ASSERT_TRUE(display.start("1024x768x24"));
    runningprogram p;
    ASSERT_TRUE(p.makehome("shotparticles"));
    // Efficiency hands out every gun. F11 takes the next numbered screenshot;
    // dbgdec reports each bullet hole, so a shot is known to have hit; the
    // decals outlive the test, so they show in every screenshot after the
    // first shot and only particles come and go.
    std::string script =
        "mode 5; map havnhall; consize 0; decalfade 60000; dbgdec 1; bind F12 attack; "
        "shots = 0; bind F11 [screenshot (concatword shot $shots .png); echo (concatword shot-done- $shots); "
        "shots = (+ $shots 1)]; bind F10 [setweapon 4]; "
        "bind F7 [sleep 2500 [echo (concatword waited-out- $shots)]]; bind F6 quit; "
        "looks = 0; bind F8 [echo (concatword pitch- $looks) (getcampitch); looks = (+ $looks 1)]; "
        "sleep 2000 [setweapon 2; echo ready-to-fire]";
    p.start(script);
    ASSERT_TRUE(p.waitforlog("ready-to-fire")) << p.log();
    unsigned long win = p.window();
    ASSERT_NE(win, 0u);
    // Down at the floor just ahead, whatever the spawn spot.
    ASSERT_TRUE(lookdown(p, win, -40)) << p.log();
    shooter s{p, win};
    // The view left of the gun model (it sways) and above the HUD: the
    // crosshair, where the bullets land, and the way from the muzzle there.
    const int x = 0, y = 0, w = 380, h = 400;
    auto holes = [&] {
        size_t n = 0;
        for(size_t at = 0; (at = p.log().find("tris = ", at)) != std::string::npos; at++) n++;
        return n;
    };

    // The chaingun: a few hits, then a screenshot while it fires.
    p.key(win, "keydown", "F12");
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while(holes() < 4 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(holes(), 4u) << "the bullets did not hit the floor\n" << p.log();
    ASSERT_TRUE(s.shot()) << p.log();
    p.key(win, "keyup", "F12");
    int firing = s.taken - 1;
    // Once the particles have faded (game time may lag the clock on a loaded
    // machine: until two screenshots agree), the view differs from the one
    // taken while firing where the bullets landed.
    long still = -1;
    int after = -1;
    for(int round = 0; round < 20 && after < 0; round++)
    {
        p.key(win, "key", "F7");
        ASSERT_TRUE(p.waitforlog("waited-out-" + std::to_string(s.taken) + "\n", 60)) << p.log();
        ASSERT_TRUE(s.shot());
        ASSERT_TRUE(s.shot());
        still = differing(s.file(s.taken - 2), s.file(s.taken - 1), x, y, w, h);
        if(still >= 0 && still <= 20) after = s.taken - 1;
    }
    ASSERT_GE(after, 0) << "the view never came to rest: " << still << " pixels change between two screenshots";
    long sparks = differing(s.file(firing), s.file(after), x, y, w, h);
    EXPECT_GT(sparks, 200) << "firing the chaingun drew no particles at the impact";

    // The rifle: one shot leaves a smoke trail from the gun to the floor.
    p.key(win, "key", "F10");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    size_t before = holes();
    p.key(win, "keydown", "F12");
    end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while(holes() <= before && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(s.shot());
    p.key(win, "keyup", "F12");
    ASSERT_GT(holes(), before) << "the rifle shot hit nothing\n" << p.log();
    int rifle = s.taken - 1;
    long smoke = differing(s.file(rifle), s.file(after), x, y, w, h);
    EXPECT_GT(smoke, 200) << "the rifle shot drew no smoke or sparks";

    p.quitkey(win, "F6");
    EXPECT_EQ(p.log().find("could not load"), std::string::npos) << p.log();
    if(!HasFailure() && !getenv("KEEPTMP")) (void)system(("rm -rf '" + p.home + "'").c_str());
}
