// The movement step, the physics frame and the movement commands, on the
// shared course.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "alloccount.h"
#include "course.h"
#include "game/session.h"
#include "physics/physics.h"
#include "render/render.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "ui/keys.h"
#include "world/testworld.h"

namespace
{

// Drives the local player and a few other objects over the shared course and checks walking,
// falling, swimming, rolling, the frame clock, interpolation, key commands and allocations. Most
// tests call the movement step directly in 5 ms steps; the frame tests go through the frame start,
// which sets the step count, and then the per-object stepping. The game's side is replaced by
// hooks that read or fill the variables below, so a test sets an answer before a step and reads
// the recorded events after it. The fixture replaces global pointers, clocks and script variables
// and puts them back.
struct soundevent
{
    int sound;
    physobj *obj;
};
std::vector<soundevent> sounds;
std::vector<physobj *> suicides;
// Compared by address in the isbot hook; null means that no object is a bot.
physobj *bot = nullptr;
// The game time of the last taunt as the hook reports it, not a duration.
int tauntmillis = 0;
bool mayjump = true;
std::vector<bool> attacks;

// The physics finds the player and the camera through global pointers, so the fixture points them
// at its own player and must restore them before that player is destroyed.
class PhysicsMovement : public TestWorld
{
protected:
    dynent player;
    physobj other, monster, movable, botplayer;
    dynent *savedlocal = nullptr;
    physobj *savedcamera = nullptr;

    void SetUp() override
    {
        TestWorld::SetUp();
        initargidents();
        makeworld(8, facesempty);
        course::build();
        dynobjgame = {nullptr, nullptr};
        cleardynobjgrid();
        sounds.clear();
        suicides.clear();
        attacks.clear();
        bot = nullptr;
        tauntmillis = 0;
        mayjump = true;
        // Empties all hooks first, so one that a test leaves unset, such as canjump, stays null.
        physgame = {};
        physgame.lasttaunt = [](const physobj &) { return tauntmillis; };
        physgame.isbot = [](const physobj &p) { return &p == bot; };
        physgame.broadcastsound = [](int sound, physobj &obj) { sounds.push_back({sound, &obj}); };
        physgame.dosuicide = [](physobj &obj) { suicides.push_back(&obj); };
        // Must be read before the two assignments below overwrite them.
        savedlocal = localplayer;
        savedcamera = curcamera;
        localplayer = &player;
        curcamera = &player;
        // The clocks are global and the tests move them forward, so each test starts from the
        // reset values.
        resetclocks();
        physstepmillis = 5;
        physstepcount = 0;
        lastphysstep = 0;
        gamespeed = 100;
    }
    void TearDown() override
    {
        physgame = {};
        localplayer = savedlocal;
        curcamera = savedcamera;
        // StrafeRoll raises this variable and the interpolation test turns off the next one;
        // resetting them here also works when a test stops early on a failed assertion.
        setvar("maxroll", 0);
        setvar("physinterp", 1);
        gamespeed = 100;
        resetclocks();
        lastphysstep = 0;
        physstepmillis = 5;
        TestWorld::TearDown();
    }

    // Runs whole 5 ms steps of the local player's kind: 10 sub-steps each.
    static void run(physobj &obj, int steps, int substeps = 10)
    {
        for(int i = 0; i < steps; i++)
        {
            gamemillis += 5;
            movephysobj(obj, substeps);
        }
    }

    // Places obj standing on the floor at (x, y) facing +x.
    static void stand(physobj &obj, float x, float y)
    {
        obj.pos = vec3f(x, y, course::standz);
        obj.yaw = -90;
        obj.physstate = physfall;
        run(obj, 4);
    }
};

} // namespace

TEST_F(PhysicsMovement, DroppedPlayersLandOnTheFloor)
{
    for(float height : {0.5f, 3.0f, 20.0f, 120.0f})
    {
        player.reset();
        player.pos = vec3f(40, 40, course::standz + height);
        int steps = 0;
        // The limit of 4000 steps, 20 seconds of game time, ends the loop if the player never
        // lands; the check after it then reports the failure.
        while(player.physstate != physfloor && steps < 4000)
        {
            run(player, 1);
            steps++;
        }
        EXPECT_EQ(player.physstate, physfloor) << height;
        EXPECT_NEAR(player.pos.z, course::standz, 0.1f) << height;
        EXPECT_EQ(player.airtime, 0) << height;
        EXPECT_TRUE(player.fallvel.iszero()) << height;
        // Resting there: no gravity builds up and nothing moves.
        vec3f rest = player.pos;
        run(player, 100);
        EXPECT_TRUE(player.fallvel.iszero()) << height;
        // Exact equality on purpose: a resting player must not creep even by a rounding error.
        EXPECT_EQ(player.pos, rest) << height;
        EXPECT_EQ(player.physstate, physfloor) << height;
    }
}

TEST_F(PhysicsMovement, LandingSound)
{
    // One step adds 5 ms of air before the landing: 796 lands after 801 ms.
    monster.kind = physmonster;
    movable.kind = physmovable;
    struct landing
    {
        const char *what;
        physobj *obj;
        int air;
        // The sound needs more than 800 ms in the air, so 795 + 5 = 800 stays silent and 796 + 5 =
        // 801 does not. It also depends on the object: remote players and movables land silently
        // after the same time.
        bool sound;
    } cases[] = {
        {"local player after 801 ms", &player, 796, true},
        {"local player after 800 ms", &player, 795, false},
        {"remote player", &other, 796, false},
        {"bot", &botplayer, 796, true},
        {"monster", &monster, 796, true},
        {"movable", &movable, 796, false},
    };
    bot = &botplayer;
    for(const landing &c : cases)
    {
        // A new frame: the objects of earlier cases leave the grid.
        cleardynobjgrid();
        sounds.clear();
        // Only 0.05 above the floor, so that a single step is enough to land.
        c.obj->pos = vec3f(40, 40, course::standz + 0.05f);
        c.obj->physstate = physfall;
        c.obj->airtime = c.air;
        run(*c.obj, 1);
        EXPECT_EQ(c.obj->physstate, physfloor) << c.what;
        // Stops here on a mismatch, because the lines below read the first entry.
        ASSERT_EQ(sounds.size(), c.sound ? 1u : 0u) << c.what;
        if(c.sound)
        {
            EXPECT_EQ(sounds[0].sound, 1) << c.what;
            EXPECT_EQ(sounds[0].obj, c.obj) << c.what;
        }
    }
}

TEST_F(PhysicsMovement, StepsLedgesStairsAndRamps)
{
    // Walking along +x until the player stands on the obstacle's top (or for
    // a second), then letting go and settling.
    struct lane
    {
        const char *what;
        float y;
        // Where the player may come to rest. The upper limits lie about 4 beyond the end of each
        // top, since the box still has support while its rear edge is over it: the step ends at
        // 160, which allows 164. On the ledge lane the range is 91.7 to 91.91, just short of the
        // face.
        float minx, maxx, z;
    } lanes[] = {
        // A 4-unit step is climbed; a 5-unit ledge stops the player just
        // before it (its box reaches 4.1 in front of it).
        {"4-unit step", course::steplane, 100, 164, 20 + 14},
        {"5-unit ledge", course::ledgelane, course::start - 4.1f - 0.2f, course::start - 4.1f + 0.01f, course::standz},
        {"stairs", course::stairslane, 150, 196, 48 + 14},
        {"ramp", course::slopelane, 112, 180, 32 + 14},
    };
    for(const lane &l : lanes)
    {
        player.reset();
        stand(player, 80, l.y);
        ASSERT_EQ(player.physstate, physfloor) << l.what;
        player.move = 1;
        for(int steps = 0; steps < 400; steps++)
        {
            run(player, 1);
            // On the ledge lane the expected z is the floor's own, so the first and last
            // conditions cannot both hold and all 400 steps run. The player therefore keeps
            // pushing against the ledge for the whole time.
            if(player.pos.z > course::standz + 1 && player.pos.x >= l.minx && std::fabs(player.pos.z - l.z) < 0.2f) break;
        }
        player.move = 0;
        // Lets the speed die away before the position is checked.
        run(player, 400);
        EXPECT_GE(player.pos.x, l.minx) << l.what;
        EXPECT_LE(player.pos.x, l.maxx) << l.what;
        EXPECT_NEAR(player.pos.z, l.z, 0.2f) << l.what;
        EXPECT_EQ(player.physstate, physfloor) << l.what;
    }
}

TEST_F(PhysicsMovement, Ramp)
{
    // Walking up, the player rises as fast as it advances.
    const float slopenormalz = std::sqrt(0.5f);
    stand(player, 80, course::slopelane);
    player.move = 1;
    int samples = 0;
    float rise = 0;
    for(int i = 0; i < 200 && player.pos.x < 110; i++)
    {
        run(player, 1);
        // Samples are taken between x 100 and about 110, which leaves out the foot of the ramp at
        // 96 and its upper edge at 112.
        if(player.pos.x <= 100) continue;
        // The first sample fixes the difference between height and advance. On a 45-degree slope
        // it must stay the same, so later samples are compared with it.
        if(!samples++) rise = player.pos.z - player.pos.x;
        EXPECT_NEAR(player.pos.z - player.pos.x, rise, 0.5f) << player.pos.x;
        EXPECT_NEAR(player.floornormal.z, slopenormalz, 1e-3f) << player.pos.x;
        // Relies on the order of the state values: physslope and the states after it count as
        // having ground underfoot.
        EXPECT_GE(player.physstate, physslope) << player.pos.x;
    }
    EXPECT_GT(samples, 0);

    // Dropped onto it, the player stands on a slope and gravity along the
    // surface slides it down to the floor.
    player.reset();
    // At x 104 the surface is 8 above the floor, so z is 16 + 8 for the surface, 14 for the eyes
    // and 2 of free fall.
    player.pos = vec3f(104, course::slopelane, 16 + 8 + 14 + 2);
    run(player, 60);
    EXPECT_EQ(player.physstate, physslope);
    EXPECT_NEAR(player.floornormal.z, slopenormalz, 1e-3f);
    EXPECT_LT(player.pos.x, 104);
    // Ten seconds, enough to slide off the foot of the ramp and come to rest on the flat floor.
    run(player, 2000);
    EXPECT_EQ(player.physstate, physfloor);
    EXPECT_NEAR(player.pos.z, course::standz, 0.1f);
    EXPECT_LT(player.pos.x, 96);
}

TEST_F(PhysicsMovement, FloatingPlayersPassThroughWalls)
{
    for(int state : {stateediting, statespectator})
    {
        player.reset();
        player.state = uchar(state);
        // The feet are at 18 and the ledge's top is at 21, so a walking player would be stopped at
        // x 96.
        player.pos = vec3f(80, course::ledgelane, course::standz + 2);
        player.yaw = -90;
        player.move = 1;
        run(player, 100);
        EXPECT_EQ(player.physstate, physfloat);
        EXPECT_GT(player.pos.x, 110) << "through the ledge";
        EXPECT_NEAR(player.pos.z, course::standz + 2, 1e-3f) << "never falls";
        EXPECT_TRUE(player.fallvel.iszero());
        // Back in play, the next step finds what is under the player: the
        // inside of the ledge counts as a wall; above the floor it falls.
        player.state = statealive;
        player.move = 0;
        // Moved back in front of the ledge with 10 units of air below, so the first step in play
        // has to choose falling.
        player.pos = vec3f(80, course::ledgelane, course::standz + 10);
        run(player, 1);
        EXPECT_EQ(player.physstate, physfall);
    }
}

TEST_F(PhysicsMovement, JumpsOnLandAndInWater)
{
    // On land the horizontal speed is kept.
    stand(player, 40, 40);
    player.vel = vec3f(60, 0, 0);
    player.jumping = true;
    sounds.clear();
    run(player, 1);
    // A jump uses up the request. Otherwise the player would jump again on the next step that
    // allows it.
    EXPECT_FALSE(player.jumping);
    EXPECT_GT(player.vel.z, 100);
    EXPECT_GT(player.vel.x, 40);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].sound, 0);

    // In water: 125 up, the horizontal speed an eighth (and the speed an
    // eighth again on entering).
    player.reset();
    player.pos = vec3f(224, 32, 50);
    // Already marked as in water, so the slowdown on entering does not apply in this step: 80 / 8
    // gives 10, not 1.25. Friction then leaves about 0.987 of it, or 9.87, and of the upward 125
    // about 123.4.
    player.inliquid = matwater;
    player.vel = vec3f(80, 0, 0);
    player.jumping = true;
    run(player, 1);
    EXPECT_FALSE(player.jumping);
    EXPECT_NEAR(player.vel.z, 125 * std::pow(1 - 1 / 20.0f, 0.25f), 1e-3f);
    EXPECT_NEAR(player.vel.x, 10 * std::pow(1 - 1 / 20.0f, 0.25f), 1e-3f);
    EXPECT_EQ(player.inliquid, matwater);

    // A player who taunted 999 ms ago cannot move or jump, and gravity still
    // pulls it while it tries to swim.
    player.reset();
    player.pos = vec3f(224, 32, 50);
    player.inliquid = matwater;
    gamemillis = 5000;
    // The step first moves the clock by 5 ms, so the 5 is added here to make the taunt exactly 999
    // ms old when the physics asks.
    tauntmillis = gamemillis + 5 - 999;
    player.move = 1;
    player.jumping = true;
    run(player, 1);
    // The request is kept while jumping is refused, which is why the next step, at exactly 1000
    // ms, can carry it out.
    EXPECT_TRUE(player.jumping);
    EXPECT_NEAR(player.vel.x, 0, 1e-6f);
    EXPECT_LT(player.fallvel.z, 0);
    tauntmillis = gamemillis + 5 - 1000;
    run(player, 1);
    EXPECT_FALSE(player.jumping);
}

TEST_F(PhysicsMovement, LiquidsAndDeath)
{
    // Dropped into the pool: in water, the fall slowed, no death.
    player.pos = vec3f(224, 32, 70);
    // One second of sinking; the start at z 70 is already inside the pool, which reaches up to 80.
    run(player, 200);
    EXPECT_EQ(player.inliquid, matwater);
    EXPECT_GT(player.fallvel.z, -20);
    EXPECT_TRUE(suicides.empty());

    // Walking into death material or falling through the hole below the
    // world kills in that step; only alive objects die.
    struct deathcase
    {
        const char *what;
        vec3f pos;
        int state;
        bool dies;
    } cases[] = {
        {"death material", vec3f(200, 104, course::standz), statealive, true},
        {"below the world", vec3f(232, 232, -0.001f), statealive, true},
        {"dead already", vec3f(200, 104, course::standz), statedead, false},
        {"on the floor", vec3f(40, 40, course::standz), statealive, false},
    };
    for(const deathcase &c : cases)
    {
        player.reset();
        // The record from the case before has to go, since the check counts entries.
        suicides.clear();
        player.pos = c.pos;
        player.state = uchar(c.state);
        // A single step, because death has to be reported in the same step that finds its cause.
        run(player, 1);
        ASSERT_EQ(suicides.size(), c.dies ? 1u : 0u) << c.what;
    }
}

TEST_F(PhysicsMovement, StrafeRoll)
{
    stand(player, 40, 40);
    player.roll = 10;
    run(player, 1);
    EXPECT_NEAR(player.roll, 9.5f, 1e-4f) << "maxroll 0 only decays";
    // Resetting the step length alone changes the physics here; the helper still moves the clock
    // by 5 ms.
    physstepmillis = 2;
    run(player, 1);
    // The decay is 0.95 for 5 ms, scaled by a power to the step length. For 2 ms that is 0.95 to
    // the power 2/5, about 0.98, so 9.5 becomes about 9.31 and the decay over time does not depend
    // on how it is cut into steps.
    EXPECT_NEAR(player.roll, 9.5f * std::pow(0.95f, 0.4f), 1e-4f);
    physstepmillis = 5;

    setvar("maxroll", 20);
    for(int strafe : {1, -1})
    {
        player.strafe = static_cast<signed char>(strafe);
        float most = 0;
        for(int i = 0; i < 400; i++)
        {
            run(player, 1);
            most = std::max(most, std::fabs(player.roll));
        }
        EXPECT_LE(most, 20.0f);
        // The roll leans against the sign of the strafe and settles at the limit, without ever
        // passing it.
        EXPECT_NEAR(player.roll, -20.0f * strafe, 0.5f);
    }
}

TEST_F(PhysicsMovement, DirectionsAndAngles)
{
    struct dircase
    {
        float yaw, pitch;
        int move, strafe;
        // Yaw 0 looks along +y and yaw 90 along -x. Pitch tilts forward movement only, so strafing
        // stays level, and moving and strafing together are summed without normalising, giving (1,
        // 1, 0).
        vec3f dir;
    } cases[] = {
        {0, 0, 1, 0, vec3f(0, 1, 0)},
        {90, 0, 1, 0, vec3f(-1, 0, 0)},
        {-90, 0, -1, 0, vec3f(-1, 0, 0)},
        {0, 0, 0, 1, vec3f(1, 0, 0)},
        {0, 0, 1, 1, vec3f(1, 1, 0)},
        {0, 30, 1, 0, vec3f(0, std::cos(float(M_PI / 6)), 0.5f)},
        {0, 30, 0, -1, vec3f(-1, 0, 0)},
    };
    for(const dircase &c : cases)
    {
        vec3f out;
        dirfromangles(c.yaw, c.pitch, c.move, c.strafe, out);
        EXPECT_NEAR(out.x, c.dir.x, 1e-5f) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(out.y, c.dir.y, 1e-5f) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(out.z, c.dir.z, 1e-5f) << c.yaw << " " << c.pitch;
        // With strafing the direction is no longer the line of sight, so it cannot be turned back
        // into the view angles.
        if(c.strafe) continue;
        float yaw, pitch;
        // Scaled by 3 to show that only the direction counts, not its length.
        anglesfromdir(out * 3, yaw, pitch);
        // Moving backwards yields the opposite heading: yaw -90 with move -1 points along -x,
        // which is yaw 90, or -90 + 180. The pitch changes sign with the move for the same reason.
        EXPECT_NEAR(yaw, c.move > 0 ? c.yaw : c.yaw + 180, 1e-3f);
        EXPECT_NEAR(pitch, c.move * c.pitch, 1e-3f);
    }
    // Starting from 1 shows that a zero direction really writes zeros and does not leave the
    // arguments alone.
    float yaw = 1, pitch = 1;
    anglesfromdir(vec3f(0, 0, 0), yaw, pitch);
    EXPECT_EQ(yaw, 0);
    EXPECT_EQ(pitch, 0);
}

TEST_F(PhysicsMovement, RefreshFloor)
{
    struct refreshcase
    {
        const char *what;
        vec3f pos;
        int state;
        // The normal before the call is wrong on purpose in the cases that refresh it, so a
        // correct result must come from the lookup. Only the falling case expects its old normal
        // back.
        vec3f before, after;
    } cases[] = {
        {"floor", vec3f(40, 40, course::standz + 0.1f), physfloor, vec3f(1, 0, 0), vec3f(0, 0, 1)},
        {"slope on the ramp", vec3f(104, course::slopelane, 16 + 8 + 14 + 0.1f), physslope, vec3f(0, 0, 1), vec3f(-1, 0, 1).normalized()},
        {"step up, 4 above the floor", vec3f(40, 40, course::standz + 4), physstepup, vec3f(0, 1, 0), vec3f(0, 0, 1)},
        {"falling keeps its normal", vec3f(40, 40, course::standz), physfall, vec3f(0, 1, 0), vec3f(0, 1, 0)},
        {"nothing below: a flat normal", vec3f(40, 40, course::standz + 10), physfloor, vec3f(0, -1, 0), vec3f(0, 0, 1)},
    };
    for(const refreshcase &c : cases)
    {
        player.reset();
        player.pos = c.pos;
        player.physstate = uchar(c.state);
        player.floornormal = c.before;
        player.airtime = 50;
        refreshfloor(player);
        EXPECT_NEAR(player.floornormal.x, c.after.x, 1e-4f) << c.what;
        EXPECT_NEAR(player.floornormal.y, c.after.y, 1e-4f) << c.what;
        EXPECT_NEAR(player.floornormal.z, c.after.z, 1e-4f) << c.what;
        // The search for ground below must work on the state alone and leave the object in place.
        EXPECT_EQ(player.pos, c.pos) << c.what;
        // Standing states clear the time in the air, and a falling object keeps counting.
        EXPECT_EQ(player.airtime, c.state == physfall ? 50 : 0) << c.what;
    }
}

TEST_F(PhysicsMovement, FrameSteps)
{
    // 12 ms at speed 100: three 5 ms steps, 3 ms ahead of the game time.
    gamemillis = 12;
    startphysframe();
    EXPECT_EQ(physstepmillis, 5);
    // The count rounds up: (12 + 5 - 1) / 5 = 3, so the simulation is never behind the game time
    // after a frame.
    EXPECT_EQ(physstepcount, 3);
    EXPECT_EQ(lastphysstep, 15);

    // Step lengths by game speed; the integer division truncates.
    struct speedcase
    {
        int speed, step;
    } speeds[] = {{100, 5}, {50, 2}, {40, 2}, {39, 1}, {30, 1}, {10, 1}, {1000, 5}};
    for(const speedcase &c : speeds)
    {
        gamespeed = c.speed;
        // Set relative to the last step, because each case leaves the simulation a different
        // amount ahead. Thus 7 ms are always due: two steps of 5, four of 2 or seven of 1.
        gamemillis = lastphysstep + 7;
        int before = lastphysstep;
        startphysframe();
        EXPECT_EQ(physstepmillis, c.step) << c.speed;
        EXPECT_EQ(physstepcount, (7 + c.step - 1) / c.step) << c.speed;
        EXPECT_EQ(lastphysstep, before + physstepcount * c.step) << c.speed;
        EXPECT_GE(lastphysstep, gamemillis) << c.speed;
        // Running ahead by a full step or more would mean that one step too many was taken.
        EXPECT_LT(lastphysstep - gamemillis, c.step) << c.speed;
    }

    // Game time standing still (a pause): no steps, the step length kept.
    gamespeed = 100;
    int step = physstepmillis, last = lastphysstep;
    gamemillis = lastphysstep;
    startphysframe();
    EXPECT_EQ(physstepcount, 0);
    EXPECT_EQ(physstepmillis, step);
    EXPECT_EQ(lastphysstep, last);
}

TEST_F(PhysicsMovement, StepsAndInterpolation)
{
    stand(player, 40, 40);
    // Frame stepping starts from the simulated position, which the direct steps used for standing
    // do not go through.
    player.simpos = player.pos;
    player.yaw = -90;
    player.move = 1;
    // Set after standing, since that moves the game clock. Both clocks must be equal for 12 ms to
    // give three steps.
    gamemillis = lastphysstep = 1000;

    gamemillis += 12;
    startphysframe();
    ASSERT_EQ(physstepcount, 3);
    vec3f start = player.simpos;
    stepphysobj(player, 10, true);
    EXPECT_GT(player.simpos.x, start.x);
    // The offset points back along the last step; 3 ms ahead shows 3/5 of it.
    EXPECT_LT(player.interpoffset.x, 0);
    vec3f offset = player.interpoffset;
    // The game is at 1012 and the simulation at 1015, so the shown place lies 3/5 of a step back
    // from the simulated one.
    EXPECT_NEAR(player.pos.x, player.simpos.x + offset.x * 3 / 5, 1e-4f);

    // 2 ms later: no steps, shown 1 ms behind the simulation.
    gamemillis += 2;
    startphysframe();
    EXPECT_EQ(physstepcount, 0);
    vec3f sim = player.simpos;
    stepphysobj(player, 10, true);
    EXPECT_EQ(player.simpos, sim);
    // The offset of the last step is used again. Only the lead has shrunk, from 3 ms to 1 ms, so
    // the shown position moves on although nothing was simulated.
    EXPECT_NEAR(player.pos.x, sim.x + offset.x / 5, 1e-4f);

    setvar("physinterp", 0);
    interpphyspos(player);
    // With interpolation off, the simulated position is shown as it is.
    EXPECT_EQ(player.pos, player.simpos);
}

TEST_F(PhysicsMovement, KeysThroughBinds)
{
    // The key codes need names before they can be bound, so the keymap commands run first.
    runscript("keymap 119 W; keymap 115 S; keymap 97 A; keymap 100 D; keymap 32 SPACE");
    runscript("bind W forward; bind S backward; bind A left; bind D right; bind SPACE jump");
    const int w = 119, s = 115, a = 97, d = 100, space = 32;

    processkey(w, true);
    EXPECT_EQ(player.move, 1);
    processkey(s, true);
    // While both keys are held the one pressed last wins. Both are remembered, so letting go of
    // one brings the other back instead of stopping the player.
    EXPECT_EQ(player.move, -1);
    processkey(s, false);
    EXPECT_EQ(player.move, 1) << "forward resumes";
    processkey(w, false);
    EXPECT_EQ(player.move, 0);
    EXPECT_FALSE(player.keyforward || player.keybackward);

    processkey(a, true);
    processkey(d, true);
    // Left counts as positive and right as negative.
    EXPECT_EQ(player.strafe, -1);
    processkey(d, false);
    EXPECT_EQ(player.strafe, 1);
    processkey(a, false);
    EXPECT_EQ(player.strafe, 0);

    // Jump: a press counts only when the game allows it (and, without the
    // game, while the player is not dead); a release always clears it.
    processkey(space, true);
    EXPECT_TRUE(player.jumping);
    processkey(space, false);
    EXPECT_FALSE(player.jumping);
    player.state = statedead;
    processkey(space, true);
    EXPECT_FALSE(player.jumping) << "dead";
    player.state = statealive;
    // Up to here the hook is null and the player's own state decides. From here on the game's
    // answer does.
    physgame.canjump = []() { return mayjump; };
    mayjump = false;
    processkey(space, true);
    EXPECT_FALSE(player.jumping) << "refused by the game";
    // Set by hand because the press was refused. The hook still refuses, so this shows that a
    // release does not ask it.
    player.jumping = true;
    processkey(space, false);
    EXPECT_FALSE(player.jumping) << "a release clears";

    physgame.doattack = [](bool down) { attacks.push_back(down); };
    runscript("keymap -1 MOUSELEFT; bind MOUSELEFT attack");
    processkey(-1, true);
    processkey(-1, false);
    // The hook gets both edges of the button, so the game can stop an attack that is held down.
    EXPECT_EQ(attacks, (std::vector<bool>{true, false}));
    // The keymap and binds made above are global and would otherwise outlast the test.
    freekeynodes();
}

TEST_F(PhysicsMovement, PhysTestPrintsPlayerAndCamera)
{
    stand(player, 40, 40);
    physobj camera;
    camera.kind = physcamera;
    // Points at a local object, so the teardown must restore the old camera before anything uses
    // it again.
    curcamera = &camera;
    testing::internal::CaptureStdout();
    runscript("phystest");
    std::string out = testing::internal::GetCapturedStdout();
    std::regex line("PHYS\\((pl|cam)\\): [a-z ]+, air -?[0-9]+, floor: \\(-?[0-9.]+, -?[0-9.]+, -?[0-9.]+\\), "
                    "vel: \\(-?[0-9.]+, -?[0-9.]+, -?[0-9.]+\\), g: \\(-?[0-9.]+, -?[0-9.]+, -?[0-9.]+\\)\n");
    std::smatch m;
    // A search, so other output may come before the player's line. The match of the rest further
    // down has to cover all of it, which means that the camera's line follows directly and ends
    // the output.
    ASSERT_TRUE(std::regex_search(out, m, line)) << out;
    EXPECT_EQ(m.str(0).substr(0, 20), "PHYS(pl): floor, air");
    // Held in a named string because the next match result refers into it.
    std::string rest = m.suffix();
    ASSERT_TRUE(std::regex_match(rest, m, line)) << out;
    EXPECT_EQ(rest.substr(0, 20), "PHYS(cam): fall, air");
}

TEST_F(PhysicsMovement, StepsAllocateNothing)
{
    struct place
    {
        float y;
        int move;
    } places[] = {{40, 0}, {course::stairslane, 1}, {course::slopelane, 1}, {course::steplane, 1}};
    for(const place &p : places)
    {
        // The first walk fills the caches and grows the grid cells on its
        // way; the same walk again must allocate nothing.
        player.reset();
        stand(player, 80, p.y);
        player.move = static_cast<signed char>(p.move);
        // Copied after settling and before walking, so the second walk repeats the first from an
        // identical state.
        dynent start = player;
        run(player, 200);
        player = start;
        // The grid still holds the player where the first walk ended. It is cleared before the
        // count is read, so the clearing itself is not measured.
        cleardynobjgrid();
        long before = heapallocations();
        run(player, 200);
        // The difference is compared, since the counter also includes the setup and the first
        // walk.
        EXPECT_EQ(heapallocations() - before, 0) << p.y;
    }
}
