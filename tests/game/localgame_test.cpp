// The local game: a new map or a saved one from the main menu starts the
// own server, joins it as the local client and leaves the menu.
#include <gtest/gtest.h>

#include <string>

#include "edit/editmode_pending.h"
#include "game/game.h"
#include "game/life.h"
#include "game/mapchange.h"
#include "game/mapstart_pending.h"
#include "game/session.h"
#include "net/server.h"
#include "script/script.h"
#include "ui/console.h"
#include "ui/menus.h"
#include "world/mapfile.h"
#include "world/testworld.h"

namespace
{
    struct localgame : TestWorldHome
    {
        void SetUp() override
        {
            makehome("localgame_", "packages/base");
            game::createlocalplayer();
            setvar("mainmenu", 1, false);
            clearconsole();
        }
        void TearDown() override
        {
            droplocalclients(true);
            editmode = false;
            TestWorldHome::TearDown();
        }

        static bool sawline(const char *text)
        {
            for(int i = 0; i < conlines.count; i++)
                if(!strcmp(conlines.line(i).text, text)) return true;
            return false;
        }
    };
}

TEST_F(localgame, newmapjoinsthelocalserverincoopedit)
{
    runscript("newmap 10");
    EXPECT_EQ(localclientcount, 1);
    EXPECT_TRUE(game::isconnected());
    EXPECT_FALSE(game::isremote());
    EXPECT_EQ(game::activemode, 1);
    EXPECT_GE(game::localgameplayer->clientnum, 0);
    EXPECT_EQ(mainmenu, 0);
    EXPECT_EQ(mapsize, 1024);
    EXPECT_TRUE(sawline("\f2game mode is coop edit"));
    // Leaving the local game returns to the menu and forgets the mode.
    runscript("localdisconnect");
    EXPECT_FALSE(game::isconnected());
    EXPECT_EQ(game::localgameplayer->clientnum, -1);
    EXPECT_EQ(mainmenu, 1);
    EXPECT_FALSE(validmode(game::activemode));
}

TEST_F(localgame, asavedmaploadsintoalocalgame)
{
    runscript("newmap 11");
    ASSERT_TRUE(writemapfile("saved"));
    runscript("localdisconnect");
    ASSERT_EQ(mainmenu, 1);
    clearconsole();
    runscript("map saved");
    EXPECT_TRUE(game::isconnected());
    EXPECT_EQ(mainmenu, 0);
    EXPECT_STREQ(game::curmapname, "saved");
    EXPECT_EQ(mapsize, 2048);
    EXPECT_TRUE(sawline("\f2game mode is coop edit"));
    // A map that is not there gives an empty one rather than no game.
    clearconsole();
    runscript("map missing");
    EXPECT_TRUE(game::isconnected());
    EXPECT_STREQ(game::curmapname, "missing");
    EXPECT_TRUE(sawline("\f2game mode is coop edit"));
}

// Classic single player on the own server: the exit ends the match, and the
// server's word starts the intermission.
TEST_F(localgame, theexitendsasingleplayerlevel)
{
    runscript("newmap 10");
    game::changemapclient("splevel", -3);
    ASSERT_EQ(game::activemode, -3);
    EXPECT_TRUE(sawline("\f2game mode is SP"));
    vec3f spot(300, 300, 600);
    int exit = addent(entmapmodel, spot, 0, 0, 29);
    game::resettriggers();
    gameplayer *me = game::localgameplayer;
    me->state = statealive;
    me->pos = vec3f(spot.x, spot.y, spot.z + me->eyeheight);
    clearconsole();
    game::checktriggers();
    EXPECT_EQ(worldents[exit]->triggerstate, 1);
    EXPECT_TRUE(sawline("\f2you reached the exit!"));
    EXPECT_TRUE(game::inintermission);
    EXPECT_TRUE(sawline("\f2intermission:"));
}
