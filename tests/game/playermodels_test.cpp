// Which model a player is drawn with and how (animations, team model,
// attachments), and the ragdoll corpses of the dead.
#include <gtest/gtest.h>

#include <string>

#include "drawrecorder.h"
#include "edit/copybuffers.h"
#include "game/game.h"
#include "game/playermodels.h"
#include "game/scoreboard.h"
#include "game/session.h"
#include "models/ragdoll.h"
#include "shell/clock.h"

namespace
{
    // The local player with a client number and two remote players; no
    // corpses, intermission or test switches are left behind.
    struct playermodels : testing::Test
    {
        gameplayer *me = nullptr, *bob = nullptr, *eve = nullptr;
        ragdollskel skel;  // an empty body: enough to own and move ragdolls around

        void SetUp() override
        {
            game::createlocalplayer();
            me = game::localgameplayer;
            me->clientnum = 0;
            bob = game::clientslot(1);
            eve = game::clientslot(2);
            game::activemode = 0;
            gamemillis = 100000;
        }
        void TearDown() override
        {
            game::clearcorpses();
            cleanragdoll(me);
            game::clearclients(false);
            me->reset();
            me->clientnum = -1;
            me->state = statealive;
            me->playermodelindex = -1;
            game::playermodel = game::forceplayermodels = 0;
            game::testteam = game::testquad = game::testarmour = 0;
            game::ragdollmillis = 10000;
            game::ragdollfade = 1000;
            game::inintermission = false;
            game::bestplayers.shrink(0);
            game::bestteams.shrink(0);
            game::activemode = 0;
            gamemillis = 0;
        }
        ragdolldata *newragdoll() { return initragdolldata(&skel, 1); }
        static int row(const playermodelrow *r) { return int(r - game::playermodeltable); }
        // The one character call of d in a recorded renderplayer.
        static drawncall drawn(gameplayer &d, int team = 0, bool mainpass = true, float fade = 1)
        {
            drawrecorder rec;
            game::renderplayer(d, game::playermodelfor(d), team, fade, mainpass);
            EXPECT_EQ(rec.calls.size(), 1u);
            return rec.calls.empty() ? drawncall() : rec.calls[0];
        }
    };
}

// The local player and forced models use the local choice; others their
// own row, numbers outside the table the local one.
TEST_F(playermodels, modelrowofaplayer)
{
    game::playermodel = 3;
    struct testcase
    {
        gameplayer *d;
        int index, force, row;
    } cases[] = {
        {nullptr, 1, 0, 3}, {nullptr, -1, 0, 3}, {nullptr, 2, 0, 2}, {nullptr, 7, 0, 3},
        {nullptr, -1, 0, 3}, {nullptr, 4, 0, 4}, {nullptr, 2, 1, 3},
    };
    cases[0].d = me;
    for(int i = 1; i < 7; i++) cases[i].d = bob;
    for(const testcase &c : cases)
    {
        c.d->playermodelindex = c.index;
        game::forceplayermodels = c.force;
        EXPECT_EQ(row(game::playermodelfor(*c.d)), c.row) << "model " << c.index << " forced " << c.force;
    }
    // The icons follow the same row.
    game::forceplayermodels = 0;
    bob->playermodelindex = 2;
    EXPECT_STREQ(game::playermodelicon(*bob, 0), "ogro");
    EXPECT_STREQ(game::playermodelicon(*bob, 1), "ogro_blue");
    EXPECT_STREQ(game::playermodelicon(*bob, 2), "ogro_red");
    bob->playermodelindex = 7;
    EXPECT_STREQ(game::playermodelicon(*bob, 2), "inky_red");
}

// Team model by team index and testteam, hold, attack and delay by gun.
TEST_F(playermodels, teammodelsandgunanimations)
{
    bob->playermodelindex = 1;
    struct testcase
    {
        int team, testteam, gun;
        const char *model;
        int hold, attack, delay;
    } cases[] = {
        {0, 0, gunshotgun, "snoutx10k", (7 + gunshotgun) | 0x80, 14 + gunshotgun, 1400 + 50},
        {1, 0, gunrocket, "snoutx10k/blue", (7 + gunrocket) | 0x80, 14 + gunrocket, 800 + 50},
        {2, 0, gunfist, "snoutx10k/red", 7 | 0x80, 14, 250 + 50},
        {2, 1, gunpistol, "snoutx10k", 0, 14 + gunpistol, 500 + 50},
        {0, 3, gunrifle, "snoutx10k/red", (7 + gunrifle) | 0x80, 14 + gunrifle, 1500 + 50},
    };
    for(const testcase &c : cases)
    {
        game::testteam = c.testteam;
        bob->gunselect = c.gun;
        ASSERT_EQ(guntable[c.gun].attackdelay + 50, c.delay) << guntable[c.gun].name;
        drawncall d = drawn(*bob, c.team);
        EXPECT_TRUE(d.character);
        EXPECT_EQ(d.name, c.model);
        EXPECT_EQ(d.hold, c.hold) << c.model << " gun " << c.gun;
        EXPECT_EQ(d.attack, c.attack);
        EXPECT_EQ(d.delay, c.delay);
        EXPECT_TRUE(d.ragdoll);
    }
}

// The weapon shoots while its attack lasts; powerup and shield only on the
// living; the muzzle is asked for in the main pass only.
TEST_F(playermodels, attachments)
{
    bob->gunselect = bob->lastattackgun = gunchaingun;
    bob->lastaction = gamemillis - 50;
    bob->quadmillis = 1000;
    bob->armour = 50;
    bob->armourtype = armouryellow;
    drawncall d = drawn(*bob);
    ASSERT_EQ(d.attachments.size(), 4u);
    EXPECT_EQ(d.attachments[0].tag, "tag_weapon");
    EXPECT_EQ(d.attachments[0].name, "vwep/chaing");
    EXPECT_EQ(d.attachments[0].anim, 33);
    EXPECT_EQ(d.attachments[0].basetime, bob->lastaction);
    EXPECT_EQ(d.attachments[1].tag, "tag_powerup");
    EXPECT_EQ(d.attachments[1].name, "mrfixit/horns");
    EXPECT_EQ(d.attachments[1].anim, 35 | 0x80);
    EXPECT_EQ(d.attachments[2].tag, "tag_shield");
    EXPECT_EQ(d.attachments[2].name, "mrfixit/armor/yellow");
    EXPECT_EQ(d.attachments[2].anim, 34 | 0x80);
    EXPECT_EQ(d.attachments[3].tag, "tag_muzzle");
    EXPECT_EQ(d.attachments[3].name, "");
    EXPECT_EQ(d.attachments[3].anim, -1);
    EXPECT_EQ(d.attachments[3].pos, &bob->muzzle);
    EXPECT_EQ(d.lastaction, bob->lastaction);

    // Long after the shot, dead, outside the main pass: the idle weapon only.
    bob->lastaction = gamemillis - 5000;
    bob->state = statedead;
    bob->muzzle = vec3f(1, 2, 3);
    d = drawn(*bob, 0, false);
    ASSERT_EQ(d.attachments.size(), 1u);
    EXPECT_EQ(d.attachments[0].anim, 32 | 0x80);
    EXPECT_EQ(d.attachments[0].basetime, 0);
    EXPECT_EQ(bob->muzzle, vec3f(1, 2, 3));

    // The test switches show both on anybody alive; an armour type out of
    // range takes the nearest model.
    bob->state = statealive;
    bob->quadmillis = bob->armour = 0;
    bob->armourtype = 9;
    game::testquad = game::testarmour = 1;
    d = drawn(*bob, 0, false);
    ASSERT_NE(d.attachment("tag_powerup"), nullptr);
    ASSERT_NE(d.attachment("tag_shield"), nullptr);
    EXPECT_EQ(d.attachment("tag_shield")->name, "mrfixit/armor/yellow");
}

// At the intermission the leaders win and the others lose, the dead do
// neither; a taunt shows for a second once the last shot is over.
TEST_F(playermodels, intermissionandtaunt)
{
    game::inintermission = true;
    game::bestplayers.add(bob);
    bob->lastpain = eve->lastpain = gamemillis - 10;
    drawncall win = drawn(*bob), lose = drawn(*eve);
    EXPECT_EQ(win.hold, 28 | 0x80);
    EXPECT_EQ(win.attack, 28 | 0x80);
    EXPECT_EQ(lose.hold, 29 | 0x80);
    EXPECT_EQ(win.delay, 0);
    EXPECT_EQ(win.lastaction, 0);
    EXPECT_EQ(win.lastpain, 0);
    eve->state = statedead;
    drawncall dead = drawn(*eve);
    EXPECT_NE(dead.hold & 0x7f, 28);
    EXPECT_NE(dead.hold & 0x7f, 29);
    EXPECT_EQ(dead.lastpain, eve->lastpain);

    // Team modes ask for the team.
    game::activemode = 2;
    ASSERT_TRUE(m_teammode(game::activemode));
    copybounded(eve->team, "good");
    eve->state = statealive;
    game::bestteams.add("good");
    EXPECT_EQ(drawn(*eve).hold, 28 | 0x80);
    EXPECT_EQ(drawn(*bob).hold, 29 | 0x80);

    game::inintermission = false;
    game::activemode = 0;
    bob->gunselect = gunshotgun;
    bob->lasttaunt = gamemillis - 400;
    bob->lastaction = gamemillis - 5000;
    drawncall taunt = drawn(*bob);
    EXPECT_EQ(taunt.hold, 27);
    EXPECT_EQ(taunt.attack, 27);
    EXPECT_EQ(taunt.delay, 1000);
    EXPECT_EQ(taunt.lastaction, bob->lasttaunt);
    bob->lastaction = gamemillis - 100;
    EXPECT_EQ(drawn(*bob).hold, (7 + gunshotgun) | 0x80);
    bob->lastaction = gamemillis - 5000;
    bob->lasttaunt = gamemillis - 1000;
    EXPECT_EQ(drawn(*bob).hold, (7 + gunshotgun) | 0x80);
}

// A corpse with the default settings: shown in full for 9 s from its death,
// fading in the 10th, then removed. One kept late starts fading at once.
TEST_F(playermodels, corpsesfadeandgo)
{
    struct testcase
    {
        int savedafter;  // ms after the death
        int time;        // the corpse's time, from the death
        struct { int at; float fade; bool kept; } steps[5];
    } cases[] = {
        {500, 0, {{8999, 1, true}, {9000, 1, true}, {9500, 0.5f, true}, {10000, 0, true}, {10001, 0, false}}},
        {9500, 500, {{9500, 1, true}, {10000, 0.5f, true}, {10500, 0, true}, {10501, 0, false}, {20000, 0, false}}},
    };
    for(const testcase &c : cases)
    {
        int death = gamemillis;
        bob->state = statedead;
        bob->lastpain = death;
        bob->ragdoll = newragdoll();
        gamemillis = death + c.savedafter;
        game::saveragdoll(*bob);
        ASSERT_EQ(game::ragdollcorpses.length, 1);
        gameplayer *corpse = game::ragdollcorpses[0];
        EXPECT_EQ(corpse->lastupdate, death + c.time);
        for(const auto &s : c.steps)
        {
            gamemillis = death + s.at;
            game::updatecorpses();
            EXPECT_EQ(game::ragdollcorpses.length, s.kept ? 1 : 0) << "at " << s.at;
            if(!game::ragdollcorpses.length) break;
            EXPECT_FLOAT_EQ(game::corpsefade(*corpse), s.fade) << "at " << s.at;
        }
        game::clearcorpses();
        gamemillis = death + 100000;
    }
}

// Nothing is kept without a ragdoll, without corpse time, or when the body
// is past its time and does not fade; the fade is 1 when either is 0.
TEST_F(playermodels, corpsesnotkept)
{
    bob->state = statedead;
    bob->lastpain = gamemillis - 20000;
    game::saveragdoll(*bob);
    EXPECT_EQ(game::ragdollcorpses.length, 0);
    bob->ragdoll = newragdoll();
    game::ragdollfade = 0;
    game::saveragdoll(*bob);
    EXPECT_EQ(game::ragdollcorpses.length, 0);
    game::ragdollmillis = 0;
    game::ragdollfade = 1000;
    bob->lastpain = gamemillis;
    game::saveragdoll(*bob);
    EXPECT_EQ(game::ragdollcorpses.length, 0);
    EXPECT_NE(bob->ragdoll, nullptr);
    game::ragdollmillis = 10000;
    game::ragdollfade = 0;
    game::saveragdoll(*bob);
    ASSERT_EQ(game::ragdollcorpses.length, 1);
    gamemillis += 9999;
    EXPECT_FLOAT_EQ(game::corpsefade(*game::ragdollcorpses[0]), 1);
}

// The corpse is a copy that takes the ragdoll and nothing else the player
// owns: the player's sounds, copy buffer and mind stay with it, and both
// records can be freed on their own.
TEST_F(playermodels, corpsetakesonlytheragdoll)
{
    copybounded(bob->name, "bob");
    copybounded(bob->team, "red");
    bob->pos = vec3f(10, 20, 30);
    bob->yaw = 45;
    bob->state = statedead;
    bob->gunselect = gunrocket;
    bob->frags = 7;
    bob->playermodelindex = 2;
    bob->lastpain = gamemillis;
    bob->attackchannel = 5;
    bob->idlechannel = 6;
    auto *holder = new copybufferholder;
    bob->copybuffer = holder;
    copybuffers.add(holder);
    ragdolldata *r = newragdoll();
    bob->ragdoll = r;
    game::saveragdoll(*bob);
    ASSERT_EQ(game::ragdollcorpses.length, 1);
    gameplayer *c = game::ragdollcorpses[0];
    EXPECT_EQ(c->ragdoll, r);
    EXPECT_EQ(bob->ragdoll, nullptr);
    EXPECT_EQ(c->copybuffer, nullptr);
    EXPECT_EQ(c->botmindpointer, nullptr);
    EXPECT_EQ(c->attackchannel, -1);
    EXPECT_EQ(c->idlechannel, -1);
    EXPECT_EQ(bob->copybuffer, holder);
    EXPECT_EQ(c->occlusionquerypointer, nullptr);
    EXPECT_STREQ(c->name, "bob");
    EXPECT_STREQ(c->team, "red");
    EXPECT_EQ(c->pos, vec3f(10, 20, 30));
    EXPECT_EQ(c->yaw, 45);
    EXPECT_EQ(c->state, statedead);
    EXPECT_EQ(c->gunselect, gunrocket);
    EXPECT_EQ(c->frags, 7);
    EXPECT_EQ(c->playermodelindex, 2);
    bob->attackchannel = bob->idlechannel = -1;
    game::clientdisconnected(1, false);
    EXPECT_EQ(copybuffers.find(holder), -1);
    // The corpse outlives its player and draws on its own.
    drawrecorder rec;
    game::renderplayer(*c, game::playermodelfor(*c), 0, game::corpsefade(*c), true);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].name, "ogro2");
    game::clearcorpses();

    // The local player's corpse carries the local model choice.
    game::playermodel = 4;
    me->playermodelindex = 1;
    me->state = statedead;
    me->lastpain = gamemillis;
    me->ragdoll = newragdoll();
    game::saveragdoll(*me);
    ASSERT_EQ(game::ragdollcorpses.length, 1);
    EXPECT_EQ(game::ragdollcorpses[0]->playermodelindex, 4);
}

// A new local model drops the local ragdoll and those of bodies drawn with
// it: corpses and players whose own model is not in the table, or all with
// forced models.
TEST_F(playermodels, modelchangedropsragdolls)
{
    me->clientnum = -1;
    me->ragdoll = newragdoll();
    bob->playermodelindex = 2;
    bob->ragdoll = newragdoll();
    eve->playermodelindex = 9;
    eve->ragdoll = newragdoll();
    gameplayer *corpse = new gameplayer;
    corpse->playermodelindex = -1;
    corpse->ragdoll = newragdoll();
    game::ragdollcorpses.add(corpse);
    game::playermodel = 1;
    game::playermodelchanged();
    EXPECT_EQ(me->playermodelindex, 1);
    EXPECT_EQ(me->ragdoll, nullptr);
    EXPECT_NE(bob->ragdoll, nullptr);
    EXPECT_EQ(eve->ragdoll, nullptr);
    EXPECT_EQ(corpse->ragdoll, nullptr);

    me->clientnum = 0;
    game::playermodel = 2;
    game::forceplayermodels = 1;
    game::playermodelchanged();
    EXPECT_EQ(me->playermodelindex, 1);
    EXPECT_EQ(bob->ragdoll, nullptr);
}
