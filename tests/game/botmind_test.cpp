// The bot brain on a simulated clock: the state stack's rules, sight and
// the enemy searches, guarding, the hurt reaction, turning and the move
// inputs, the stuck remedies, the gun choice and fire decisions, and a bot
// walking a route over the bot arena and shooting a dummy on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/bots.h"
#include "game/life.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "physics/visiblefaces.h"
#include "shared/runtime.h"
#include "shell/clock.h"
#include "world/mapfile.h"
#include "world/testworld.h"

using game::waypointlist;

namespace
{
    // An empty world of 1024 (nothing blocks sight), the local player as
    // client 0, and bots this client hosts.
    class Bots : public TestWorld
    {
    protected:
        int savedmode = 0, savedmillis = 0, savedtotal = 0, savedphysstep = 0;

        void SetUp() override
        {
            TestWorld::SetUp();
            begin();
        }
        void TearDown() override
        {
            end();
            TestWorld::TearDown();
        }
        void begin()
        {
            game::createlocalplayer();
            game::localgameplayer->clientnum = 0;
            game::localgameplayer->state = statedead;
            savedmode = game::activemode;
            savedmillis = gamemillis;
            savedtotal = totalmillis;
            savedphysstep = lastphysstep;
            game::activemode = 99;  // no mode: no teams, shots apply here
            game::inintermission = false;
            game::resetwaypoints(true);
            game::obstacleset.clear();
            gamemillis = 100000;
        }
        void end()
        {
            game::clearclients(false);
            game::playersbynum.shrink(0);  // the number table back to its size before the bots' numbers
            game::resetwaypoints(true);
            game::obstacleset.clear();
            game::localgameplayer->clientnum = -1;
            game::localgameplayer->state = statealive;
            game::activemode = savedmode;
            // The clocks go back, the physics clock with them (it only grows).
            gamemillis = savedmillis;
            totalmillis = savedtotal;
            lastphysstep = savedphysstep;
        }

        static gameplayer *player(int cn, const vec3f &eye, const char *team = "")
        {
            gameplayer *d = game::clientslot(cn);
            d->state = statealive;
            d->pos = d->simpos = eye;
            copybounded(d->team, team);
            return d;
        }
        static gameplayer *bot(int cn, const vec3f &eye, int skill, const char *team = "")
        {
            gameplayer *d = player(cn, eye, team);
            d->bottype = 1;
            d->ownernum = 0;
            d->skill = skill;
            game::createbotmind(d);
            d->botmindpointer->nextaimerror = 1 << 30;  // no aim error unless a test asks
            return d;
        }
        static int add(float x, float y, float z) { return game::addwaypoint(vec3f(x, y, z)); }
        static void twoway(int a, int b)
        {
            game::linkwaypoint(waypointlist[a], b);
            game::linkwaypoint(waypointlist[b], a);
        }
    };
}

TEST_F(Bots, SwitchingRefreshesInPlaceOrPushes)
{
    struct switchcase
    {
        int state, targtype, target;     // the entry on top
        int tostate, totargtype, totarget;
        bool pushed;
    } cases[] = {
        {botstateinterest, bottargetnode, 7, botstateinterest, bottargetentity, 12, false},  // wandering changes in place
        {botstateinterest, bottargetnode, 7, botstatedefend, bottargetplayer, 4, false},
        {botstatedefend, bottargetplayer, 3, botstatepursue, bottargetplayer, 5, true},
        {botstatedefend, bottargetplayer, 3, botstatedefend, bottargetplayer, 9, false},     // same state and kind
        {botstatepursue, bottargetnode, 2, botstatepursue, bottargetplayer, 2, true},
        {botstateinterest, bottargetentity, 1, botstateinterest, bottargetnode, 6, true},
    };
    botmind m;
    for(const switchcase &c : cases)
    {
        m.restart(false);
        gamemillis = 1000;
        botstate &b = m.pushstate(c.state, c.targtype, c.target);
        b.idle = 2;
        b.override = true;
        gamemillis = 1500;
        botstate &r = m.switchstate(m.states.last(), c.tostate, c.totargtype, c.totarget);
        ASSERT_EQ(m.states.length, c.pushed ? 3 : 2) << c.state << " -> " << c.tostate;
        EXPECT_EQ(&r, &m.states.last());
        EXPECT_EQ(r.state, c.tostate);
        EXPECT_EQ(r.targtype, c.totargtype);
        EXPECT_EQ(r.target, c.totarget);
        EXPECT_EQ(r.millis, 1500);
        EXPECT_EQ(r.idle, 0);
        EXPECT_FALSE(r.override);
        if(c.pushed)
        {
            EXPECT_EQ(m.states[1].state, c.state);  // the old entry is kept beneath
            EXPECT_EQ(m.states[1].target, c.target);
        }
    }
    // A restart leaves one wait entry; keep decides about standing still.
    m.standstill = m.resetrequested = true;
    m.route.add(3);
    m.restart(true);
    ASSERT_EQ(m.states.length, 1);
    EXPECT_EQ(m.states[0].state, botstatewait);
    EXPECT_EQ(m.states[0].targtype, bottargetnone);
    EXPECT_TRUE(m.route.empty());
    EXPECT_TRUE(m.standstill);
    EXPECT_FALSE(m.resetrequested);
    EXPECT_EQ(m.goalpitch, 0);
    EXPECT_TRUE(m.goalyaw >= 0 && m.goalyaw < 360 && m.goalyaw == std::floor(m.goalyaw));
    m.restart(false);
    EXPECT_FALSE(m.standstill);
}

TEST_F(Bots, ViewFollowsTheSkill)
{
    struct viewcase
    {
        int skill;
        float wide, distance;
    } cases[] = {{1, 90, 64}, {50, 90, 512}, {80, 144, 819.2f}, {100, 180, 1024}, {101, 180, float(fog)}};
    for(const viewcase &c : cases)
    {
        gameplayer *d = bot(130, vec3f(500, 500, 500), c.skill);
        botmind *m = d->botmindpointer;
        EXPECT_FLOAT_EQ(m->wideangle, c.wide) << c.skill;
        EXPECT_FLOAT_EQ(m->narrowangle, c.wide * 0.75f) << c.skill;
        EXPECT_FLOAT_EQ(m->viewdistance, minimum(c.distance, float(fog))) << c.skill;
        ASSERT_EQ(m->states.length, 1);
        EXPECT_EQ(m->states[0].state, botstatewait);
        game::clientdisconnected(130, false);
    }
}

TEST_F(Bots, AWaitingBotSeesNothingAndTheSeekLimitIsInclusive)
{
    gameplayer *d = bot(130, vec3f(500, 500, 500), 101), *e = player(5, vec3f(500, 600, 500));
    botmind *m = d->botmindpointer;
    d->yaw = 0;  // looking along +y, at e
    // Waiting: the search that needs sight fails, the one ignoring it engages.
    EXPECT_FALSE(game::botcansee(d, d->pos, e->pos));
    EXPECT_FALSE(game::botseekenemy(d, m->states.last(), 0, false, 0));
    EXPECT_EQ(m->enemy, -1);
    EXPECT_TRUE(game::botseekenemy(d, m->states.last(), 0, true, 0));
    EXPECT_EQ(m->enemy, 5);
    EXPECT_EQ(m->enemysince, gamemillis);
    m->enemy = -1;

    // Not waiting, it sees what lies within its view.
    m->pushstate(botstateinterest, bottargetnode, -1);
    struct sightcase
    {
        vec3f at;
        float yaw;
        bool seen;
    } sights[] = {
        {vec3f(500, 600, 500), 0, true},
        {vec3f(500, 400, 500), 0, false},    // behind: the yaw must lie within the narrow angle, 135
        {vec3f(500, 600, 500), 90, true},
        {vec3f(500, 600, 500), 225, true},
        {vec3f(500, 600, 500), 224, false},
        {vec3f(500, 501, 1000), 0, true},    // straight above: 89.9 degrees of pitch within 180
    };
    for(const sightcase &c : sights)
    {
        d->yaw = c.yaw;
        EXPECT_EQ(game::botcansee(d, d->pos, c.at), c.seen) << c.yaw;
    }
    d->skill = 50;
    game::createbotmind(d);  // narrow 67.5, wide 90, distance 512
    d->yaw = 0;
    EXPECT_TRUE(game::botcansee(d, d->pos, vec3f(700, 600, 500)));   // 63.4 degrees off
    EXPECT_FALSE(game::botcansee(d, d->pos, vec3f(800, 600, 500)));  // 71.6
    EXPECT_TRUE(game::botcansee(d, d->pos, vec3f(500, 1000, 500)));  // 500 away
    EXPECT_FALSE(game::botcansee(d, d->pos, vec3f(500, 1020, 500)));
    EXPECT_TRUE(game::botcansee(d, d->pos, vec3f(500, 600, 580)));   // 38.7 degrees up
    d->pitch = -60;  // now 98.7 degrees below it, beyond the wide angle
    EXPECT_FALSE(game::botcansee(d, d->pos, vec3f(500, 600, 580)));
    d->pitch = -50;
    EXPECT_TRUE(game::botcansee(d, d->pos, vec3f(500, 600, 580)));
}

TEST_F(Bots, SeekLimitCountsSquaredDistanceToTheAimPoint)
{
    gameplayer *d = bot(130, vec3f(500, 500, 500), 101);
    botmind *m = d->botmindpointer;
    m->pushstate(botstateinterest, bottargetnode, -1);
    struct limitcase
    {
        float dx;
        bool found;
    } cases[] = {{8, true}, {7.5f, true}, {8.01f, false}, {20, false}};
    for(const limitcase &c : cases)
    {
        gameplayer *e = player(5, vec3f(500 + c.dx, 500, 500));
        e->headroom = e->eyeheight;  // the aim point is then the eye itself
        d->gunselect = gunpistol;
        m->enemy = -1;
        EXPECT_EQ(game::botseekenemy(d, m->states.last(), 0, true, 64), c.found) << c.dx;
        EXPECT_EQ(m->enemy, c.found ? 5 : -1) << c.dx;
    }
}

TEST_F(Bots, GuardingRoutesToTheSpotOrWandersAroundIt)
{
    add(0, 0, 0);
    //  a (the bot) - w - s (the spot), and a - s directly
    int a = add(100, 100, 64), w = add(300, 100, 64), s = add(400, 100, 64);
    twoway(a, w);
    twoway(w, s);
    twoway(a, s);
    gameplayer *d = bot(130, vec3f(100, 100, 64 + 14), 80);
    d->eyeheight = 14;
    d->lastwaypoint = a;
    botmind *m = d->botmindpointer;
    botstate &b = m->pushstate(botstatedefend, bottargetnode, s);
    vec3f spot = waypointlist[s].o;
    struct guardcase
    {
        int walk;
        float radius;
        int destination;  // -1 fails with an empty route
        bool override;
    } cases[] = {
        {1, 150, s, false},  // far from the spot: routes there
        {0, 150, s, false},
        {2, 150, w, true},   // never routes to the spot, only wanders (w lies 100 from it)
        {2, 90, -1, false},  // nothing to wander to within 64..90
    };
    for(const guardcase &c : cases)
    {
        m->route.shrink(0);
        b.override = false;
        EXPECT_EQ(game::botguardplace(d, b, spot, 64, c.radius, c.walk, false), c.destination >= 0) << c.walk;
        EXPECT_EQ(m->route.empty() ? -1 : m->route[0], c.destination) << c.walk;
        EXPECT_EQ(b.override, c.override) << c.walk;
    }
    // Pursuit with the fist guards at distance 0: it routes to the player's
    // nearest waypoint even from close by.
    gameplayer *e = player(5, vec3f(400, 100, 64 + 14));
    e->eyeheight = 14;
    d->pos = vec3f(380, 100, 64 + 14);
    d->lastwaypoint = w;
    d->gunselect = gunfist;
    m->route.shrink(0);
    botstate &p = m->pushstate(botstatepursue, bottargetplayer, 5);
    EXPECT_EQ(game::botpursue(d, p), 1);
    ASSERT_FALSE(m->route.empty());
    EXPECT_EQ(m->route[0], s);
    EXPECT_FALSE(p.override);
    // A pursued player that died drops the entry.
    e->state = statedead;
    EXPECT_EQ(game::botpursue(d, m->states.last()), 0);
}

TEST_F(Bots, AHurtBotEngagesItsAttackerButNotATeamMate)
{
    game::activemode = 2;  // teamplay
    gameplayer *victim = bot(130, vec3f(100, 100, 100), 80, "good");
    gameplayer *guard = bot(131, vec3f(200, 100, 100), 80, "good");
    guard->botmindpointer->pushstate(botstatedefend, bottargetplayer, 130);
    gameplayer *mate = player(5, vec3f(300, 100, 100), "good"), *foe = player(6, vec3f(400, 100, 100), "evil");
    struct hurtcase
    {
        gameplayer *attacker;
        int victimstate;
        bool intermission;
        int victimenemy, guardenemy;
    } cases[] = {
        {foe, statealive, false, 6, -1},
        {mate, statealive, false, -1, -1},  // neither the victim nor its defender fights a team mate
        {foe, statedead, false, -1, -1},
        {foe, statealive, true, -1, -1},
        {victim, statealive, false, -1, -1},
    };
    for(const hurtcase &c : cases)
    {
        victim->botmindpointer->enemy = guard->botmindpointer->enemy = -1;
        victim->state = uchar(c.victimstate);
        game::inintermission = c.intermission;
        game::botonhurt(victim, c.attacker);
        EXPECT_EQ(victim->botmindpointer->enemy, c.victimenemy) << c.attacker->clientnum;
        EXPECT_EQ(guard->botmindpointer->enemy, c.guardenemy) << c.attacker->clientnum;
    }
    game::inintermission = false;
    // Outside team modes anyone else is an enemy.
    game::activemode = 0;
    victim->state = statealive;
    game::botonhurt(victim, mate);
    EXPECT_EQ(victim->botmindpointer->enemy, 5);
}

TEST_F(Bots, TurningAndTheMoveSectors)
{
    struct sectorcase
    {
        float rel;
        int move, strafe;
    } sectors[] = {
        {0, 1, 0},    {22.4f, 1, 0},  {22.6f, 1, -1}, {45, 1, -1},  {90, 0, -1},  {100, 0, -1}, {135, -1, -1},
        {180, -1, 0}, {225, -1, 1},   {270, 0, 1},    {315, 1, 1},  {359, 1, 0},  {-90, 0, 1},  {-180, -1, 0},
        {540, -1, 0},
    };
    for(const sectorcase &c : sectors)
    {
        int move = 9, strafe = 9;
        game::botmoveinputs(c.rel, move, strafe);
        EXPECT_EQ(move, c.move) << c.rel;
        EXPECT_EQ(strafe, c.strafe) << c.rel;
    }
    // The sector's move really walks towards the goal: from the view yaw 30,
    // a goal at yaw 120 (sector 2) is reached by strafing -1.
    vec3f goal, walk;
    dirfromangles(120, 0, 1, 0, goal);
    dirfromangles(30, 0, 0, -1, walk);
    EXPECT_GT(goal.dot(walk), 0.99f);

    struct turncase
    {
        float yaw, pitch, goalyaw, goalpitch, speed, pitchscale, toyaw, topitch;
    } turns[] = {
        {10, 0, 350, 30, 1, 1, 350, 30},       // the short way round, in one step
        {350, 0, 10, 0, 0.5f, 1, 0, 0},        // half way across 360
        {0, 0, 40, 40, 0.5f, 1.5f, 20, 30},
        {0, 0, 40, 40, 0.25f, 0, 10, 0},
        {0, 80, 0, 120, 1, 1, 0, 89.9f},       // the pitch is clamped
        {0, -80, 0, -95, 1, 1, 0, -89.9f},
        {-30, 0, -30, 0, 1, 1, 330, 0},        // the yaw is brought into 0..360
        {100, 0, 90, 0, 5, 1, 90, 0},          // never beyond the goal
    };
    for(const turncase &c : turns)
    {
        float yaw = c.yaw, pitch = c.pitch;
        game::botturn(yaw, pitch, c.goalyaw, c.goalpitch, c.speed, c.pitchscale);
        EXPECT_NEAR(yaw, c.toyaw, 1e-3f) << c.yaw << " -> " << c.goalyaw;
        EXPECT_NEAR(pitch, c.topitch, 1e-3f) << c.pitch << " -> " << c.goalpitch;
    }
}

TEST_F(Bots, SkillDecidesHowFastTheViewFollowsAnEnemy)
{
    struct skillcase
    {
        int skill;
        bool onestep;
    } cases[] = {{101, true}, {100, false}, {50, false}};
    for(const skillcase &c : cases)
    {
        gameplayer *d = bot(130, vec3f(500, 500, 500), c.skill), *e = player(5, vec3f(600, 550, 500));
        botmind *m = d->botmindpointer;
        m->pushstate(botstateinterest, bottargetnode, -1);
        m->aimerror = vec3f(0, 0, 0);
        d->yaw = d->pitch = 0;
        d->gunselect = gunpistol;
        m->enemy = 5;
        m->lastthink = gamemillis - 5;
        game::botlookpoint(d, d->pos, d->yaw, d->pitch);
        float aimyaw, aimpitch;
        anglesfromdir(game::botaimpoint(d, e) - d->pos, aimyaw, aimpitch);
        game::botfixangles(aimyaw, aimpitch);
        EXPECT_GE(game::botcombat(d, m->states.last()), 2) << c.skill;
        if(c.onestep) EXPECT_NEAR(d->yaw, aimyaw, 1e-3f) << c.skill;
        else
        {
            EXPECT_GT(std::fabs(d->yaw - aimyaw), 1.0f) << c.skill;
            EXPECT_GT(d->yaw, 180.0f) << c.skill;  // turned from 0 towards 296.6 the short way
        }
        game::clientdisconnected(130, false);
        game::clientdisconnected(5, false);
    }
}

TEST_F(Bots, AStuckBotDropsItsRouteThenRestartsThenKillsItself)
{
    add(0, 0, 0);
    int w1 = add(100, 100, 64), w2 = add(120, 100, 64);
    gameplayer *d = bot(130, vec3f(100, 100, 100), 80);
    botmind *m = d->botmindpointer;
    m->pushstate(botstateinterest, bottargetnode, w2);
    d->blocked = true;
    m->standstill = true;
    int start = gamemillis, turn = 0;
    // Every 100 ms blocked; the target waypoint alternates so that only the
    // blocked watch counts.
    auto until = [&](int ms) {
        while(gamemillis - start < ms && d->state == statealive)
        {
            m->lastthink = gamemillis;
            gamemillis += 100;
            m->targetwaypoint = turn++ & 1 ? w1 : w2;
            if(m->route.empty()) m->route.add(w2);
            game::botcheckstuck(d);
        }
    };
    until(1000);
    EXPECT_EQ(m->blockedstage, 0);
    EXPECT_FALSE(m->route.empty());
    until(1100);
    EXPECT_EQ(m->blockedstage, 1);
    EXPECT_TRUE(m->route.empty());  // dropped, its target noted as recent
    EXPECT_TRUE(m->isrecent(w2) || m->isrecent(w1));
    EXPECT_EQ(m->states.length, 2);
    until(4100);
    EXPECT_EQ(m->blockedstage, 4);  // a restart that keeps standing still
    EXPECT_EQ(m->states.length, 1);
    EXPECT_TRUE(m->standstill);
    until(5100);
    EXPECT_EQ(m->blockedstage, 5);
    EXPECT_FALSE(m->standstill);
    until(6000);
    EXPECT_EQ(d->state, statealive);
    until(6100);
    EXPECT_EQ(d->state, statedead);  // the sixth stage: suicide
    // Unblocked, the watch starts over.
    d->state = statealive;
    d->blocked = false;
    game::botcheckstuck(d);
    EXPECT_EQ(m->blockedstage, 0);
    EXPECT_EQ(m->blockedtime, 0);
}

TEST_F(Bots, FireDecisionsFollowTheGunsBands)
{
    struct firecase
    {
        int gun, skill;
        float distance, yawoff;  // enemy straight ahead at this distance; view yaw off the aim by yawoff
        int since;               // ms since the enemy was chosen
        bool fires;
    } cases[] = {
        {gunrocket, 101, 39, 0, 1000, false},  // inside the blast
        {gunrocket, 101, 41, 0, 1000, true},
        {gunrifle, 101, 2051, 0, 1000, true},
        {gunrifle, 101, 2053, 0, 1000, false}, // beyond range + 4
        {gunchaingun, 50, 200, 35, 10, true},  // f = 200 / (100 x 50) x 10 = 0.4: within 0.4 x 90 degrees
        {gunchaingun, 50, 200, 37, 10, false},
        {gunchaingun, 50, 200, 37, 20, true},  // tracked longer, f = 0.8
        {gunrocket, 101, 200, 50, 1000, false},// projectiles: f at most 0.25, so 45 degrees
        {gunrocket, 101, 200, 44, 1000, true},
        {gunfist, 101, 10, 170, 0, true},      // the fist fires whenever in reach
    };
    makeworld(12, facesempty);  // room for the rifle's range
    for(const firecase &c : cases)
    {
        gameplayer *d = bot(130, vec3f(100, 100, 500), c.skill);
        gameplayer *e = player(5, vec3f(100, 100 + c.distance, 500));
        botmind *m = d->botmindpointer;
        d->gunselect = c.gun;
        d->ammo[c.gun] = 5;
        d->lastaction = gamemillis - 5000;
        d->gunwait = 0;
        m->enemysince = gamemillis - c.since;
        d->yaw = 360 - c.yawoff;
        d->pitch = 0;
        d->attacking = false;
        EXPECT_EQ(game::botfire(d, e, e->pos, 0, 0), c.fires ? 3 : 2) << guntable[c.gun].name << " " << c.distance;
        EXPECT_EQ(d->attacking, c.fires);
        // No shot without ammunition or while the gun is cooling down.
        if(c.fires)
        {
            d->ammo[c.gun] = c.gun == gunfist ? 1 : 0;
            d->gunwait = c.gun == gunfist ? 250 : 0;
            d->lastaction = gamemillis - 100;
            EXPECT_EQ(game::botfire(d, e, e->pos, 0, 0), 2) << guntable[c.gun].name;
        }
        game::clientdisconnected(130, false);
        game::clientdisconnected(5, false);
    }
}

TEST_F(Bots, GunChoiceLeavesAnEmptyGunForTheFirstUsableOne)
{
    struct guncase
    {
        int held, preferred;
        int ammo[numplayerguns];
        float enemydistance;  // 0: no enemy
        int chosen;
    } cases[] = {
        {gunrocket, gunrocket, {1, 0, 10, 0, 0, 0, 0}, 0, gunchaingun},     // the held gun is empty
        {gunpistol, gunrocket, {1, 0, 10, 5, 0, 0, 0}, 0, gunrocket},       // the preferred one has ammunition
        {gunpistol, gunrocket, {1, 0, 10, 5, 0, 0, 0}, 30, gunchaingun},    // too close for rockets
        {gunshotgun, gunrocket, {1, 5, 10, 0, 0, 0, 0}, 0, gunshotgun},     // guns 1..5 stay while the preferred is empty
        {gunpistol, gunrifle, {1, 0, 0, 0, 5, 0, 8}, 1500, gunrifle},
        {gunpistol, gunchaingun, {1, 0, 10, 0, 0, 0, 8}, 1500, gunpistol}, // nothing else reaches 1500
        {gunpistol, -1, {1, 0, 0, 0, 0, 0, 0}, 0, gunfist},
    };
    makeworld(12, facesempty);
    for(const guncase &c : cases)
    {
        gameplayer *d = bot(130, vec3f(100, 100, 500), 101);
        botmind *m = d->botmindpointer;
        m->pushstate(botstateinterest, bottargetnode, -1);
        for(int g = 0; g < numplayerguns; g++) d->ammo[g] = c.ammo[g];
        d->gunselect = c.held;
        m->preferredgun = c.preferred;
        if(c.enemydistance > 0)
        {
            gameplayer *e = player(5, vec3f(100, 100 + c.enemydistance, 500));
            e->headroom = e->eyeheight;
            m->enemy = 5;
        }
        game::botchoosegun(d, m->states.last());
        EXPECT_EQ(d->gunselect, c.chosen) << c.held << " preferring " << c.preferred;
        game::clientdisconnected(130, false);
        game::clientdisconnected(5, false);
    }
}

// ---- On the bot arena: a route to a goal, and a dummy shot on the way

namespace
{
    class BotArena : public Bots
    {
    protected:
        std::string home;
        void SetUp() override
        {
            TestWorld::SetUp();
            std::string source = GLIMMERHAVN_SOURCE;
            home = std::string(testing::TempDir()) + "botarena_" + std::to_string(getpid());
            ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "/packages/base' '" + home + "/data' && cp '" +
                              source + "/data/default_map_settings.cfg' '" + home + "/data/' && cp '" + source +
                              "/tests/data/packages/base/bot_arena.ogz' '" + source +
                              "/tests/data/packages/base/bot_arena.cfg' '" + home + "/packages/base/'").c_str()), 0);
            oldhome = homefolder() ? homefolder() : "";
            initargidents();
            ASSERT_TRUE(assignhomefolder(home.c_str()));
            ASSERT_TRUE(readmapfile("bot_arena"));
            // Collision needs the marks of the faces that show.
            markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
            resetcubeplanecache();
            begin();
        }
        void TearDown() override
        {
            end();
            clearmapstate();
            if(!oldhome.empty()) assignhomefolder(oldhome.c_str());
            if(system(("rm -rf '" + home + "'").c_str())) {}
            TestWorld::TearDown();
        }
        std::string oldhome;
    };
}

TEST_F(BotArena, ABotWalksItsRouteToTheGoalAndShootsTheDummy)
{
    // A path along y = 100 from the south-west start to the middle, a
    // waypoint every 24 units on the floor (z 64).
    add(0, 0, 0);
    int first = -1, goal = -1;
    for(int x = 64; x <= 256; x += 24)
    {
        int n = add(float(x), 100, 64);
        if(first < 0) first = n;
        else twoway(goal, n);
        goal = n;
    }
    gameplayer *d = bot(130, vec3f(64, 100, 64 + 20), 101);
    d->physstate = physfall;
    d->yaw = 270;  // looking east, along the path
    d->lastwaypoint = first;
    d->gunselect = gunchaingun;
    d->ammo[gunchaingun] = 100;
    botmind *m = d->botmindpointer;
    m->preferredgun = gunchaingun;
    botstate &b = m->pushstate(botstateinterest, bottargetnode, goal);
    ASSERT_TRUE(game::botroutetopoint(d, b, waypointlist[goal].o));
    ASSERT_EQ(m->route[0], goal);
    ASSERT_EQ(m->route.last(), first);
    // The dummy stands north-east of the path's end, out of reach of the
    // walk but in view.
    gameplayer *dummy = player(5, vec3f(300, 330, 64 + 14));
    dummy->physstate = physfloor;

    startphysframe();  // the physics clock catches up with the test's
    bool arrived = false;
    float nearest = 1e9f;
    int frames = 0;
    for(; frames < 3000 && !(arrived && (dummy->health < 100 || dummy->state == statedead)); frames++)
    {
        elapsedmillis = framestep = 10;
        totalmillis += 10;
        gamemillis += 10;
        startphysframe();
        bool routed = !m->route.empty() && m->route[0] == goal;
        game::botact(d, m->states.last());
        m->lastthink = gamemillis;
        vec3f feet = d->pos - vec3f(0, 0, d->eyeheight);
        nearest = minimum(nearest, feet.dist(waypointlist[goal].o));
        // The route ran out at its destination.
        if(routed && m->route.empty() && feet.dist(waypointlist[goal].o) < 8) arrived = true;
        ASSERT_EQ(d->state, statealive);
    }
    EXPECT_TRUE(arrived) << "nearest " << nearest << " after " << frames << " frames";
    EXPECT_LT(dummy->health, 100);
    EXPECT_TRUE(m->enemy == 5 || dummy->state == statedead);
    EXPECT_LT(d->ammo[gunchaingun], 100);
}

TEST_F(Bots, ARouteThroughARecentWaypointIsPlannedAgain)
{
    add(0, 0, 0);
    //  s - a - b - c - d, and s - x - c round b
    int s = add(100, 100, 64), a = add(130, 100, 64), b = add(160, 100, 64), c = add(190, 100, 64), d = add(220, 100, 64);
    int x = add(160, 160, 64);
    twoway(s, a);
    twoway(a, b);
    twoway(b, c);
    twoway(c, d);
    twoway(s, x);
    twoway(x, c);
    gameplayer *bot1 = bot(130, vec3f(100, 100, 78), 80);
    bot1->lastwaypoint = s;
    botmind *m = bot1->botmindpointer;
    for(int n : {d, c, b, a, s}) m->route.add(n);
    m->noterecent(b);
    // The first check runs although none has been noted yet.
    ASSERT_EQ(m->lastroutecheck, 0);
    ASSERT_TRUE(game::botcheckroute(bot1, 4));
    EXPECT_EQ(std::vector<int>(m->route.begin(), m->route.end()), (std::vector<int>{d, c, x, s}));
    EXPECT_EQ(m->lastroutecheck, gamemillis);
    // Within half a second no check; a short index never.
    m->route.shrink(0);
    for(int n : {d, c, b, a, s}) m->route.add(n);
    gamemillis += 499;
    EXPECT_FALSE(game::botcheckroute(bot1, 4));
    gamemillis += 1;
    EXPECT_FALSE(game::botcheckroute(bot1, 2));
    EXPECT_TRUE(game::botcheckroute(bot1, 4));
    // Nothing recent or covered on the way: the route stays.
    m->recentwaypoints[0] = -1;
    m->route.shrink(0);
    for(int n : {d, c, b, a, s}) m->route.add(n);
    gamemillis += 1000;
    EXPECT_FALSE(game::botcheckroute(bot1, 4));
    EXPECT_EQ(m->route.length, 5);
}
