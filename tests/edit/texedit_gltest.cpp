// Texture and shape edits in the running program on a shipped map: turns
// and mirrors that give back the saved map, variant edits read back, and the
// texture browser applying the texture a user clicks.
#include <gtest/gtest.h>

#include <string>

#include "editprogram.h"

using namespace editprogram;

TEST(texedit, turnsandmirrorsgivebackashippedmap)
{
    std::string home = freshhome("texedit_");
    // A cube of 16 at the camera turns to water, so that the cube of 64
    // around it has no symmetry a turn or mirror could hide behind. As for
    // undo, the edited region loses its baked light once before the first
    // save. Then variant edits on the selected face, read back.
    // A new selection takes its grid step in the frames after `setselpos`:
    // each step waits frames, not a time, since on a loaded machine several
    // timers would come due in one frame.
    std::string script =
        std::string(framestepsscript) +
        "t1 = [edittoggle; editinview 0; gridpower 4; p = (getcampos); afterframes 5 t2]; "
        "t2 = [setselpos (at $p 0) (at $p 1) (at $p 2); afterframes 5 t3]; "
        "t3 = [editmat water; cancelsel; gridpower 6; afterframes 5 t4]; "
        "t4 = [setselpos (at $p 0) (at $p 1) (at $p 2); afterframes 5 t5]; "
        "t5 = [rotate 1; rotate 1; rotate 1; rotate 1; flip; flip; savemap r0; afterframes 5 t6]; "
        "t6 = [rotate 1; savemap r1; rotate 1; rotate 1; rotate 1; savemap r2; flip; savemap f1; flip; savemap f2; "
        "rotate -1; rotate -1; rotate -1; rotate -1; savemap r3; rotate 0; "
        "gridpower 4; setselpos (at $p 0) (at $p 1) (at $p 2); afterframes 5 t7]; "
        "t7 = [editface -1 1; gettex; edittex 1; "
        "vcolor 0.5 0.25 2; vdelta [vscale 2; vrotate 1]; vscroll 1 2; "
        "echo (concat colour (getvcolor (getseltex)) scale (getvscale (getseltex)) turn (getvrotate (getseltex))); "
        "echo (concat scroll (getvscroll (getseltex))); vreset; echo (concat reset (getvcolor (getseltex))); quit]; "
        "map havnhall; sleep 1500 [afterframes 5 t1]";
    std::string log = runprogram(home, script);
    EXPECT_FALSE(samemap(home, "r0", "r1")) << log;
    EXPECT_TRUE(samemap(home, "r0", "r2")) << log;
    EXPECT_FALSE(samemap(home, "r0", "f1")) << log;
    EXPECT_TRUE(samemap(home, "r0", "f2")) << log;
    EXPECT_TRUE(samemap(home, "r0", "r3")) << log;
    EXPECT_NE(log.find("rotate needs a count other than 0"), std::string::npos) << log;
    EXPECT_NE(log.find("colour 0.5 0.25 1.0 scale 2.0 turn 1"), std::string::npos) << log;
    EXPECT_NE(log.find("scroll 0.001 0.002"), std::string::npos) << log;
    EXPECT_NE(log.find("reset 1.0 1.0 1.0"), std::string::npos) << log;
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}

TEST(texedit, thebrowserappliesaclickedtexture)
{
    if(!havetool("xdotool") || !havetool("xvfb-run") || !havetool("compare"))
        SKIP_MISSING("xdotool, xvfb-run and ImageMagick are needed (scripts/setup.sh installs them)");
    std::string home = freshhome("texgui_");
    // The pointer turns the view down onto the floor (tests/edit/
    // clicktexture.sh); the cube of 8 under the floor's surface below the
    // eye is selected, its top face given a texture other than slot 5. The
    // browser of eleven slots a page opens, is toggled twice, closed and
    // opened again: the GUI cursor then lies in the middle of its row, on
    // slot 5's cell. The click paints the face and makes slot 5 current.
    // The player stands on a spawn spot, whose entity the downward view
    // would hover: entity editing is off so that the cursor selects cubes.
    // Edit mode names the entities and marks each with a flicker of glow
    // particles; the names are turned off and the markers made as small as
    // they go, so that the spawn spot's do not change the shots.
    // Each shot of the browser comes at least half a second and 5 drawn
    // frames after the step before it; every thumbnail is made in the first
    // frame that shows the browser (texguitime 0), not one a frame.
    std::string script =
        std::string(framestepsscript) +
        "map havnhall; "
        "waitclick = [if (= (getcurtex) 5) [showtexgui 2; sleep 500 [screenshot after.png; "
        "echo (concat applied (getcurtex) (getseltex)); quit]] [sleep 100 waitclick]]; "
        "sleep 1500 [edittoggle; entediting 0; particletext 0; particlesize 20; gridpower 3; echo pointready]; "
        "sleep 3000 [c = (getcampos); setselpos (at $c 0) (at $c 1) (- (at $c 2) 16); n = 0; "
        "while [&& (< $n 20) (= (getseltex) 5)] [edittex 1; n = (+ $n 1)]; "
        "echo (concat old (getseltex) pitch (getcampitch)); texguiwidth 11; texguiheight 1; texguitime 0]; "
        "shotstep = [sleep 500 (concat afterframes 5 $arg1)]; "
        "sleep 3500 [screenshot before.png; showtexgui 1; shotstep b1]; "
        "b1 = [screenshot open.png; showtexgui 0; showtexgui 0; shotstep b2]; "
        "b2 = [screenshot open2.png; showtexgui 2; shotstep b3]; "
        "b3 = [screenshot closed.png; showtexgui 1; shotstep b4]; "
        // Once the panel has been drawn and can take the click.
        "b4 = [echo clickready; waitclick]; "
        "sleep 60000 [quit]";
    std::string out = commandoutput("xvfb-run -a -s '-screen 0 1280x720x24' '" GLIMMERHAVN_SOURCE
                                    "/tests/edit/clicktexture.sh' '" GLIMMERHAVN_PROGRAM "' '" + home + "' '" + script +
                                    "' 2>&1");
    std::string log = readfile(home + "log.txt");
    EXPECT_NE(out.find("status 0"), std::string::npos) << out << log;
    EXPECT_NE(log.find("pitch -90.0"), std::string::npos) << out << log;
    ASSERT_NE(log.find("applied 5 5"), std::string::npos) << out << log;
    std::string at = home;
    // Below the console lines, above the statistics and left of the
    // recent-texture panel: the floor with the selected face, and the
    // browser over it.
    const char *face = "[520x250+20+120]", *browser = face;
    EXPECT_GT(differing(at + "before.png" + face, at + "after.png" + face), 2000) << log;
    EXPECT_GT(differing(at + "before.png" + browser, at + "open.png" + browser), 5000) << log;
    EXPECT_LT(differing(at + "open.png" + browser, at + "open2.png" + browser), 100) << log;
    EXPECT_LT(differing(at + "before.png" + browser, at + "closed.png" + browser), 100) << log;
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}
