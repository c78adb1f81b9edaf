// End to end: the particle emitters of water_room, one of every kind in a
// row, each show something where it stands; removing them takes it away.
// The emitter report (dbgpcull) counts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "effects/gameprogram.h"
#include "testfiles.h"

using namespace gameprogram;

namespace
{
    // The row of water_room: kind, x; at y 264, z 96.
    struct emitterplace
    {
        int kind, x;
    };
    // Left out: kind 8 (no effect; its name text is too small to see from
    // here) and the flares, which the glass pane hides from this place.
    const emitterplace row[] = {{0, 48},   {1, 72},   {2, 96},   {3, 120},  {4, 144},  {5, 168},  {6, 192},
                                {7, 216},  {9, 264},  {10, 288}, {11, 312}, {12, 336}, {13, 360}};
    const float rowy = 264, rowz = 96;
}

TEST(emitters, everykindshowsinwaterroom)
{
    if(!havetool("xdotool") || !havetool("convert")) SKIP_MISSING("xdotool and ImageMagick are needed (scripts/setup.sh installs them)");
    privatedisplay display;
    ASSERT_TRUE(display.start("1024x768x24"));
    runningprogram p;
    ASSERT_TRUE(p.makehome("emitters"));
    ASSERT_TRUE(p.installtestworld("water_room"));
    // F9 enters edit mode, where showparticles 0 stops the emitters, waits
    // out the longest-lived particles and shoots the row, then lets the
    // emitters run again for a moment and shoots it again, three times (a
    // bolt or beam is drawn for one frame in a shape of chance, sometimes
    // mostly outside its box). Caustics and
    // glare would change the picture between the shots; the edit display of
    // materials writes depth, so it would hide the emitters behind the glass.
    std::string script =
        "map water_room; hudgun 0; consize 0; caustics 0; glare 0; fov 110; dbgpcull 1; "
        "steps = 0; bind F7 [echo (concatword pos- $steps) (getcampos) (getcampitch); steps = (+ $steps 1)]; "
        "bind F9 [edittoggle; showmat 0; showparticles 0; sleep 7000 [screenshot off.png; showparticles 1; "
        "sleep 1500 [screenshot on.png; sleep 300 [screenshot on2.png; sleep 300 [screenshot on3.png; echo shots-done]]]]]; "
        "bind F6 quit; sleep 1500 [echo ready]";
    p.start(script);
    ASSERT_TRUE(p.waitforlog("ready")) << p.log();
    unsigned long win = p.window();
    ASSERT_NE(win, 0u);
    // The start faces the row (towards -y); walk backwards until it all
    // fits in the view, stopping short of the water fall down the wall
    // behind (inside it the view wobbles).
    p.key(win, "keydown", "s");
    float x = 0, y = 0, z = 0, pitch = 0;
    int asked = 0;
    auto where = [&]() {
        p.key(win, "key", "F7");
        std::string marker = "pos-" + std::to_string(asked++) + " ";
        if(!p.waitforlog(marker)) return false;
        std::string log = p.log();
        return sscanf(log.c_str() + log.find(marker) + marker.size(), "%f %f %f %f", &x, &y, &z, &pitch) == 4;
    };
    bool arrived = false;
    while(asked < 400 && !arrived)
    {
        ASSERT_TRUE(where()) << p.log();
        arrived = y > 415;
    }
    p.key(win, "keyup", "s");
    ASSERT_TRUE(arrived) << p.log();
    // Until the player has come to rest.
    for(float lasty = -1; asked < 800 && y != lasty;)
    {
        lasty = y;
        ASSERT_TRUE(where()) << p.log();
    }
    // Slow frames may carry the walk on into the water fall: back out of it
    // in short steps.
    for(int steps = 0; steps < 40 && y >= 450; steps++)
    {
        p.key(win, "keydown", "w");
        p.key(win, "keyup", "w");
        for(float lasty = -1; asked < 1200 && y != lasty;)
        {
            lasty = y;
            ASSERT_TRUE(where()) << p.log();
        }
    }
    ASSERT_LT(std::fabs(pitch), 2) << "the view should be level";
    ASSERT_LT(y, 454) << "in the water fall";
    p.key(win, "key", "F9");
    ASSERT_TRUE(p.waitforlog("shots-done")) << p.log();
    p.quitkey(win, "F6");
    std::string log = p.log();
    // All 18 emitters ran while the camera looked at them.
    std::regex report("([0-9]+) emitters, ([0-9]+) particles");
    bool allran = false;
    for(auto it = std::sregex_iterator(log.begin(), log.end(), report); it != std::sregex_iterator(); ++it)
        if((*it)[1] == "18" && std::stoi((*it)[2]) > 0) allran = true;
    EXPECT_TRUE(allran) << log;

    // Looking along the row's normal with a level view, 640 x 480 with a
    // horizontal field of 110 degrees: world x grows to the right.
    const float focal = 320 / std::tan(55 * float(M_PI) / 180), depth = y - rowy;
    ASSERT_GT(depth, 100);
    const std::string on = p.home + "on.png", off = p.home + "off.png";
    const std::string ons[] = {on, p.home + "on2.png", p.home + "on3.png"};
    for(const emitterplace &e : row)
    {
        SCOPED_TRACE("kind " + std::to_string(e.kind));
        int sx = int(320 + (float(e.x) - x) * focal / depth);
        int top = int(240 - (rowz + 36 - z) * focal / depth), bottom = int(240 - (rowz - 6 - z) * focal / depth);
        int half = int(9 * focal / depth);
        long changed = 0;
        for(const std::string &shot : ons)
            changed = std::max(changed, differing(shot, off, sx - half, top, 2 * half, bottom - top));
        EXPECT_GT(changed, 12) << "nothing of the emitter at x " << e.x << " (screen " << sx << ", " << top << ".." << bottom
                               << ")";
    }
    // Away from the row the two shots agree: the walls and the floor (right
    // of the lava pool, whose surface moves).
    EXPECT_LT(differing(on, off, 320, 300, 320, 100), 100);
    EXPECT_LT(differing(on, off, 540, 60, 100, 100), 100);
}
