// Bouncing objects, platforms that carry and push, drops onto the floor.
#include <gtest/gtest.h>

#include <vector>

#include "course.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shell/clock.h"
#include "world/entities.h"
#include "world/testworld.h"

namespace
{

// Runs bouncers, carrying platforms, drops, straight moves and box escapes against the shared
// course and compares the results with numbers worked out by hand. Two file-level lists link the
// tests to the physics code: a test puts its objects in the first, which the physics reads through
// an index callback, and the gib bounce hook appends to the second. The first list holds plain
// pointers to a test's local objects. It therefore has to be refilled, and the object grid
// cleared, before a move that should see a new set of objects.
std::vector<physobj *> objects;
// Returns null past the last entry. Only the upper end is tested, so the index must not be
// negative.
physobj *objectat(int i) { return i < int(objects.size()) ? objects[size_t(i)] : nullptr; }

struct bouncehit
{
    vec3f old, n;
};
// Kept at file scope because the hook that fills it captures nothing.
std::vector<bouncehit> bounces;

class PhysicsBounce : public TestWorld
{
protected:
    void SetUp() override
    {
        TestWorld::SetUp();
        initargidents();
        // The course needs an empty world of size 256, which is what a size argument of 8 gives
        // here.
        makeworld(8, facesempty);
        ivec3 o;
        int s;
        // A ceiling whose underside is at 48 over x, y 32..48, 192..208, and
        // a ledge with its top at 32 over x 128..144, y 192..208.
        solidfaces(findcubeat(ivec3(32, 192, 48), 16, o, s));
        solidfaces(findcubeat(ivec3(128, 192, 16), 16, o, s));
        // Has to come after the two cubes above: it ends by marking visible faces and resetting
        // the plane cache for the whole world, and that must include them.
        course::build();
        objects.clear();
        bounces.clear();
        dynobjgame = {objectat, nullptr};
        physgame = {};
        physgame.gibbounce = [](physobj &, const vec3f &old, const vec3f &n) { bounces.push_back({old, n}); };
        cleardynobjgrid();
    }
    void TearDown() override
    {
        // Unhooked before the list is cleared, so no callback into this test's objects is left for
        // the next one.
        dynobjgame = {nullptr, nullptr};
        physgame = {};
        objects.clear();
        TestWorld::TearDown();
    }

    // A box reaching 1 unit from its centre on all sides, so it touches the floor at z 17. The
    // physics state stays as constructed, which makes it a new bouncer until a test sets
    // physbounce.
    static physobj bouncer(const vec3f &pos, const vec3f &vel)
    {
        physobj b;
        b.kind = physbouncer;
        b.radius = b.xradius = b.yradius = 1;
        b.eyeheight = b.headroom = 1;
        b.pos = b.simpos = pos;
        b.vel = vel;
        return b;
    }
    // The box spans pos.z - below to pos.z + above. Starting in physfloor makes it count as
    // resting rather than falling.
    static physobj movable(const vec3f &pos, float radius, float below, float above)
    {
        physobj m;
        m.kind = physmovable;
        m.radius = m.xradius = m.yradius = radius;
        m.eyeheight = below;
        m.headroom = above;
        m.pos = m.simpos = pos;
        m.physstate = physfloor;
        return m;
    }
};

} // namespace

TEST_F(PhysicsBounce, Bouncers)
{
    physobj target;
    target.pos = vec3f(60, 60, course::standz);
    struct bouncecase
    {
        const char *what;
        vec3f pos, vel;
        float secs, gravity;
        // Only physbounce is copied to the object; another value leaves the state it was built
        // with.
        int state;
        bool result;
        vec3f wantpos, wantvel; // wantpos.x below 0: moved, not checked
        int bounced;
    } cases[] = {
        {"new bouncer inside the floor", vec3f(40, 40, 8), vec3f(10, 0, 0), 0.005f, 1, physfall, true, vec3f(40, 40, 8), vec3f(10, 0, 0), 0},
        {"in water: a sixteenth of gravity, drag", vec3f(224, 32, 40), vec3f(0, 0, 0), 0.005f, 1, physbounce, false,
         vec3f(224, 32, 40 - 0.0625f * 0.99f * 0.005f), vec3f(0, 0, -0.0625f * 0.99f), 0},
        {"in water for 500 ms: stops dead", vec3f(224, 32, 40), vec3f(30, 20, 10), 0.5f, 1, physbounce, false,
         vec3f(224, 32, 40), vec3f(0, 0, 0), 0},
        {"head-on onto the floor: 0.6 of the speed back", vec3f(40, 40, 17.05f), vec3f(0, 0, -100), 0.005f, 0, physbounce, false,
         vec3f(40, 40, 17.35f), vec3f(0, 0, 60), 1},
        {"in the air: gravity", vec3f(40, 40, 100), vec3f(0, 0, 0), 0.01f, 1, physbounce, false,
         vec3f(40, 40, 100 - 0.02f), vec3f(0, 0, -2), 0},
        {"into a player", vec3f(60 - 4.1f - 1.2f, 60, course::standz), vec3f(100, 0, 0), 0.005f, 0, physbounce, true,
         vec3f(60 - 4.1f - 0.7f, 60, course::standz), vec3f(100, 0, 0), 0},
        // Sunk into the floor at rest: both passes hit it, and a zero speed
        // reflects to zero.
        {"at rest in the floor", vec3f(40, 40, 16.9f), vec3f(0, 0, 0), 0.005f, 0, physbounce, false,
         vec3f(40, 40, 16.9f), vec3f(0, 0, 0), 2},
        {"new bouncer that stays where it is", vec3f(40, 40, 100), vec3f(0, 0, 0), 0.005f, 0, physfall, true,
         vec3f(40, 40, 100), vec3f(0, 0, 0), 0},
    };
    for(const bouncecase &c : cases)
    {
        objects = {&target};
        // The grid may still hold the target from the case before, so it is emptied to be built
        // again from the list.
        cleardynobjgrid();
        bounces.clear();
        physobj b = bouncer(c.pos, c.vel);
        if(c.state == physbounce) b.physstate = physbounce;
        EXPECT_EQ(bouncemove(b, c.secs, c.gravity), c.result) << c.what;
        EXPECT_NEAR(b.pos.x, c.wantpos.x, 1e-4f) << c.what;
        EXPECT_NEAR(b.pos.y, c.wantpos.y, 1e-4f) << c.what;
        EXPECT_NEAR(b.pos.z, c.wantpos.z, 1e-4f) << c.what;
        EXPECT_NEAR(b.vel.x, c.wantvel.x, 1e-3f) << c.what;
        EXPECT_NEAR(b.vel.y, c.wantvel.y, 1e-3f) << c.what;
        EXPECT_NEAR(b.vel.z, c.wantvel.z, 1e-3f) << c.what;
        // An assertion rather than an expectation, because the lines below index the first entry.
        ASSERT_EQ(int(bounces.size()), c.bounced) << c.what;
        if(c.bounced)
        {
            EXPECT_EQ(bounces[0].n, vec3f(0, 0, 1)) << c.what;
            // The hook receives the place before the step, not the point of contact.
            EXPECT_EQ(bounces[0].old, c.pos) << c.what;
        }
    }

    // A new bouncer that moves becomes a bouncing one.
    physobj b = bouncer(vec3f(40, 40, 100), vec3f(10, 0, 0));
    EXPECT_FALSE(bouncemove(b, 0.005f, 1));
    EXPECT_EQ(b.physstate, physbounce);
}

// Checks the frame wrapper around the bounce step: it runs as many steps as the frame start
// counted and leaves an offset for drawing between steps.
TEST_F(PhysicsBounce, StepBouncer)
{
    physobj b = bouncer(vec3f(40, 40, 100), vec3f(0, 0, 0));
    physstepmillis = 5;
    physstepcount = 0;
    lastphysstep = gamemillis = 1000;
    // With a step count of 0 the wrapper must leave the object where it is.
    EXPECT_FALSE(stepbouncer(b));
    EXPECT_EQ(b.pos, vec3f(40, 40, 100));
    // 10 ms at 5 ms a step make exactly two steps, so the simulation ends level with the game
    // time.
    gamemillis += 10;
    startphysframe();
    ASSERT_EQ(physstepcount, 2);
    EXPECT_FALSE(stepbouncer(b));
    // Two steps of 0.8 gravity: 0.8 and 1.6 units per second down.
    EXPECT_NEAR(b.simpos.z, 100 - (0.8f + 1.6f) * 0.005f, 1e-4f);
    EXPECT_NEAR(b.vel.z, -1.6f, 1e-4f);
    // The offset leads from the new simulated place back to the one before the last step. The
    // object fell 0.008 in that step, so the offset is positive.
    EXPECT_NEAR(b.interpoffset.z, 1.6f * 0.005f, 1e-4f);
    resetclocks();
    lastphysstep = 0;
}

TEST_F(PhysicsBounce, ElevatorsCarryStacksAndStopAtCeilings)
{
    // An elevator (top at 32) with a box on it (32..40) and a crate on the
    // box (40..48); under the ceiling the crate touches it.
    for(bool ceiling : {false, true})
    {
        float x = ceiling ? 40 : 80;
        physobj elevator = movable(vec3f(x, 200, 30), 6, 2, 2);
        physobj box = movable(vec3f(x, 200, 36), 4, 4, 4);
        physobj crate = movable(vec3f(x + 1, 200, 44), 3, 4, 4);
        objects = {&elevator, &box, &crate};
        cleardynobjgrid();
        // The push has to pass up the whole stack. When the crate is blocked, the box and the
        // elevator below it must stay as well, or the boxes would overlap.
        bool moved = pushcarrymove(elevator, vec3f(0, 0, 1));
        EXPECT_EQ(moved, !ceiling);
        float rise = ceiling ? 0 : 1;
        // Exact comparison works because these are whole numbers, which a float holds without
        // rounding.
        EXPECT_EQ(elevator.pos.z, 30 + rise);
        EXPECT_EQ(box.pos.z, 36 + rise);
        EXPECT_EQ(crate.pos.z, 44 + rise);
        EXPECT_EQ(crate.simpos.z, 44 + rise);
    }

    // Going down, a rider that also rests on the ledge stays behind.
    physobj elevator = movable(vec3f(120, 200, 30), 6, 2, 2);
    // Spans x 125 to 135: it overlaps the elevator, which ends at 126, and the ledge, which starts
    // at 128. The passenger spans 114 to 118 and has only the elevator under it.
    physobj rider = movable(vec3f(130, 200, 36), 5, 4, 4);
    physobj passenger = movable(vec3f(116, 200, 34), 2, 2, 2);
    objects = {&elevator, &rider, &passenger};
    cleardynobjgrid();
    // A rider that cannot follow blocks a rise but not a descent, so the call still succeeds.
    EXPECT_TRUE(pushcarrymove(elevator, vec3f(0, 0, -1)));
    EXPECT_EQ(elevator.pos.z, 29);
    EXPECT_EQ(rider.pos.z, 36);
    EXPECT_EQ(passenger.pos.z, 33);

    // A platform that would run into the world does not move.
    physobj low = movable(vec3f(60, 60, 19), 6, 2, 2);
    objects = {&low};
    cleardynobjgrid();
    EXPECT_FALSE(pushcarrymove(low, vec3f(0, 0, -2)));
    EXPECT_EQ(low.pos.z, 19);
    // Nor one whose simulated position lies outside the world.
    low.simpos = vec3f(-1, 60, 19);
    EXPECT_FALSE(pushcarrymove(low, vec3f(0, 0, 1)));
}

TEST_F(PhysicsBounce, DropsAndStraightMoves)
{
    struct dropcase
    {
        const char *what;
        vec3f pos;
        float height;
        bool dropped;
        // Bounds for the final z. They are equal where the drop fails, since the position must
        // then be unchanged.
        float lowest, highest;
    } cases[] = {
        {"onto the floor", vec3f(40, 40, 100), 4, true, 20, 21},
        {"flat onto the floor", vec3f(40, 40, 100), 0, true, 16, 17},
        {"from above the world", vec3f(40, 40, 400), 4, true, 20, 21},
        {"over the hole", vec3f(232, 232, 100), 4, false, 100, 100},
        {"beside the world", vec3f(-5, 40, 100), 4, false, 100, 100},
    };
    for(const dropcase &c : cases)
    {
        vec3f pos = c.pos;
        EXPECT_EQ(dropbox(pos, 1, c.height), c.dropped) << c.what;
        EXPECT_GE(pos.z, c.lowest) << c.what;
        EXPECT_LE(pos.z, c.highest) << c.what;
        EXPECT_EQ(pos.x, c.pos.x) << c.what;
    }
    vec3f above(40, 40, 400);
    ASSERT_TRUE(dropbox(above, 1, 4));
    // The drop goes down in whole units, so the fraction of the starting height survives. From
    // 255.999 the box ends near 20.999.
    EXPECT_NEAR(std::fmod(above.z, 1.0f), std::fmod(256 - 0.001f, 1.0f), 1e-3f) << "starts just below the top";

    // Straight moves: no test at all for no distance (even inside the floor),
    // and a stop at the last free place before the ledge.
    physobj inside;
    inside.pos = vec3f(40, 40, 8);
    EXPECT_TRUE(stepmove(inside, vec3f(1, 0, 0), 0, 1));
    EXPECT_EQ(inside.pos, vec3f(40, 40, 8));
    physobj walker;
    walker.pos = vec3f(80, course::ledgelane, course::standz + 0.5f);
    EXPECT_FALSE(stepmove(walker, vec3f(1, 0, 0), 30, 1));
    // The box reaches 4.1 ahead. At x 91 it ends at 95.1, and one more unit would take it to 96.1,
    // past the ledge's face at 96.
    EXPECT_NEAR(walker.pos.x, 91, 1e-4f);
    // The distance multiplies dir as given: 10 times -2 moves the walker 20 units, from 91 to 71.
    EXPECT_TRUE(stepmove(walker, vec3f(-2, 0, 0), 10, 1)) << "dir is not normalised";
    EXPECT_NEAR(walker.pos.x, 71, 1e-4f);

    for(int type : {int(entmapmodel), int(entparticles), int(entbase), int(entflag)}) EXPECT_EQ(entdropmargin(type), 0) << type;
    for(int type : {int(entlight), int(entplayerstart), int(entbox), int(entteleport)}) EXPECT_EQ(entdropmargin(type), 4) << type;
}

TEST_F(PhysicsBounce, EscapeBox)
{
    physobj other;
    other.pos = vec3f(50, 50, 50);
    // The grown box: x, y 50 -+ 8.3, z 50 - 15.1 .. 50 + 15.1.
    const float edge = 50 + (4.1f + 4.1f + 0.1f);
    struct escapecase
    {
        const char *what;
        vec3f pos, dir, want;
    } cases[] = {
        {"out along +x", vec3f(52, 50, 50), vec3f(1, 0, 0), vec3f(58.3f, 50, 50)},
        {"out along -z", vec3f(50, 50, 49), vec3f(0, 0, -2), vec3f(50, 50, 34.9f)},
        {"nearest bound of two axes", vec3f(57, 50, 50), vec3f(1, 1, 0), vec3f(58.3f, 51.3f, 50)},
        {"outside stays", vec3f(59, 50, 50), vec3f(-1, 0, 0), vec3f(59, 50, 50)},
        {"on the bound stays", vec3f(edge, 50, 50), vec3f(-1, 0, 0), vec3f(edge, 50, 50)},
        {"no direction stays", vec3f(52, 50, 50), vec3f(0, 0, 0), vec3f(52, 50, 50)},
    };
    for(const escapecase &c : cases)
    {
        physobj obj;
        obj.pos = c.pos;
        escapebox(obj, c.dir, other);
        EXPECT_NEAR(obj.pos.x, c.want.x, 1e-4f) << c.what;
        EXPECT_NEAR(obj.pos.y, c.want.y, 1e-4f) << c.what;
        EXPECT_NEAR(obj.pos.z, c.want.z, 1e-4f) << c.what;
    }
}
