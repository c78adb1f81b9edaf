// End to end on material_room: the lava fall, the water fall and the glass
// pane with its environment map as the program draws them, the edit
// display of the materials, and the glare the gun's sparks and the lava give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "effects/gameprogram.h"
#include "testfiles.h"

using namespace gameprogram;

TEST(matscene, fallsglassglareandtheeditdisplay)
{
    if(!havetool("xdotool") || !havetool("convert")) SKIP_MISSING("xdotool and ImageMagick are needed (scripts/setup.sh installs them)");
    privatedisplay display;
    ASSERT_TRUE(display.start("1024x768x24"));
    runningprogram p;
    ASSERT_TRUE(p.makehome("matscene"));
    ASSERT_TRUE(p.installtestworld("material_room"));
    // The start looks north at the lava fall (left), the water fall (right)
    // and the glass pane before them. F9 shoots the scene with and without
    // the glass's environment map, then the edit display with and without
    // `showmat`; F11, while the chaingun fires, with glare and without.
    std::string script =
        "mode 5; map material_room; hudgun 0; consize 0; glare 0; bind F12 attack; "
        "bind F9 [screenshot scene.png; glassenv 0; sleep 300 [screenshot noenv.png; glassenv 1; edittoggle; "
        "sleep 300 [screenshot edit.png; showmat 0; sleep 300 [screenshot editplain.png; showmat 1; edittoggle; "
        "echo (concat scene-done $editing)]]]]; "
        "bind F11 [glare 1; sleep 300 [screenshot glare1.png; glare 0; sleep 300 [screenshot glare0.png; "
        "echo glare-done]]]; "
        "bind F6 quit; sleep 1500 [setweapon 2; echo ready]";
    p.start(script);
    ASSERT_TRUE(p.waitforlog("ready")) << p.log();
    unsigned long win = p.window();
    ASSERT_NE(win, 0u);
    p.key(win, "key", "F9");
    ASSERT_TRUE(p.waitforlog("scene-done")) << p.log();
    p.key(win, "keydown", "F12");
    p.key(win, "key", "F11");
    ASSERT_TRUE(p.waitforlog("glare-done")) << p.log();
    p.key(win, "keyup", "F12");
    p.quitkey(win, "F6");
    const std::string &h = p.home;
    auto mean = [&](const char *shot, const char *box, char channel) { return channelmean(h + shot, box, channel); };
    // Boxes of the 640 x 480 view: the lava fall, the part of the water fall
    // right of the pane, the pane's middle, and the floor where the bullets
    // land with the tracers' way there.
    const char *lava = "30x100+240+120", *water = "12x100+392+120", *glass = "70x60+285+150", *impact = "240x160+200+200";
    ASSERT_GE(mean("scene.png", lava, 'r'), 0);
    // The lava fall glows in its texture's orange; the water fall shows the
    // water colour, blue-green.
    EXPECT_GT(mean("scene.png", lava, 'r'), mean("scene.png", lava, 'b') + 40);
    EXPECT_GT(mean("scene.png", water, 'b'), mean("scene.png", water, 'r') + 20);
    // The pane with the environment map differs from the plain tinted one,
    // which is blue.
    EXPECT_GT(differing(h + "scene.png", h + "noenv.png", 285, 150, 70, 60), 1500);
    EXPECT_GT(mean("noenv.png", glass, 'b'), mean("noenv.png", glass, 'r') + 20);
    // The edit display multiplies what lies behind by the complements of
    // the fills: lava (0, 128, 255) leaves red, water (255, 128, 0) blue,
    // glass (255, 0, 0) cyan; without showmat the falls look as in play.
    // (The pane hides the lava fall's right part.)
    const char *editlava = "16x100+234+120";
    EXPECT_GT(mean("edit.png", editlava, 'r'), mean("edit.png", editlava, 'b') + 80);
    EXPECT_GT(mean("edit.png", water, 'b'), mean("edit.png", water, 'r') + 60);
    EXPECT_LT(mean("edit.png", glass, 'r'), 30);
    EXPECT_GT(mean("edit.png", glass, 'g'), 60);
    EXPECT_GT(differing(h + "edit.png", h + "editplain.png", 234, 120, 16, 100), 1000);
    EXPECT_NEAR(mean("editplain.png", lava, 'b'), mean("scene.png", lava, 'b'), 25);
    // Glare: the sparks, tracers and the lava bleed light, so the view is
    // brighter and differs from the one without.
    EXPECT_GT(differing(h + "glare1.png", h + "glare0.png", 200, 200, 240, 160), 300);
    EXPECT_GT(mean("glare1.png", impact, 'g'), mean("glare0.png", impact, 'g') + 2);
    EXPECT_GT(mean("glare1.png", lava, 'g'), mean("glare0.png", lava, 'g') + 10);
}
