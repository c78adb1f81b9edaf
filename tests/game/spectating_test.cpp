// Following players as a spectator, remote players between their position
// records, taunts and team marking, in a local game with remote records.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "edit/editmode.h"
#include "game/game.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/positions.h"
#include "game/session.h"
#include "game/spectating.h"
#include "net/messages.h"
#include "net/server.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "ui/console.h"
#include "ui/consolelines.h"
#include "world/testworld.h"

namespace
{
    struct spectating : TestWorldHome
    {
        void SetUp() override
        {
            makehome("spectating_", "packages/base");
            game::createlocalplayer();
            // Only the three players below, whatever earlier tests left.
            game::clearclients(false);
            game::playersbynum.shrink(0);
            // As at start-up: the shell's local player is the game's.
            savedlocal = localplayer;
            localplayer = game::localgameplayer;
            game::nextmode = 0;
            runscript("map arena");
            ASSERT_EQ(game::localgameplayer->clientnum, 0);
            for(int cn = 1; cn <= 3; cn++) ASSERT_NE(game::clientslot(cn), nullptr);
            clearconsole();
        }
        void TearDown() override
        {
            game::following = -1;
            game::localgameplayer->state = statealive;
            thirdperson = 0;
            droplocalclients(true);
            editmode = false;
            game::nextmode = INT_MAX;
            localplayer = savedlocal;
            TestWorldHome::TearDown();
        }
        dynent *savedlocal = nullptr;

        static int result(const char *script)
        {
            scriptvalue v;
            runscriptvalue(script, v);
            int n = valueint(v);
            freevalue(v);
            return n;
        }
    };
}

// The local player is client 0 and stands in no table entry: with 1, 2 and
// 3 present (2 spectating) the steps skip it and the spectator.
TEST_F(spectating, nextfollowstepsoverspectatorsandwraps)
{
    game::playerbynum(2)->state = statespectator;
    game::localgameplayer->state = statespectator;
    struct testcase
    {
        const char *script;
        int following;
    } cases[] = {
        {"nextfollow 0", 1}, {"nextfollow 1", 3}, {"nextfollow 5", 1},
        {"nextfollow -1", 3}, {"nextfollow -4", 1},
        // Backwards from nobody starts at n - 2 = 2, a spectator.
        {"follow \"\"", -1}, {"nextfollow -1", 1},
    };
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(c.script);
        runscript(c.script);
        EXPECT_EQ(game::following, c.following);
        EXPECT_EQ(result("getfollow"), c.following);
    }
    EXPECT_TRUE(sawline("follow on"));
    EXPECT_TRUE(sawline("follow off"));
    // With nobody left to follow the view returns to the local player.
    game::playerbynum(1)->state = statespectator;
    game::playerbynum(3)->state = statespectator;
    clearconsole();
    runscript("nextfollow 1");
    EXPECT_EQ(game::following, -1);
    EXPECT_TRUE(sawline("follow off"));
    // Not spectating: nextfollow only stops following.
    game::playerbynum(1)->state = statealive;
    game::localgameplayer->state = statealive;
    game::following = 1;
    runscript("nextfollow 1");
    EXPECT_EQ(game::following, -1);
}

TEST_F(spectating, followbynameandtheviewedplayer)
{
    gameplayer *local = game::localgameplayer;
    copybounded(local->name, "me");
    copybounded(game::playerbynum(3)->name, "carol");
    game::playerbynum(3)->pos = vec3f(300, 400, 50);
    game::playerbynum(3)->yaw = 123;
    // Only a spectator starts following.
    runscript("follow carol");
    EXPECT_EQ(game::following, -1);
    local->state = statespectator;
    runscript("follow carol");
    EXPECT_EQ(game::following, 3);
    EXPECT_EQ(game::viewedplayer(), game::playerbynum(3));
    game::followview();
    EXPECT_EQ(local->pos.x, 300);
    EXPECT_EQ(local->yaw, 123);
    // Third person shows the local player; a spectating target is no view.
    thirdperson = 1;
    EXPECT_EQ(game::viewedplayer(), local);
    thirdperson = 0;
    game::playerbynum(3)->state = statespectator;
    EXPECT_EQ(game::viewedplayer(), local);
    EXPECT_EQ(result("getfollow"), -1);
    game::playerbynum(3)->state = statealive;
    // The own name turns following off.
    clearconsole();
    runscript("follow me");
    EXPECT_EQ(game::following, -1);
    EXPECT_TRUE(sawline("follow off"));
}

// Records that stop for more than a second leave the player lagged and
// unmoved; the next record makes it alive again.
TEST_F(spectating, remoteplayerlagsandcomesback)
{
    gameplayer *remote = game::playerbynum(1);
    remote->state = statealive;
    remote->pos = vec3f(512, 512, 600);
    remote->lastupdate = totalmillis - 1001;
    game::moveremoteplayers();
    EXPECT_EQ(remote->state, statelagged);
    game::moveremoteplayers();
    EXPECT_EQ(remote->pos.z, 600);

    gameplayer src;
    src.clientnum = 1;
    src.lifesequence = remote->lifesequence;
    src.physstate = physfloor;
    src.pos = vec3f(520, 512, 600);
    uchar buf[64];
    packetwriter q(buf, sizeof(buf));
    game::packposition(&src, q);
    bytebuf in(buf, q.position);
    game::handlepositions(in);
    EXPECT_EQ(remote->state, statealive);
    EXPECT_EQ(remote->lastupdate, totalmillis);
    // Exactly a second is not yet lag.
    remote->lastupdate = totalmillis - 1000;
    game::moveremoteplayers();
    EXPECT_EQ(remote->state, statealive);
}

// A smoothed step starts from the last simulated position with the offset
// of the correction, which fades over `smoothmove` ms.
TEST_F(spectating, smoothingspreadsthecorrection)
{
    gameplayer *d = game::playerbynum(1);
    d->state = statealive;
    d->physstate = physfloat;
    d->simpos = vec3f(500, 500, 500);
    d->interpoffset = vec3f(-8, 0, 0);
    d->newyaw = 10;
    d->deltayaw = -20;
    d->newpitch = d->deltapitch = d->newroll = d->deltaroll = 0;
    d->vel = d->fallvel = vec3f(0, 0, 0);
    int saved = gamemillis;
    struct testcase
    {
        int age;
        float x, yaw;
    } cases[] = {{0, 492, 350}, {25, 494.6667f, 356.6667f}, {75, 500, 10}, {100, 500, 10}};
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(c.age);
        d->simpos = vec3f(500, 500, 500);
        d->smoothmillis = 1000;
        gamemillis = 1000 + c.age;
        physstepcount = 0;
        game::smoothplayer(d);
        EXPECT_NEAR(d->pos.x, c.x, 1e-3f);
        EXPECT_NEAR(d->yaw, c.yaw, 1e-3f);
        EXPECT_EQ(d->simpos.x, 500);
    }
    gamemillis = saved;
}

// One taunt a second, only standing; a taunting player stands still.
TEST_F(spectating, taunts)
{
    gameplayer *d = game::localgameplayer;
    int saved = gamemillis;
    d->state = statealive;
    struct testcase
    {
        int now, physstate;
        bool sent;
    } cases[] = {{5000, physfloor, true}, {5500, physfloor, false}, {6000, physfall, false}, {6000, physfloor, true}};
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(c.now);
        gamemillis = c.now;
        d->physstate = uchar(c.physstate);
        game::messagequeue.shrink(0);
        runscript("taunt");
        EXPECT_EQ(game::messagequeue.length > 0 && game::messagequeue[0] == msgtaunt, c.sent);
    }
    gamemillis = 6500;
    EXPECT_FALSE(game::allowmove(*d));
    EXPECT_TRUE(game::allowmove(*game::playerbynum(1)));
    gamemillis = 7000;
    EXPECT_TRUE(game::allowmove(*d));
    gamemillis = saved;
}

TEST_F(spectating, teammarking)
{
    copybounded(game::localgameplayer->team, "good");
    runscript("mode 2; map arena");
    ASSERT_TRUE(m_teammode(game::activemode));
    EXPECT_STREQ(game::teamcolored("x", "good"), "\fs\f1x\fr");
    EXPECT_STREQ(game::teamcolored("x", "evil"), "\fs\f3x\fr");
    EXPECT_STREQ(game::teamcolored("x", "evil", "y"), "\fs\f3y\fr");
    EXPECT_STREQ(game::teamcolored("x", nullptr), "\fs\f3x\fr");
    EXPECT_EQ(game::teamsoundflag(true), 4);
    EXPECT_EQ(game::teamsoundflag(false), 2);
    runscript("teamcolortext 0; teamsounds 0");
    EXPECT_STREQ(game::teamcolored("x", "good"), "x");
    EXPECT_STREQ(game::teamcolored("x", "evil", "y"), "y");
    EXPECT_EQ(game::teamsoundflag(true), 0);
    runscript("teamcolortext 1; teamsounds 1");
    runscript("mode 0; map arena");
    EXPECT_STREQ(game::teamcolored("x", "good"), "x");
    EXPECT_EQ(game::teamsoundflag(true), 2);
}

// The movement step's questions about taunts and bots: listed players answer
// from their own records; any other body of the player kind is no player.
TEST_F(spectating, physicsasksaboutlistedplayersonly)
{
    ASSERT_NE(physgame.lasttaunt, nullptr);
    ASSERT_NE(physgame.isbot, nullptr);
    gameplayer *me = game::localgameplayer, *human = game::playerbynum(1), *mybot = game::playerbynum(2),
               *theirbot = game::playerbynum(3);
    me->lasttaunt = 4100;
    human->lasttaunt = 4200;
    mybot->bottype = 1;
    mybot->ownernum = me->clientnum;
    theirbot->bottype = 1;
    theirbot->ownernum = 1;
    // A body of the player kind with no game fields, in room that would hold
    // them, filled so that reading it as a player shows.
    alignas(gameplayer) unsigned char room[sizeof(gameplayer)];
    memset(room, 0x5A, sizeof(room));
    dynent *stranger = new(room) dynent;
    stranger->kind = physplayer;
    struct
    {
        const physobj *obj;
        int lasttaunt;
        bool bot;
    } cases[] = {{me, 4100, false}, {human, 4200, false}, {mybot, 0, true}, {theirbot, 0, false}, {stranger, 0, false}};
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.obj == stranger ? "stranger" : "player");
        EXPECT_EQ(physgame.lasttaunt(*c.obj), c.lasttaunt);
        EXPECT_EQ(physgame.isbot(*c.obj), c.bot);
    }
    stranger->~dynent();
    mybot->bottype = theirbot->bottype = 0;
    mybot->ownernum = theirbot->ownernum = -1;
    me->lasttaunt = human->lasttaunt = 0;
}
