// The shipped arena under the game's own entity rules and physics: a player
// dropped at every start stands on a floor, walks up the ramp and both
// stairs, is thrown onto the balcony by the jump pad, and each teleport sends
// the player to its destination in the other room.
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "game/life.h"
#include "game/messagequeue.h"
#include "game/session.h"
#include "net/messages.h"
#include "physics/visiblefaces.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "world/entities.h"
#include "world/testworld.h"
#include "welcomedplayer.h"

namespace
{
    const std::string source = GLIMMERHAVN_SOURCE;

    struct shippedarena : TestWorldHome
    {
        gameplayer *me = nullptr;
        dynent *oldlocal = nullptr;

        void SetUp() override
        {
            makehome("shippedarena_", "packages/base");
            std::string cmd = "mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" + home +
                              "data/' && cp '" + source + "/packages/base/havnhall.ogz' '" + source +
                              "/packages/base/havnhall.cfg' '" + home + "packages/base/'";
            ASSERT_EQ(system(cmd.c_str()), 0);
            me = welcomedlocalplayer();
            oldlocal = localplayer;
            localplayer = me;
            gamemillis = 100000;
            game::activemode = 0;
            game::resetmessagequeue();
            physstepmillis = 5;
            ASSERT_TRUE(readmapfile("havnhall"));
            // Without a window the vertex arrays that mark the faces that
            // show are not built: collision needs the marks.
            markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
            resetcubeplanecache();
        }
        void TearDown() override
        {
            localplayer = oldlocal;
            game::resetonleave(true);
            game::activemode = 0;
            TestWorldHome::TearDown();
        }

        vec3f feet() const { return vec3f(me->pos.x, me->pos.y, me->pos.z - me->eyeheight); }

        // The player's feet at spot, still, about to fall onto what is below.
        void standat(const vec3f &spot, float yaw = 0)
        {
            me->pos = vec3f(spot.x, spot.y, spot.z + me->eyeheight);
            me->vel = me->fallvel = vec3f(0, 0, 0);
            me->yaw = yaw;
            me->pitch = 0;
            me->move = me->strafe = 0;
            me->physstate = physfall;
        }

        // Physics steps of 5 ms until the player has stood on the ground for
        // `settle` steps in a row (or the time runs out); true when it does.
        bool rununtilstanding(int maxsteps, int settle = 4)
        {
            int standing = 0;
            for(int i = 0; i < maxsteps; i++)
            {
                gamemillis += 5;
                movephysobj(*me, 10);
                standing = me->physstate >= physfloor ? standing + 1 : 0;
                if(standing >= settle) return true;
            }
            return false;
        }
        void runsteps(int steps)
        {
            for(int i = 0; i < steps; i++)
            {
                gamemillis += 5;
                movephysobj(*me, 10);
            }
        }

        int first(int type) const { return findentoftype(type); }
    };
}

TEST_F(shippedarena, everystartstandsonafloor)
{
    int starts = 0;
    for(const worldent *e : worldents)
    {
        if(e->type != entplayerstart) continue;
        starts++;
        standat(e->o, e->attr1);
        ASSERT_TRUE(rununtilstanding(200)) << e->o.x << " " << e->o.y;
        // The starts float one unit above their floors.
        EXPECT_NEAR(feet().z, e->o.z - 1, 0.5f) << e->o.x << " " << e->o.y;
        EXPECT_NEAR(feet().x, e->o.x, 0.5f);
        EXPECT_NEAR(feet().y, e->o.y, 0.5f);
    }
    EXPECT_EQ(starts, 10);
}

// Walking forward from the hall floor: up the ramp onto the platform, up
// the long stair into the east room, and down the outer stair from the
// east passage into the north room.
TEST_F(shippedarena, rampandstairscarrywalkingplayers)
{
    const struct
    {
        vec3f from;
        float yaw;
        int steps;
        float distance, z;   // at least this far along the heading, ending at height z
        const char *what;
    } walks[] = {
        {vec3f(512, 496, 512), 0, 300, 94, 544, "ramp onto the platform"},
        {vec3f(632, 512, 512), 270, 500, 158, 576, "stair up to the east room"},
        {vec3f(720, 784, 576), 90, 300, 120, 544, "stair down to the north room"},
    };
    for(const auto &w : walks)
    {
        SCOPED_TRACE(w.what);
        standat(w.from, w.yaw);
        ASSERT_TRUE(rununtilstanding(100));
        me->move = 1;
        runsteps(w.steps);
        me->move = 0;
        ASSERT_TRUE(rununtilstanding(200));
        vec3f heading;
        dirfromangles(w.yaw, 0, 1, 0, heading);
        vec3f f = feet();
        EXPECT_GT((f - w.from).dot(heading.normalize()), w.distance);
        EXPECT_NEAR(f.z, w.z, 0.5f);
    }
}

TEST_F(shippedarena, jumppadthrowsontothebalcony)
{
    int pad = first(entjumppad);
    ASSERT_GE(pad, 0);
    standat(worldents[pad]->o);
    ASSERT_TRUE(rununtilstanding(100));
    game::touchentities(me);
    ASSERT_EQ(me->physstate, physfall);
    float top = 0;
    int steps = 0;
    while(steps < 1000)
    {
        gamemillis += 5;
        movephysobj(*me, 10);
        steps++;
        top = maximum(top, feet().z);
        if(me->physstate >= physfloor) break;
    }
    ASSERT_LT(steps, 1000);
    // Well over the balcony's edge (64 up), then down on it.
    EXPECT_GT(top, 512 + 64 + 8);
    EXPECT_NEAR(feet().z, 576, 0.5f);
    EXPECT_GE(feet().y, 384);
    EXPECT_LT(feet().y, 416);
}

TEST_F(shippedarena, teleportssendtotheotherroom)
{
    int sent = 0;
    for(const worldent *t : worldents)
    {
        if(t->type != entteleport) continue;
        const worldent *dest = nullptr;
        for(const worldent *d : worldents) if(d->type == entteledest && d->attr2 == t->attr1) { dest = d; break; }
        ASSERT_NE(dest, nullptr);
        gamemillis += 1000;
        standat(t->o - vec3f(0, 0, 8));
        game::touchentities(me);
        EXPECT_LT(feet().dist(dest->o), 1.0f) << "tag " << t->attr1;
        ASSERT_TRUE(rununtilstanding(200)) << "tag " << t->attr1;
        EXPECT_NEAR(feet().z, dest->o.z - 1, 0.5f) << "tag " << t->attr1;
        sent++;
    }
    EXPECT_EQ(sent, 2);
}
