// Projectiles, bouncers and explosions on a generated world: splash damage
// and its fall-off, direct hits, what the server is told, gibs and debris,
// and other players' shots that only end in effects.
#include <gtest/gtest.h>

#include <vector>

#include "effects/decals.h"
#include "game/game.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/projectiles.h"
#include "game/session.h"
#include "game/weapons.h"
#include "net/messages.h"
#include "shared/packing.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "world/testworld.h"

#include "effectsrecorder.h"
#include "shothits.h"

namespace
{
    // One queued `msgexplode`.
    struct explodereport
    {
        int stamp = 0, gun = -1, id = 0;
        std::vector<game::shothit> hits;
    };

    struct projectiles : TestWorld
    {
        gameplayer *me = nullptr, *other = nullptr, *third = nullptr;
        int saveddecaldistance = 0, savedmaxdebris = 0, savedbarreldebris = 0, savedblood = 0;

        void SetUp() override
        {
            TestWorld::SetUp();
            makeworld(12, facesempty);
            game::createlocalplayer();
            me = game::localgameplayer;
            uchar welcome = msgwelcome;
            bytebuf w(&welcome, 1);
            game::handlemessages(-1, nullptr, w);
            me->clientnum = 0;
            other = game::clientslot(1);
            third = game::clientslot(2);
            for(gameplayer *d : {me, other, third})
            {
                d->reset();
                d->state = statealive;
                d->health = 1000;
                d->armour = 0;
                d->pos = vec3f(100, 100, 100) * float(d->clientnum + 1);
            }
            me->pos = vec3f(1000, 1000, 1000);
            me->attacking = true;
            gamemillis = 100000;
            lastphysstep = gamemillis;
            game::maptime = 40000;
            game::activemode = 0;
            game::inintermission = false;
            game::resetmessagequeue();
            recordeddecals.clear();
            saveddecaldistance = maxdecaldistance;
            maxdecaldistance = 1 << 20;
            savedmaxdebris = game::maxdebris;
            savedbarreldebris = game::maxbarreldebris;
            savedblood = game::blood;
        }
        void TearDown() override
        {
            game::clearprojectiles();
            game::clearbouncers();
            maxdecaldistance = saveddecaldistance;
            game::maxdebris = savedmaxdebris;
            game::maxbarreldebris = savedbarreldebris;
            game::blood = savedblood;
            game::resetonleave(true);
            game::activemode = 0;
            TestWorld::TearDown();
        }

        // Puts a body so that the middle of its box lies at `at`.
        static void middleat(gameplayer *d, const vec3f &at)
        {
            d->pos = at;
            d->pos.z -= (d->headroom - d->eyeheight) / 2;
        }

        static int bouncersofkind(int kind)
        {
            int n = 0;
            for(const bounceobject *b : game::bouncerlist) n += b->bouncekind == kind;
            return n;
        }

        // Flies everything until the lists are empty (at most 10 s).
        static void flyout()
        {
            for(int i = 0; i < 400 && (!game::projectilelist.empty() || !game::bouncerlist.empty()); i++)
            {
                gamemillis += 25;
                startphysframe();
                game::moveprojectiles(25);
                game::movebouncers(25);
            }
        }

        static std::vector<explodereport> explodereports()
        {
            std::vector<explodereport> out;
            bytebuf p(game::messagequeue.buf, game::messagequeue.length);
            while(p.remaining() > 0)
            {
                int type = p.unpackint();
                if(type == msgfire)
                {
                    for(int i = 0; i < 8; i++) p.unpackint();
                    for(int n = p.unpackint() * 7; n > 0; n--) p.unpackint();
                    continue;
                }
                if(type == msgfrombot)
                {
                    p.unpackint();
                    continue;
                }
                if(type != msgexplode)
                {
                    int size = server::messagesize(type);
                    if(size <= 0) break;
                    for(int i = 1; i < size; i++) p.unpackint();
                    continue;
                }
                explodereport r;
                r.stamp = p.unpackint();
                r.gun = p.unpackint();
                r.id = p.unpackint();
                r.hits = readshothits(p);
                out.push_back(r);
            }
            return out;
        }
    };
}

// In a local game the client deals splash itself: full damage at the
// centre, a third at the edge of the radius, nothing beyond, half for the
// one who fired it.
TEST_F(projectiles, splashfallsoffwithdistance)
{
    game::activemode = -2;
    const struct
    {
        int gun, damage;
        float distance;
        bool owner;
        int taken;
    } cases[] = {
        {gunrocket, 120, 20, false, 80},
        {gunrocket, 120, 20, true, 40},
        {gunrocket, 120, 0, false, 120},
        {gunrocket, 120, 40, false, 0},
        {gunrocket, 120, 60, false, 0},
        {gungrenade, 90, 0, false, 90},
        {gungrenade, 360, 0, false, 360},
        {gungrenade, 90, 10, false, 76},
        {gunbarrel, 120, 20, false, 80},
    };
    vec3f centre(2000, 2000, 2000);
    for(const auto &c : cases)
    {
        gameplayer *d = c.owner ? me : other;
        gameplayer *away = c.owner ? other : me;
        for(gameplayer *p : {me, other}) p->health = 1000;
        middleat(d, centre + vec3f(c.distance, 0, 0));
        away->pos = vec3f(500, 500, 500);
        third->state = statedead;
        game::explode(true, *me, centre, nullptr, c.damage, c.gun);
        EXPECT_EQ(1000 - d->health, c.taken) << c.gun << " at " << c.distance << (c.owner ? " (owner)" : "");
        EXPECT_EQ(away->health, 1000);
        game::clearbouncers();
    }
    // The safe body takes nothing; an explosion that is not local deals
    // nothing either.
    middleat(other, centre);
    other->health = 1000;
    game::explode(true, *me, centre, other, 120, gunrocket);
    game::explode(false, *me, centre, nullptr, 120, gunrocket);
    EXPECT_EQ(other->health, 1000);
}

// A quad-damage thrower's grenade explodes with four times its damage; a
// monster's rocket deals a quarter, directly and as the splash base.
TEST_F(projectiles, quadgrenadesandmonsterrockets)
{
    game::activemode = -2;
    me->quadmillis = 10000;
    middleat(other, vec3f(2000, 2000, 2000));
    game::addbouncer(other->pos, other->pos + vec3f(0, 0, 1), true, 0, *me, bouncegrenade, 0, 0);
    bounceobject *b = game::bouncerlist.last();
    // Its time is up at once: it explodes where it is, at the body's middle.
    b->pos = vec3f(2000, 2000, 2000);
    b->simpos = b->pos;
    physstepcount = 0;
    game::movebouncers(10);
    EXPECT_EQ(1000 - other->health, 360);
    EXPECT_EQ(bouncersofkind(bouncegrenade), 0);

    gameplayer monster;
    monster.kind = physmonster;
    monster.state = statealive;
    monster.pos = vec3f(2000, 1900, 2000);
    other->health = 1000;
    third->state = statedead;
    me->pos = vec3f(500, 500, 500);
    middleat(other, vec3f(2000, 2000, 2000));
    game::addprojectile(monster.pos, other->pos, 160, true, 0, monster, gunrocket);
    // A second body right behind the first takes the splash of the same
    // quarter damage.
    third->state = statealive;
    third->health = 1000;
    middleat(third, vec3f(2000, 2000 + 20 + other->radius, 2000));
    flyout();
    EXPECT_EQ(1000 - other->health, 30);
    // About 30 units from the blast: a little over half the quarter damage.
    EXPECT_GE(1000 - third->health, 5);
    EXPECT_LE(1000 - third->health, 25);
}

// A rocket that meets a body gives it the direct hit only; the bodies near
// the blast take splash, and the server hears of both with the shot's id.
TEST_F(projectiles, arocketthathitsabodyreportsitsexplosion)
{
    other->pos = me->pos + vec3f(200, 0, 0);
    middleat(third, other->pos + vec3f(-10, 25, 0) + vec3f(0, 0, (other->headroom - other->eyeheight) / 2));
    me->gunselect = gunrocket;
    me->ammo[gunrocket] = 5;
    me->gunwait = 0;
    me->lastaction = 0;
    int fired = gamemillis;
    game::fireshot(*me, other->pos);
    ASSERT_EQ(game::projectilelist.length, 1);
    EXPECT_EQ(game::projectilelist[0].id, fired);
    flyout();
    EXPECT_TRUE(game::projectilelist.empty());
    std::vector<explodereport> r = explodereports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].gun, gunrocket);
    EXPECT_EQ(r[0].id, fired - game::maptime);
    EXPECT_GT(r[0].stamp, fired - game::maptime);
    ASSERT_EQ(r[0].hits.size(), 2u);
    // The splash comes first, then the direct hit at distance 0.
    EXPECT_EQ(r[0].hits[0].target, 2);
    EXPECT_GT(r[0].hits[0].distance, 0);
    EXPECT_LT(r[0].hits[0].distance, 40 * 16);
    EXPECT_EQ(r[0].hits[1].target, 1);
    EXPECT_EQ(r[0].hits[1].distance, 0);
    EXPECT_EQ(r[0].hits[1].rays, 1);
    // The last step ends on the aim, the body's eyes, right above its middle.
    EXPECT_EQ(r[0].hits[1].dz, -100);
    // Nobody's health changes here: the server decides.
    EXPECT_EQ(other->health, 1000);
    EXPECT_EQ(third->health, 1000);
    EXPECT_GE(recordeddecals.size(), 1u);
    EXPECT_EQ(recordeddecals[0].type, decalscorch);
    EXPECT_EQ(recordeddecals[0].radius, 20);
}

// A rocket ends where its aim met the world; one that comes to a stop short
// of an aim on something that moved away flies on along its way to the next
// surface.
TEST_F(projectiles, arocketarrivesorfliesonalongitsway)
{
    ivec3 o;
    int s;
    // A wall across +y whose near face lies at y = 1296.
    solidfaces(findcubeat(ivec3(992, 1296, 992), 16, o, s));
    for(gameplayer *d : {other, third}) d->state = statedead;
    // 8 units a step: 98 units leave 2 short of the aim after 12 steps.
    for(float aim : {1296.0f, 1098.0f})
    {
        game::addprojectile(me->pos, vec3f(1000, aim, 1000), 320, true, 0, *me, gunrocket);
        flyout();
        std::vector<explodereport> r = explodereports();
        ASSERT_EQ(r.size(), 1u) << aim;
        ASSERT_FALSE(recordeddecals.empty());
        EXPECT_NEAR(recordeddecals[0].center.y, 1296, 4) << aim;
        game::resetmessagequeue();
        recordeddecals.clear();
    }
}

TEST_F(projectiles, gibanddebriscounts)
{
    const struct
    {
        int damage, gibs;
    } cases[] = {{50, 3}, {1000, 41}, {5000, 41}, {24, 1}, {25, 2}, {0, 0}, {-10, 0}};
    for(const auto &c : cases)
    {
        game::clearbouncers();
        game::spawngibs(c.damage, *other);
        EXPECT_EQ(bouncersofkind(bouncegib), c.gibs) << c.damage;
        EXPECT_EQ(game::bouncerlist.length, c.gibs);
    }
    game::clearbouncers();
    game::blood = 0;
    game::spawngibs(500, *other);
    EXPECT_TRUE(game::bouncerlist.empty());

    // maxdebris 10: 5 to 9 pieces; maxbarreldebris 5: always 5.
    game::maxdebris = 10;
    game::maxbarreldebris = 5;
    int fewest = 100, most = 0;
    for(uint seed = 1; seed <= 60; seed++)
    {
        seedrandom(seed);
        game::clearbouncers();
        game::explode(false, *me, vec3f(2000, 2000, 2000), nullptr, 0, gunrocket);
        int n = bouncersofkind(bouncedebris);
        EXPECT_EQ(n, game::bouncerlist.length);
        fewest = std::min(fewest, n);
        most = std::max(most, n);
        game::clearbouncers();
        game::explode(false, *me, vec3f(2000, 2000, 2000), nullptr, 0, gunbarrel);
        EXPECT_EQ(bouncersofkind(bouncebarreldebris), 5);
    }
    EXPECT_EQ(fewest, 5);
    EXPECT_EQ(most, 9);
    // Barrel debris is as big as gibs and lives one to two seconds.
    for(const bounceobject *b : game::bouncerlist)
    {
        EXPECT_EQ(b->radius, 1.5f);
        EXPECT_GE(b->lifetime, 1000);
        EXPECT_LT(b->lifetime, 2000);
    }
    flyout();
    EXPECT_TRUE(game::bouncerlist.empty());
}

// Another player's rocket and grenade: flown for the picture, through
// bodies, ending in effects without damage or message, whether the server's
// word or the shot's own end comes first.
TEST_F(projectiles, remoteshotsendineffectsonly)
{
    game::activemode = -2;
    other->pos = me->pos + vec3f(300, 0, 0);
    game::addprojectile(other->pos, me->pos - vec3f(100, 0, 0), 320, false, 4321, *other, gunrocket);
    game::addprojectile(other->pos, me->pos, 320, false, 99, *other, gunrocket);
    for(int i = 0; i < 20; i++)
    {
        gamemillis += 25;
        game::moveprojectiles(25);
    }
    ASSERT_EQ(game::projectilelist.length, 2);
    // The server names the first: it ends now, and a repeat finds nothing.
    game::explodeeffects(gunrocket, *third, 4321);
    game::explodeeffects(gungrenade, *other, 4321);
    EXPECT_EQ(game::projectilelist.length, 2);
    game::explodeeffects(gunrocket, *other, 4321);
    ASSERT_EQ(game::projectilelist.length, 1);
    EXPECT_EQ(game::projectilelist[0].id, 99);
    game::explodeeffects(gunrocket, *other, 4321);
    EXPECT_EQ(game::projectilelist.length, 1);
    ASSERT_FALSE(recordeddecals.empty());
    EXPECT_EQ(recordeddecals.back().radius, 20);

    // A grenade that runs out of time explodes on its own; the server's
    // later word finds nothing.
    game::addbouncer(me->pos + vec3f(0, 50, 0), me->pos, false, 777, *other, bouncegrenade, 100, 10);
    flyout();
    EXPECT_EQ(bouncersofkind(bouncegrenade), 0);
    game::explodeeffects(gungrenade, *other, 777);
    EXPECT_EQ(me->health, 1000);
    EXPECT_TRUE(explodereports().empty());
}

// A thrown bouncer starts outside its thrower; a grenade that meets a body
// explodes there.
TEST_F(projectiles, grenadesleavethethrowerandstopatbodies)
{
    other->pos = me->pos + vec3f(60, 0, 0);
    game::addbouncer(me->pos, me->pos + vec3f(1, 0, 0), true, 0, *me, bouncegrenade, 1500, 200);
    bounceobject *b = game::bouncerlist.last();
    EXPECT_FLOAT_EQ(b->pos.x, me->pos.x + me->radius + b->radius + 0.1f);
    EXPECT_EQ(b->pos.y, me->pos.y);
    EXPECT_EQ(b->collidetype, collidepreciseellipse);
    EXPECT_EQ(b->id, gamemillis);
    int thrown = gamemillis;
    for(int i = 0; i < 40 && bouncersofkind(bouncegrenade); i++)
    {
        gamemillis += 10;
        startphysframe();
        game::movebouncers(10);
    }
    ASSERT_EQ(bouncersofkind(bouncegrenade), 0);
    // It went off well before its 1500 ms.
    EXPECT_LT(gamemillis - thrown, 400);
    std::vector<explodereport> r = explodereports();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].gun, gungrenade);
    EXPECT_EQ(r[0].id, thrown - game::maptime);
    ASSERT_FALSE(r[0].hits.empty());
    EXPECT_EQ(r[0].hits[0].target, 1);
}

// A player who leaves takes his shots and the gibs of his body with him.
TEST_F(projectiles, aleavingplayertakeshisshots)
{
    game::addprojectile(other->pos, me->pos, 320, false, 1, *other, gunrocket);
    game::addprojectile(me->pos, other->pos, 320, true, 0, *me, gunrocket);
    game::addbouncer(other->pos, me->pos, false, 2, *other, bouncegrenade, 1500, 200);
    game::spawngibs(100, *other);
    game::spawngibs(100, *third);
    int thirds = game::bouncerlist.length - 6;
    game::clientdisconnected(1, false);
    ASSERT_EQ(game::projectilelist.length, 1);
    EXPECT_EQ(game::projectilelist[0].owner, me);
    EXPECT_EQ(game::bouncerlist.length, thirds);
    for(const bounceobject *b : game::bouncerlist) EXPECT_EQ(b->owner, third);
    flyout();
}
