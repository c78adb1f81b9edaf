// What the game's scene pass, first-person gun, player preview and
// preloading hand the models: who is drawn with which model, label and
// fade; the gun's model, animation and sway; the models queued before a map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawrecorder.h"
#include "edit/editmode.h"
#include "game/game.h"
#include "game/gamescene.h"
#include "game/playermodels.h"
#include "game/scoreboard.h"
#include "game/session.h"
#include "game/spectating.h"
#include "models/model.h"
#include "models/ragdoll.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "world/entities.h"

namespace
{
    // The local player (client 0) and bob (1) and eve (2), all alive in a
    // free-for-all; the camera is the local player's eyes.
    struct gamescene : testing::Test
    {
        gameplayer *me = nullptr, *bob = nullptr, *eve = nullptr;
        physobj outside;  // a camera apart from the local player
        physobj *oldcamera = nullptr;
        dynent *oldlocal = nullptr;

        void SetUp() override
        {
            initargidents();
            game::createlocalplayer();
            me = game::localgameplayer;
            me->clientnum = 0;
            bob = game::clientslot(1);
            eve = game::clientslot(2);
            copybounded(me->name, "me");
            copybounded(bob->name, "bob");
            copybounded(eve->name, "eve");
            oldlocal = localplayer;
            localplayer = me;
            oldcamera = curcamera;
            curcamera = me;
            game::activemode = 0;
            gamemillis = 100000;
        }
        void TearDown() override
        {
            game::clearcorpses();
            game::clearclients(false);
            me->reset();
            me->clientnum = -1;
            me->state = statealive;
            me->frags = 0;
            copybounded(me->name, "unnamed");
            copybounded(me->team, "");
            localplayer = oldlocal;
            curcamera = oldcamera;
            game::following = -1;
            game::hidedead = game::teamskins = game::testteam = game::testhudgun = game::dbgspawns = 0;
            game::hudgun = game::teamhudguns = game::chainsawhudgun = game::hudgunsway = 1;
            game::playermodel = 0;
            setsvar("hudgunsdir", "");
            game::swaydist = game::swayspeed = game::swayfade = 0;
            game::swaydir = vec3f(0, 0, 0);
            game::inintermission = false;
            game::bestplayers.shrink(0);
            editmode = false;
            while(worldents.length) delete worldents.pop();
            mapmodels.shrink(0);
            game::activemode = 0;
            gamemillis = 0;
        }
        static std::vector<const drawncall *> characters(const drawrecorder &rec)
        {
            std::vector<const drawncall *> list;
            for(const drawncall &c : rec.calls) if(c.character) list.push_back(&c);
            return list;
        }
        static bool drawn(const drawrecorder &rec, const dynent *d) { return !rec.of(d).empty(); }
    };
}

// Dead players by hidedead in third person: 1 hides everybody dead, 2 the
// others only. Spectators, players still spawning and those without a
// life yet are never drawn.
TEST_F(gamescene, whoisdrawn)
{
    curcamera = &outside;
    me->state = bob->state = statedead;
    eve->state = statespectator;
    gameplayer *spawning = game::clientslot(3), *unborn = game::clientslot(4);
    spawning->state = statespawning;
    unborn->lifesequence = -1;
    struct testcase
    {
        int hidedead;
        bool me, bob;
    } cases[] = {{0, true, true}, {1, false, false}, {2, true, false}};
    for(const testcase &c : cases)
    {
        game::hidedead = c.hidedead;
        drawrecorder rec;
        game::rendergamescene(true);
        EXPECT_EQ(drawn(rec, me), c.me) << "hidedead " << c.hidedead;
        EXPECT_EQ(drawn(rec, bob), c.bob) << "hidedead " << c.hidedead;
        EXPECT_FALSE(drawn(rec, eve));
        EXPECT_FALSE(drawn(rec, spawning));
        EXPECT_FALSE(drawn(rec, unborn));
    }

    // From its own eyes the local player is not drawn; a spectator looking
    // through the eyes of the player it follows does not see that player.
    curcamera = me;
    me->state = statespectator;
    bob->state = statealive;
    game::following = 1;
    drawrecorder rec;
    game::rendergamescene(true);
    EXPECT_FALSE(drawn(rec, me));
    EXPECT_FALSE(drawn(rec, bob));
    game::following = 2;  // a spectator: nobody followed
    rec.calls.clear();
    game::rendergamescene(true);
    EXPECT_TRUE(drawn(rec, bob));
    // In third person the followed player shows, the following one does not.
    game::following = 1;
    curcamera = &outside;
    rec.calls.clear();
    game::rendergamescene(true);
    EXPECT_TRUE(drawn(rec, bob));
    EXPECT_FALSE(drawn(rec, me));
}

// Team models and label colours: own team blue, others red in team modes;
// everybody else red with teamskins; the local player blue then.
TEST_F(gamescene, teamcoloursandlabels)
{
    curcamera = &outside;
    copybounded(me->team, "good");
    copybounded(bob->team, "good");
    copybounded(eve->team, "evil");
    struct testcase
    {
        int mode, teamskins;
        const char *me, *bob, *eve;
        int bobcolour, evecolour;
    } cases[] = {
        {0, 0, "mrfixit", "mrfixit", "mrfixit", 0x1EC850, 0x1EC850},
        {0, 1, "mrfixit/blue", "mrfixit/red", "mrfixit/red", 0xFF4B19, 0xFF4B19},
        {2, 0, "mrfixit/blue", "mrfixit/blue", "mrfixit/red", 0x6496FF, 0xFF4B19},
    };
    for(const testcase &c : cases)
    {
        game::activemode = c.mode;
        game::teamskins = c.teamskins;
        drawrecorder rec;
        game::rendergamescene(true);
        ASSERT_EQ(rec.of(me).size(), 1u);
        ASSERT_EQ(rec.of(bob).size(), 1u);
        ASSERT_EQ(rec.of(eve).size(), 1u);
        EXPECT_EQ(rec.of(me)[0]->name, c.me) << "mode " << c.mode;
        EXPECT_EQ(rec.of(bob)[0]->name, c.bob) << "mode " << c.mode;
        EXPECT_EQ(rec.of(eve)[0]->name, c.eve) << "mode " << c.mode;
        // Labels float over the others only, above their heads.
        ASSERT_EQ(rec.texts.size(), 2u);
        EXPECT_EQ(rec.texts[0].text, "bob");
        EXPECT_EQ(rec.texts[0].colour, c.bobcolour);
        EXPECT_EQ(rec.texts[1].colour, c.evecolour);
        EXPECT_EQ(rec.texts[0].pos, bob->pos + vec3f(0, 0, bob->headroom + 4));
    }
}

// Label texts: duplicate names and bots carry their numbers, an empty name
// only its number, extra health its amount; the dead get no floating text.
TEST_F(gamescene, labeltexts)
{
    copybounded(eve->name, "bob");
    gameplayer *bot = game::clientslot(130), *nameless = game::clientslot(5);
    copybounded(bot->name, "robo");
    bot->bottype = 1;
    copybounded(nameless->name, "");
    me->maxhealth = 150;
    gameplayer *strong = game::clientslot(6);
    copybounded(strong->name, "tank");
    strong->maxhealth = 150;
    gameplayer *dead = game::clientslot(7);
    copybounded(dead->name, "ghost");
    dead->state = statedead;
    drawrecorder rec;
    game::rendergamescene(true);
    EXPECT_STREQ(bob->label, "bob \fs\f5(1)\fr");
    EXPECT_STREQ(eve->label, "bob \fs\f5(2)\fr");
    EXPECT_STREQ(bot->label, "robo \fs\f5[130]\fr");
    EXPECT_STREQ(nameless->label, " \fs\f5(5)\fr");
    EXPECT_STREQ(strong->label, "tank +50");
    EXPECT_STREQ(dead->label, "ghost");
    for(const drawntext &t : rec.texts) EXPECT_NE(t.text, "ghost");
    EXPECT_EQ(rec.texts.size(), 5u);
}

// Corpses are drawn with their own model and fade after the players; the
// intermission's leaders win.
TEST_F(gamescene, corpsesandintermission)
{
    ragdollskel skel;
    int now = gamemillis;
    bob->state = statedead;
    bob->lastpain = now - 9500;
    bob->playermodelindex = 3;
    bob->ragdoll = initragdolldata(&skel, 1);
    gamemillis = bob->lastpain + 100;
    game::saveragdoll(*bob);
    gamemillis = now;
    ASSERT_EQ(game::ragdollcorpses.length, 1);
    gameplayer *corpse = game::ragdollcorpses[0];
    drawrecorder rec;
    game::rendergamescene(true);
    ASSERT_EQ(rec.of(corpse).size(), 1u);
    EXPECT_EQ(rec.of(corpse)[0]->name, "inky");
    EXPECT_FLOAT_EQ(rec.of(corpse)[0]->fade, 0.5f);
    EXPECT_FLOAT_EQ(rec.of(bob)[0]->fade, 1);

    // At the intermission the leaders are found anew each pass, not kept
    // from before: the local player with the most frags wins, eve loses.
    game::inintermission = true;
    game::bestplayers.add(eve);
    me->frags = 3;
    curcamera = &outside;
    rec.calls.clear();
    game::rendergamescene(true);
    EXPECT_EQ(rec.of(eve)[0]->hold, 29 | 0x80);
    EXPECT_EQ(rec.of(me)[0]->hold, 28 | 0x80);
}

// The map's items: spawned ones only, teleports by their model attribute,
// markers turning fast with attr2, all bobbing with the entity's light.
TEST_F(gamescene, itemandteleportmodels)
{
    for(const char *name : {"props/door", "props/gate"})
    {
        mapmodelentry &mm = mapmodels.add();
        copybounded(mm.name, name);
        mm.m = nullptr;
    }
    auto add = [](int type, int attr2, int flags)
    {
        worldent *e = new worldent;
        e->type = uchar(type);
        e->attr2 = short(attr2);
        e->flags = flags;
        e->o = vec3f(10, 20, 30);
        e->lightcolor = vec3f(0.5f, 0.5f, 0.5f);
        worldents.add(e);
        return e;
    };
    add(enthealth, 0, entflagspawned);
    add(entquaddamage, 0, 0);
    add(entteleport, 0, 0);
    add(entteleport, -1, 0);
    add(entteleport, 1, 0);
    add(entteleport, 9, 0);
    add(entrespawnpoint, 1, 0);
    add(entcarrot, 0, 0);
    add(entlight, 0, entflagspawned);
    drawrecorder rec;
    game::renderentities();
    std::vector<std::string> names;
    for(const drawncall &c : rec.calls) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"health", "teleporter", "props/gate", "checkpoint", "carrot"}));
    const drawncall &health = rec.calls[0];
    EXPECT_EQ(health.anim, 0xA4);
    EXPECT_EQ(health.flags, 0x17);
    EXPECT_FLOAT_EQ(health.yaw, 10000);
    EXPECT_FLOAT_EQ(rec.calls[3].yaw, 100000);
    EXPECT_FLOAT_EQ(rec.calls[4].yaw, 10000);
    EXPECT_NEAR(health.o.z, 31 + 0.05f * std::sin(1000.0f + 30), 1e-4f);
}

// The first-person gun's model by team and setting, for the local player
// and for a followed one.
TEST_F(gamescene, hudgunnames)
{
    copybounded(me->team, "good");
    copybounded(bob->team, "good");
    copybounded(eve->team, "evil");
    struct testcase
    {
        gameplayer *d;
        int mode, teamskins, teamhudguns, testteam, gun;
        const char *dir, *name;
    } cases[] = {
        {nullptr, 0, 0, 1, 0, gunshotgun, "", "mrfixit/hudguns/shotg"},
        {nullptr, 2, 0, 1, 0, gunshotgun, "", "mrfixit/hudguns/shotg/blue"},
        {nullptr, 0, 1, 1, 0, gunrifle, "", "mrfixit/hudguns/rifle/blue"},
        {nullptr, 2, 0, 0, 0, gunrifle, "", "mrfixit/hudguns/rifle"},
        {nullptr, 0, 0, 1, 3, gunpistol, "", "mrfixit/hudguns/pistol/red"},
        {nullptr, 0, 0, 1, 0, gungrenade, "myguns", "myguns/gl"},
        {nullptr, 2, 0, 1, 0, gunfist, "", "mrfixit/hudguns/fist/red"},   // an enemy followed
        {nullptr, 2, 0, 1, 0, gunfist, "", "mrfixit/hudguns/fist/blue"},  // a teammate
        {nullptr, 0, 1, 1, 0, gunfist, "", "mrfixit/hudguns/fist/red"},   // teamskins: others red
    };
    for(int i = 0; i < 6; i++) cases[i].d = me;
    cases[6].d = eve;
    cases[7].d = bob;
    cases[8].d = bob;
    for(const testcase &c : cases)
    {
        game::activemode = c.mode;
        game::teamskins = c.teamskins;
        game::teamhudguns = c.teamhudguns;
        game::testteam = c.testteam;
        setsvar("hudgunsdir", c.dir);
        fixedstring name;
        EXPECT_STREQ(game::hudgunname(*c.d, c.gun, name), c.name);
    }
}

// Drawing the gun: idle looping, or shooting with the speed flag while the
// shot lasts; the chainsaw loops on its own body; nothing while editing or
// spectating, and then no muzzle is known.
TEST_F(gamescene, hudgundrawing)
{
    curcamera = me;
    me->pos = vec3f(100, 100, 100);
    me->yaw = 30;
    me->pitch = 10;
    me->gunselect = me->lastattackgun = gunrocket;
    me->lastaction = gamemillis - 100;
    game::hudgunsway = 0;
    {
        drawrecorder rec;
        game::renderhudgun();
        ASSERT_EQ(rec.calls.size(), 1u);
        const drawncall &c = rec.calls[0];
        EXPECT_EQ(c.name, "mrfixit/hudguns/rocket");
        EXPECT_EQ(c.anim, 31 | 0x10000000);
        EXPECT_EQ(c.basetime, me->lastaction);
        EXPECT_EQ(c.basetime2, int(std::ceil(800 / 17.0f)));
        EXPECT_EQ(c.flags, 0x840);
        EXPECT_EQ(c.o, me->pos);
        EXPECT_FLOAT_EQ(c.yaw, 120);
        EXPECT_FLOAT_EQ(c.pitch, 10);
        EXPECT_EQ(c.d, me);
        ASSERT_EQ(c.attachments.size(), 1u);
        EXPECT_EQ(c.attachments[0].tag, "tag_muzzle");
        EXPECT_EQ(c.attachments[0].pos, &me->muzzle);
    }
    me->lastaction = gamemillis - 800;
    game::testhudgun = 1;
    {
        drawrecorder rec;
        game::renderhudgun();
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0].anim, 30 | 0x80);
        EXPECT_EQ(rec.calls[0].basetime, 0);
        EXPECT_FLOAT_EQ(rec.calls[0].yaw, 0);
        EXPECT_FLOAT_EQ(rec.calls[0].pitch, 0);
    }
    me->gunselect = me->lastattackgun = gunfist;
    me->lastaction = gamemillis - 10;
    {
        drawrecorder rec;
        game::renderhudgun();
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0].d, game::hudgundynent);
        EXPECT_EQ(rec.calls[0].anim, 31 | 0x80 | 0x10000000);
        EXPECT_EQ(rec.calls[0].basetime, 0);
    }
    struct off
    {
        int state, hudgun;
        bool edit;
    } offs[] = {{stateediting, 1, false}, {statespectator, 1, false}, {statealive, 0, false}, {statealive, 1, true}};
    for(const off &o : offs)
    {
        me->state = uchar(o.state);
        game::hudgun = o.hudgun;
        editmode = o.edit;
        me->muzzle = vec3f(1, 2, 3);
        drawrecorder rec;
        game::renderhudgun();
        EXPECT_TRUE(rec.calls.empty());
        EXPECT_LT(me->muzzle.x, 0);
    }
}

// The sway walks a cycle of 2 x swaystep on the ground, runs out in the air
// and lags behind the body's velocity; the drawn gun follows it.
TEST_F(gamescene, sway)
{
    me->physstate = physfloor;
    me->maxspeed = 100;
    me->vel = vec3f(60, 80, 0);  // speed 100
    game::updatesway(100);
    EXPECT_FLOAT_EQ(game::swayspeed, 100);
    EXPECT_FLOAT_EQ(game::swaydist, 10);
    EXPECT_FLOAT_EQ(game::swayfade, 1);
    float k = std::pow(0.7f, 10.0f);
    EXPECT_NEAR(game::swaydir.x, 60 * (1 - k) / 1500, 1e-6f);
    game::updatesway(650);  // 10 + 65 wraps past 70
    EXPECT_NEAR(game::swaydist, 5, 1e-4f);

    me->physstate = physfall;
    game::updatesway(100);
    EXPECT_NEAR(game::swaydist, 15, 1e-4f);
    EXPECT_NEAR(game::swayfade, 1 - 0.5f * 100 * 100 / 35000, 1e-6f);
    for(int i = 0; i < 10; i++) game::updatesway(100);
    float stopped = game::swaydist;
    game::updatesway(100);
    EXPECT_LE(game::swayfade, 0);
    EXPECT_FLOAT_EQ(game::swaydist, stopped);

    // The gun at the bottom of the cycle, a side step along the yaw.
    game::swaydist = 0;
    game::swaydir = vec3f(0, 0, 0);
    me->yaw = 0;
    me->pos = vec3f(0, 0, 0);
    drawrecorder rec;
    game::drawhudgunmodel(*me, 30 | 0x80, 0, 0);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_NEAR(rec.calls[0].o.x, 0.04f, 1e-6f);
    EXPECT_NEAR(rec.calls[0].o.z, -0.05f, 1e-6f);

    // A spectator's view does not sway.
    me->state = statespectator;
    game::swaydist = 3;
    game::updatesway(100);
    EXPECT_FLOAT_EQ(game::swaydist, 3);
}

// The turning preview: its row, a team outside 0..2 plain, the gun
// clamped; a row outside the table draws nothing.
TEST_F(gamescene, playerpreview)
{
    gamemillis = 2500;
    drawrecorder rec;
    game::renderplayerpreview(1, 2, 3);
    game::renderplayerpreview(4, 3, 12);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].name, "snoutx10k/red");
    EXPECT_EQ(rec.calls[1].name, "captaincannon");
    gameplayer *preview = static_cast<gameplayer *>(rec.calls[1].d);
    EXPECT_EQ(preview->gunselect, gunpistol);
    EXPECT_FLOAT_EQ(preview->yaw, 90);
    EXPECT_TRUE(rec.calls[0].attachment("tag_muzzle") == nullptr);
    game::renderplayerpreview(7, 0, 0);
    EXPECT_EQ(rec.calls.size(), 2u);
}

// A single player start of weight 1 shows 100 and a share of 100 per cent.
TEST_F(gamescene, spawnweights)
{
    // Nobody alive to keep the spawn away.
    me->state = bob->state = eve->state = statedead;
    worldent *start = new worldent;
    start->type = entplayerstart;
    start->o = vec3f(50, 60, 70);
    worldents.add(start);
    game::dbgspawns = 1;
    drawrecorder rec;
    game::rendergamescene(false);
    ASSERT_EQ(rec.texts.size(), 2u);
    const drawntext &weight = rec.texts[0], &share = rec.texts[1];
    EXPECT_EQ(weight.text, "100");
    EXPECT_EQ(weight.pos, vec3f(50, 60, 75));
    EXPECT_FLOAT_EQ(weight.size, 5);
    EXPECT_EQ(weight.fade, 1);
    EXPECT_EQ(weight.gravity, 0);
    EXPECT_EQ(share.text, "(100.00%)");
    EXPECT_EQ(share.pos, vec3f(50, 60, 71));
    EXPECT_FLOAT_EQ(share.size, 4);
    // Hue 2 of six: green.
    EXPECT_EQ(weight.colour, 0x33FF33);
}

// Before a team game with the first-person gun: the blue guns of the local
// model and the weapon models, then its blue and red bodies with powerup and
// armour; every row's in multiplayer is asked for elsewhere.
TEST_F(gamescene, preloadlist)
{
    game::activemode = 2;
    game::playermodel = 1;
    std::vector<std::string> expected;
    const char *guns[] = {"fist", "shotg", "chaing", "rocket", "rifle", "gl", "pistol"};
    for(const char *g : guns)
    {
        expected.push_back(std::string("snoutx10k/hudguns/") + g + "/blue");
        expected.push_back(std::string("vwep/") + g);
    }
    for(const char *m : {"snoutx10k/blue", "snoutx10k/red", "snoutx10k/wings", "snoutx10k/armor/blue",
                         "snoutx10k/armor/green", "snoutx10k/armor/yellow"})
        expected.push_back(m);
    {
        drawrecorder rec;
        game::preloadhudguns();
        game::preloadplayermodels();
        EXPECT_EQ(rec.preloads, expected);
    }
    // Without the gun, outside team modes: the shots' models, the plain body,
    // then the items'.
    game::hudgun = 0;
    game::activemode = 0;
    drawrecorder rec;
    game::preloadassets();
    auto at = [&rec](const char *name)
    {
        for(size_t i = 0; i < rec.preloads.size(); i++) if(rec.preloads[i] == name) return int(i);
        return -1;
    };
    EXPECT_EQ(at("snoutx10k/hudguns/fist"), -1);
    EXPECT_EQ(at("snoutx10k/blue"), -1);
    EXPECT_GE(at("projectiles/grenade"), 0);
    EXPECT_LT(at("projectiles/grenade"), at("snoutx10k"));
    EXPECT_LT(at("snoutx10k"), at("ammo/shells"));
}
