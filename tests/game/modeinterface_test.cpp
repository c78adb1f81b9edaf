/*
 * Checks how a game mode number leads to the object that runs its rules, on the client and on the
 * server. One test maps numbers to object kinds, the next follows those kinds through the two
 * registration tables to the objects themselves. The last two call the base classes directly, to
 * pin what a mode gets when it overrides nothing. The tables and the server's mode number are
 * globals, so a test that changes them puts the old values back before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "game/captureclient.h"
#include "game/capturemode.h"
#include "game/collectclient.h"
#include "game/collectmode.h"
#include "game/ctfclient.h"
#include "game/ctfmode.h"
#include "game/game.h"
#include "net/servplayer.h"
#include "world/entities.h"

TEST(modeinterface, objectchosenbyflagorder)
{
    // Capture before ctf before collect; nothing for other modes or numbers
    // outside the table.
    for(int m = -6; m <= 25; m++)
    {
        // Tested from the top, first match wins: 10 gives capture, 11 and 19 ctf, 20 collect,
        // while 8 and 23 fall through to none.
        int want = m == 9 || m == 10 ? capturemodeobject
                   : m >= 11 && m <= 19 ? ctfmodeobject
                   : m >= 20 && m <= 22 ? collectmodeobject
                   : nomodeobject;
        EXPECT_EQ(modeobjectof(m), want) << m;
    }
    EXPECT_EQ(modeobjectof(0), nomodeobject);
}

namespace
{
    struct testclientmode : game::clientmode
    {
        // Differs from the base class's false, so a true answer shows that the call reached this
        // object.
        bool hasteamscores() const override { return true; }
    };
    struct testservmode : server::servmode
    {
    };
}

TEST(modeinterface, registeredobjectsandnone)
{
    // The flag modes (ctf 11, 12, 17; protect 13, 14, 18; hold 15, 16, 19)
    // run with the capture-the-flag objects, capture (9) and regenerating
    // capture (10) with the capture objects, collect (20, 21, 22) with the
    // collect objects; no other mode has one on either side.
    const int flagmodes[] = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    for(int m = -4; m <= 23; m++)
    {
        bool flags = std::find(std::begin(flagmodes), std::end(flagmodes), m) != std::end(flagmodes);
        bool capture = m == 9 || m == 10;
        // Both stay null for a mode that no branch below claims, such as 8 or 23.
        game::clientmode *client = nullptr;
        server::servmode *serv = nullptr;
        if(flags)
        {
            client = &game::ctfclient;
            serv = &server::ctfmode;
        }
        else if(capture)
        {
            client = &game::captureclient;
            serv = &server::capturemode;
        }
        else if(m >= 20 && m <= 22)
        {
            client = &game::collectclient;
            serv = &server::collectmode;
        }
        // Compares addresses: the lookup must return the registered object itself, not merely one
        // of the same type.
        EXPECT_EQ(game::clientmodefor(m), client) << m;
        EXPECT_EQ(server::servmodefor(m), serv) << m;
    }
    testclientmode ctf;
    testservmode collect;
    game::clientmode *registered = game::clientmodeobjects[ctfmodeobject];
    game::clientmodeobjects[ctfmodeobject] = &ctf;
    server::servmode *registeredcollect = server::servmodeobjects[collectmodeobject];
    server::servmodeobjects[collectmodeobject] = &collect;
    EXPECT_EQ(game::clientmodefor(12), &ctf);
    EXPECT_EQ(game::clientmodefor(8), nullptr);
    EXPECT_EQ(game::clientmodefor(23), nullptr);
    EXPECT_EQ(server::servmodefor(21), &collect);
    EXPECT_EQ(server::servmodefor(8), nullptr);
    EXPECT_TRUE(game::clientmodefor(13)->hasteamscores());
    game::clientmodeobjects[ctfmodeobject] = registered;
    server::servmodeobjects[collectmodeobject] = registeredcollect;
}

TEST(modeinterface, basedefaults)
{
    game::clientmode c;
    gameplayer d;
    worldent e;
    EXPECT_EQ(c.hudconsolemargin(1920, 1080), 0);
    EXPECT_EQ(c.respawnwaitseconds(&d, 250), 0);
    EXPECT_EQ(c.spawntag(&d), 0);
    EXPECT_EQ(c.spawnweight(&d, e), 1.0f);
    EXPECT_FALSE(c.hasteamscores());
    EXPECT_EQ(c.teamscoreof("good"), 0);
    growarray<teamscore> scores;
    c.listteamscores(scores);
    EXPECT_TRUE(scores.empty());
    growarray<botinterest> interests;
    c.botaddinterests(&d, interests);
    EXPECT_TRUE(interests.empty());

    server::servmode s;
    server::servplayer a, b;
    EXPECT_TRUE(s.mayspawn(&a, true));
    EXPECT_TRUE(s.mayspawn(&a, false));
    EXPECT_TRUE(s.mayswitchteam(&a, "good", "evil"));
    EXPECT_FALSE(s.hasteamscores());
    EXPECT_EQ(s.teamscoreof("evil"), 0);
    // The list is still empty from the client check, so anything in it now came from the server
    // side.
    s.listteamscores(scores);
    EXPECT_TRUE(scores.empty());
}

TEST(modeinterface, fragpoints)
{
    server::servmode s;
    server::servplayer a, b, c;
    copybounded(a.team, "good");
    copybounded(b.team, "good");
    copybounded(c.team, "evil");
    // fragpoints takes no mode argument; the cases select it through this global.
    int old = server::gamemode;
    struct
    {
        int mode;
        // Victim first, then the actor who gets the points.
        server::servplayer *victim, *actor;
        int want;
    } cases[] = {
        {0, &a, &a, -1}, // a suicide, even without teams
        {0, &a, &b, 1},  // team names do not count outside team modes
        {2, &a, &b, -1}, // a team mate
        {2, &a, &c, 1},
        {11, &a, &a, -1},
        {11, &c, &a, 1},
        {23, &a, &b, 1}, // no row, no team bit
    };
    for(const auto &t : cases)
    {
        server::gamemode = t.mode;
        EXPECT_EQ(s.fragpoints(t.victim, t.actor), t.want) << t.mode;
    }
    server::gamemode = old;
}
