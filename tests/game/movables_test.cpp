// Movables: what a hit pushes, barrels that set each other off, platforms
// that reverse at a wall or wait for `platform`, and their sizes and
// settings from the map entity.
#include <gtest/gtest.h>

#include <vector>

#include "game/game.h"
#include "game/movables.h"
#include "game/projectiles.h"
#include "game/session.h"
#include "game/weapons.h"
#include "physics/physics.h"
#include "physics/visiblefaces.h"
#include "script/script.h"
#include "shell/clock.h"
#include "world/entities.h"
#include "world/testworld.h"

namespace
{
    struct movables : TestWorld
    {
        gameplayer *me = nullptr;

        void SetUp() override
        {
            TestWorld::SetUp();
            makeworld(11, facesempty);
            initargidents();
            game::createlocalplayer();
            me = game::localgameplayer;
            me->reset();
            me->state = statealive;
            me->pos = vec3f(200, 200, 200);
            gamemillis = 50000;
            game::activemode = -3;
        }
        void TearDown() override
        {
            game::clearbouncers();
            game::activemode = 0;
            game::resetmovables();
            game::resetonleave(true);
            TestWorld::TearDown();
        }

        static movableent *add(int type, const vec3f &at, int a1 = 0, int a2 = -1, int a3 = 0, int a4 = 0)
        {
            storedent e = {};
            e.type = uchar(type);
            e.o = at;
            e.attr1 = short(a1);
            e.attr2 = short(a2);
            e.attr3 = short(a3);
            e.attr4 = short(a4);
            movableent *m = new movableent(e);
            m->pos = m->simpos = at;
            game::movablelist.add(m);
            return m;
        }

        // Frames without physics steps: what falls stays where it is.
        static void frames(int millis, int step = 10)
        {
            for(int t = 0; t < millis; t += step)
            {
                gamemillis += step;
                physstepcount = 0;
                game::updatemovables(step);
            }
        }
    };
}

TEST_F(movables, settingsfromtheentity)
{
    const struct
    {
        int type, a3, a4;
        int health, weight, tag, direction;
        float speed;
    } cases[] = {
        {entbox, 0, 0, 0, 25, 0, 0, -1},
        {entbox, 60, 0, 0, 60, 0, 0, -1},
        {entbarrel, 0, 0, 50, 25, 0, 0, -1},
        {entbarrel, 40, 200, 200, 40, 0, 0, -1},
        {entplatform, 3, -12, 0, 1000, 3, -1, 12},
        {entelevator, 0, 0, 0, 1000, 0, 1, 8},
    };
    for(const auto &c : cases)
    {
        movableent *m = add(c.type, vec3f(500, 500, 500), 0, -1, c.a3, c.a4);
        EXPECT_EQ(m->health, c.health) << c.type;
        EXPECT_EQ(m->weight, c.weight) << c.type;
        EXPECT_EQ(m->tag, c.tag) << c.type;
        EXPECT_EQ(m->direction, c.direction) << c.type;
        if(c.speed > 0)
        {
            EXPECT_EQ(m->maxspeed, c.speed) << c.type;
        }
        EXPECT_EQ(m->kind, physmovable);
    }
    // A tagged platform waits; an untagged elevator rises at once.
    EXPECT_TRUE(game::movablelist[4]->vel.iszero());
    EXPECT_EQ(game::movablelist[5]->vel, vec3f(0, 0, 8));
}

// A hit pushes a box by damage x 80 / weight in whole units per second; a
// platform is not pushed at all.
TEST_F(movables, hitspushboxesandbarrels)
{
    game::activemode = -3;
    const struct
    {
        int type, weight, damage;
        float gain;
    } cases[] = {
        {entbox, 25, 10, 32}, {entbox, 25, 1, 3}, {entbarrel, 25, 10, 32}, {entbox, 60, 30, 40}, {entplatform, 0, 100, 0},
    };
    for(const auto &c : cases)
    {
        movableent *m = add(c.type, vec3f(600, 600, 600), 0, -1, c.weight);
        m->vel = vec3f(0, 0, 0);
        game::applyhit(c.damage, *m, *me, vec3f(0, 1, 0), gunpistol, 10, 1);
        EXPECT_EQ(m->vel, vec3f(0, c.gain, 0)) << c.type << " weight " << c.weight << " damage " << c.damage;
    }
}

// Shot to pieces, a barrel explodes at once; a barrel caught in another's
// blast goes off 200 ms later, so a row goes off one after another.
TEST_F(movables, barrelsinarowgooffoneafteranother)
{
    std::vector<movableent *> row;
    for(int i = 0; i < 3; i++) row.push_back(add(entbarrel, vec3f(800 + 20 * float(i), 800, 800)));
    // A barrel with 200 health outlives a direct rocket.
    movableent *tough = add(entbarrel, vec3f(1200, 1200, 800), 0, -1, 0, 200);
    game::applyhit(120, *tough, *me, vec3f(1, 0, 0), gunrocket, 0, 1);
    EXPECT_EQ(tough->state, statealive);
    EXPECT_EQ(tough->health, 80);

    game::applyhit(60, *row[0], *me, vec3f(1, 0, 0), gunpistol, 10, 1);
    EXPECT_EQ(row[0]->state, statedead);
    EXPECT_EQ(row[1]->state, statealive);
    EXPECT_EQ(row[1]->exploding, gamemillis + 200);
    // Too far from the first blast: the third waits for the second.
    EXPECT_EQ(row[2]->exploding, 0);
    int start = gamemillis;
    std::vector<int> wentoff(3, -1);
    wentoff[0] = 0;
    for(int t = 0; t < 1000; t += 10)
    {
        frames(10);
        for(int i = 1; i < 3; i++)
            if(wentoff[i] < 0 && row[i]->state == statedead) wentoff[i] = gamemillis - start;
    }
    EXPECT_EQ(wentoff, (std::vector<int>{0, 200, 400}));
    // Each blast threw barrel debris.
    int pieces = 0;
    for(const bounceobject *b : game::bouncerlist) pieces += b->bouncekind == bouncebarreldebris;
    EXPECT_GE(pieces, 15);
}

// An untagged platform runs into a wall and comes back; a tagged one stops
// there and waits until `platform` sends it on.
TEST_F(movables, platformsreverseorstopatwalls)
{
    ivec3 o;
    int s;
    // A wall across +y whose near face lies at y = 1024.
    solidfaces(findcubeat(ivec3(960, 1024, 960), 64, o, s));
    // Without a window nothing marks the faces that collision needs.
    markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
    resetcubeplanecache();
    movableent *untagged = add(entplatform, vec3f(1000, 990, 1000), 0, -1, 0, 8);
    movableent *tagged = add(entplatform, vec3f(970, 990, 1000), 0, -1, 5, 8);
    EXPECT_EQ(untagged->vel, vec3f(0, 8, 0));
    EXPECT_TRUE(tagged->vel.iszero());
    runscript("platform 5 1");
    EXPECT_EQ(tagged->vel, vec3f(0, 8, 0));
    frames(6000, 20);
    // Both reached the wall, one is on its way back, the other waits.
    EXPECT_LT(untagged->vel.y, 0);
    EXPECT_LT(untagged->pos.y, 1024 - untagged->radius);
    EXPECT_TRUE(tagged->vel.iszero());
    EXPECT_NEAR(tagged->pos.y, 1024 - tagged->radius, 1);
    runscript("platform 5 -1");
    EXPECT_EQ(tagged->vel, vec3f(0, -8, 0));
    // Direction 0 stops a tagged platform and turns an untagged one.
    runscript("platform 5 0");
    EXPECT_TRUE(tagged->vel.iszero());
    vec3f before = untagged->vel;
    game::triggerplatform(0, 0);
    EXPECT_EQ(untagged->vel, -before);
}

// The map's movables exist in the single-player modes only.
TEST_F(movables, onlysingleplayerhasmovables)
{
    addent(entbox, vec3f(300, 300, 300));
    addent(entbarrel, vec3f(400, 300, 300));
    addent(entelevator, vec3f(500, 300, 300));
    addent(enthealth, vec3f(600, 300, 300));
    for(int mode : {-3, -2, 0})
    {
        game::activemode = mode;
        game::resetmovables();
        EXPECT_EQ(game::movablelist.length, mode < 0 ? 3 : 0) << mode;
    }
}
