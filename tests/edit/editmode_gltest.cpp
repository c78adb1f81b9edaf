// Edit mode as the program shows it: the cursor and the selection box drawn
// over a shipped map, and the selection commands on a new map.
#include "editprogram.h"

using namespace editprogram;

TEST(editmode, thecursorandtheselectionaredrawn)
{
    ASSERT_TRUE(havetool("compare")) << "ImageMagick is needed (scripts/setup.sh installs it)";
    std::string home = freshhome("editmode_");
    // Playing, then in edit mode the diza at the camera is selected and the
    // view jumps in front of it, wherever the spawn was: shots with the
    // selection, and twice after cancelling it (the scene holds still).
    // Each step waits for frames drawn since the last, not for a time: a
    // loaded machine draws few frames a second. The map is played in
    // instagib (mode 3), which has no items: their models turn with the game
    // clock and would move between the shots by however long the frames took.
    // For the same reason the map's particle emitters stop in edit mode, its
    // entity names are off and its entity markers as small as they go.
    std::string script = std::string(framestepsscript) +
                         "playing = [screenshot play.png; edittoggle; showparticles 0; particletext 0; particlesize 20; "
                         "gridpower 4; afterframes 10 selecting]; "
                         "selecting = [p = (getcampos); setselpos (at $p 0) (at $p 1) (at $p 2); gotosel; "
                         "afterframes 10 selected]; "
                         "selected = [screenshot sel.png; echo (concat editing $editing selected (havesel)); cancelsel; "
                         "afterframes 10 cancelled]; "
                         "cancelled = [screenshot nosel.png; afterframes 10 still]; "
                         "still = [screenshot nosel2.png; echo (concat selected (havesel)); quit]; "
                         "mode 3; map havnhall; afterframes 20 playing";
    std::string log = runprogram(home, script);
    // A part of a larger leaf (-1) or the count of cubes inside, which
    // depends on the spawn the view started from; never none.
    size_t said = log.find("editing 1 selected ");
    ASSERT_NE(said, std::string::npos) << log;
    EXPECT_NE(log.compare(said + 19, 2, "0\n"), 0) << log;
    EXPECT_NE(log.find("selected 0"), std::string::npos) << log;
    std::string play = home + "play.png", sel = home + "sel.png", nosel = home + "nosel.png", nosel2 = home + "nosel2.png";
    // The middle of the screen, clear of the HUD's text, gun and counters.
    const char *middle = "[400x240+120+120]";
    EXPECT_LT(differing(nosel + middle, nosel2 + middle), 100);
    // The selection box shows, and goes with cancelsel ...
    EXPECT_GT(differing(sel + middle, nosel + middle), 500);
    // ... and edit mode's frames are not the game's.
    EXPECT_GT(differing(nosel + middle, play + middle), 500);
    EXPECT_GT(differing(sel + middle, play + middle), 500);
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}

TEST(editmode, selectioncommandsonanewmap)
{
    std::string home = freshhome("editsel_");
    // A few frames give the selection the grid step.
    // The selection at the world's corner lies behind the camera at the
    // centre: the move is refused until `editinview` is off.
    std::string script = std::string(framestepsscript) +
                         "commands = [setselpos 13 7 9; echo (getselpos); movesel -2 2; "
                         "echo (concat inview (getselpos)); editinview 0; movesel -2 2; "
                         "echo (getselpos); movesel 1 3; echo (concat again (getselpos)); newmap 12; gridpower 12; "
                         "setselpos 3000 0 0; echo (concat big (getselpos)); editinview 1; quit]; "
                         "selsave; newmap 10; edittoggle; afterframes 5 commands";
    std::string log = runprogram(home, script);
    EXPECT_NE(log.find("operation only allowed in edit mode"), std::string::npos) << log;
    EXPECT_NE(log.find("\n8.0 0.0 8.0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("selection not in view\ninview 8.0 0.0 8.0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n8.0 0.0 -8.0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("again 8.0 0.0 -8.0"), std::string::npos) << log;
    EXPECT_NE(log.find("big 2048.0 0.0 0.0"), std::string::npos) << log;
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}
