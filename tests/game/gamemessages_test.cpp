// The server's game messages fed through the client's message handler:
// spawns, shots, damage, pushes, deaths, items, time and the modes' messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/gamemessages.h"
#include "game/life.h"
#include "game/messagequeue.h"
#include "game/session.h"
#include "net/messages.h"
#include "packetbuilder.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "ui/consolelines.h"
#include "world/entities.h"
#include "world/testworld.h"
#include "welcomedplayer.h"

namespace
{
    // Builds one server message buffer field by field, then hands it to the client's handler.
    // Fields must be added in the exact order the handler reads them, because nothing in the
    // buffer separates one message from the next.
    struct packet : packetbuilder<packet>
    {
        // The messages, then a server text that shows the stream stayed in
        // step to its end.
        void deliver(bool marker = false)
        {
            // The text is parsed as a message only if the handler used up exactly the fields of
            // the messages before it. One field too many or too few shifts the stream, and the
            // line "end" does not reach the console.
            if(marker) i(msgservertext).s("end");
            run();
        }
        void run()
        {
            // A new reader over the same bytes starts at the beginning, so one packet can be run
            // several times.
            bytebuf p(b.buf, b.length);
            // The -1 and null player mean no sending client, so a message that needs one has to
            // sit inside a msgfromclient block.
            game::handlemessages(-1, nullptr, p);
        }
    };

    // Three players whose client numbers the packets use directly: me is 0, bob 1 and eve 2. The
    // handler works on global game state, so set-up gives it known values and tear-down puts it
    // back for the next test.
    struct gamemessages : TestWorld
    {
        gameplayer *me = nullptr, *bob = nullptr, *eve = nullptr;

        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            me = welcomedlocalplayer();
            copybounded(me->name, "me");
            bob = game::clientslot(1);
            eve = game::clientslot(2);
            copybounded(bob->name, "bob");
            copybounded(eve->name, "eve");
            // A fixed time well away from zero, so a stamp taken from the clock cannot be confused
            // with the 0 or 5 some tests store beforehand.
            gamemillis = 100000;
            game::activemode = 0;
            game::inintermission = false;
            // Emptied so that queued() and the console checks see only what the test's own packets
            // cause.
            game::resetmessagequeue();
            clearconsole();
        }
        void TearDown() override
        {
            // The local player outlives this call, which is why its fields are still reset by hand
            // below.
            game::resetonleave(true);
            game::activemode = 0;
            game::inintermission = false;
            copybounded(me->name, "unnamed");
            me->team[0] = '\0';
            me->frags = me->flags = me->deaths = me->totaldamage = me->totalshots = 0;
            TestWorld::TearDown();
        }

        // Copies the bytes waiting to be sent, so a test can compare them by value with the
        // message it expects.
        std::vector<uchar> queued() const
        {
            return std::vector<uchar>(game::messagequeue.buf, game::messagequeue.buf + game::messagequeue.length);
        }
    };
}

TEST_F(gamemessages, spawnstatesmakeplayersaliveandtheownerconfirms)
{
    // Dead beforehand, so that being alive afterwards can only come from the message.
    me->state = statedead;
    me->lastpain = gamemillis;
    packet p;
    // life sequence 3, health 90 of 120, armour 25 blue, the gun 9 (kept to
    // the player's guns), ammunition of guns 1..6
    p.i(msgspawnstate).i(0).ints({3, 90, 120, 25, 0, 9, 1, 2, 3, 4, 5, 6});
    p.deliver();
    EXPECT_EQ(me->state, statealive);
    EXPECT_EQ(me->lifesequence, 3);
    EXPECT_EQ(me->health, 90);
    EXPECT_EQ(me->maxhealth, 120);
    EXPECT_EQ(me->armour, 25);
    EXPECT_EQ(me->gunselect, int(gunpistol));
    // Each count sent equals its gun's number, so a list read one place off fails for every gun.
    for(int g = gunshotgun; g <= gunpistol; g++) EXPECT_EQ(me->ammo[g], g) << g;
    // reliable; the sender's own; life sequence and gun
    std::vector<uchar> want = {uchar(msgspawn), 3, uchar(gunpistol)};
    // The reply names the gun after clamping, the pistol, and not the 9 that was sent.
    EXPECT_EQ(queued(), want);

    // Unknown players' states are read whole and dropped; another's spawn
    // marks it spawning until its first position.
    game::resetmessagequeue();
    packet q;
    // Client 77 does not exist, but its twelve values must still be consumed or the block behind
    // them would be misread.
    q.i(msgspawnstate).i(77).ints({1, 100, 100, 0, 0, 6, 0, 0, 0, 0, 0, 40});
    // The block's length in bytes: one for msgspawn and one for each of its twelve small values,
    // 13 in all. The end marker therefore lies outside bob's block.
    q.i(msgfromclient).i(1).u(13);
    q.i(msgspawn).ints({5, 100, 100, 50, 1, 2, 0, 30, 0, 0, 0, 20});
    q.deliver(true);
    // Only the local player's own spawn is answered; bob's queues nothing.
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(bob->state, statespawning);
    EXPECT_EQ(bob->lifesequence, 5);
    EXPECT_EQ(bob->gunselect, int(gunchaingun));
    // Ammunition starts at gun 1, so in 0, 30, 0, 0, 0, 20 the second value belongs to the
    // chaingun.
    EXPECT_EQ(bob->ammo[gunchaingun], 30);
    EXPECT_TRUE(sawline("end"));
    // A spawn outside a block has no sender: read and dropped.
    clearconsole();
    packet r;
    r.i(msgspawn).ints({6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    r.deliver(true);
    EXPECT_TRUE(sawline("end"));
    EXPECT_EQ(bob->lifesequence, 5);
}

// For the local player the server's frags and health are taken, while its state, quad time, gun
// and ammunition are not. For other players all of these come from the message.
TEST_F(gamemessages, resumekeepsthelocalplayersownguns)
{
    me->gunselect = gunrocket;
    me->ammo[gunrocket] = 7;
    me->quadmillis = 0;
    packet p;
    p.i(msgresume);
    // state, frags, flags, quad, then the spawn state
    p.i(0).ints({statedead, 4, 1, 5000, 2, 80, 100, 0, 0, 1, 9, 9, 9, 9, 9, 9});
    p.i(2).ints({statespectator, 7, 0, 3000, 8, 60, 100, 10, 1, 3, 0, 0, 11, 0, 0, 0});
    // A client number of -1 ends the list of players.
    p.i(-1);
    p.deliver(true);
    // The message said dead, and the local player is alive all the same.
    EXPECT_EQ(me->state, statealive);
    EXPECT_EQ(me->frags, 4);
    EXPECT_EQ(me->quadmillis, 0);
    EXPECT_EQ(me->health, 80);
    EXPECT_EQ(me->gunselect, int(gunrocket));
    EXPECT_EQ(me->ammo[gunrocket], 7);
    EXPECT_EQ(eve->state, statespectator);
    EXPECT_EQ(eve->frags, 7);
    EXPECT_EQ(eve->quadmillis, 3000);
    EXPECT_EQ(eve->gunselect, int(gunrocket));
    EXPECT_EQ(eve->ammo[gunrocket], 11);
    EXPECT_TRUE(sawline("end"));
}

// The gun number in a shot is clamped for selecting the gun and its delay, but ammunition is
// charged only when the number sent is itself one of the player's guns. So 9 selects the pistol
// and leaves its 10 rounds untouched.
TEST_F(gamemessages, shotscostammunitionoftheguntheyname)
{
    struct
    {
        int gun;
        // Expected results: the gun after clamping, and what is left of two counters that both
        // start at 10, which shows that only the right gun pays.
        int selected, shotgunammo, pistolammo;
    } cases[] = {
        {gunfist, gunfist, 10, 10},          // the fist costs nothing
        {gunshotgun, gunshotgun, 9, 10},
        {gunpistol, gunpistol, 10, 9},
        {9, gunpistol, 10, 10},              // a monster's gun: kept to the pistol, no ammunition
        {-5, gunfist, 10, 10},
        {1000, gunpistol, 10, 10},
    };
    for(const auto &c : cases)
    {
        // Refilled for each case, since an earlier one may have spent a round.
        bob->ammo[gunshotgun] = bob->ammo[gunpistol] = 10;
        bob->lastaction = 5;
        packet p;
        p.i(msgshotfx).ints({1, c.gun, 77, 160, 160, 160, 320, 320, 320});
        p.deliver();
        EXPECT_EQ(bob->gunselect, c.selected) << c.gun;
        EXPECT_EQ(bob->lastattackgun, c.selected) << c.gun;
        // The delay comes from the clamped gun's row; 1000 or -5 could not index the table.
        EXPECT_EQ(bob->gunwait, guntable[c.selected].attackdelay) << c.gun;
        EXPECT_EQ(bob->ammo[gunshotgun], c.shotgunammo) << c.gun;
        EXPECT_EQ(bob->ammo[gunpistol], c.pistolammo) << c.gun;
        EXPECT_EQ(bob->lastaction, gamemillis) << c.gun;
    }
    // Shots and explosions of unknown players are read past.
    packet p;
    // The last explosion names a known player but gun 99, so the gun has to be checked as well as
    // the client.
    p.i(msgshotfx).ints({50, 1, 1, 0, 0, 0, 0, 0, 0}).i(msgexplodefx).ints({50, 3, 1}).i(msgexplodefx).ints({1, 99, 1});
    p.deliver(true);
    EXPECT_TRUE(sawline("end"));
}

// Damage carries the resulting armour and health, which the client copies instead of subtracting
// the 30 itself. A push changes the velocity only, and is scaled by deadpush once health is 0 or
// less.
TEST_F(gamemessages, damageandpushes)
{
    bob->state = statealive;
    bob->lastpain = 0;
    packet p;
    p.i(msgdamage).ints({1, 2, 30, 5, 70});
    p.deliver();
    EXPECT_EQ(bob->armour, 5);
    EXPECT_EQ(bob->health, 70);
    EXPECT_EQ(bob->lastpain, gamemillis);
    // An unknown actor: nothing changes.
    packet q;
    // Health and armour of 1 would show at once if the message were applied without its actor,
    // client 40.
    q.i(msgdamage).ints({1, 40, 30, 1, 1});
    q.deliver(true);
    EXPECT_EQ(bob->health, 70);
    EXPECT_TRUE(sawline("end"));

    // The push: direction x damage x factor x the gun's push / weight.
    game::deadpush = 2;
    struct
    {
        int health, gun;
        float factor;  // of the living push; 0 none
    } cases[] = {
        {50, gunrocket, 1},
        {0, gunrocket, 2},
        {-20, gunrocket, 2},
        {50, -1, 0},      // outside the gun table
        {50, numguns, 0},
        {50, 100000, 0},
    };
    // direction (0.5, 0, 0), damage 20
    float living = 0.5f * 20 * guntable[gunrocket].hitpush / bob->weight;
    for(const auto &c : cases)
    {
        bob->health = c.health;
        // Cleared so that the velocity checked is the work of this push alone.
        bob->vel = vec3f(0, 0, 0);
        packet h;
        // The direction travels in hundredths: 50 is 0.5, and with damage 20 that gives 10 times
        // the gun's push over the weight.
        h.i(msghitpush).ints({1, c.gun, 20, 50, 0, 0});
        h.deliver(true);
        EXPECT_FLOAT_EQ(bob->vel.x, living * c.factor) << c.gun << " " << c.health;
        EXPECT_FLOAT_EQ(bob->vel.y, 0) << c.gun;
    }
}

// Each case checks the console line from the local player's point of view, the line's type bits,
// the victim's state and the actor's score.
TEST_F(gamemessages, deathsscoreandprinttheirfrags)
{
    game::activemode = 2;  // teamplay
    game::teamcolorfrags = 0;
    copybounded(me->team, "good");
    copybounded(bob->team, "good");
    copybounded(eve->team, "evil");
    struct
    {
        int victim, actor;
        const char *line;
        // Compared for equality, so a missing or extra teamkill bit fails too.
        int type;
    } cases[] = {
        {1, 2, "\f2eve fragged bob", conmsgotherfrag},
        {0, 2, "\f2you got fragged by eve", conmsgselffrag},
        {2, 0, "\f2you fragged eve", conmsgselffrag},
        {1, 0, "\f6you fragged a teammate (bob)", conmsgselffrag | conmsgteamkill},
        {0, 1, "\f6you got fragged by a teammate (bob)", conmsgselffrag | conmsgteamkill},
        {1, 1, "\f2bob suicided", conmsgotherfrag},
        {0, 0, "\f2you suicided!", conmsgselffrag},
    };
    // The message carries the actor's new total, which replaces the old one. In the third case the
    // local player's first kill therefore gives 3 frags, not 1.
    int frags = 0;
    for(const auto &c : cases)
    {
        // Revives the previous case's victim, so that each death is a fresh change.
        for(gameplayer *d : {me, bob, eve}) d->state = statealive;
        clearconsole();
        packet p;
        p.i(msgdied).ints({c.victim, c.actor, ++frags, 40});
        p.deliver();
        gameplayer *victim = c.victim == 0 ? me : c.victim == 1 ? bob : eve;
        gameplayer *actor = c.actor == 0 ? me : c.actor == 1 ? bob : eve;
        int type = 0;
        EXPECT_TRUE(sawline(c.line, &type)) << c.line;
        EXPECT_EQ(type, c.type) << c.line;
        EXPECT_EQ(victim->state, statedead) << c.line;
        EXPECT_EQ(actor->frags, frags) << c.line;
    }
    // With the actor unknown the victim is not killed here either.
    bob->state = statealive;
    clearconsole();
    packet p;
    p.i(msgdied).ints({1, 60, 9, 9});
    p.deliver(true);
    EXPECT_EQ(bob->state, statealive);
    // The marker alone: no frag line was printed for the unknown actor.
    EXPECT_EQ(consolelines(), std::vector<std::string>{"end"});
    game::clearclients(false);
}

TEST_F(gamemessages, itemsspawnandarepickedup)
{
    int shells = addent(entshells, vec3f(10, 10, 10)), boost = addent(enthealthboost, vec3f(20, 10, 10));
    // A light is a valid entity but not an item, so it tests the type check apart from the range
    // check.
    int light = addent(entlight, vec3f(30, 10, 10));
    // The item list counts only right after a map change.
    packet p;
    // Pairs of entity index and type, ended by -1.
    p.i(msgitemlist).ints({shells, entshells, boost, enthealthboost, -1});
    p.deliver(true);
    EXPECT_FALSE(worldents[shells]->flags & entflagspawned);
    EXPECT_FALSE(worldents[boost]->flags & entflagspawned);
    EXPECT_TRUE(sawline("end"));

    packet q;
    // The indexes 5000 and -1 lie outside the entity list on either side and must be skipped.
    q.i(msgitemspawn).i(shells).i(msgitemspawn).i(boost).i(msgitemspawn).i(5000).i(msgitemspawn).i(-1);
    q.deliver(true);
    EXPECT_TRUE(worldents[shells]->flags & entflagspawned);
    EXPECT_TRUE(worldents[boost]->flags & entflagspawned);

    me->health = 50;
    // Both start empty, so the shells must turn up with bob, who took them, and not with the local
    // player.
    me->ammo[gunshotgun] = bob->ammo[gunshotgun] = 0;
    clearconsole();
    packet r;
    r.i(msgitemacquired).ints({boost, 0}).i(msgitemacquired).ints({shells, 1});
    // Both name the local player, whose health and ammunition would betray a pickup wrongly
    // granted.
    r.i(msgitemacquired).ints({light, 0}).i(msgitemacquired).ints({9999, 0});
    r.deliver(true);
    EXPECT_FALSE(worldents[shells]->flags & entflagspawned);
    EXPECT_FALSE(worldents[boost]->flags & entflagspawned);
    // The boost adds 100 to the 50 set above.
    EXPECT_EQ(me->health, 150);
    EXPECT_EQ(me->ammo[gunshotgun], 0);
    EXPECT_EQ(bob->ammo[gunshotgun], itemtable[0].add);
    int type = 0;
    EXPECT_TRUE(sawline("\f2you got the health boost!", &type));
    EXPECT_EQ(type, conmsggameinfo);
    EXPECT_TRUE(sawline("end"));

    clearconsole();
    packet a;
    // Type 3 has no announcement, so three messages give two lines.
    a.i(msgannounce).i(entquaddamage).i(msgannounce).i(enthealthboost).i(msgannounce).i(3);
    a.deliver();
    std::vector<std::string> want = {"\f2quad damage will spawn in 10 seconds!", "\f2health boost will spawn in 10 seconds!"};
    EXPECT_EQ(consolelines(), want);
}

TEST_F(gamemessages, timeleftandtheintermissionlines)
{
    packet p;
    p.i(msgtimeleft).i(90);
    p.deliver();
    // The message counts in seconds and the limit in milliseconds of game time: 100000 + 90000 =
    // 190000.
    EXPECT_EQ(game::maplimit, gamemillis + 90000);
    EXPECT_FALSE(game::inintermission);

    struct
    {
        int mode, frags, flags, deaths, damage, shots;
        // A null score stands for the line with skulls, which is put together in the loop.
        const char *score, *accuracy;
    } cases[] = {
        {0, 3, 0, 2, 0, 0, "\f2player frags: 3, deaths: 2",
         "\f2player total damage dealt: 0, damage wasted: 0, accuracy(%): 0"},
        {11, 1, 4, 0, 50, 200, "\f2player frags: 1, flags: 4, deaths: 0",
         "\f2player total damage dealt: 50, damage wasted: 150, accuracy(%): 25"},
        {22, 2, 5, 1, 30, 40, nullptr, "\f2player total damage dealt: 30, damage wasted: 10, accuracy(%): 75"},
    };
    for(auto &c : cases)
    {
        game::activemode = c.mode;
        // Cleared for each case, so that a time of 0 starts the intermission again and prints its
        // lines again.
        game::inintermission = false;
        me->frags = c.frags;
        me->flags = c.flags;
        me->deaths = c.deaths;
        // Accuracy is damage x 100 / shots and the waste is shots less damage: 50 of 200 gives 25
        // and 150. With no shots the accuracy is 0 and nothing is divided by zero.
        me->totaldamage = c.damage;
        me->totalshots = c.shots;
        me->attacking = true;
        clearconsole();
        packet q;
        q.i(msgtimeleft).i(0);
        q.deliver();
        EXPECT_TRUE(game::inintermission);
        EXPECT_FALSE(me->attacking);
        std::vector<std::string> got = consolelines();
        // Stops the test here on a wrong count, because the lines below index all four entries.
        ASSERT_EQ(got.size(), 4u) << c.mode;
        EXPECT_EQ(got[0], "\f2intermission:");
        EXPECT_EQ(got[1], "\f2game has ended!");
        std::string score = c.score ? c.score : "";
        if(!c.score)
        {
            char text[100];
            snprintf(text, sizeof(text), "\f2player frags: %d, skulls: %d, deaths: %d", c.frags, c.flags, c.deaths);
            score = text;
        }
        EXPECT_EQ(got[2], score) << c.mode;
        EXPECT_EQ(got[3], c.accuracy) << c.mode;
        EXPECT_EQ(conlines.line(0).type, conmsggameinfo);
    }
}

// One packet is run under several modes. Each run must read every field, whatever the mode, and
// only capture may change bob.
TEST_F(gamemessages, modemessagesarereadwholeinanymode)
{
    // Every mode message with its fields; with no mode object active the
    // flag, base and token indexes lie outside the lists and are ignored.
    packet p;
    p.i(msgbaselist).i(3);
    // Five fields for each of the three bases announced by the count.
    for(int b = 0; b < 3; b++) p.i(2).s("good").s("evil").i(10).i(5);
    p.i(msgbaseinfo).i(0).s("good").s("").i(3).i(4);
    p.i(msgbasescore).i(0).s("good").i(7);
    p.i(msgtakeflag).ints({1, 0, 3});
    p.i(msgreturnflag).ints({1, 7, 3});
    p.i(msgresetflag).ints({0, 4, 1, 1, 2});
    p.i(msgflagvisibility).ints({1, 1});
    p.i(msgflagdropped).ints({1, 0, 5, 160, 160, 160});
    p.i(msgflagscore).ints({1, 0, 6, 1, 2, 3, 1, 4, 5});
    // scores, two flags: one carried, one dropped
    p.i(msgflaglist).ints({1, 2, 2, 3, 0, 1, 0, 4, 1, -1, 0, 1, 16, 16, 16});
    // scores, one token, then the carriers
    p.i(msgtokenlist).ints({0, 0, 1, 9, 1, 90, 16, 16, 16, 1, 3, -1});
    p.i(msgtaketoken).ints({1, 9, 2});
    p.i(msgexpiretokens).ints({9, 10, -1});
    // After the position come groups of three, 9 1 90 and 10 -2 180. A -1 ends the list only where
    // a group would begin, so the negative middle value does not.
    p.i(msgdroptokens).ints({1, 16, 16, 16, 9, 1, 90, 10, -2, 180, -1});
    p.i(msgdeposittokens).ints({1, 0, 2, 1, 6, 8});
    p.i(msgstealtokens).ints({1, 1, 0, 2, 3, 16, 16, 16, 9, 10, -1});
    p.i(msgrepammo).ints({1, gunrocket});
    // These are final values, not amounts to add: under capture bob's health drops from 100 to 77,
    // and his rocket count ends at 9.
    p.i(msgbaseregen).ints({1, 77, 33, gunrocket, 9});
    p.i(msgservertext).s("end");
    struct
    {
        int mode;
        int ammo, health, tokens;
    } cases[] = {
        {0, 4, 100, 0},   // free for all: only read
        {11, 4, 100, 0},  // capture the flag: no flags known
        {9, 9, 77, 0},    // capture: ammunition and regeneration apply
        {22, 4, 100, 0},  // collect without its mode object active: only read
        {-50, 4, 100, 0},
    };
    for(const auto &c : cases)
    {
        game::activemode = c.mode;
        // Put back before each run, because the capture case changes them and the later modes
        // expect 4 and 100.
        bob->ammo[gunrocket] = 4;
        bob->health = 100;
        bob->carriedtokens = 0;
        bob->carriedflags = 0;
        clearconsole();
        // The marker is already part of the packet; deliver(true) would append another on every
        // pass.
        p.run();
        // Exactly one line, so no mode message printed anything either.
        EXPECT_EQ(consolelines(), std::vector<std::string>{"end"}) << c.mode;
        EXPECT_EQ(bob->health, c.health) << c.mode;
        EXPECT_EQ(bob->ammo[gunrocket], c.ammo) << c.mode;
        EXPECT_EQ(bob->carriedtokens, c.tokens) << c.mode;
        EXPECT_EQ(bob->carriedflags, 0) << c.mode;
    }
    // Replenished ammunition stops at the item's cap.
    game::activemode = 9;
    // One below the cap, so a pickup worth more than one round has to be cut short.
    bob->ammo[gunrocket] = itemtable[2].max - 1;
    packet r;
    // Guns 0 and 7 lie on either side of the guns with ammunition, 1 to 6, and client 40 is
    // unknown.
    r.i(msgrepammo).ints({1, gunrocket}).i(msgrepammo).ints({1, 0}).i(msgrepammo).ints({1, 7}).i(msgrepammo).ints({40, 1});
    r.deliver(true);
    EXPECT_EQ(bob->ammo[gunrocket], itemtable[2].max);
    EXPECT_TRUE(sawline("end"));
}

TEST_F(gamemessages, countsthatoverrunthepacketendit)
{
    // Huge counts and missing terminators end with the packet, not past it.
    packet packets[5];
    // Promises about a billion bases but holds a single value after the count, so the loop has to
    // stop on the reader's overrun and not on the count.
    packets[0].i(msgbaselist).i(1 << 30).i(1);
    packets[1].i(msgflaglist).ints({0, 0, 1 << 30, 1});
    packets[2].i(msgtokenlist).ints({0, 0, 1 << 30, 1});
    // Three tokens without the closing -1.
    packets[3].i(msgexpiretokens).ints({1, 2, 3});
    // Breaks off after the first player's state, in the middle of its fields.
    packets[4].i(msgresume).ints({0, 1});
    for(packet &p : packets)
    {
        // Uses its own reader instead of run(), because the position is needed after the handler
        // returns.
        bytebuf b(p.b.buf, p.b.length);
        game::handlemessages(-1, nullptr, b);
        EXPECT_LE(b.position, b.size + 8);
    }
}
