// Choosing a mode and a map in local play: the wish `mode` records, what
// `map` starts on the own server, the rotation for an empty name, the match
// clock, and the client's side of an announced map change.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "edit/editmode.h"
#include "game/game.h"
#include "game/mapchange.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "net/gameserver.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "ui/consolelines.h"
#include "world/entities.h"
#include "world/mapfile.h"
#include "world/testworld.h"

namespace
{
    struct mapchange : TestWorldHome
    {
        void SetUp() override
        {
            makehome("mapchange_", "packages/base");
            game::createlocalplayer();
            game::nextmode = INT_MAX;
            clearconsole();
        }
        void TearDown() override
        {
            remoteclientcount = 0;
            server::maprotationlist.shrink(0);
            server::rotationpos = -1;
            droplocalclients(true);
            editmode = false;
            game::nextmode = INT_MAX;
            TestWorldHome::TearDown();
        }

        static std::string result(const char *script)
        {
            scriptvalue v;
            runscriptvalue(script, v);
            std::string text = valuestr(v);
            freevalue(v);
            return text;
        }
    };
}

// The chosen mode waits for `map`; one outside the table stays chosen but
// the map starts in coop edit.
TEST_F(mapchange, modeiskeptforthenextmap)
{
    struct testcase
    {
        const char *script;
        int chosen, played;
        const char *line;
    } cases[] = {
        {"mode 25", 25, 1, "\f2game mode is coop edit"},
        {"mode -7", -7, 1, "\f2game mode is coop edit"},
        {"mode 0", 0, 0, "\f2game mode is ffa"},
        {"mode 3", 3, 3, "\f2game mode is instagib"},
    };
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(c.script);
        clearconsole();
        EXPECT_EQ(result(c.script), "1");
        EXPECT_EQ(game::nextmode, c.chosen);
        runscript("map arena");
        EXPECT_TRUE(game::isconnected());
        EXPECT_FALSE(game::isremote());
        EXPECT_EQ(game::activemode, c.played);
        EXPECT_EQ(result("getmode"), std::to_string(c.played));
        EXPECT_STREQ(game::curmapname, "arena");
        EXPECT_TRUE(sawline(c.line));
        EXPECT_EQ(server::gamemode, c.played);
    }
}

// With remote clients on the own server the game is multiplayer: modes
// outside the table and local-only ones are refused and the wish stays.
TEST_F(mapchange, multiplayerrefuseslocalonlymodes)
{
    runscript("mode 2");
    remoteclientcount = 1;
    struct testcase
    {
        const char *script, *error;
        const char *answer;
    } cases[] = {
        {"mode -3", "mode SP (-3) not supported in multiplayer", "0"},
        {"mode -2", "mode DMSP (-2) not supported in multiplayer", "0"},
        {"mode 23", "mode unknown (23) not supported in multiplayer", "0"},
        {"mode 5", nullptr, "1"},
    };
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(c.script);
        clearconsole();
        EXPECT_EQ(result(c.script), c.answer);
        if(c.error) EXPECT_TRUE(sawline(c.error));
        else EXPECT_EQ(conlines.count, 0);
    }
    EXPECT_EQ(game::nextmode, 5);
}

// An announced local-only mode in multiplayer falls back to the first mode
// remote clients may play; a demo mode clears the items and starts nothing.
TEST_F(mapchange, announcedmodesinmultiplayerandfordemos)
{
    runscript("mode 0; map arena");
    ASSERT_EQ(game::activemode, 0);
    remoteclientcount = 1;
    clearconsole();
    game::changemaplocal("arena", -3);
    EXPECT_TRUE(sawline("mode SP (-3) not supported in multiplayer"));
    EXPECT_EQ(game::activemode, 0);
    EXPECT_EQ(game::nextmode, game::activemode);
    EXPECT_TRUE(sawline("\f2game mode is ffa"));
    remoteclientcount = 0;

    worldent *e = new worldent;
    e->flags = entflagspawned;
    worldents.add(e);
    clearconsole();
    game::changemaplocal("arena", -1);
    EXPECT_EQ(game::activemode, -1);
    EXPECT_EQ(e->flags & entflagspawned, 0);
    EXPECT_FALSE(sawline("\f2game mode is demo"));
}

// `map` with no name takes the rotation's next map for the mode; in coop
// edit it is an empty map.
TEST_F(mapchange, emptynameplaysfromtherotation)
{
    ASSERT_TRUE(server::addrotationentry(1 << (0 + 3), "first"));
    ASSERT_TRUE(server::addrotationentry(1 << (0 + 3), "second"));
    runscript("mode 0; map \"\"");
    EXPECT_TRUE(game::isconnected());
    EXPECT_EQ(game::activemode, 0);
    EXPECT_STREQ(game::curmapname, "first");
    runscript("mode 1; map \"\"");
    EXPECT_EQ(game::activemode, 1);
    EXPECT_STREQ(game::curmapname, "");
    // No entry for the mode: nothing changes.
    runscript("mode 3; map \"\"");
    EXPECT_EQ(game::activemode, 1);
}

TEST_F(mapchange, timeremaining)
{
    struct testcase
    {
        int limit, now;
        const char *seconds, *clock;
    } cases[] = {
        {75000, 0, "75", "1:15"},
        {600000, 540500, "59", "0:59"},
        {3600000, 0, "3600", "60:00"},
        {10000, 20000, "0", "0:00"},
        {-1, 5000, "0", "0:00"},
    };
    int saved = gamemillis;
    for(const testcase &c : cases)
    {
        SCOPED_TRACE(c.limit);
        game::maplimit = c.limit;
        gamemillis = c.now;
        EXPECT_EQ(result("timeremaining 0"), c.seconds);
        EXPECT_EQ(result("timeremaining 1"), c.clock);
    }
    gamemillis = saved;
    game::maplimit = -1;
}

// Ending the match in local play without remote clients goes straight to
// the own server's intermission.
TEST_F(mapchange, forceintermissionlocally)
{
    runscript("mode 0; map arena");
    ASSERT_EQ(server::gamemode, 0);
    server::gametime = 1000;
    EXPECT_EQ(server::intermission, 0);
    game::forceintermission();
    EXPECT_EQ(server::timelimit, 1000);
    EXPECT_GT(server::intermission, 0);
}
