// A player's life and the map's game entities on a generated world: spawn
// requests, teleports, jump pads, items and the level triggers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game/life.h"
#include "game/messagequeue.h"
#include "game/session.h"
#include "net/messages.h"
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
    // Fixture for the tests below. It puts a local player into a generated world with a fixed game
    // clock, an empty message queue and an empty console. The tests move gamemillis by hand, so a
    // wait is measured against exact milliseconds and not against real time. Outcomes are read
    // back from the player, from worldents, from the queued bytes or from the console lines.
    struct life : TestWorld
    {
        gameplayer *me = nullptr;

        // The base class goes first because the player and the later resets belong to a world that
        // must already exist. The queue and console are emptied last, so whatever the setup itself
        // wrote there cannot be mistaken for a test's result.
        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            me = welcomedlocalplayer();
            // The clock starts well above zero, so a test can put times such as lastpain in the
            // past without going negative.
            gamemillis = 100000;
            game::activemode = -3;  // classic single player
            game::resetmessagequeue();
            clearconsole();
        }
        // The game's own state is reset while the test world still stands, and the mode returns to
        // 0, since activemode is a global that would otherwise carry over into later tests.
        void TearDown() override
        {
            game::resetonleave(true);
            game::activemode = 0;
            TestWorld::TearDown();
        }

        // Stands the player's feet on a spot.
        void standat(const vec3f &feet)
        {
            // pos is at eye level, so the eye height is added to the wanted feet position;
            // feetof() subtracts it again. The velocity is cleared so that a throw or an earlier
            // move does not leak into the next check.
            me->pos = vec3f(feet.x, feet.y, feet.z + me->eyeheight);
            me->vel = vec3f(0, 0, 0);
        }
        vec3f feetof() const { return vec3f(me->pos.x, me->pos.y, me->pos.z - me->eyeheight); }

        // Copies the bytes waiting in the message queue. Nothing is consumed, so a test can
        // compare the queue several times, and old messages stay in the result until
        // resetmessagequeue() is called.
        std::vector<uchar> queued() const
        {
            return std::vector<uchar>(game::messagequeue.buf, game::messagequeue.buf + game::messagequeue.length);
        }

        // The trigger states the test's level alias was run with.
        static std::string seenstates()
        {
            // The caller owns the returned string and must free it, so it is copied first. A null
            // result reads as empty.
            char *s = runscriptstr("result $seen");
            std::string out = s ? s : "";
            deletearray(s);
            return out;
        }
    };
}

// The steps put the clock at 100100, 100200, 101000 and 101010. The limit follows whole game
// seconds and not the time since the last request: 101000 may ask again although only 900 ms have
// passed, while 100200 and 101010 fall into a second that has already had its request.
TEST_F(life, respawnasksonceperlifeandsecond)
{
    game::activemode = 0;  // the server decides
    struct
    {
        int after;  // ms since the previous step
        bool sent;
    } steps[] = {
        {0, true},     // the first request
        {100, false},  // the same game second: no second request
        {800, true},   // the next second
        {10, false},
    };
    game::markdead(me, true);
    // Early in a game second, a while after the death.
    gamemillis = (gamemillis / 1000) * 1000 + 100;
    // The death is dated 600 ms back, before the second in which the first request is made.
    me->lastpain = gamemillis - 600;
    for(const auto &s : steps)
    {
        gamemillis += s.after;
        game::resetmessagequeue();
        runscript("respawn");
        // The queue must hold exactly the one-byte request or differ from it, as the step says. It
        // is emptied before every step, so an earlier request cannot count twice.
        EXPECT_EQ(queued() == std::vector<uchar>{uchar(msgtryspawn)}, s.sent) << gamemillis % 1000;
    }
    // With a wait of 1000 ms nothing goes 500 ms after death; at 1000 it does.
    game::spawnwait = 1000;
    me->lastpain = gamemillis;
    gamemillis += 500;
    game::resetmessagequeue();
    game::respawn();
    EXPECT_TRUE(game::messagequeue.empty());
    gamemillis += 500;
    game::respawn();
    EXPECT_EQ(queued(), std::vector<uchar>{uchar(msgtryspawn)});
    // spawnwait is a global, so it is put back before the test goes on.
    game::spawnwait = 0;
    // Alive, nothing is asked.
    me->state = statealive;
    // Two seconds bring a new game second, so the once-a-second limit cannot be what keeps the
    // queue empty; being alive is.
    gamemillis += 2000;
    game::resetmessagequeue();
    game::respawn();
    EXPECT_TRUE(game::messagequeue.empty());
}

// Runs in the fixture's mode -3, where no server is asked: respawn() brings the player back
// directly and the queue stays empty. The three amounts cover three outcomes: 30 rockets fall to a
// third, 12 chaingun rounds fall to 5 although a third would be 4, and 3 grenades are left alone.
TEST_F(life, localonlymodesspawnthemselvesandkeepsomeammo)
{
    addent(entplayerstart, vec3f(300, 300, 300));
    me->ammo[gunrocket] = 30;
    me->ammo[gunchaingun] = 12;
    me->ammo[gungrenade] = 3;
    game::dosuicide(me);
    EXPECT_EQ(me->state, statedead);
    EXPECT_TRUE(sawline("\f2you suicided!"));
    EXPECT_EQ(me->deaths, 1);
    gamemillis += 100;
    game::respawn();
    EXPECT_EQ(me->state, statealive);
    EXPECT_TRUE(game::messagequeue.empty());
    EXPECT_EQ(me->ammo[gunrocket], 10);
    EXPECT_EQ(me->ammo[gunchaingun], 5);
    EXPECT_EQ(me->ammo[gungrenade], 3);
    EXPECT_TRUE(sawline("\f2You wasted another life! The monsters stole your armour and some ammo..."));
}

// The teleport keeps its tag in attr1, while the destination keeps its yaw in attr1 and its tag in
// attr2; the two 7s join them. After the first jump, touches at 100 and 400 ms are refused and the
// one at 500 ms works. Refused touches therefore do not restart the wait. From that second jump,
// 499 ms is too early and 500 ms is enough.
TEST_F(life, ateleporttouchedtwicewithinhalfasecondteleportsonce)
{
    vec3f pad(100, 100, 100), dest(600, 600, 100);
    int t = addent(entteleport, pad, 7);
    addent(entteledest, dest, 90, 7);
    standat(pad);
    game::touchentities(me);
    EXPECT_LT(feetof().dist(dest), 1.0f);
    EXPECT_EQ(me->yaw, 90);
    struct
    {
        int after;
        bool teleports;
    } steps[] = {{100, false}, {300, false}, {100, true}, {499, false}, {1, true}};
    for(const auto &s : steps)
    {
        gamemillis += s.after;
        // A successful jump has moved the player to the destination, so every step must first
        // bring the feet back to the pad.
        standat(pad);
        game::touchentities(me);
        EXPECT_EQ(feetof().dist(dest) < 1.0f, s.teleports) << s.after;
    }
    // A script can refuse; a tag without a destination warns.
    gamemillis += 1000;
    // attr3 selects the script: 5 makes the teleport consult can_teleport_5, whose result 0
    // refuses. It is set back to 0 below, so that the missing tag is tested without the script in
    // the way.
    worldents[t]->attr3 = 5;
    runscript("can_teleport_5 = [result 0]");
    standat(pad);
    game::touchentities(me);
    EXPECT_LT(feetof().dist(pad), 1.0f);
    worldents[t]->attr3 = 0;
    worldents[t]->attr1 = 8;
    // The refusal left the player on the pad, so waiting is enough here and no new standat() is
    // needed.
    gamemillis += 1000;
    game::touchentities(me);
    EXPECT_TRUE(sawline("no teleport destination for tag 8"));
}

// attr1 throws upwards, attr2 along y and attr3 along x. One step is worth 12.5 upwards and 10
// sideways: up 10 gives 125, and 200 read as -56 gives -560. In the second case 0x105 keeps its
// low byte 5 and gives 50; in the third 255 is -1 and gives -10.
TEST_F(life, jumppadsthrowbytheirsignedbytes)
{
    struct
    {
        int up, y, x;
        vec3f vel;
    } cases[] = {
        {10, 0, 200, vec3f(-560, 0, 125)},  // 200 is -56 as a signed byte
        {0, 0x105, 56, vec3f(560, 50, 0)},  // only the low byte counts
        {-4, 255, 0, vec3f(0, -10, -50)},
    };
    vec3f spot(200, 200, 200);
    for(const auto &c : cases)
    {
        clearents();
        addent(entjumppad, spot, c.up, c.y, c.x);
        // More than the 300 ms pause, so the throw that ended the previous case cannot block this
        // one.
        gamemillis += 1000;
        standat(spot);
        // Starting on the floor makes the change to falling visible after the throw.
        me->physstate = physfloor;
        game::touchentities(me);
        EXPECT_EQ(me->vel, c.vel) << c.x;
        EXPECT_EQ(me->physstate, physfall);
        // Within 300 ms the pad does not throw again.
        me->vel = vec3f(0, 0, 0);
        gamemillis += 299;
        game::touchentities(me);
        EXPECT_EQ(me->vel, vec3f(0, 0, 0));
        // Now exactly 300 ms have passed since the throw, the first moment at which the pad works
        // again.
        gamemillis += 1;
        game::touchentities(me);
        EXPECT_EQ(me->vel, c.vel);
    }
}

TEST_F(life, itemsthatspawnbymode)
{
    // The items lie 90 to 100 units apart, so that standing on one does not touch its neighbour in
    // the pickup check at the end.
    int shells = addent(entshells, vec3f(10, 10, 10)), health = addent(enthealth, vec3f(100, 10, 10)),
        boost = addent(enthealthboost, vec3f(200, 10, 10)), quad = addent(entquaddamage, vec3f(300, 10, 10));
    struct
    {
        int mode;
        bool force;
        bool shells, health, boost, quad;
    } cases[] = {
        {3, false, false, false, false, false},  // instagib: no items
        {9, false, false, true, false, false},   // capture: no ammunition; the announced ones wait
        {0, false, true, true, false, false},
        {0, true, true, true, true, true},
        {-3, false, true, true, true, true},     // single player: everything at once
    };
    for(const auto &c : cases)
    {
        // Spawned flags would survive from the previous case, and an item that should stay away
        // would then look as if it had spawned.
        for(worldent *e : worldents) e->flags &= ~entflagspawned;
        game::activemode = c.mode;
        game::spawnitems(c.force);
        EXPECT_EQ((worldents[shells]->flags & entflagspawned) != 0, c.shells) << c.mode;
        EXPECT_EQ((worldents[health]->flags & entflagspawned) != 0, c.health) << c.mode;
        EXPECT_EQ((worldents[boost]->flags & entflagspawned) != 0, c.boost) << c.mode;
        EXPECT_EQ((worldents[quad]->flags & entflagspawned) != 0, c.quad) << c.mode;
    }
    // A pickup is asked once: the item leaves at once.
    game::activemode = 0;
    game::spawnitems(true);
    // Hurt, so that the player has a use for the health item.
    me->health = 50;
    standat(vec3f(100, 10, 10));
    game::touchentities(me);
    game::touchentities(me);
    // Two touches leave one request, the message type followed by the entity's index. A second
    // request would make the queue four bytes long.
    std::vector<uchar> want = {uchar(msgitempickup), uchar(health)};
    EXPECT_EQ(queued(), want);
    EXPECT_FALSE(worldents[health]->flags & entflagspawned);
}

// The states read 0 at rest, 1 opening, 2 open and 3 closing. Type 7 traced: the touch gives 1, a
// second later it is 2, leaving keeps 2, the next touch gives 3 and another second brings it back
// to 0. Type 1 returns to 0 while the player still stands there, and a later touch does not start
// it again.
TEST_F(life, triggersopenstayopenandclosebytheirtype)
{
    vec3f spot(300, 300, 300), away(600, 600, 300);
    struct
    {
        int type;
        std::vector<int> states;  // after: touch, 1000 ms, leave, touch again, 1000 ms
    } cases[] = {
        {3, {1, 2, 2, 2, 2}},  // toggle: opens and stays open
        {7, {1, 2, 2, 3, 0}},  // toggle and re-arm: the second touch after leaving closes it
        {1, {1, 0, 0, 0, 0}},  // plain: opens and falls back
    };
    for(const auto &c : cases)
    {
        clearents();
        int m = addent(entmapmodel, spot, 0, 0, c.type);
        game::resettriggers();
        std::vector<int> states;
        gamemillis += 10000;
        standat(spot);
        game::checktriggers();
        states.push_back(worldents[m]->triggerstate);
        gamemillis += 1000;
        game::checktriggers();
        states.push_back(worldents[m]->triggerstate);
        standat(away);
        gamemillis += 10;
        game::checktriggers();
        states.push_back(worldents[m]->triggerstate);
        standat(spot);
        gamemillis += 10;
        game::checktriggers();
        states.push_back(worldents[m]->triggerstate);
        gamemillis += 1000;
        game::checktriggers();
        states.push_back(worldents[m]->triggerstate);
        EXPECT_EQ(states, c.states) << c.type;
        // The model remains a trigger even after its run is over.
        EXPECT_TRUE(worldents[m]->flags & entflagtrigger);
    }
}

TEST_F(life, theexittriggerendsthelevelandrunsitsalias)
{
    vec3f spot(300, 300, 300);
    // attr3 holds the trigger type, here 29, and attr4 the number that selects the alias
    // level_trigger_4.
    worldents[addent(entmapmodel, spot, 0, 0, 29)]->attr4 = 4;
    game::resettriggers();
    // The alias appends the triggerstate it is run with to seen, which starts as "s". One run with
    // state 1 therefore leaves "s 1".
    runscript("level_trigger_4 = [seen = (concat $seen $triggerstate)]; seen = s");
    standat(spot);
    game::checktriggers();
    EXPECT_TRUE(sawline("\f2you reached the exit!"));
    EXPECT_EQ(seenstates(), "s 1");
    // A locked model only runs its alias; the trigger command moves it.
    clearconsole();
    clearents();
    int locked = addent(entmapmodel, spot, 0, 0, 11);
    worldents[locked]->attr4 = 4;
    game::resettriggers();
    gamemillis += 100;
    game::checktriggers();
    EXPECT_EQ(worldents[locked]->triggerstate, 0);
    // seen was not reset, so the locked model's run adds to the first one. The alias receives -1
    // while the model's own state stays 0, which lets a script tell a locked touch from an
    // opening.
    EXPECT_EQ(seenstates(), "s 1 -1");
    // The first number matches the model's attr4, the second is the state it is given.
    runscript("trigger 4 1");
    EXPECT_EQ(worldents[locked]->triggerstate, 1);
}

// The wording depends on who the local player is and on whether both share a team: bob and me are
// good, eve is evil. A suicide is not a team kill, although victim and attacker are trivially on
// the same team.
TEST_F(life, fragmessagesbywhodidwhat)
{
    game::activemode = 2;  // teamplay
    game::teamcolorfrags = 0;
    copybounded(me->name, "me");
    copybounded(me->team, "good");
    gameplayer *bob = game::clientslot(1), *eve = game::clientslot(2);
    copybounded(bob->name, "bob");
    copybounded(bob->team, "good");
    copybounded(eve->name, "eve");
    copybounded(eve->team, "evil");
    gameplayer ogro;
    ogro.kind = physmonster;
    copybounded(ogro.name, "an ogro");
    struct
    {
        gameplayer *victim, *attacker;
        const char *line;
        int type;
    } cases[] = {
        {bob, eve, "\f2eve fragged bob", conmsgotherfrag},
        {me, eve, "\f2you got fragged by eve", conmsgselffrag},
        {eve, me, "\f2you fragged eve", conmsgselffrag},
        {bob, me, "\f6you fragged a teammate (bob)", conmsgselffrag | conmsgteamkill},
        {me, bob, "\f6you got fragged by a teammate (bob)", conmsgselffrag | conmsgteamkill},
        {bob, bob, "\f2bob suicided", conmsgotherfrag},
        {me, me, "\f2you suicided!", conmsgselffrag},
        {bob, &ogro, "\f2bob got killed by an ogro!", conmsgotherfrag},
    };
    for(const auto &c : cases)
    {
        // The same players die in several cases, and killed() ignores the dead, so the victim is
        // revived first.
        c.victim->state = statealive;
        int deaths = c.victim->deaths;
        clearconsole();
        game::killed(c.victim, c.attacker);
        // Stops the test when no line was written, because the index count - 1 below would then be
        // -1.
        ASSERT_GE(conlines.count, 1) << c.line;
        EXPECT_STREQ(conlines.line(conlines.count - 1).text, c.line);
        EXPECT_EQ(conlines.line(conlines.count - 1).type, c.type) << c.line;
        EXPECT_EQ(c.victim->state, statedead);
        // Deaths are counted here for the local player alone; for bob and eve the number must not
        // move.
        EXPECT_EQ(c.victim->deaths, deaths + (c.victim == me ? 1 : 0)) << c.line;
    }
    // The dead are not killed again.
    clearconsole();
    // bob was the victim of the last case above and has not been revived.
    game::killed(bob, eve);
    EXPECT_EQ(conlines.count, 0);
    game::clearclients(false);
}

// The second argument decides whether the edit is sent. With false the entity is only brought up
// to date locally: a trigger model starts over, and a light loses flags that do not belong to it
// but keeps its spawned flag.
TEST_F(life, anentityeditstartsitstriggerafreshandtellstheothers)
{
    int m = addent(entmapmodel, vec3f(16, 32, 48), 0, 0, 3);
    int l = addent(entlight, vec3f(1, 2, 3), 64);
    worldents[m]->triggerstate = 2;
    worldents[m]->triggertime = 5;
    worldents[l]->flags = entflagnodraw | entflagtrigger | entflagspawned;
    game::sendentedit(m, false);
    game::sendentedit(l, false);
    EXPECT_EQ(worldents[m]->triggerstate, 0);
    EXPECT_EQ(worldents[m]->triggertime, 0);
    // Trigger type 3 is neither solid nor disappearing: it does not collide.
    EXPECT_EQ(worldents[m]->flags, entflagtrigger | entflagnocollide);
    EXPECT_EQ(worldents[l]->flags, entflagspawned);
    EXPECT_TRUE(game::messagequeue.empty());
    game::sendentedit(l, true);
    uchar want[64];
    packetwriter w(want, sizeof(want));
    // The message carries the index, the position in sixteenths of a unit, the type and the five
    // attributes. The light at 1, 2, 3 is therefore sent as 16, 32, 48.
    for(int v : {int(msgeditent), l, 16, 32, 48, int(entlight), 64, 0, 0, 0, 0}) w.packint(v);
    EXPECT_EQ(queued(), std::vector<uchar>(want, want + w.position));
    // Numbers outside the list are ignored.
    game::sendentedit(99, true);
    game::sendentedit(-1, true);
    EXPECT_EQ(queued(), std::vector<uchar>(want, want + w.position));
}

// What the editor asks of a newly placed entity: its attributes shift up for
// the types that keep a yaw in attr1, which then takes the player's yaw.
TEST_F(life, anewentitytakesitsshiftedattributesandtheplayersyaw)
{
    // The fraction shows that the yaw is cut off and not rounded: 123.7 becomes 123.
    me->yaw = 123.7f;
    struct
    {
        int type;
        // The five different starting values show what is lost. A teleport destination moves 1 and
        // 2 up and drops 3, a monster moves only 1 and drops 2, a box moves four values and drops
        // 5, and a respawn point moves nothing, so its 1 is overwritten.
        std::vector<int> after;  // attr1..attr5, from 1 2 3 4 5
    } cases[] = {
        {entteledest, {123, 1, 2, 4, 5}},
        {entmonster, {123, 1, 3, 4, 5}},
        {entbox, {123, 1, 2, 3, 4}},
        {entbarrel, {123, 1, 2, 3, 4}},
        {entplatform, {123, 1, 2, 3, 4}},
        {entelevator, {123, 1, 2, 3, 4}},
        {entflag, {123, 1, 2, 3, 4}},
        {entrespawnpoint, {123, 2, 3, 4, 5}},
        {entlight, {1, 2, 3, 4, 5}},
        {entjumppad, {1, 2, 3, 4, 5}},
        {entbase, {1, 2, 3, 4, 5}},
    };
    for(const auto &c : cases)
    {
        worldent e;
        e.type = uchar(c.type);
        e.attr1 = 1, e.attr2 = 2, e.attr3 = 3, e.attr4 = 4, e.attr5 = 5;
        game::fixentity(e);
        EXPECT_EQ(std::vector<int>({e.attr1, e.attr2, e.attr3, e.attr4, e.attr5}), c.after) << c.type;
    }
}

// Bases and flags stand on the floor; everything else drops to 4 above it.
// Only items have an icon.
TEST_F(life, dropheightsandicons)
{
    struct
    {
        int type;
        float drop;
        int icon;
    } cases[] = {
        {entbase, 0, -1},          {entflag, 0, -1},          {entlight, 4, -1},        {entspotlight, 4, -1},
        {entshells, 4, 5},         {entbullets, 4, 6},        {entrockets, 4, 7},       {entriflerounds, 4, 8},
        {entgrenades, 4, 9},       {entcartridges, 4, 10},    {enthealth, 4, 3},        {enthealthboost, 4, 3},
        {entgreenarmour, 4, 1},    {entyellowarmour, 4, 2},   {entquaddamage, 4, 11},   {entteleport, 4, -1},
    };
    for(const auto &c : cases)
    {
        clearents();
        int i = addent(c.type, vec3f(100, 100, 100));
        EXPECT_EQ(game::dropheight(*worldents[i]), c.drop) << c.type;
        EXPECT_EQ(game::entityicon(i), c.icon) << c.type;
    }
    EXPECT_EQ(game::entityicon(-1), -1);
    // length is one past the last valid index; like -1 it must yield no icon and not read outside
    // the list.
    EXPECT_EQ(game::entityicon(worldents.length), -1);
    // The addresses are compared, so getents() must hand out the world's own list and not a copy.
    EXPECT_EQ(&game::getents(), &worldents);
}

// A trigger map model animates by its state: resting, running from its
// trigger time, done, running back; a vanished one and plain models keep
// what the caller had.
TEST_F(life, triggermapmodelsanimatebytheirstate)
{
    int m = addent(entmapmodel, vec3f(300, 300, 300), 0, 0, 3);
    // Trigger type 0 makes this a plain model. It is put through the same states below to show
    // that the state alone does not animate it.
    int plain = addent(entmapmodel, vec3f(400, 300, 300), 0, 0, 0);
    worldents[m]->triggertime = 777;
    struct
    {
        int state, anim, basetime;
    } cases[] = {
        {0, 37 | 0x100, -5}, {1, 37, 777}, {2, 37 | 0x200, -5}, {3, 37 | 0x400, 777}, {4, 164, -5},
    };
    for(const auto &c : cases)
    {
        worldents[m]->triggerstate = c.state;
        // Both variables are passed in and may be changed. 164 and -5 are the caller's values:
        // states 1 and 3 replace both, 0 and 2 replace only the animation, and 4 leaves both as
        // they were.
        int anim = 164, basetime = -5;
        game::animatemapmodel(*worldents[m], anim, basetime);
        EXPECT_EQ(anim, c.anim) << c.state;
        EXPECT_EQ(basetime, c.basetime) << c.state;
        worldents[plain]->triggerstate = c.state;
        anim = 164, basetime = -5;
        game::animatemapmodel(*worldents[plain], anim, basetime);
        EXPECT_EQ(anim, 164);
        EXPECT_EQ(basetime, -5);
    }
}
