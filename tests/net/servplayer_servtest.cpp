/*
 * Checks the server's player record: its starting values, what a game reset clears and keeps,
 * lookup by player number, and the rule that drops a client for moving too fast without a push.
 * The tests add clients and bots through the harness fixture and set server::gametime by hand, so
 * no real time passes. The speed tests first record a movement, then step the clock and run the
 * pending check, reading disconnections from the fixture's drops list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/gameevents.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "serverharness.h"

using namespace serverharness;
using server::servplayer;

namespace
{
    // Adds nothing to the harness fixture; its name becomes the test suite's name.
    struct servplayers : fixture
    {
    };
}

TEST_F(servplayers, defaultsandresets)
{
    servplayer *fresh = server::newservplayer();
    EXPECT_EQ(fresh->playstate, statedead);
    EXPECT_EQ(fresh->editprevstate, statedead);
    EXPECT_EQ(fresh->life.maxhealth, 100);
    EXPECT_EQ(fresh->life.gunselect, gunpistol);
    EXPECT_EQ(fresh->modelindex, -1);
    EXPECT_EQ(fresh->authkicktarget, -1);
    EXPECT_EQ(fresh->spawnsent, -1);
    EXPECT_EQ(fresh->votedmode, server::novotedmode);
    EXPECT_EQ(fresh->lastpos, vec3f(-1e10f, -1e10f, -1e10f));
    // Owned pieces go with the record (the sanitizer build checks the frees).
    fresh->queueevent(new server::suicideevent);
    fresh->authkickreason = dupstring("reason");
    server::deleteservplayer(fresh);
    server::deleteservplayer(nullptr);

    // Two clients, because the reset treats them differently: the player must end up dead, while
    // the spectator must stay a spectator.
    servplayer *player = addclient(0), *spectator = addclient(1);
    spectator->playstate = statespectator;
    for(servplayer *ci : {player, spectator})
    {
        ci->frags = 7;
        ci->deaths = 3;
        ci->fragrating = 2.5f;
        ci->life.health = 20;
        ci->lastpos = vec3f(1, 2, 3);
        ci->rocketids.add(5);
        ci->overspeedtime = ci->pushtime = 400;
        ci->clocksynced = true;
        copybounded(ci->votedmap, "somewhere");
        server::receivesuicide(ci);
        ci->resetgame();
        EXPECT_EQ(ci->frags, 0);
        EXPECT_EQ(ci->deaths, 0);
        EXPECT_EQ(ci->fragrating, 0);
        EXPECT_EQ(ci->life.health, 100);
        EXPECT_EQ(ci->lastpos.x, -1e10f);
        EXPECT_EQ(ci->rocketids.count, 0);
        EXPECT_EQ(ci->overspeedtime, 0);
        EXPECT_EQ(ci->pushtime, 0);
        EXPECT_FALSE(ci->clocksynced);
        EXPECT_TRUE(ci->events.empty());
        EXPECT_STREQ(ci->votedmap, "");
    }
    EXPECT_EQ(player->playstate, statedead);
    EXPECT_EQ(spectator->playstate, statespectator);

    // Projectile ids: a full list starts over; removal moves the last id in.
    server::projectileids ids;
    // The list holds eight ids. Removing 3 from 1 to 8 puts 8 in its place and leaves seven, so 9
    // fills the list again and 10 finds it full: the list is emptied and 10 becomes its only
    // entry.
    for(int id = 1; id <= 8; id++) ids.add(id);
    EXPECT_TRUE(ids.remove(3));
    EXPECT_EQ(ids.ids[2], 8);
    EXPECT_FALSE(ids.remove(3));
    ids.add(9);
    ids.add(10);
    EXPECT_EQ(ids.count, 1);
    EXPECT_EQ(ids.ids[0], 10);
}

TEST_F(servplayers, lookupbynumber)
{
    servplayer *client = addclient(2);
    EXPECT_EQ(server::playerbynumber(128), nullptr) << "no bots";
    EXPECT_EQ(server::playerbynumber(-1), nullptr);
    EXPECT_EQ(server::playerbynumber(1), nullptr) << "a free slot";
    EXPECT_EQ(server::playerbynumber(2), client);
    // Bot numbers start at 128, so bot slot 1 answers to 129 while slot 0 stays empty. The second
    // argument is the number of the client that hosts the bot.
    servplayer *bot = addbot(1, 2);
    EXPECT_EQ(server::playerbynumber(129), bot);
    EXPECT_EQ(server::playerbynumber(128), nullptr) << "an empty bot slot";
    EXPECT_TRUE(bot->isbot());
    EXPECT_FALSE(client->isbot());
}

TEST_F(servplayers, pushwindow)
{
    servplayer *local = addclient(0);
    local->islocal = true;
    EXPECT_EQ(local->pushwindow(), 3500);
    // The expected windows fit 3000 ms plus the last two arguments: 40 and 20 give 3060 here, 400
    // and 100 give 3500 in the speed check.
    EXPECT_EQ(addclient(1, "", 40, 20)->pushwindow(), 3060);
    EXPECT_EQ(addbot(0, 1)->pushwindow(), 3060) << "a bot moves over its host's connection";
    // A host of -1 means no client, so there is no connection to measure and the bot gets the same
    // 3500 as a local player.
    EXPECT_EQ(addbot(1, -1)->pushwindow(), 3500);
}

// A movement faster than running must have been explained by a push within
// the window around it, or the client is dropped at the first check after.
TEST_F(servplayers, speedcheck)
{
    struct speedcase
    {
        const char *name;
        int recordat;    // a fast movement 4000 ms or 2000 ms after the push at 1000
        vec3f velocity;
        int pushlater;   // a later push; 0 none
        // Marked means that the movement is held as unexplained right after it is recorded;
        // dropped means that no push explained it before the window ran out. A later push can
        // leave a case marked but not dropped.
        bool wantmarked, wantdropped;
    } cases[] = {
        {"2000 ms after a push is inside any window", 3000, vec3f(200, 0, 0), 0, false, false},
        {"running speed needs no push", 5000, vec3f(120, 120, 0), 0, false, false},
        {"falling fast needs one", 5000, vec3f(0, 0, -180), 0, true, true},
        {"4000 ms after the push with a window of 3500: dropped", 5000, vec3f(150, 100, 0), 0, true, true},
        {"a push within the window explains it", 5000, vec3f(150, 100, 0), 8000, true, false},
        {"a push after the window does not", 5000, vec3f(150, 100, 0), 8600, true, true},
    };
    for(const speedcase &c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one test, so the fixture is torn down and set up again to start each
        // with no clients, drops or pending check. Tearing down first keeps the calls paired with
        // those the test framework makes around the test.
        TearDown();
        SetUp();
        servplayer *ci = addclient(3, "", 400, 100); // a window of 3500
        addclient(4, "", 0, 0);                      // moves normally throughout
        server::gametime = 1000;
        ci->notepush();
        server::gametime = c.recordat;
        server::checkmovespeed(ci, c.velocity);
        EXPECT_EQ(ci->overspeedtime != 0, c.wantmarked);
        EXPECT_EQ(server::speedcheckdue, c.wantmarked ? c.recordat + 3500 : 0);
        // A movement at 5000 makes the check due at 8500, but the drop comes only once that time
        // has passed, at the 8600 step. The push at 8600 is noted before the check in the same
        // step and still comes too late.
        for(int t = c.recordat; t <= c.recordat + 5000; t += 100)
        {
            server::gametime = t;
            if(c.pushlater && t == c.pushlater) ci->notepush();
            server::runspeedcheck();
            if(!drops.empty())
            {
                EXPECT_EQ(t, c.recordat + 3600) << "the first check after the window";
                break;
            }
        }
        // Exactly one drop also shows that client 4, which made no fast movement, is left alone.
        ASSERT_EQ(drops.size(), c.wantdropped ? 1u : 0u);
        if(c.wantdropped)
        {
            EXPECT_EQ(drops[0].cn, 3);
            EXPECT_EQ(drops[0].reason, disconnectmessageerror);
        }
        // Nothing is checked while the match is over.
        if(!c.wantmarked) continue;
        TearDown();
        SetUp();
        servplayer *late = addclient(3, "", 400, 100);
        // Game time equal to the time limit means the match is over. The check then runs at 20000,
        // well past 10000 + 3500, and still must drop nobody.
        server::gametime = server::timelimit = 10000;
        server::checkmovespeed(late, c.velocity);
        server::gametime = 20000;
        server::runspeedcheck();
        EXPECT_TRUE(drops.empty());
    }
}
