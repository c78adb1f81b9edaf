// The scoreboard drawn by the GUI frame: nothing while hidden, a page with
// its columns and the players' names while the showscores key is held.
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "game/scoreboard.h"
#include "physics/physics.h"
#include "shell/startup.h"
#include "ui/guitest.h"
#include "ui/keys.h"

TEST(scoreboardgl, heldshowscoresdrawsthepage)
{
    REQUIRE_CANVAS();
    guitest::guisettings settings;
    settings.start();
    game::createlocalplayer();
    gameplayer *me = game::localgameplayer;
    dynent *savedlocal = localplayer;
    localplayer = me;
    me->clientnum = 0;
    copybounded(me->name, "Harald");
    me->frags = 12;
    gameplayer *other = game::clientslot(1);
    copybounded(other->name, "Ingrid");
    other->frags = 3;
    game::activemode = 0;
    runscript("keymap 251 SCOREGLKEY; bind SCOREGLKEY showscores");

    auto frame = [] {
        hudcanvas::begin();
        gui3drender();
        return hudcanvas::pixels();
    };
    EXPECT_EQ(hudcanvas::countlit(frame()), 0);

    processkey(251, true);
    std::vector<unsigned char> shown = frame();
    // A panel in the middle of the screen, clear of its edges.
    EXPECT_GT(hudcanvas::countlit(shown, 320, 120, 960, 600), 20000);
    if(hudcanvas::hastesseract())
    {
        std::string text = hudcanvas::ocr("scoreboard");
        for(const char *word : {"frags", "name", "Ingrid", "ffa"})
            EXPECT_NE(text.find(word), std::string::npos) << word << " in: " << text;
    }
    processkey(251, false);
    EXPECT_EQ(hudcanvas::countlit(frame()), 0);

    game::clearclients(false);
    game::playersbynum.shrink(0);
    copybounded(me->name, "unnamed");
    me->frags = 0;
    me->clientnum = -1;
    localplayer = savedlocal;
    settings.finish();
}
