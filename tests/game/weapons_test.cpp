// Guns on the client: the gun names, the selection commands, and shots on a
// generated world with a remote player as the target.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/decals.h"
#include "effects/particles/particles.h"
#include "game/shotfx.h"
#include "game/game.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/session.h"
#include "game/weapons.h"
#include "net/messages.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "shell/input.h"
#include "world/testworld.h"

#include "effectsrecorder.h"
#include "shothits.h"
#include "welcomedplayer.h"

namespace
{
    // The fields of one queued `msgfire`.
    struct firereport
    {
        int stamp = 0, gun = -1;
        vec3f from, to;
        std::vector<game::shothit> hits;
    };

    struct weapons : TestWorld
    {
        gameplayer *me = nullptr, *other = nullptr;
        int saveddecaldistance = 0;

        void SetUp() override
        {
            TestWorld::SetUp();
            makeworld(12, facesempty);
            initargidents();
            me = welcomedlocalplayer();
            other = game::clientslot(1);
            other->reset();
            other->state = statealive;
            gamemillis = 100000;
            game::maptime = 40000;
            game::activemode = 0;
            game::inintermission = false;
            me->pos = vec3f(1000, 1000, 1000);
            me->attacking = true;
            game::resetmessagequeue();
            recordeddecals.clear();
            saveddecaldistance = maxdecaldistance;
            maxdecaldistance = 1 << 20;
        }
        void TearDown() override
        {
            maxdecaldistance = saveddecaldistance;
            game::resetonleave(true);
            game::activemode = 0;
            TestWorld::TearDown();
        }

        void arm(int gun)
        {
            me->gunselect = gun;
            me->ammo[gun] = 10;
            me->gunwait = 0;
            me->lastaction = 0;
        }

        // The `msgfire` reports in the queue, in order.
        static std::vector<firereport> firereports()
        {
            std::vector<firereport> out;
            bytebuf p(game::messagequeue.buf, game::messagequeue.length);
            while(p.remaining() > 0)
            {
                int type = p.unpackint();
                if(type != msgfire)
                {
                    int size = server::messagesize(type);
                    if(size <= 0) break;
                    for(int i = 1; i < size; i++) p.unpackint();
                    continue;
                }
                firereport r;
                r.stamp = p.unpackint();
                r.gun = p.unpackint();
                float c[6];
                for(float &v : c) v = p.unpackint() / 16.0f;
                r.from = vec3f(c[0], c[1], c[2]);
                r.to = vec3f(c[3], c[4], c[5]);
                r.hits = readshothits(p);
                out.push_back(r);
            }
            return out;
        }

        static int queuedoftype(int want)
        {
            int count = 0;
            bytebuf p(game::messagequeue.buf, game::messagequeue.length);
            while(p.remaining() > 0)
            {
                int type = p.unpackint();
                int size = server::messagesize(type);
                if(size <= 0) break;
                if(type == want) count++;
                for(int i = 1; i < size; i++) p.unpackint();
            }
            return count;
        }
    };
}

TEST_F(weapons, gunnames)
{
    const struct
    {
        const char *text;
        int gun;
    } cases[] = {
        {"0x2", 2}, {"010", 8}, {"rl", 3}, {"PI", 6}, {"xx", -1}, {"fi", 0}, {"Sg", 1}, {"4", 4}, {"", -1}, {"pistol", -1},
    };
    for(const auto &c : cases) EXPECT_EQ(game::gunindex(c.text), c.gun) << c.text;
}

// Each case starts from the pistol with the listed guns loaded and runs one
// command; it gives the gun selected afterwards and whether a change went to
// the server.
TEST_F(weapons, selectioncommands)
{
    const struct
    {
        const char *script;
        std::vector<int> loaded;
        int gun;
        bool announced;
    } cases[] = {
        {"nextweapon 1 1", {}, 7, true},
        {"nextweapon -1 1", {}, 5, true},
        {"nextweapon 1 0", {gunshotgun}, gunshotgun, true},
        {"nextweapon 1 0", {}, gunpistol, false},
        {"setweapon rl 0", {gunrocket}, gunrocket, true},
        {"setweapon rl 0", {}, gunpistol, false},
        {"setweapon rl 1", {}, gunrocket, true},
        {"setweapon 7 1", {}, gunpistol, false},
        {"weapon xx ri cg", {gunrifle, gunchaingun}, gunrifle, true},
        // Running out of arguments selects the best gun with ammunition.
        {"weapon xx", {gunrifle, gunchaingun}, gunchaingun, true},
        // Seven arguments none of which qualifies: the gun stays.
        {"weapon xx xx xx xx xx xx xx", {gunrifle}, gunpistol, false},
        {"cycleweapon 1 6 2", {gunshotgun, gunchaingun}, gunchaingun, true},
        {"cycleweapon 6 4", {}, gunpistol, false},
        {"cycleweapon 3 4", {gunrifle}, gunrifle, true},
    };
    for(const auto &c : cases)
    {
        me->reset();
        me->state = statealive;
        me->gunselect = gunpistol;
        for(int g = 0; g < numguns; g++) me->ammo[g] = 0;
        me->ammo[gunpistol] = 10;
        for(int g : c.loaded) me->ammo[g] = 5;
        game::resetmessagequeue();
        runscript(c.script);
        EXPECT_EQ(me->gunselect, c.gun) << c.script;
        EXPECT_EQ(queuedoftype(msggunselect), c.announced ? 1 : 0) << c.script;
        EXPECT_EQ(runscript("getweapon"), me->gunselect) << c.script;
    }
    // A dead player chooses nothing.
    me->state = statedead;
    me->gunselect = gunpistol;
    runscript("nextweapon 1 1");
    EXPECT_EQ(me->gunselect, gunpistol);
}

// A shotgun blast at a player 100 units away: every ray that meets the body
// counts towards one hit, the rest leave bullet holes far behind.
TEST_F(weapons, shotgunblastmakesonehitpertarget)
{
    for(bool quad : {false, true})
    {
        SCOPED_TRACE(quad ? "quad" : "plain");
        seedrandom(4242);
        arm(gunshotgun);
        me->quadmillis = quad ? 10000 : 0;
        me->totalshots = 0;
        other->pos = me->pos + vec3f(100, 0, 0);
        game::resetmessagequeue();
        recordeddecals.clear();
        game::fireshot(*me, other->pos);
        // The rays that met the body were cut there; the others went on.
        int k = 0;
        for(const vec3f &end : game::shotrays)
            if(end.dist(me->pos) < 150) k++;
        ASSERT_GT(k, 0);
        ASSERT_LT(k, 20);
        std::vector<firereport> r = firereports();
        ASSERT_EQ(r.size(), 1u);
        ASSERT_EQ(r[0].hits.size(), 1u);
        EXPECT_EQ(r[0].hits[0].target, 1);
        EXPECT_EQ(r[0].hits[0].rays, k);
        EXPECT_EQ(r[0].hits[0].dx, 100);
        EXPECT_EQ(r[0].gun, gunshotgun);
        EXPECT_EQ(r[0].stamp, 60000);
        ASSERT_EQ(recordeddecals.size(), size_t(20 - k));
        for(const recordeddecal &d : recordeddecals)
        {
            EXPECT_EQ(d.type, decalbullet);
            EXPECT_EQ(d.radius, 2);
            EXPECT_GT(d.center.dist(me->pos), 1000);
        }
        EXPECT_EQ(me->totalshots, quad ? 800 : 200);
        EXPECT_EQ(me->ammo[gunshotgun], 9);
        EXPECT_EQ(me->gunwait, 1400);
    }
    // In a local game the client deals the damage: 10 per ray, 40 under quad.
    game::activemode = -2;
    for(bool quad : {false, true})
    {
        seedrandom(4242);
        arm(gunshotgun);
        me->quadmillis = quad ? 10000 : 0;
        other->reset();
        other->state = statealive;
        other->health = 1000;
        other->armour = 0;
        game::fireshot(*me, other->pos);
        int k = 0;
        for(const vec3f &end : game::shotrays)
            if(end.dist(me->pos) < 150) k++;
        EXPECT_EQ(1000 - other->health, (quad ? 40 : 10) * k);
        EXPECT_TRUE(game::shothits.empty());
    }
}

// Where a shot ends: at the gun's range, or at a nearer wall.
TEST_F(weapons, shotsendatrangeoratthewall)
{
    ivec3 o;
    int s;
    // A wall across the +y direction 300 units away.
    solidfaces(findcubeat(ivec3(992, 1296, 992), 16, o, s));
    const struct
    {
        int gun;
        vec3f dir;
        float aim, end;
    } cases[] = {
        {gunrifle, vec3f(1, 0, 0), 3000, 2048},
        {gunrifle, vec3f(1, 0, 0), 500, 500},
        {gunrocket, vec3f(1, 0, 0), 1500, 1024},
        {gunfist, vec3f(1, 0, 0), 100, 14},
        {gunbite, vec3f(1, 0, 0), 100, 12},
        {gunrifle, vec3f(0, 1, 0), 2000, 296},
        {gunfist, vec3f(0, 1, 0), 2000, 14},
    };
    other->state = statedead;
    for(const auto &c : cases)
    {
        arm(c.gun);
        game::resetmessagequeue();
        recordeddecals.clear();
        game::fireshot(*me, me->pos + c.dir * c.aim);
        std::vector<firereport> r = firereports();
        ASSERT_EQ(r.size(), 1u) << c.gun;
        EXPECT_NEAR(r[0].to.dist(r[0].from), c.end, 0.2f) << c.gun << " aimed " << c.aim;
        // Only fist and bite miss without a hole; the rifle's is wider.
        size_t holes = c.gun == gunfist || c.gun == gunbite || c.gun == gunrocket ? 0 : 1;
        ASSERT_EQ(recordeddecals.size(), holes) << c.gun;
        if(holes)
        {
            EXPECT_EQ(recordeddecals[0].radius, 3);
        }
    }
}

TEST_F(weapons, firingtimingandtheemptygun)
{
    arm(gunpistol);
    me->attacking = false;
    game::fireshot(*me, me->pos + vec3f(100, 0, 0));
    EXPECT_TRUE(firereports().empty());
    EXPECT_EQ(me->ammo[gunpistol], 10);
    me->attacking = true;
    game::fireshot(*me, me->pos + vec3f(100, 0, 0));
    EXPECT_EQ(me->ammo[gunpistol], 9);
    EXPECT_EQ(me->gunwait, 500);
    // Not ready until 500 ms have passed.
    gamemillis += 499;
    game::fireshot(*me, me->pos + vec3f(100, 0, 0));
    EXPECT_EQ(me->ammo[gunpistol], 9);
    gamemillis += 1;
    game::fireshot(*me, me->pos + vec3f(100, 0, 0));
    EXPECT_EQ(me->ammo[gunpistol], 8);
    EXPECT_EQ(firereports().size(), 2u);
    // An empty gun clicks, waits 600 ms and switches to the best loaded gun.
    gamemillis += 1000;
    me->ammo[gunpistol] = 0;
    me->ammo[gunrifle] = 3;
    game::resetmessagequeue();
    game::fireshot(*me, me->pos + vec3f(100, 0, 0));
    EXPECT_TRUE(firereports().empty());
    EXPECT_EQ(queuedoftype(msgsound), 1);
    EXPECT_EQ(me->gunwait, 600);
    EXPECT_EQ(me->lastattackgun, -1);
    EXPECT_EQ(me->gunselect, gunrifle);
    // The kick pushes the shooter away from the aim.
    gamemillis += 1000;
    me->vel = vec3f(0, 0, 0);
    game::fireshot(*me, me->pos + vec3f(100, 0, 0));
    EXPECT_FLOAT_EQ(me->vel.x, -75);
}

// The fire button as the window reports it: a click whose press and release
// arrive within one frame fires once; a held button fires as the gun allows.
TEST_F(weapons, aclickwithinoneframefiresonce)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    runscript("keymap -1 MOUSELEFT; bind MOUSELEFT attack");
    auto button = [](bool down) {
        SDL_Event e;
        memset(&e, 0, sizeof(e));
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.button = SDL_BUTTON_LEFT;
        SDL_PushEvent(&e);
    };
    // One frame at 20 frames a second: the events, then the game's step.
    auto frame = [](int millis) {
        pumpevents();
        gamemillis += millis;
        game::updateweapons(millis);
    };
    arm(gunpistol);
    me->attacking = false;
    button(true);
    button(false);
    frame(50);
    EXPECT_EQ(firereports().size(), 1u);
    EXPECT_FALSE(me->attacking);
    for(int i = 0; i < 20; i++) frame(50);
    EXPECT_EQ(firereports().size(), 1u);
    // Clicked while the gun still waits: one shot once it is ready.
    button(true);
    frame(50);
    EXPECT_EQ(firereports().size(), 2u);
    button(false);
    button(true);
    button(false);
    frame(50);
    EXPECT_EQ(firereports().size(), 2u);
    for(int i = 0; i < 20; i++) frame(50);
    EXPECT_EQ(firereports().size(), 3u);
    // Held across frames: a shot each time the pistol is ready (500 ms).
    button(true);
    for(int i = 0; i < 21; i++) frame(50);
    button(false);
    frame(50);
    for(int i = 0; i < 20; i++) frame(50);
    EXPECT_EQ(firereports().size(), 6u);
    EXPECT_EQ(me->ammo[gunpistol], 4);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Another player's shotgun shot as the server reports it: this client draws
// rays of its own with their sparks, tracers and holes, and deals nothing.
TEST_F(weapons, remoteshotgunshotdrawsitsownrays)
{
    other->pos = vec3f(1100, 1000, 1000);
    other->gunselect = gunshotgun;
    me->pos = other->pos + vec3f(0, 300, 0);
    int health = me->health;
    recordedparticles.clear();
    recordedlights = 0;
    seedrandom(99);
    game::shoteffects(gunshotgun, other->pos, other->pos + vec3f(0, 200, 0), *other, false, 0, 0);
    int sparks = 0, streaks = 0;
    for(const recordedparticle &p : recordedparticles)
    {
        if(p.type == partsparks && p.num == 20) sparks++;
        if(p.type == partstreak) streaks++;
    }
    EXPECT_EQ(sparks, 20);
    EXPECT_EQ(streaks, 20);
    EXPECT_EQ(recordeddecals.size(), 20u);
    for(int i = 0; i < 20; i++) EXPECT_NE(game::shotrays[i], other->pos);
    EXPECT_EQ(recordedlights, 1);
    EXPECT_EQ(me->health, health);
    EXPECT_TRUE(game::shothits.empty());
    EXPECT_TRUE(firereports().empty());
    // A gun number outside the table draws nothing at all.
    recordedparticles.clear();
    recordeddecals.clear();
    for(int gun : {-1, int(numguns), 1000})
    {
        game::shoteffects(gun, other->pos, me->pos, *other, false, 0, 0);
        EXPECT_TRUE(recordedparticles.empty()) << gun;
        EXPECT_TRUE(recordeddecals.empty()) << gun;
    }
}

TEST_F(weapons, damagefeedbackandtheeffectsofashot)
{
    // Blood by tenths of the damage: 5 damage gives none.
    const struct
    {
        int damage, blood;
    } cases[] = {{5, 0}, {35, 3}, {120, 12}};
    for(const auto &c : cases)
    {
        recordedparticles.clear();
        game::showdamage(c.damage, other, me, false);
        ASSERT_EQ(recordedparticles.size(), 1u);
        EXPECT_EQ(recordedparticles[0].type, partblood);
        EXPECT_EQ(recordedparticles[0].num, c.blood);
    }
    // The local pistol shot: its own hit-scan left the hole, the effects add
    // sparks, a tracer and a light but no second hole.
    arm(gunpistol);
    other->state = statedead;
    recordedparticles.clear();
    recordedlights = 0;
    game::fireshot(*me, me->pos + vec3f(100, 0, 0));
    EXPECT_EQ(recordeddecals.size(), 1u);
    EXPECT_EQ(recordedlights, 1);
    ASSERT_EQ(recordedparticles.size(), 2u);
    EXPECT_EQ(recordedparticles[0].type, partsparks);
    EXPECT_EQ(recordedparticles[0].num, 200);
    EXPECT_EQ(recordedparticles[1].type, partstreak);
    // A body whose gun was never drawn gets the point computed from it: a
    // monster's is one radius out along its view.
    gameplayer monster;
    monster.kind = physmonster;
    monster.pos = vec3f(10, 20, 30);
    monster.yaw = 90;
    monster.pitch = 0;
    vec3f o = game::gunorigin(gunfireball, monster.pos, vec3f(0, 0, 0), monster);
    EXPECT_NEAR(o.x, 10 - monster.radius, 1e-4f);
    EXPECT_NEAR(o.y, 20, 1e-4f);
    EXPECT_NEAR(o.z, 30, 1e-4f);
    monster.muzzle = vec3f(1, 2, 3);
    EXPECT_EQ(game::gunorigin(gunfireball, monster.pos, vec3f(0, 0, 0), monster), vec3f(1, 2, 3));
}
