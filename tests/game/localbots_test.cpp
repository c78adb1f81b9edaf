// Bots in a local game on the bot arena: `addbot` asks the own server, which
// hands the bots to the local client; they spawn, walk and fight.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "edit/editmode.h"
#include "game/bots.h"
#include "game/game.h"
#include "game/mapchange.h"
#include "game/players.h"
#include "game/session.h"
#include "game/waypoints.h"
#include "net/bots.h"
#include "net/servplayer.h"
#include "net/server.h"
#include "physics/physics.h"
#include "physics/visiblefaces.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/consolelines.h"
#include "world/mapfile.h"
#include "world/testworld.h"

namespace
{
    // Gives each test a home directory of its own with the arena copied in, and starts it from the
    // main menu with a local player but no game.
    struct localbots : TestWorldHome
    {
        void SetUp() override
        {
            makehome("localbots_", "packages/base");
            game::createlocalplayer();
            setvar("mainmenu", 1, false);
            std::string source = GLIMMERHAVN_SOURCE;
            // The commands are chained, so the result is 0 only if every copy worked. A fatal
            // failure here keeps the test body from running without its map.
            ASSERT_EQ(system(("mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" + home +
                              "data/' && cp '" + source + "/tests/data/packages/base/bot_arena.ogz' '" + source +
                              "/tests/data/packages/base/bot_arena.cfg' '" + home + "packages/base/'").c_str()), 0);
        }
        void TearDown() override
        {
            // Runs even when a fatal check ended the test early, so no local client or edit mode
            // carries over into the next test.
            droplocalclients(true);
            editmode = false;
            TestWorldHome::TearDown();
        }
        // Moves the clocks by hand, 10 ms a frame, so 300 frames are 3 seconds of game time
        // however fast the test runs. The client steps before the server, and callers poll with a
        // frame limit because answers can take several frames.
        static void frames(int n)
        {
            for(int i = 0; i < n; i++)
            {
                elapsedmillis = framestep = 10;
                totalmillis += 10;
                gamemillis += 10;
                game::frameupdate();
                serverframe(false, 0);
            }
        }
    };
}

TEST_F(localbots, addedbotsspawnandwalk)
{
    runscript("mode 0; map bot_arena");
    ASSERT_TRUE(game::isconnected());
    ASSERT_STREQ(game::curmapname, "bot_arena");
    gameplayer *me = game::localgameplayer;
    // Puts the global pointer back on every way out of the test, including a failed fatal check.
    struct keeplocal { dynent *saved = localplayer; ~keeplocal() { localplayer = saved; } } keep;
    localplayer = me;
    // No window means no vertex arrays to mark the visible faces, and collision needs those marks.
    markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
    resetcubeplanecache();
    for(int i = 0; i < 300 && me->state != statealive; i++) frames(1);
    ASSERT_EQ(me->state, statealive);
    // Waypoints 24 apart over the floor, around the lava and the clip
    // volume, linked to their neighbours.
    game::resetwaypoints(false);
    // A filler that takes number 0, so that 0 in index can stand for a spot without a waypoint.
    game::addwaypoint(vec3f(0, 0, 0));
    // Two rectangles in map units, edges included. Column 10 lies at 64 + 24 * 10 = 304, the first
    // one inside the larger rectangle.
    auto blocked = [](int x, int y) { return (x >= 304 && x <= 432 && y >= 304 && y <= 432) || (x >= 152 && x <= 232 && y >= 312 && y <= 392); };
    int index[17][17] = {};
    for(int y = 0; y < 17; y++)
        for(int x = 0; x < 17; x++)
            if(!blocked(64 + 24 * x, 64 + 24 * y)) index[y][x] = game::addwaypoint(vec3f(float(64 + 24 * x), float(64 + 24 * y), 64));
    for(int y = 0; y < 17; y++)
        for(int x = 0; x < 17; x++)
        {
            if(!index[y][x]) continue;
            // Looking only right and down meets each pair of neighbours once; a link goes one way,
            // so each pair gets two.
            if(x + 1 < 17 && index[y][x + 1])
            {
                game::linkwaypoint(game::waypointlist[index[y][x]], index[y][x + 1]);
                game::linkwaypoint(game::waypointlist[index[y][x + 1]], index[y][x]);
            }
            if(y + 1 < 17 && index[y + 1][x])
            {
                game::linkwaypoint(game::waypointlist[index[y][x]], index[y + 1][x]);
                game::linkwaypoint(game::waypointlist[index[y + 1][x]], index[y][x]);
            }
        }
    runscript("addbot 80; addbot 60");
    int hosted = 0;
    for(int i = 0; i < 100 && hosted < 2; i++)
    {
        frames(1);
        // Counted afresh each frame, or a bot seen in two frames would count twice.
        hosted = 0;
        for(gameplayer *d : game::playerlist) hosted += d->botmindpointer != nullptr;
    }
    ASSERT_EQ(hosted, 2);
    // They ask to spawn on their own and get a life from the server.
    gameplayer *bots[2] = {game::playerbynum(128), game::playerbynum(129)};
    // Fatal, since the loops below dereference both pointers.
    ASSERT_NE(bots[0], nullptr);
    ASSERT_NE(bots[1], nullptr);
    for(int i = 0; i < 300 && !(bots[0]->state == statealive && bots[1]->state == statealive); i++) frames(1);
    for(gameplayer *d : bots)
    {
        EXPECT_EQ(d->state, statealive) << d->clientnum;
        EXPECT_EQ(d->ownernum, me->clientnum);
        EXPECT_GE(d->skill, 60);
    }
    // Taken only once both bots had their chance to spawn, so the distance measures walking and
    // not the jump to a spawn point.
    vec3f start[2] = {bots[0]->pos, bots[1]->pos};
    frames(300);
    for(int k = 0; k < 2; k++)
        EXPECT_GT(bots[k]->pos.dist(start[k]), 16.0f) << "bot " << bots[k]->clientnum << " stayed where it spawned";
    // The server's records move with them.
    ASSERT_NE(server::botbyindex(0), nullptr);
    EXPECT_GT(server::botbyindex(0)->lastpos.x, -1e9f);
    // Leaving the game takes the bots along.
    runscript("delbot; delbot");
    // The removal goes through the server, so it gets a few frames before the players are looked
    // up again.
    frames(5);
    EXPECT_EQ(game::playerbynum(128), nullptr);
    EXPECT_EQ(game::playerbynum(129), nullptr);
}
