// Shots end to end: the game client fires at a remote player, and the game
// server runs the `msgfire` and `msgexplode` it composed.
#include <gtest/gtest.h>

#include "game/game.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/projectiles.h"
#include "game/session.h"
#include "game/weapons.h"
#include "net/gameevents.h"
#include "net/messages.h"
#include "serverharness.h"
#include "shared/packing.h"
#include "shared/random.h"
#include "physics/physics.h"
#include "shell/clock.h"
#include "world/world.h"
#include "game/welcomedplayer.h"

using namespace serverharness;
using server::servplayer;

namespace
{
    struct shotendtoend : fixture
    {
        diza *savedroot = nullptr;
        int savedsize = 0, savedscale = 0;

        void SetUp() override
        {
            fixture::SetUp();
            savedroot = worldroot;
            savedsize = mapsize;
            savedscale = mapscale;
            mapscale = 10;
            mapsize = 1 << mapscale;
            worldroot = newcubeoctet(facesempty, matair);
            resetcubeplanecache();
        }
        void TearDown() override
        {
            game::clearprojectiles();
            game::clearbouncers();
            game::resetonleave(true);
            game::activemode = 0;
            freecubeoctet(worldroot);
            worldroot = savedroot;
            mapsize = savedsize;
            mapscale = savedscale;
            resetcubeplanecache();
            fixture::TearDown();
        }

        gameplayer *me = nullptr, *target = nullptr;
        servplayer *a = nullptr, *b = nullptr;

        // The client: connected, in free-for-all, at (500, 500) with ten shots
        // for the gun, facing player 1 alive at x on the same line.
        void arm(int gun, float x)
        {
            me = welcomedlocalplayer();
            game::activemode = 0;
            me->pos = vec3f(500, 500, 514);
            me->attacking = true;
            me->gunselect = gun;
            me->ammo[gun] = 10;
            target = game::clientslot(1);
            target->reset();
            target->state = statealive;
            target->pos = vec3f(x, 500, 514);
            gamemillis = 20000;
            game::maptime = 10000;
            game::resetmessagequeue();
        }

        // The server: the same two players with the spawn kit of the mode,
        // which gives each blue armour 25, standing where the client's
        // position records put their feet.
        void serverplayers()
        {
            a = addclient(0);
            b = addclient(1);
            for(servplayer *ci : {a, b})
            {
                ci->life.reset();
                ci->life.givespawnkit(0);
            }
            a->lastpos = vec3f(me->pos.x, me->pos.y, me->pos.z - me->eyeheight);
            b->lastpos = vec3f(target->pos.x, target->pos.y, target->pos.z - target->eyeheight);
            server::gametime = 5000;
        }
    };
}

TEST_F(shotendtoend, apistolshotdamagesthroughtheserver)
{
    arm(gunpistol, 550);   // 50 units away
    seedrandom(77);
    game::fireshot(*me, target->pos);

    bytebuf q(game::messagequeue.buf, game::messagequeue.length);
    ASSERT_EQ(q.unpackint(), msgfire);
    bytebuf body(game::messagequeue.buf + q.position, game::messagequeue.length - q.position);
    {
        bytebuf r = body;
        EXPECT_EQ(r.unpackint(), 10000);
        EXPECT_EQ(r.unpackint(), gunpistol);
        for(int i = 0; i < 6; i++) r.unpackint();
        ASSERT_EQ(r.unpackint(), 1);
        EXPECT_EQ(r.unpackint(), 1);   // target
        EXPECT_EQ(r.unpackint(), 0);   // its life
        int distance = r.unpackint();
        EXPECT_NEAR(distance, 800, 100);
        EXPECT_EQ(r.unpackint(), 1);   // rays
    }

    serverplayers();
    ASSERT_EQ(b->life.armour, 25);
    ASSERT_EQ(b->life.armourtype, armourblue);
    ASSERT_EQ(b->life.health, 100);
    server::receivefire(body, a);
    runframe(1);
    std::vector<sentmessage> damage = sentoftype(msgdamage);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].values, (std::vector<int>{msgdamage, 1, 0, 35, 17, 73}));
    EXPECT_EQ(b->life.armour, 17);
    EXPECT_EQ(b->life.health, 73);
}

// A rocket at the target's feet: its flight ends in one `msgexplode` that
// the server turns into one explosion and one damage message; the same
// explosion reported again changes nothing.
TEST_F(shotendtoend, arocketdamagesonceevenwhenreportedtwice)
{
    arm(gunrocket, 600);
    lastphysstep = gamemillis;
    game::fireshot(*me, vec3f(600, 500, 500));
    for(int i = 0; i < 100 && !game::projectilelist.empty(); i++)
    {
        gamemillis += 20;
        game::moveprojectiles(20);
    }
    ASSERT_TRUE(game::projectilelist.empty());

    // The queue holds the shot, then its explosion.
    bytebuf q(game::messagequeue.buf, game::messagequeue.length);
    ASSERT_EQ(q.unpackint(), msgfire);
    bytebuf fire(game::messagequeue.buf + q.position, game::messagequeue.length - q.position);
    for(int i = 0; i < 8; i++) q.unpackint();
    ASSERT_EQ(q.unpackint(), 0);
    ASSERT_EQ(q.unpackint(), msgexplode);
    bytebuf explosion(game::messagequeue.buf + q.position, game::messagequeue.length - q.position);
    {
        bytebuf r = explosion;
        EXPECT_GT(r.unpackint(), 10000);
        EXPECT_EQ(r.unpackint(), gunrocket);
        EXPECT_EQ(r.unpackint(), 10000);
        ASSERT_EQ(r.unpackint(), 1);
        EXPECT_EQ(r.unpackint(), 1);
    }

    serverplayers();
    a->life.ammo[gunrocket] = 5;
    server::receivefire(fire, a);
    bytebuf again = explosion;
    server::receiveexplode(explosion, a);
    runframe(1000);
    EXPECT_EQ(sentoftype(msgshotfx).size(), 1u);
    std::vector<sentmessage> fx = sentoftype(msgexplodefx);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0].values, (std::vector<int>{msgexplodefx, 0, gunrocket, 10000}));
    std::vector<sentmessage> damage = sentoftype(msgdamage);
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0].values[1], 1);
    int health = b->life.health, armour = b->life.armour;
    EXPECT_LT(health + armour, 125);
    server::receiveexplode(again, a);
    runframe(1000);
    EXPECT_EQ(sentoftype(msgexplodefx).size(), 1u);
    EXPECT_EQ(sentoftype(msgdamage).size(), 1u);
    EXPECT_EQ(b->life.health, health);
    EXPECT_EQ(b->life.armour, armour);

    // Another client that saw the shot flies the rocket for the picture
    // only; the server's word ends it there.
    game::clearprojectiles();
    gameplayer *shooter = game::clientslot(2);
    shooter->reset();
    shooter->state = statealive;
    game::addprojectile(shooter->pos, vec3f(600, 500, 500), 320, false, 10000, *shooter, gunrocket);
    growarray<uchar> word;
    for(int v : {int(msgexplodefx), 2, int(gunrocket), 10000}) appendpackedint(word, v);
    bytebuf wp(word.buf, word.length);
    game::handlemessages(-1, nullptr, wp);
    EXPECT_TRUE(game::projectilelist.empty());
}
