// Entity editing in the running program on a shipped map: a light placed,
// hovered with its markers drawn, dragged with snapping, changed, undone
// and saved.
#include "editprogram.h"

using namespace editprogram;

TEST(entedit, alightisplaceddraggedchangedundoneandsavedonashippedmap)
{
    ASSERT_TRUE(havetool("compare")) << "ImageMagick is needed (scripts/setup.sh installs it)";
    std::string home = freshhome("entedit_");
    // The light goes where the player stands; entautoview then steps back
    // along the view so that the cursor points at it. The grid is set first
    // (a grid change empties the selection). Edits of an unchanged selection
    // share one undo step, so the drag and the change each start from a new
    // selection of the hovered light.
    // Each step waits frames, not a time: the hover, the drag and the
    // shots need frames drawn in between, which a loaded machine draws few
    // of in a second.
    std::string script =
        std::string(framestepsscript) +
        "e1 = [edittoggle; gridpower 4; entdrop 0; newent light 16 255 64 64; entautoview 1; "
        "entcancel; savemap e0; afterframes 10 e2]; "
        "e2 = [screenshot radius1.png; showentradius 0; afterframes 5 e3]; "
        "e3 = [screenshot radius0.png; showentradius 1; echo (concat hovered (enthavesel) (entget)); "
        "entselsnap 1; echo (concat moving (entmoving 1)); afterframes 5 e4]; "
        "e4 = [echo (concat dragging (entmoving)); entmoving 0; savemap e1; entcancel; enttoggle; "
        "entset light 40 0 0 255 0; echo (concat changed (entget)); afterframes 3 e5]; "
        "e5 = [savemap e2; undo; afterframes 3 e6]; "
        "e6 = [echo (concat undone (entget)); undo; afterframes 3 e7]; "
        "e7 = [savemap e3; echo (concat undone (entget)); undo; afterframes 3 e8]; "
        "e8 = [echo (concat removed (entget) (enthavesel)); quit]; "
        "map havnhall; sleep 1500 [afterframes 5 e1]";
    std::string log = runprogram(home, script);
    EXPECT_NE(log.find("hovered 1 light 16 255 64 64 0"), std::string::npos) << log;
    EXPECT_NE(log.find("moving 1"), std::string::npos) << log;
    EXPECT_NE(log.find("dragging 2"), std::string::npos) << log;
    EXPECT_NE(log.find("changed light 40 0 0 255 0"), std::string::npos) << log;
    // The first undo takes the change back, the second the drag.
    size_t undone = log.find("undone light 16 255 64 64 0");
    ASSERT_NE(undone, std::string::npos) << log;
    EXPECT_NE(log.find("undone light 16 255 64 64 0", undone + 1), std::string::npos) << log;
    // The third takes the light away: its slot is free and nothing is hovered.
    EXPECT_NE(log.find("removed  0"), std::string::npos) << log;
    // The drag snapped the light to the grid: the saved maps differ, and
    // after both undos the map is as it was placed.
    EXPECT_FALSE(samemap(home, "e0", "e1")) << log;
    EXPECT_FALSE(samemap(home, "e1", "e2")) << log;
    EXPECT_TRUE(samemap(home, "e0", "e3")) << log;
    // The rings of the light's radius show around it.
    const char *middle = "[400x240+120+120]";
    EXPECT_GT(differing(home + "radius1.png" + middle, home + "radius0.png" + middle), 200);
    if(!HasFailure()) (void)system(("rm -rf '" + home + "'").c_str());
}
