// The bots' goals, the think step and its turns, spawning, the bot-info
// message and the addbot argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/bots.h"
#include "game/gamemessages.h"
#include "game/modeinterface.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "physics/physics.h"
#include "net/messages.h"
#include "packetbuilder.h"
#include "shared/runtime.h"
#include "world/entities.h"
#include "world/testworld.h"

using game::waypointlist;

namespace
{
    struct packet : packetbuilder<packet>
    {
    };

    // Runs each test in a fresh world with both clocks pinned at 100000, game mode 0 and no
    // waypoints. The tests place players, bots, items and waypoints by hand, call one bot function
    // directly and read the result from the bot's mind. Anything global that SetUp changes has to
    // be put back in TearDown, or it leaks into the next test.
    class BotThink : public TestWorld
    {
    protected:
        int savedmode = 0, savedmillis = 0, savedtotal = 0, savedphysstep = 0;
        void SetUp() override
        {
            TestWorld::SetUp();
            game::createlocalplayer();
            // bot() gives its bots ownernum 0, so this number makes them bots hosted by this
            // client. TheBotInfoMessage relies on it too, as only owner 0 is expected to get a
            // mind there.
            game::localgameplayer->clientnum = 0;
            game::localgameplayer->state = statedead;
            savedmode = game::activemode;
            savedmillis = gamemillis;
            savedtotal = totalmillis;
            savedphysstep = lastphysstep;
            game::activemode = 0;
            game::inintermission = false;
            game::resetwaypoints(true);
            game::obstacleset.clear();
            gamemillis = 100000;
            totalmillis = 100000;
            game::botdecideturn = game::botdecidecyclestart = game::botobstaclestime = 0;
        }
        void TearDown() override
        {
            game::clearclients(false);
            game::playersbynum.shrink(0);
            game::resetwaypoints(true);
            game::obstacleset.clear();
            game::localgameplayer->clientnum = -1;
            game::localgameplayer->state = statealive;
            game::activemode = savedmode;
            gamemillis = savedmillis;
            totalmillis = savedtotal;
            lastphysstep = savedphysstep;
            // The tests move the clock past 100000. A stamp left from then could lie ahead of the
            // restored totalmillis, and the once-a-second checks would compare against a time
            // still to come.
            game::botdecideturn = game::botdecidecyclestart = game::botobstaclestime = 0;  // real-time stamps of this clock
            TestWorld::TearDown();
        }
        static gameplayer *player(int cn, const vec3f &feet, const char *team = "")
        {
            gameplayer *d = game::clientslot(cn);
            d->state = statealive;
            // Callers pass the position of the feet, in the same coordinates as waypoints and
            // items, while pos holds the eyes. Feet at z 100 therefore give pos.z of 100 plus
            // eyeheight.
            d->pos = d->simpos = feet + vec3f(0, 0, d->eyeheight);
            copybounded(d->team, team);
            return d;
        }
        // Makes a bot that can think at once: the tests read botmindpointer and states.last()
        // straight after this call, so they depend on createbotmind leaving one entry on the state
        // stack.
        static gameplayer *bot(int cn, const vec3f &feet, int skill, const char *team = "")
        {
            gameplayer *d = player(cn, feet, team);
            d->bottype = 1;
            d->ownernum = 0;
            d->skill = skill;
            game::createbotmind(d);
            return d;
        }
        static int add(const vec3f &o) { return game::addwaypoint(o); }
        // A link runs one way only, so a path usable in both directions takes two calls.
        static void twoway(int a, int b)
        {
            game::linkwaypoint(waypointlist[a], b);
            game::linkwaypoint(waypointlist[b], a);
        }
        // The returned index into worldents is the number a goal's target holds and the one
        // botnoteitem takes, so the tests can compare them directly.
        int item(int type, const vec3f &o)
        {
            int i = addent(type, o);
            worldents[i]->flags |= entflagspawned;
            return i;
        }
    };
}

TEST_F(BotThink, ItemGoalsFollowNeedAndSkill)
{
    struct itemcase
    {
        int type, health, skill, armour, armourtype;
        bool added;
    } cases[] = {
        {enthealth, 40, 80, 0, 0, true},    // min(80, 75) = 75
        {enthealth, 80, 60, 0, 0, false},   // min(60, 75) = 60
        {enthealth, 74, 101, 0, 0, true},
        {enthealth, 75, 101, 0, 0, false},
        {entgreenarmour, 100, 50, 49, 1, true},
        {entgreenarmour, 100, 50, 50, 0, false},
        {entyellowarmour, 100, 50, 60, 1, true},
        {entyellowarmour, 100, 50, 60, 2, false},
        {entcartridges, 100, 50, 0, 0, false},  // pistol rounds only for the preferred gun
        {entshells, 100, 50, 0, 0, true},
    };
    gameplayer *d = bot(130, vec3f(100, 100, 100), 50);
    // The rows sit on either side of each limit, which is strict: at skill 101 health 74 is below
    // min(101, 75) and counts, 75 does not. Green armour is wanted at 49 points but not at 50.
    // Yellow armour is wanted over 60 points of type 1, yet not over 60 of type 2.
    for(const itemcase &c : cases)
    {
        d->skill = c.skill;
        d->health = c.health;
        d->armour = c.armour;
        d->armourtype = c.armourtype;
        d->botmindpointer->preferredgun = gunchaingun;
        // The list is global and botadditem appends to it, so without this the length checked
        // below would include earlier rows.
        game::botinterests.shrink(0);
        worldent e;
        e.type = uchar(c.type);
        e.o = vec3f(200, 100, 100);
        game::botadditem(d, e, 3);
        EXPECT_EQ(game::botinterests.length, c.added ? 1 : 0) << game::entityname(c.type) << " " << c.health;
    }
    // The preferred gun's ammunition outweighs everything else.
    worldent shells, health;
    shells.type = entshells;
    shells.o = vec3f(900, 100, 100);
    health.type = enthealth;
    health.o = vec3f(110, 100, 100);
    d->health = 10;
    d->botmindpointer->preferredgun = gunshotgun;
    game::botinterests.shrink(0);
    game::botadditem(d, shells, 1);
    game::botadditem(d, health, 2);
    ASSERT_EQ(game::botinterests.length, 2);
    // The lower score is the better one. The shells lie 800 units away and the health only 10,
    // with the bot at 10 health, so distance and need both favour the health and only the
    // preferred gun can turn the order.
    EXPECT_LT(game::botinterests[0].score, game::botinterests[1].score);
}

TEST_F(BotThink, TheGoalSearchTakesTheBestRoutedGoal)
{
    // The bot's waypoint in the middle; items to the east and west at the
    // same distance, each by a linked waypoint.
    add(vec3f(0, 0, 0));
    int mid = add(vec3f(500, 500, 100)), east = add(vec3f(600, 500, 100)), west = add(vec3f(400, 500, 100));
    int far = add(vec3f(500, 800, 100));
    twoway(mid, east);
    twoway(mid, west);
    twoway(mid, far);
    gameplayer *d = bot(130, vec3f(500, 500, 100), 80);
    // The route search starts from this waypoint. No movement runs in this test to set it, so it
    // is given by hand.
    d->lastwaypoint = mid;
    d->health = 10;  // looks at every item
    int a = item(enthealth, vec3f(600, 500, 100)), b = item(enthealth, vec3f(400, 500, 100));
    botmind *m = d->botmindpointer;
    ASSERT_TRUE(game::botfindgoals(d, m->states.last()));
    ASSERT_EQ(m->states.length, 2);
    EXPECT_EQ(m->states.last().state, botstateinterest);
    EXPECT_EQ(m->states.last().targtype, bottargetentity);
    EXPECT_EQ(m->states.last().target, b);  // the tie goes to the last entry
    // The route is stored from the goal backwards: its first entry is the waypoint at the item,
    // not the bot's own waypoint mid.
    EXPECT_EQ(m->route[0], west);
    // A farther third item ends the list: of the tied pair the earlier wins.
    item(enthealth, vec3f(500, 800, 100));
    // Drops the goal just found, so the next search starts from the single bottom entry again
    // instead of stacking a second goal on the first.
    m->restart(false);
    ASSERT_TRUE(game::botfindgoals(d, m->states.last()));
    // Both results fit a scan that starts with the last entry as the best and replaces it only on
    // a strictly lower score. With a, b nothing beats b. With a, b and the far item, a replaces
    // the far one and b, merely equal, does not replace a.
    EXPECT_EQ(m->states.last().target, a);
    // Instagib has no items to go for.
    game::activemode = 4;
    ASSERT_TRUE(m_insta(game::activemode));
    m->restart(false);
    EXPECT_FALSE(game::botfindgoals(d, m->states.last()));
    EXPECT_EQ(game::botinterests.length, 0);
}

TEST_F(BotThink, ATeamMateIsGuardedByOneBotOnly)
{
    game::activemode = 2;  // teamplay
    add(vec3f(0, 0, 0));
    int w1 = add(vec3f(100, 100, 100)), w2 = add(vec3f(300, 100, 100));
    twoway(w1, w2);
    gameplayer *d = bot(130, vec3f(100, 100, 100), 80, "good"), *mate = player(5, vec3f(300, 100, 100), "good");
    d->lastwaypoint = w1;
    mate->lastwaypoint = w2;
    d->ammo[gunchaingun] = 50;  // well armed: no items needed
    botmind *m = d->botmindpointer;
    ASSERT_TRUE(game::botfindgoals(d, m->states.last()));
    EXPECT_EQ(m->states.last().state, botstatedefend);
    EXPECT_EQ(m->states.last().targtype, bottargetplayer);
    EXPECT_EQ(m->states.last().target, 5);
    // Another bot already guards the mate: skipped.
    gameplayer *other = bot(131, vec3f(300, 120, 100), 80, "good");
    // The guard is recognised by the other bot's state entry alone; this one names client 5, the
    // same mate that d chose above.
    other->botmindpointer->pushstate(botstatedefend, bottargetplayer, 5);
    m->restart(false);
    EXPECT_FALSE(game::botfindgoals(d, m->states.last()));
    // Outside team modes there is nobody to guard.
    game::activemode = 0;
    // Frees the mate again, so that the refusal below comes from the mode and not from another bot
    // guarding him.
    other->botmindpointer->restart(false);
    m->restart(false);
    EXPECT_FALSE(game::botfindgoals(d, m->states.last()));
}

TEST_F(BotThink, RespawningItemsCallOnlyBotsThatNeedThem)
{
    gameplayer *d = bot(130, vec3f(100, 100, 100), 50);
    botmind *m = d->botmindpointer;
    int shells = item(entshells, vec3f(200, 100, 100)), health = item(enthealth, vec3f(150, 100, 100));
    int nearshells = item(entshells, vec3f(120, 100, 100)), farshells = item(entshells, vec3f(900, 100, 100));
    struct notecase
    {
        int skill, health, shotgunammo, preferred, item;
        bool taken;
    } cases[] = {
        {50, 100, 30, gunchaingun, shells, false},  // full ammunition
        {50, 100, 5, gunchaingun, shells, true},    // 5 <= 10 / 2
        {50, 100, 6, gunchaingun, shells, false},
        {50, 100, 10, gunshotgun, shells, true},    // the preferred gun: the whole amount
        {101, 10, 30, gunchaingun, health, false},  // skill 101 ignores health
        {50, 15, 30, gunchaingun, health, true},    // (111 - 50) / 4 = 15
        {50, 16, 30, gunchaingun, health, false},
    };
    for(const notecase &c : cases)
    {
        d->skill = c.skill;
        d->health = c.health;
        d->ammo[gunshotgun] = c.shotgunammo;
        m->preferredgun = c.preferred;
        m->restart(false);
        game::botnoteitem(c.item);
        // Both parts are needed: a refused item leaves the restarted bot in its bottom state, and
        // the target shows that this very item was taken.
        bool taken = m->states.last().state == botstateinterest && m->states.last().target == c.item;
        EXPECT_EQ(taken, c.taken) << c.item << " " << c.skill << " " << c.health;
    }
    // Heading for ammunition, a farther respawn changes nothing, a nearer one does.
    d->skill = 50;
    // With no shells left every shell item is needed, so only distance decides: the items lie 100,
    // 800 and 20 units from the bot.
    d->ammo[gunshotgun] = 0;
    m->restart(false);
    game::botnoteitem(shells);
    game::botnoteitem(farshells);
    EXPECT_EQ(m->states.last().target, shells);
    game::botnoteitem(nearshells);
    EXPECT_EQ(m->states.last().target, nearshells);
    EXPECT_EQ(m->states.length, 2);  // refreshed in place
}

TEST_F(BotThink, ThinkStepsAndTurns)
{
    // An empty stack gets its wait entry first.
    gameplayer *one = bot(130, vec3f(100, 100, 500), 50);
    one->botmindpointer->states.shrink(0);
    game::botthink(one, false);
    ASSERT_EQ(one->botmindpointer->states.length, 1);
    EXPECT_EQ(one->botmindpointer->states[0].state, botstatewait);

    // A handler dropping the only entry above wait renews the wait entry.
    botmind *m = one->botmindpointer;
    // This value and the odd time below are marks. A wait entry that merely survived would keep
    // them, while a renewed one has override cleared and the current time.
    m->states[0].override = true;
    m->states[0].millis = 5;
    m->pushstate(botstatedefend, bottargetplayer, 99);  // nobody
    game::botthink(one, true);
    // Only the bottom entry is checked, since the same think may already have put a goal on top of
    // the new wait entry.
    ASSERT_GE(m->states.length, 1);
    EXPECT_EQ(m->states[0].state, botstatewait);
    EXPECT_EQ(m->states[0].millis, gamemillis);
    EXPECT_FALSE(m->states[0].override);
    EXPECT_EQ(m->lastthink, gamemillis);

    // Three bots, one decision a frame, each once a cycle of a second. The
    // wait decision forgets the recent waypoints: that marks a decision.
    bot(131, vec3f(200, 100, 500), 50);
    bot(132, vec3f(300, 100, 500), 50);
    std::vector<gameplayer *> bots = {game::playerbynum(130), game::playerbynum(131), game::playerbynum(132)};
    // Advances both clocks, runs one update and returns a digit per bot, in client number order,
    // with 1 for a bot that decided in this frame.
    auto frame = [&](int ms) {
        totalmillis += ms;
        gamemillis += ms;
        for(gameplayer *b : bots)
        {
            b->botmindpointer->restart(false);
            // Any value but -1 would do as the marker. It is written after restart so that nothing
            // done there can overwrite it.
            b->botmindpointer->recentwaypoints[0] = 7;
        }
        game::updatebots();
        std::string decided;
        for(gameplayer *b : bots) decided += b->botmindpointer->recentwaypoints[0] == -1 ? '1' : '0';
        return decided;
    };
    game::botdecideturn = 0;
    // Puts the last cycle more than a second back, so the first frame opens a new one. That frame
    // runs at 100010, the next two serve the other bots, and those at 100040 and 100540 are idle.
    // The frame at 101040 is 1030 ms after the start and begins again with the first bot.
    game::botdecidecyclestart = totalmillis - 2000;
    EXPECT_EQ(frame(10), "100");
    EXPECT_EQ(frame(10), "010");
    EXPECT_EQ(frame(10), "001");
    EXPECT_EQ(frame(10), "000");  // within the second
    EXPECT_EQ(frame(500), "000");
    EXPECT_EQ(frame(500), "100"); // a second after the cycle began
    EXPECT_EQ(frame(10), "010");
    // The obstacle set is rebuilt at most once a second.
    int stamp = game::botobstaclestime;
    EXPECT_EQ(frame(10), "001");
    EXPECT_EQ(game::botobstaclestime, stamp);
}

TEST_F(BotThink, ADeadBotAsksToSpawnOncePerLife)
{
    gameplayer *d = bot(130, vec3f(100, 100, 500), 50);
    botmind *m = d->botmindpointer;
    d->state = statedead;
    d->lastpain = gamemillis;
    d->lifesequence = 3;
    struct spawncase
    {
        int after;      // ms since death
        int sequence;
        int mark;       // respawn mark afterwards
    } cases[] = {{0, 3, -1}, {499, 3, -1}, {500, 3, 3}, {900, 3, 3}, {2000, 4, 4}};
    int died = gamemillis;
    for(const spawncase &c : cases)
    {
        // Counted from the death and not from the previous row, so the rows' times do not add up.
        gamemillis = died + c.after;
        d->lifesequence = c.sequence;
        game::botthink(d, true);
        // The mark holds the life for which a spawn was already requested. At 499 ms it is still
        // -1, at 500 it becomes 3, and at 900 it equals the current life, so nothing more is
        // asked. Life 4 differs from it and allows one new request.
        EXPECT_EQ(m->respawnmark, c.mark) << c.after;
    }
    // Spawning: the mind starts afresh, with a preferred gun of the mode.
    struct guncase
    {
        int mode, forced;
        int low, high;
    } guns[] = {{0, -1, gunshotgun, gungrenade}, {4, 3, gunrifle, gunrifle}, {0, 3, gunrocket, gunrocket},
                {6, -1, -1, -1}, {2, -1, gunshotgun, gungrenade}, {8, -1, -1, -1}};  // efficiency and tactics: no ammunition items
    // Low and high bound the choice, as the gun may be any in that range. Forced gun 3 gives the
    // rocket launcher in mode 0 but the rifle in mode 4, so instagib wins over the forced gun.
    for(const guncase &c : guns)
    {
        game::activemode = c.mode;
        game::botforcedgun = c.forced;
        d->state = statealive;
        // This entry and the enemy set below are leftovers of the previous life; spawning must
        // bring the stack back to one entry and the enemy to -1.
        m->pushstate(botstatedefend, bottargetplayer, 1);
        m->enemy = 5;
        game::botonspawn(d);
        EXPECT_GE(m->preferredgun, c.low) << c.mode;
        EXPECT_LE(m->preferredgun, c.high) << c.mode;
        EXPECT_EQ(m->states.length, 1);
        EXPECT_EQ(m->enemy, -1);
        EXPECT_EQ(m->nextrandomjump, gamemillis + 5000);
    }
    // TearDown does not restore this setting, so it has to be cleared here or later tests would
    // spawn with a forced gun.
    game::botforcedgun = -1;
}

TEST_F(BotThink, TheBotInfoMessage)
{
    // Client 7 must exist before the messages arrive: a bot whose owner is unknown, like 9 below,
    // is not created.
    gameplayer *host = player(7, vec3f(0, 0, 0));
    copybounded(host->name, "host");
    struct initcase
    {
        int cn, owner, skill;
        bool applied, mind;
    } cases[] = {
        {130, 0, 500, true, true},     // hosted here; skill clamped
        {131, 7, 40, true, false},     // hosted by another client
        {132, -1, 40, true, false},
        {127, 0, 40, false, false},    // not a bot's number
        {256, 0, 40, false, false},
        {-3, 0, 40, false, false},
        {133, 9, 40, false, false},    // an unknown host
    };
    for(const initcase &c : cases)
    {
        packet p;
        // The numbers after the type are client number, owner, bot type, skill and player model,
        // followed by the name and team. The handler has to read them in exactly this order.
        p.ints({msginitbot, c.cn, c.owner, 1, c.skill, 12}).s("robo").s("goodteam");
        bytebuf b(p.b.buf, p.b.length);
        game::handlemessages(-1, nullptr, b);
        // The rows include -3 and 256, so the range is checked before the lookup and such numbers
        // count as not applied.
        gameplayer *d = c.cn >= 0 && c.cn < 256 ? game::playerbynum(c.cn) : nullptr;
        EXPECT_EQ(d != nullptr, c.applied) << c.cn;
        if(!d) continue;
        EXPECT_EQ(d->ownernum, c.owner);
        EXPECT_EQ(d->skill, clampvalue(c.skill, 1, 101));
        EXPECT_STREQ(d->name, "robo");
        // The team name is cut to four characters, so "goodteam" arrives as "good".
        EXPECT_STREQ(d->team, "good");
        EXPECT_EQ(d->playermodelindex, 2);  // 12 mod 5
        EXPECT_EQ(d->botmindpointer != nullptr, c.mind) << c.cn;
    }
    // Handed to another client, the mind goes.
    packet p;
    // The first row left bot 130 with owner 0 and a mind. The same message with owner 7 must
    // update that bot in place and delete only its mind.
    p.ints({msginitbot, 130, 7, 1, 50, 0}).s("robo").s("");
    bytebuf b(p.b.buf, p.b.length);
    game::handlemessages(-1, nullptr, b);
    EXPECT_EQ(game::playerbynum(130)->botmindpointer, nullptr);
}

TEST(botskillarg, readsanumberinanybaseclamped)
{
    struct argcase
    {
        const char *text;
        int skill;
    } cases[] = {{"", -1}, {"500", 101}, {"0", 1}, {"0x20", 32}, {"010", 8}, {"77", 77}, {"abc", 1}, {"101", 101}};
    // The prefix picks the base, so "0x20" is 32 and "010" is octal 8. Text without a number reads
    // as 0 and is raised to 1, whereas empty text gives -1, outside the clamped range 1 to 101,
    // and so stays distinguishable from any skill.
    for(const argcase &c : cases) EXPECT_EQ(game::botskillarg(c.text), c.skill) << c.text;
}
