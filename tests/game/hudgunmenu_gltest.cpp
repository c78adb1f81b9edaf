// The first-person gun and an in-game menu, as the program draws them on the
// arena: the gun shows while playing, and nothing of it shows while the
// translucent menu is open in front of the player. The program runs on a
// display of its own: the open menu draws its cursor where the pointer is,
// and on the shared display other tests warp the pointer between two shots.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "testfiles.h"

namespace
{
    // Pixels that differ by more than a little between the same rectangle of
    // two shots, as ImageMagick counts them; -1 when it cannot compare.
    int differing(const std::string &a, const std::string &b, int x, int y, int w, int h)
    {
        std::string area = "[" + std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                           std::to_string(y) + "]";
        std::string out = commandoutput("compare -metric AE -fuzz 6% '" + a + area + "' '" + b + area + "' null: 2>&1");
        if(out.empty() || !isdigit(static_cast<unsigned char>(out[0]))) return -1;
        return atoi(out.c_str());
    }
}

TEST(hudgunmenu, thegunhidesbehindnoopenmenu)
{
    ASSERT_TRUE(havetool("compare")) << "ImageMagick is needed (scripts/setup.sh installs it)";
    privatedisplay display;
    ASSERT_TRUE(display.start("640x480x24")) << "Xvfb is needed (scripts/setup.sh installs xvfb)";
    std::string home = testing::TempDir() + "hudgunmenu_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
    // Instagib hands out the rifle, whose long gun reaches up into the
    // middle of the screen where the menu opens. Shots: playing with the gun
    // (a), the menu with the gun on (b) and off (c), playing without it (d).
    // The console's lines are hidden (consize 0): they fade out on their own
    // clock, on slow frames between two of the shots.
    std::string script = "mode 3; map havnhall; consize 0; sleep 1500 [screenshot a.png; showgui main]; "
                         "sleep 3000 [screenshot b.png; hudgun 0]; sleep 4500 [screenshot c.png; cleargui]; "
                         "sleep 6000 [screenshot d.png; hudgun 1; quit]";
    // The child's exit leaks (the GL driver's) are not this test's.
    std::string log = commandoutput("cd '" + home + "' && SDL_AUDIODRIVER=dummy LSAN_OPTIONS=detect_leaks=0 '" GLIMMERHAVN_PROGRAM
                                    "' '-q" + home +
                                    "' -glog.txt -t0 -w640 -h480 '-x" + script + "' >/dev/null 2>&1; echo status $?");
    ASSERT_NE(log.find("status 0"), std::string::npos) << log << readfile(home + "log.txt");
    std::string a = home + "a.png", b = home + "b.png", c = home + "c.png", d = home + "d.png";
    // The gun's corner: the lower right, above the status strip.
    const int gx = 320, gy = 240, gw = 320, gh = 200;
    // The gun is drawn while playing ...
    EXPECT_GT(differing(a, d, gx, gy, gw, gh), 2000);
    // ... the menu opens over the middle ...
    EXPECT_GT(differing(b, d, 200, 100, 240, 240), 2000);
    // ... and while it is open the gun leaves no trace, behind it or beside it
    // (the gun is some 18,000 pixels of the shot; between any two shots the
    // wall torches' fire, wherever the spawn faces them, and a step of the
    // menu's pointer change up to a few hundred).
    int trace = differing(b, c, 0, 40, 640, 400);
    EXPECT_GE(trace, 0);
    EXPECT_LE(trace, 1000);
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}
