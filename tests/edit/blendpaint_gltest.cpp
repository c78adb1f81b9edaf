// End to end: after a bake of lit_room, whose floor draws tiles over grass
// as its second layer, a key held in blend paint mode stamps a brush under
// the edit cursor; the next frames show the grass where the brush painted,
// without a new bake. Keys go to the window through xdotool, each step
// waiting for the line its bind logs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "testfiles.h"

namespace
{
    const std::string source = GLIMMERHAVN_SOURCE;

    // Pixels of the lower part of the shot (the floor) that are clearly
    // green: the grass layer. -1 when ImageMagick cannot say.
    int grasspixels(const std::string &image)
    {
        std::string out = commandoutput("convert '" + image + "' -crop 640x300+0+150 +repage "
                                        "-fx '(g > r + 0.15 && g > b + 0.15) ? 1 : 0' -format '%[fx:round(mean*w*h)]' info: 2>&1");
        return out.empty() || !isdigit(static_cast<unsigned char>(out[0])) ? -1 : atoi(out.c_str());
    }
}

TEST(blendpaint, astrokeshowsthesecondlayeratonce)
{
    if(!getenv("DISPLAY")) SKIP_MISSING("no display");
    if(!havetool("xdotool") || !havetool("convert"))
        SKIP_MISSING("xdotool and ImageMagick are needed (scripts/setup.sh installs them)");
    // An X server of its own: on the shared display another test's window
    // may hold the keyboard focus, and the keys would go nowhere.
    privatedisplay display;
    ASSERT_TRUE(display.start("640x480x24")) << "Xvfb is needed (scripts/setup.sh installs xvfb)";
    std::string dir = testing::TempDir() + "blendpaint_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    // O: the shot before, then paint mode 4 (min with the inverted brush:
    // the brush's white clears the blend to the bottom layer); P: the paint
    // key; I: paint mode off (no brush preview), the shot after.
    std::string binds = "hudgun 0; consize 0; calclight 0; edittoggle; "
                        "editbind O [screenshot before.png; blendpaintmode 4; setblendbrush \"circle 64 hard\"; echo ready]; "
                        "editbind P [paintblendmap; echo painted]; "
                        "editbind I [blendpaintmode 0; sleep 100 [screenshot after.png; echo done; quit]]; echo started";
    auto waitfor = [&](const char *line) {
        return std::string("i=0; until grep -qx '") + line + "' '" + dir +
               "log.txt' 2>/dev/null; do i=$((i+1)); [ $i -gt 1200 ] && break; sleep 0.05; done; ";
    };
    std::string script = "cd '" + dir + "' && SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 '" GLIMMERHAVN_PROGRAM
                         "' -q'" + dir + "' -k'" + source + "/tests/data' -g'" + dir + "log.txt' -t0 -w640 -h480 -llit_room '-x" +
                         binds + "' >/dev/null 2>&1 & pid=$!; " + waitfor("started") +
                         findwindowscript +
                         "xdotool key --window $w o; " + waitfor("ready") +
                         "xdotool key --window $w p; " + waitfor("painted") +
                         "xdotool key --window $w i; " + waitfor("done") + "wait $pid; echo status $?";
    std::ofstream(dir + "paint.sh") << script << "\n";
    std::string out = commandoutput("timeout -k 10 300 sh '" + dir + "paint.sh' 2>&1");
    std::string log = readfile(dir + "log.txt");
    ASSERT_NE(out.find("status 0"), std::string::npos) << out << log;
    EXPECT_NE(log.find("\npainted\n"), std::string::npos) << log;
    // One bake only, and the brushes of data/blendbrush.cfg all loaded.
    size_t bake = log.find("generated ");
    ASSERT_NE(bake, std::string::npos) << log;
    EXPECT_EQ(log.find("generated ", bake + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("could not"), std::string::npos) << log;
    int before = grasspixels(dir + "before.png"), after = grasspixels(dir + "after.png");
    ASSERT_GE(before, 0);
    EXPECT_LT(before, 50) << "grass showed before painting";
    EXPECT_GT(after, 2000) << "no grass where the brush painted";
    if(!HasFailure()) (void)system(("rm -rf '" + dir + "'").c_str());
}
