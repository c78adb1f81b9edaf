// The goals the team modes give the bots: capture's bases and
// capture-the-flag's flags, asked through the mode hooks from the bots'
// own decisions.
#include <gtest/gtest.h>

#include "game/bots.h"
#include "game/captureclient.h"
#include "game/collectclient.h"
#include "game/ctfclient.h"
#include "game/modeinterface.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "shared/runtime.h"
#include "world/testworld.h"

using game::waypointlist;

namespace
{
    // Mode numbers as they are put into game::activemode. The two capture modes share one hook
    // object, so the number alone tells them apart.
    enum { capture = 9, regencapture = 10, ctf = 11 };

    // A line of linked waypoints along y = 100 from x 100 to 900, every 100
    // units; the good side at the west end, the evil side at the east.
    class modebots : public TestWorld
    {
    protected:
        // Both are globals that outlive a test; SetUp keeps their values here and TearDown puts
        // them back.
        int savedmode = 0, savedmillis = 0;
        // node[k] is the index of the waypoint at x = k * 100. Entry 0 is not set, so helpers take
        // places 1 to 9.
        int node[10] = {};

        // Builds the scene by hand instead of starting a map. The local player has client number
        // 0, which the bots name as their owner, and is dead and on team "none", so it stands on
        // neither side.
        void SetUp() override
        {
            TestWorld::SetUp();
            game::createlocalplayer();
            game::localgameplayer->clientnum = 0;
            game::localgameplayer->state = statedead;
            copybounded(game::localgameplayer->team, "none");
            savedmode = game::activemode;
            savedmillis = gamemillis;
            // Far enough from zero that the longest age used below, 100000, still gives a state
            // start of 0 and not a negative time.
            gamemillis = 100000;
            game::inintermission = false;
            game::resetwaypoints(true);
            game::obstacleset.clear();
            // Added ahead of the line and left out of node, so the nine waypoints the tests use
            // come after it.
            game::addwaypoint(vec3f(0, 0, 0));
            for(int k = 1; k <= 9; k++) node[k] = game::addwaypoint(vec3f(k * 100.0f, 100, 100));
            // A link goes one way, so each neighbouring pair is linked twice; bots must find
            // routes both east and west.
            for(int k = 1; k < 9; k++)
            {
                game::linkwaypoint(waypointlist[node[k]], node[k + 1]);
                game::linkwaypoint(waypointlist[node[k + 1]], node[k]);
            }
            // The caches are built once all waypoints exist. A test that adds another one has to
            // build them again.
            game::buildwpcaches();
        }
        // The mode objects, clients and waypoints are globals, so what a test put there would
        // reach the next one. Collect's bases and skulls are not emptied here; the test that uses
        // them does it.
        void TearDown() override
        {
            game::captureclient.bases.setlength(0);
            game::ctfclient.flags.setlength(0);
            game::activeclientmode = nullptr;
            game::clearclients(false);
            game::playersbynum.shrink(0);
            game::resetwaypoints(true);
            game::localgameplayer->clientnum = -1;
            game::localgameplayer->state = statealive;
            game::activemode = savedmode;
            gamemillis = savedmillis;
            TestWorld::TearDown();
        }
        // Sets the number and the hook object together, since the bot code may look at either. No
        // map is started, so bases and flags come only from the helpers below.
        void setmode(int mode, game::clientmode *m)
        {
            game::activemode = mode;
            game::activeclientmode = m;
        }
        // A player standing with its feet at the waypoint of that number.
        gameplayer *player(int cn, int at, const char *team)
        {
            gameplayer *d = game::clientslot(cn);
            d->state = statealive;
            d->pos = d->simpos = waypointlist[node[at]].o + vec3f(0, 0, d->eyeheight);
            // Given by hand so that it agrees with the position from the start, without any
            // movement having to run first.
            d->lastwaypoint = node[at];
            d->health = 100;
            copybounded(d->team, team);
            return d;
        }
        // Turns a player into a bot owned by client 0, the local player. The default skill of 80
        // matters to the guard tests, whose spans are worked out from it.
        gameplayer *bot(int cn, int at, const char *team, int skill = 80)
        {
            gameplayer *d = player(cn, at, team);
            d->bottype = 1;
            d->ownernum = 0;
            d->skill = skill;
            game::createbotmind(d);
            return d;
        }
        // Adds a base whose index is the number of bases added before it; bot states name bases by
        // that index.
        game::clientbase &base(int at, const char *owner, const char *enemy = "")
        {
            game::clientbase &b = game::captureclient.bases.add();
            // The list is emptied with setlength(0) between cases, so a slot may be used again;
            // assigning a new object clears what it held.
            b = game::clientbase();
            b.o = waypointlist[node[at]].o;
            copybounded(b.owner, owner);
            copybounded(b.enemy, enemy);
            b.ammotype = 1;
            return b;
        }
        // Adds a flag for team 1 (good) or 2 (evil). The reference is good only until the next
        // flag is added, since the list may move as it grows.
        game::clientflag &flag(int at, int team)
        {
            game::clientflag &f = game::ctfclient.flags.add();
            f = game::clientflag();
            f.index = game::ctfclient.flags.length - 1;
            f.team = team;
            f.spawnloc = waypointlist[node[at]].o;
            return f;
        }
        // The states form a stack: pushstate adds at the end, and the last one is what the bot is
        // doing now.
        static const botstate &top(gameplayer *d) { return d->botmindpointer->states.last(); }
    };
}

// Each case has one base at waypoint 8 and the asking bot at waypoint 1, and varies the owner, the
// attacker and who else is near. Either one interest comes back or none.
TEST_F(modebots, captureaddsaninterestonlyforabasethatneedsthebot)
{
    setmode(capture, &game::captureclient);
    const struct
    {
        const char *owner, *enemy;
        int guard;       // 0 none, 1 a bot defending the base, 2 a human team-mate at it, 3 a human far off
        bool added;
    } cases[] = {
        {"", "", 0, true},            // neutral
        {"evil", "", 0, true},        // the enemy's
        {"good", "evil", 0, true},    // own, under attack
        {"good", "", 0, false},       // own and quiet
        {"evil", "", 1, false},       // already guarded by a bot
        {"", "", 2, false},           // a human team-mate stands at it
        {"", "", 3, true},            // the team-mate is too far off to count
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.owner << "/" << c.enemy << " guard " << c.guard);
        game::captureclient.bases.setlength(0);
        // The guard of the case before must be gone, or it would still count as company at the
        // base.
        game::clearclients(false);
        game::playersbynum.shrink(0);
        base(8, c.owner, c.enemy);
        gameplayer *d = bot(10, 1, "good");
        // The guard is marked by its state, defending affinity target 0, the index of the only
        // base.
        if(c.guard == 1) bot(11, 8, "good")->botmindpointer->pushstate(botstatedefend, bottargetaffinity, 0);
        // 40 units off the base still counts as standing at it, while waypoint 7 in the next line,
        // 100 units off, does not.
        if(c.guard == 2) player(12, 8, "good")->pos.y += 40;
        if(c.guard == 3) player(12, 7, "good");
        growarray<botinterest> list;
        game::captureclient.botaddinterests(d, list);
        ASSERT_EQ(list.length, c.added ? 1 : 0);
        if(c.added)
        {
            EXPECT_EQ(list[0].state, botstatedefend);
            EXPECT_EQ(list[0].targtype, bottargetaffinity);
            EXPECT_EQ(list[0].target, 0);
            EXPECT_EQ(list[0].node, node[8]);
            // The score is the squared distance: from x 100 to x 800 is 700 units, giving 490000.
            EXPECT_FLOAT_EQ(list[0].score, 700.0f * 700.0f);
        }
    }
    // Regenerating capture sends a hurt bot to every own base, and only there.
    setmode(regencapture, &game::captureclient);
    game::captureclient.bases.setlength(0);
    base(8, "good");
    // An enemy base would draw a bot in plain capture, as the second case above shows; here it
    // must add nothing.
    base(9, "evil");
    gameplayer *d = bot(13, 1, "good");
    d->health = 60;
    growarray<botinterest> list;
    game::captureclient.botaddinterests(d, list);
    ASSERT_EQ(list.length, 1);
    EXPECT_EQ(list[0].target, 0);
    // A hundredth of the squared distance: 490000 / 100 = 4900.
    EXPECT_FLOAT_EQ(list[0].score, 700.0f * 700.0f / 100);
}

// A guard with company leaves once its state is 6633 - 33 * skill milliseconds old. For skill 80
// that is 3993, so 3992 stays and 3993 leaves; for skill 1 it is 6600 and for skill 101 it is
// 3300.
TEST_F(modebots, acaptureguardalonestaysandwithothersleavesafteritsspan)
{
    setmode(capture, &game::captureclient);
    base(5, "good");
    const struct
    {
        int skill, age;
        bool company, leaves;
    } cases[] = {
        {80, 100000, false, false},   // alone: guards on, however long
        {80, 6633 - 33 * 80 - 1, true, false},
        {80, 6633 - 33 * 80, true, true},
        {1, 6633 - 33 - 1, true, false},
        {1, 6633 - 33, true, true},
        {101, 6633 - 3333, true, true},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " age " << c.age << " company " << c.company);
        game::clearclients(false);
        game::playersbynum.shrink(0);
        gameplayer *d = bot(10, 5, "good", c.skill);
        if(c.company) player(11, 5, "good");
        botstate &b = d->botmindpointer->pushstate(botstatedefend, bottargetaffinity, 0);
        // Moves the start of the state back, so the guard has the wanted age without the clock
        // running.
        b.millis = gamemillis - c.age;
        // The hook returns true for the leaver too; leaving shows only in resetrequested.
        EXPECT_TRUE(game::captureclient.botdefend(d, d->botmindpointer->states.last()));
        EXPECT_EQ(d->botmindpointer->resetrequested, c.leaves);
        // The lone guard's and the leaver's span starts again now.
        if(!c.company || c.leaves) { EXPECT_EQ(d->botmindpointer->states[1].millis, gamemillis); }
        else { EXPECT_EQ(d->botmindpointer->states[1].millis, gamemillis - c.age); }
    }
    // A pursuit of a base becomes its defence.
    game::clearclients(false);
    game::playersbynum.shrink(0);
    gameplayer *d = bot(10, 1, "good");
    botstate &b = d->botmindpointer->pushstate(botstatepursue, bottargetaffinity, 0);
    // The state is changed in place, not pushed anew, so states[1] is the same entry with a new
    // kind.
    EXPECT_TRUE(game::captureclient.botpursue(d, b));
    EXPECT_EQ(d->botmindpointer->states[1].state, botstatedefend);
    // Routes are stored from the goal backwards, so route[0] is where the bot is heading.
    EXPECT_EQ(d->botmindpointer->route[0], node[5]);
    // Invalid bases give nothing to do.
    botstate &bad = d->botmindpointer->pushstate(botstatedefend, bottargetaffinity, 3);
    // Only base 0 exists, so target 3 is out of range and the hook answers false.
    EXPECT_FALSE(game::captureclient.botdefend(d, bad));
}

// The bot carries the enemy flag and starts each case with another task. After one call of
// botthink it must be pursuing flag 0, its own, because that is where the carried flag is brought.
TEST_F(modebots, acarrierheadshomeatitsnextdecisionwhateveritwasdoing)
{
    setmode(ctf, &game::ctfclient);
    flag(1, 1);                  // good flag at the west end
    // This is the last flag added, so the reference stays good for the whole test.
    game::clientflag &evil = flag(9, 2);
    const struct
    {
        int state, targtype, target;
        const char *what;
    } cases[] = {
        {botstatewait, bottargetnone, -1, "waiting"},
        {botstatedefend, bottargetplayer, 11, "guarding a team-mate"},
        {botstateinterest, bottargetnode, 9, "wandering"},
        {botstatedefend, bottargetaffinity, 1, "guarding the enemy flag"},
        {botstatepursue, bottargetaffinity, 1, "chasing the enemy flag"},
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        game::clearclients(false);
        game::playersbynum.shrink(0);
        gameplayer *d = bot(10, 8, "good");
        // Client 11 is the team-mate that the second case names as its target.
        player(11, 7, "good");
        evil.carrier = d;
        botmind *m = d->botmindpointer;
        m->restart(false);
        // The restart already leaves the mind waiting, so only the other cases push a state.
        if(c.state != botstatewait) m->pushstate(c.state, c.targtype, c.target);
        // The counter is shared by all bots; setting it back lets every case start its decision
        // alike.
        game::botdecideturn = 0;
        game::botthink(d, true);
        ASSERT_FALSE(m->states.empty());
        EXPECT_EQ(top(d).state, botstatepursue);
        EXPECT_EQ(top(d).targtype, bottargetaffinity);
        EXPECT_EQ(top(d).target, 0);
        ASSERT_FALSE(m->route.empty());
        EXPECT_EQ(m->route[0], node[1]);
        // The next case clears the clients, so the flag must not go on pointing at this bot.
        evil.carrier = nullptr;
    }
}

// A bot goes after its own flag only with more health than (111 - skill) / 4, in whole numbers. At
// skill 101 that would be 10 / 4 = 2 and would hold back a bot with 1 health, but this skill is
// exempt.
TEST_F(modebots, aweakbotwithlowhealthignoresastolenownflag)
{
    setmode(ctf, &game::ctfclient);
    flag(1, 1);
    flag(9, 2);
    game::clientflag &good = game::ctfclient.flags[0];   // taken once the list is complete
    const struct
    {
        int skill, health;
        bool chases;
    } cases[] = {
        {100, 2, false},   // (111 - 100) / 4 = 2
        {100, 3, true},
        {50, 15, false},   // (111 - 50) / 4 = 15
        {50, 16, true},
        {101, 1, true},    // the best bots never shy away
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " health " << c.health);
        game::clearclients(false);
        game::playersbynum.shrink(0);
        gameplayer *d = bot(10, 5, "good", c.skill), *thief = player(20, 3, "evil");
        d->health = c.health;
        good.carrier = thief;
        // Uses the state the new mind already has, and pushes a waiting one only if there is none.
        botstate &b = d->botmindpointer->states.empty() ? d->botmindpointer->pushstate(botstatewait, bottargetnone, -1)
                                                         : d->botmindpointer->states.last();
        EXPECT_EQ(game::ctfclient.botcheckstate(d, b), c.chases);
        if(c.chases)
        {
            EXPECT_EQ(top(d).state, botstatepursue);
            EXPECT_EQ(top(d).targtype, bottargetaffinity);
            EXPECT_EQ(top(d).target, 0);
        }
        // The same flag lying dropped is recovered alike; at home it raises no alarm.
        good.carrier = nullptr;
        good.dropped = 1;
        good.droploc = waypointlist[node[2]].o;
        // The state is read again because the first check may have pushed a pursuit, which can
        // move the list under b.
        EXPECT_EQ(game::ctfclient.botcheckstate(d, d->botmindpointer->states.last()), c.chases);
        // With no carrier and nothing dropped the flag is at home, so even a bot that would chase
        // gets false.
        good.dropped = 0;
        EXPECT_FALSE(game::ctfclient.botcheckstate(d, d->botmindpointer->states.last()));
    }
}

// The bot stands midway between the flags, 400 units from each, so the scores differ only by the
// factor for the own flag: 160000 * 0.01 = 1600 against 160000.
TEST_F(modebots, flaginterestsbyownerandguards)
{
    setmode(ctf, &game::ctfclient);
    flag(1, 1);
    flag(9, 2);
    game::clientflag &good = game::ctfclient.flags[0];   // taken once the list is complete
    gameplayer *d = bot(10, 5, "good");
    d->gunselect = gunchaingun;
    // The asking bot keeps its ammunition throughout; only that of the guard at home is varied
    // below.
    d->ammo[gunchaingun] = 20;
    growarray<botinterest> list;
    auto interests = [&]() {
        // Emptied first, so that the count is of this call alone.
        list.shrink(0);
        game::ctfclient.botaddinterests(d, list);
        return list.length;
    };
    // Nobody guards either flag: defend the own, pursue the other.
    ASSERT_EQ(interests(), 2);
    EXPECT_EQ(list[0].state, botstatedefend);
    EXPECT_EQ(list[0].target, 0);
    EXPECT_FLOAT_EQ(list[0].score, 400.0f * 400.0f * 0.01f);
    EXPECT_EQ(list[1].state, botstatepursue);
    EXPECT_EQ(list[1].target, 1);
    EXPECT_EQ(list[1].node, node[9]);
    EXPECT_FLOAT_EQ(list[1].score, 400.0f * 400.0f);
    // A human team-mate at each flag: the own one only wants a relief when
    // its guard has run dry; the other is helped by guarding the mate.
    gameplayer *athome = player(11, 1, "good"), *raider = player(12, 9, "good");
    athome->gunselect = raider->gunselect = gunchaingun;
    athome->ammo[gunchaingun] = 5;
    ASSERT_EQ(interests(), 1);
    EXPECT_EQ(list[0].targtype, bottargetplayer);
    // For a player target this is the client number, 12 being the raider, and not a flag index.
    EXPECT_EQ(list[0].target, 12);
    athome->ammo[gunchaingun] = 0;
    ASSERT_EQ(interests(), 2);
    EXPECT_EQ(list[0].targtype, bottargetaffinity);
    EXPECT_EQ(list[0].target, 0);
    // The own flag in an enemy's hands is wanted whoever guards it.
    athome->ammo[gunchaingun] = 5;
    good.carrier = player(20, 3, "evil");
    // The guard has ammunition again, so only the theft can have brought the second interest back.
    EXPECT_EQ(interests(), 2);
}

// The span is the same as for a capture guard: 6633 - 33 * 80 = 3993 milliseconds at skill 80,
// tried one below and exactly at the limit.
TEST_F(modebots, aflagguardleavesitsflagtoothersafteritsspan)
{
    setmode(ctf, &game::ctfclient);
    flag(5, 1);
    flag(9, 2);
    // A spot to patrol to within reach of the flag.
    int near = game::addwaypoint(waypointlist[node[5]].o + vec3f(0, 50, 0));
    // The new spot is linked both ways and the caches are rebuilt, as SetUp did for the line.
    game::linkwaypoint(waypointlist[near], node[5]);
    game::linkwaypoint(waypointlist[node[5]], near);
    game::buildwpcaches();
    const struct
    {
        int age;
        bool company, leaves;
    } cases[] = {
        {6633 - 33 * 80 - 1, true, false},
        {6633 - 33 * 80, true, true},
        {6633 - 33 * 80, false, false},   // alone: stays, its span starts again
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "age " << c.age << " company " << c.company);
        game::clearclients(false);
        game::playersbynum.shrink(0);
        gameplayer *d = bot(10, 5, "good");
        if(c.company) player(11, 5, "good");
        botstate &b = d->botmindpointer->pushstate(botstatedefend, bottargetaffinity, 0);
        b.millis = gamemillis - c.age;
        EXPECT_TRUE(game::ctfclient.botdefend(d, d->botmindpointer->states.last()));
        EXPECT_EQ(d->botmindpointer->resetrequested, c.leaves);
        if(!c.company) { EXPECT_EQ(d->botmindpointer->states[1].millis, gamemillis); }
    }
}

// Follows one bot through collecting: it picks a skull, turns to the enemy base once it carries
// some, and gives up a skull that has gone.
TEST_F(modebots, collectbotsgoforskullsandcarrythemtoanenemybase)
{
    game::collectclientmode &m = game::collectclient;
    setmode(20, &m);
    // Stops the test here if number 20 is not a collect mode in the mode table.
    ASSERT_TRUE(m_collect(game::activemode));
    m.bases.setlength(0);
    m.tokens.setlength(0);
    entitylight light;
    m.addbase(0, waypointlist[node[1]].o, 1, light);
    m.addbase(1, waypointlist[node[9]].o, 2, light);
    // The first argument is the skull's own number, not its place in the list, and bot states use
    // it as the target. Both skulls lie 200 units from waypoint 5, at x 300 and x 700, so the team
    // decides between them.
    m.addtoken(7, waypointlist[node[3]].o, 1);    // own team's skull: cannot take
    m.addtoken(8, waypointlist[node[7]].o, 2);    // the enemy's: farther but preferred
    gameplayer *d = bot(10, 5, "good");
    botmind *mind = d->botmindpointer;
    botstate &b = mind->states.empty() ? mind->pushstate(botstatewait, bottargetnone, -1) : mind->states.last();
    ASSERT_TRUE(m.botcheckstate(d, b));
    EXPECT_EQ(top(d).state, botstatepursue);
    EXPECT_EQ(top(d).target, 8);
    EXPECT_EQ(mind->route[0], node[7]);
    EXPECT_TRUE(m.botpursue(d, mind->states.last()));
    // Carrying, it makes for the enemy base (the complement of its index).
    d->carriedtokens = 2;
    // Drops the pursuit of skull 8, so the next check starts from a fresh state.
    mind->restart(false);
    ASSERT_TRUE(m.botcheckstate(d, mind->states.last()));
    // Skulls have targets from 0 up, bases the complement of their index, so one number serves
    // both: base 1 becomes ~1 = -2, and ~-2 is 1 again.
    EXPECT_EQ(top(d).target, -2);
    EXPECT_EQ(mind->route[0], node[9]);
    EXPECT_TRUE(m.botpursue(d, mind->states.last()));
    growarray<botinterest> list;
    m.botaddinterests(d, list);
    ASSERT_EQ(list.length, 3);
    EXPECT_EQ(list[0].target, -2);
    // The base at x 900 is 400 units away: 160000 * 0.01 = 1600.
    EXPECT_FLOAT_EQ(list[0].score, 400.0f * 400.0f * 0.01f);
    // A skull taken by someone else ends the pursuit.
    d->carriedtokens = 0;
    botstate &chase = mind->pushstate(botstatepursue, bottargetaffinity, 8);
    // The skull goes after the pursuit was pushed, so the state still names number 8 but the hook
    // no longer finds it.
    m.removetoken(8);
    EXPECT_FALSE(m.botpursue(d, chase));
    m.bases.setlength(0);
    m.tokens.setlength(0);
}
