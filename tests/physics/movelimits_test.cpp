// Limits of the movement and bounce steps that hold at any speed: how high a
// step lifts an object, walls that fast and small objects must not pass, and
// objects whose numbers stopped being finite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "course.h"
#include "physics/physics.h"
#include "shell/clock.h"
#include "world/testworld.h"

namespace
{

const float floortop = 16;

class PhysicsLimits : public TestWorld
{
protected:
    void SetUp() override
    {
        TestWorld::SetUp();
        physgame = {};
        dynobjgame = {nullptr, nullptr};
        physstepmillis = 5;
        flatworld();
    }
    void TearDown() override
    {
        physgame = {};
        physstepmillis = 5;
        TestWorld::TearDown();
    }

    // A 256 world with a floor of 16-unit cubes, its top at z 16.
    void flatworld()
    {
        makeworld(8, facesempty);
        ivec3 o;
        int s;
        for(int x = 0; x < 256; x += 16)
            for(int y = 0; y < 256; y += 16) solidfaces(findcubeat(ivec3(x, y, 0), 16, o, s));
        finishworld();
    }
    void finishworld()
    {
        markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
        resetcubeplanecache();
        cleardynobjgrid();
    }

    // A ledge across the world from x 96 to 224 whose top lies height above
    // the floor: deep enough for a fast walker to stop on.
    void buildledge(int height)
    {
        for(int x = 96; x < 224; x += 8) course::column(x, 0, 256, int(floortop) + height);
        finishworld();
    }

    // A wall `thickness` units thick (1, 2 or 4) starting at x 128, across
    // y 64..192 and from the floor up to z 144.
    void buildwall(int thickness)
    {
        ivec3 o;
        int s;
        for(int y = 64; y < 192; y += thickness)
            for(int z = 16; z < 144; z += thickness) solidfaces(findcubeat(ivec3(128, y, z), thickness, o, s));
        finishworld();
    }

    static void run(physobj &obj, int steps, int substeps)
    {
        for(int i = 0; i < steps; i++)
        {
            gamemillis += 5;
            movephysobj(obj, substeps);
        }
    }
};

} // namespace

TEST_F(PhysicsLimits, NoStepLiftsAboveTheStairHeight)
{
    // Walking into a ledge at speed: whatever the speed and the sub-steps,
    // ledges up to the stair height are climbed and higher ones stop the
    // walker on the floor in front of them.
    const int heights[] = {2, 4, 5, 6, 8, 12};
    const float speeds[] = {25, 50, 100, 200, 400, 800};
    for(int height : heights)
    {
        flatworld();
        buildledge(height);
        for(float speed : speeds)
            for(int substeps : {1, 10})
            {
                SCOPED_TRACE("ledge " + std::to_string(height) + ", speed " + std::to_string(int(speed)) + ", " +
                             std::to_string(substeps) + " sub-steps");
                // A new object each case: the grid forgets the earlier ones.
                cleardynobjgrid();
                physobj m;
                m.kind = physmonster;
                m.maxspeed = speed;
                m.pos = vec3f(96 - 4.1f - 40, 128, floortop + m.eyeheight);
                m.yaw = -90;
                run(m, 4, substeps);
                ASSERT_EQ(m.physstate, physfloor);
                m.move = 1;
                float highest = 0;
                for(int i = 0; i < 400 && m.pos.x < 110; i++)
                {
                    run(m, 1, substeps);
                    if(m.pos.x + m.radius > 96) highest = std::max(highest, m.pos.z - m.eyeheight - floortop);
                }
                m.move = 0;
                run(m, 100, substeps);
                float stands = m.pos.z - m.eyeheight - floortop;
                if(height <= 4)
                {
                    EXPECT_GE(m.pos.x, 100);
                    EXPECT_NEAR(stands, height, 0.1f);
                }
                else
                {
                    EXPECT_LE(m.pos.x + m.radius, 96.01f) << "stopped before the ledge";
                    EXPECT_LE(highest, 0.1f) << "lifted against it";
                    EXPECT_NEAR(stands, 0, 0.1f);
                }
            }
    }
}

TEST_F(PhysicsLimits, FastAndSmallObjectsDoNotPassWalls)
{
    // Each object flies at the wall and must turn back or stop in front of
    // it; its centre never reaches the wall's face.
    enum { bouncer, walker };
    struct mover
    {
        const char *what;
        int type;
        float radius, speed;
        int slicemillis;  // the bounce slice, or the physics step
        int substeps;     // walkers only
        uchar kind;
    } movers[] = {
        {"debris in 30 ms slices", bouncer, 0.5f, 119, 30, 0, physbouncer},
        {"debris in 16 ms slices", bouncer, 0.5f, 119, 16, 0, physbouncer},
        {"debris in 5 ms steps", bouncer, 0.5f, 119, 5, 0, physbouncer},
        {"gib in 30 ms slices", bouncer, 1.5f, 119, 30, 0, physbouncer},
        {"grenade in 5 ms steps", bouncer, 1.5f, 200, 5, 0, physbouncer},
        {"bouncer at rocket speed", bouncer, 0.5f, 320, 30, 0, physbouncer},
        {"local player off a jump pad", walker, 4.1f, 400, 5, 10, physplayer},
        {"local player at the fastest pad", walker, 4.1f, 1800, 5, 10, physplayer},
        {"remote player off a jump pad", walker, 4.1f, 400, 5, 1, physplayer},
        {"remote player at 820", walker, 4.1f, 820, 5, 1, physplayer},
        {"remote player at the fastest pad", walker, 4.1f, 1800, 5, 1, physplayer},
        {"monster at 1800", walker, 4.1f, 1800, 5, 1, physmonster},
        {"remote player in 1 ms steps", walker, 4.1f, 1800, 1, 1, physplayer},
    };
    for(int thickness : {1, 2, 4})
    {
        flatworld();
        buildwall(thickness);
        for(const mover &c : movers)
        {
            SCOPED_TRACE(std::string(c.what) + ", wall " + std::to_string(thickness));
            cleardynobjgrid();
            physobj obj;
            obj.kind = c.kind;
            if(c.type == bouncer) obj.radius = obj.xradius = obj.yradius = obj.eyeheight = obj.headroom = c.radius;
            // Bouncers in the air, walkers running along the floor.
            obj.pos = vec3f(100, 128, c.type == bouncer ? 60 : floortop + obj.eyeheight);
            if(c.type == walker) obj.physstate = physfloor;
            obj.vel = vec3f(c.speed, 0, 0);
            physstepmillis = c.slicemillis;
            float furthest = obj.pos.x;
            for(int millis = 0; millis < 1000; millis += c.slicemillis)
            {
                gamemillis += c.slicemillis;
                if(c.type == bouncer) bouncemove(obj, c.slicemillis / 1000.0f, 1);
                else movephysobj(obj, c.substeps);
                furthest = std::max(furthest, obj.pos.x);
            }
            EXPECT_LT(furthest, 128) << "reached " << furthest;
            EXPECT_LT(obj.pos.x, 128);
        }
    }
}

namespace
{

bool finite(const vec3f &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

const vec3f spawnspot(40, 40, floortop + 14);
int lostcalls = 0;

} // namespace

TEST_F(PhysicsLimits, NonFiniteNumbersAreResetAtTheBorder)
{
    // Each case spoils values of a player standing at (100, 128); after two
    // steps every value is finite again and the player is where the case
    // says: near its place (the last simulated position), at the spawn spot
    // the game's hook gives, or at least inside the world.
    enum { nearstart, atspawn, inworld };
    struct spoilcase
    {
        const char *what;
        void (*spoil)(physobj &obj);
        int substeps;
        bool hook;
        int where;
    } cases[] = {
        {"NaN position on the floor", [](physobj &o) { o.pos.x = std::nanf(""); }, 10, true, nearstart},
        {"infinite position, one sub-step", [](physobj &o) { o.pos.z = INFINITY; }, 1, true, nearstart},
        {"NaN position and simulated position", [](physobj &o) { o.pos.y = o.simpos.y = std::nanf(""); }, 10, true, atspawn},
        {"lost position without the game's hook", [](physobj &o) { o.pos.x = o.simpos.z = INFINITY; }, 10, false, inworld},
        {"NaN velocity", [](physobj &o) { o.vel = vec3f(std::nanf(""), 0, 0); }, 10, true, nearstart},
        {"infinite fall velocity", [](physobj &o) { o.physstate = physfall; o.fallvel.z = -INFINITY; }, 1, true, nearstart},
        {"infinite yaw while walking", [](physobj &o) { o.yaw = INFINITY; o.move = 1; }, 10, true, nearstart},
        {"NaN yaw while strafing, one sub-step", [](physobj &o) { o.yaw = std::nanf(""); o.strafe = 1; }, 1, true, nearstart},
        {"NaN pitch while floating", [](physobj &o) { o.state = stateediting; o.pitch = std::nanf(""); o.move = 1; }, 10, true, nearstart},
        {"infinite roll", [](physobj &o) { o.roll = -INFINITY; o.strafe = 1; }, 10, true, nearstart},
        {"NaN floor normal", [](physobj &o) { o.floornormal = vec3f(0, std::nanf(""), 1); o.move = 1; }, 10, true, nearstart},
        // Made inside the step: a level floor normal divides by zero.
        {"a wall for a floor while walking", [](physobj &o) { o.floornormal = vec3f(1, 0, 0); o.move = 1; }, 10, true, nearstart},
    };
    const vec3f start(100, 128, floortop + 14);
    for(const spoilcase &c : cases)
    {
        SCOPED_TRACE(c.what);
        physgame.lostobject = nullptr;
        if(c.hook) physgame.lostobject = [](physobj &o) { lostcalls++; o.pos = spawnspot; };
        lostcalls = 0;
        cleardynobjgrid();
        physobj p;
        p.pos = start;
        run(p, 4, 10);
        ASSERT_EQ(p.physstate, physfloor);
        p.simpos = p.pos;
        c.spoil(p);
        run(p, 2, c.substeps);
        EXPECT_TRUE(finite(p.pos) && finite(p.simpos) && finite(p.vel) && finite(p.fallvel) && finite(p.floornormal) &&
                    finite(p.interpoffset) && std::isfinite(p.yaw) && std::isfinite(p.pitch) && std::isfinite(p.roll));
        EXPECT_EQ(lostcalls, c.where == atspawn ? 1 : 0);
        if(c.where == nearstart) EXPECT_LT(p.pos.dist(start), 2) << p.pos.x << " " << p.pos.y << " " << p.pos.z;
        else if(c.where == atspawn) EXPECT_LT(p.pos.dist(spawnspot), 2);
        else
            for(int k = 0; k < 3; k++) EXPECT_TRUE(p.pos[k] >= 0 && p.pos[k] < mapsize) << k;
    }
    physgame.lostobject = nullptr;

    // Bouncers and the frame's steps go through the same border.
    cleardynobjgrid();
    physobj b;
    b.kind = physbouncer;
    b.radius = b.xradius = b.yradius = b.eyeheight = b.headroom = 0.5f;
    b.pos = b.simpos = vec3f(100, 128, 60);
    b.vel = vec3f(std::nanf(""), 0, 0);
    bouncemove(b, 0.03f, 1);
    EXPECT_TRUE(finite(b.pos) && finite(b.vel));
    b.pos.z = std::nanf("");
    bouncemove(b, 0.03f, 1);
    EXPECT_TRUE(finite(b.pos));
    EXPECT_LT(b.pos.dist(vec3f(100, 128, 60)), 1);

    physobj p;
    p.pos = start;
    p.simpos = vec3f(std::nanf(""), 0, 0);
    p.interpoffset = vec3f(0, INFINITY, 0);
    gamemillis = lastphysstep = 1000;
    gamemillis += 12;
    startphysframe();
    stepphysobj(p, 10, true);
    EXPECT_TRUE(finite(p.pos) && finite(p.simpos) && finite(p.interpoffset));
    EXPECT_LT(p.pos.dist(start), 2);
}
