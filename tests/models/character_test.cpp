// Characters' anim words and flags from their state: death with and without
// ragdolls, pain, attacks, the movement overlay, liquids, the override and
// the lagged fade.
#include <gtest/gtest.h>

#include <functional>

#include "models/animmodel.h"
#include "models/character.h"
#include "models/ragdoll.h"
#include "physics/dynent.h"
#include "shell/clock.h"

namespace {

// Feeds hand-built dynents to characterposeof and checks the anim word, base time, position,
// angles, fade and flags it returns, and what it does to the dynent's ragdoll. The tests call it
// directly with times measured back from a fixed clock, so a case differs from its neighbours only
// by state and age. The clock and the override are globals that characterposeof depends on besides
// its arguments, which is why the fixture sets the one and resets the other around each test.
struct CharacterAnim : testing::Test
{
    int savedmillis = 0;
    void SetUp() override
    {
        savedmillis = gamemillis;
        // With the clock this high, a last action or pain of 0 lies 100000 ms back, far beyond the
        // 500 ms attack delay, so 0 serves as "never happened" in the tables below.
        gamemillis = 100000;
    }
    void TearDown() override
    {
        gamemillis = savedmillis;
        // TearDown also runs after a failed assertion, so an override set by one test cannot reach
        // the next.
        animoverride = 0;
    }
};

// The primary and secondary animation of a word: id and the loop and
// last-frame flags.
int primary(int anim) { return anim & (animindex | animloop | animlast); }
// The second animation sits in the same word, animsecondary bits up; shifting it down first lets
// the same mask read it. For an attack while moving, primary gives 14 and this gives 3 | animloop.
int secondary(int anim) { return (anim >> animsecondary) & (animindex | animloop | animlast); }

TEST_F(CharacterAnim, StatesToWords)
{
    const int now = 100000, idle = 2 | animloop, attack = 14, hold = 9 | animloop;
    struct
    {
        // Cases change the dynent through setup and pass the other inputs as plain numbers; the
        // last three fields are the expected result. A hold of 0 asks for no held animation and
        // gives idle, and a negative attack forces its animation with no delay to end it.
        const char *what;
        std::function<void(dynent &)> setup;
        // Death and pain are both timed from lastpain. Pain 299 ms old hides an attack begun 10 ms
        // ago, while at 300 ms the attack shows; an attack 600 ms old has outlived its delay of
        // 500.
        int hold, attack, attackdelay, lastaction, lastpain;
        // Movement is primary over idle but drops to the secondary half while an attack plays. The
        // base time is the start of a timed animation and 0 for the idle and movement loops.
        int primary, secondary, basetime;
    } cases[] = {
        {"idle", [](dynent &) {}, 0, attack, 500, 0, 0, idle, idle, 0},
        {"holding", [](dynent &) {}, hold, attack, 500, 0, 0, hold, idle, 0},
        {"dead 999 ms", [](dynent &d) { d.state = statedead; }, 0, attack, 500, 0, now - 999, 1, idle, now - 999},
        {"dead 1001 ms", [](dynent &d) { d.state = statedead; }, 0, attack, 500, 0, now - 1001, 0 | animloop, idle, now - 1001},
        {"pain at 299 ms", [](dynent &) {}, 0, attack, 500, now - 10, now - 299, 21, idle, now - 299},
        {"no pain at 300 ms", [](dynent &) {}, 0, attack, 500, now - 10, now - 300, attack, idle, now - 10},
        {"attack over", [](dynent &) {}, 0, attack, 500, now - 600, now - 1000, idle, idle, 0},
        {"forced attack", [](dynent &) {}, 0, -(15 | animloop), 0, now - 5000, now - 6000, 15 | animloop, idle, now - 5000},
        {"monsters do not attack by delay", [](dynent &d) { d.kind = physmonster; }, 0, attack, 500, now - 10, 0, idle, idle, 0},
        {"forward while idle", [](dynent &d) { d.move = 1; }, 0, attack, 500, 0, 0, 3 | animloop, idle, 0},
        {"attack while moving", [](dynent &d) { d.move = 1; }, 0, attack, 500, now - 10, 0, attack, 3 | animloop, now - 10},
        {"strafing left", [](dynent &d) { d.strafe = 1; }, 0, attack, 500, 0, 0, 5 | animloop, idle, 0},
        {"strafing right and back", [](dynent &d) { d.strafe = -1; d.move = -1; }, 0, attack, 500, 0, 0, 6 | animloop, idle, 0},
        {"backward", [](dynent &d) { d.move = -1; }, 0, attack, 500, 0, 0, 4 | animloop, idle, 0},
        {"in the air", [](dynent &d) { d.airtime = 101; d.move = 1; }, 0, attack, 500, 0, 0, 22 | animlast, idle, 0},
        {"sinking", [](dynent &d) { d.inliquid = 4; d.physstate = physfall; }, 0, attack, 500, 0, 0, 23 | animloop, idle, 0},
        {"rising", [](dynent &d) { d.inliquid = 4; d.physstate = physfloat; d.vel.z = 5; }, 0, attack, 500, 0, 0, 24 | animloop, idle, 0},
        {"swimming", [](dynent &d) { d.inliquid = 4; d.physstate = physfall; d.move = 1; }, 0, attack, 500, 0, 0, 24 | animloop, idle, 0},
        {"standing in water", [](dynent &d) { d.inliquid = 4; d.physstate = physfloor; }, 0, attack, 500, 0, 0, idle, idle, 0},
        {"editing", [](dynent &d) { d.state = stateediting; }, 0, attack, 500, 0, 0, 25 | animloop, idle, 0},
        {"spectating", [](dynent &d) { d.state = statespectator; }, 0, attack, 500, 0, 0, 25 | animloop, idle, 0},
        {"lagged", [](dynent &d) { d.state = statelagged; }, 0, attack, 500, 0, 0, 26 | animloop, idle, 0},
    };
    for(auto &c : cases)
    {
        dynent d;
        // Not a player: no taunt time is read.
        d.kind = physmovable;
        // Runs after the default kind is set, so a case can replace it, as the monster case does.
        c.setup(d);
        characterpose p = characterposeof(&d, c.hold, c.attack, c.attackdelay, c.lastaction, c.lastpain, 1, false);
        EXPECT_EQ(primary(p.anim), c.primary) << c.what;
        EXPECT_EQ(secondary(p.anim), c.secondary) << c.what;
        EXPECT_EQ(p.basetime, c.basetime) << c.what;
        // Compared as two booleans, so the flag must be present on the dead and absent from
        // everyone else.
        EXPECT_EQ((p.anim & animnopitch) != 0, d.state == statedead) << c.what;
        // The last argument above is false, so even the two dead cases must not ask for a ragdoll.
        EXPECT_EQ(p.anim & animragdoll, 0) << c.what;
    }
}

TEST_F(CharacterAnim, OverrideFlagsAndPlacement)
{
    dynent d;
    d.kind = physmovable;
    d.pos = vec3f(10, 20, 30);
    d.eyeheight = 14;
    d.yaw = 45;
    d.pitch = -10;
    animoverride = -1;
    characterpose p = characterposeof(&d, 0, 0, 0, 0, 0, 1, false);
    // An override of -1 shows up as index 127 with the loop flag, whereas the positive 7 further
    // down keeps its own number.
    EXPECT_EQ(primary(p.anim), 127 | animloop);
    // The pose stands at the feet: 30 less the eye height of 14 gives 16. The yaw is turned by a
    // quarter, 45 + 90 = 135, and the pitch passes through unchanged.
    EXPECT_EQ(p.o, vec3f(10, 20, 16));
    EXPECT_EQ(p.yaw, 135);
    EXPECT_EQ(p.pitch, -10);
    // Culled, occluded, queried, lit, shadowed and distance-culled.
    EXPECT_EQ(p.flags, 0x40 | 0x0d | 0x20 | 0x2);
    animoverride = 7;
    EXPECT_EQ(primary(characterposeof(&d, 0, 0, 0, 0, 0, 1, false).anim), 7 | animloop);
    animoverride = 0;
    // Lagged: at most 0.3 opaque and no shadow.
    d.state = statelagged;
    p = characterposeof(&d, 0, 0, 0, 0, 0, 0.8f, false);
    // The fade passed in is capped, not multiplied: 0.8 becomes 0.3, and 0.2 stays 0.2 because it
    // is already lower.
    EXPECT_FLOAT_EQ(p.fade, 0.3f);
    EXPECT_EQ(p.flags & 0x20, 0);
    p = characterposeof(&d, 0, 0, 0, 0, 0, 0.2f, false);
    EXPECT_FLOAT_EQ(p.fade, 0.2f);
}

TEST_F(CharacterAnim, RagdollRequestAndDrop)
{
    const int now = 100000;
    ragdollskel skel;
    // The skeleton is declared before the dynent, so it is destroyed after it and outlasts the
    // ragdolls made from it.
    skel.verts.add();
    dynent d;
    d.kind = physmovable;
    d.state = statedead;
    // Dead with ragdolls and none yet: the request, no pitch, dying.
    characterpose p = characterposeof(&d, 0, 0, 0, 0, now - 50, 1, true);
    EXPECT_EQ(p.anim & (animindex | animragdoll | animnopitch), 1 | animragdoll | animnopitch);
    EXPECT_EQ(p.flags & 0x0d, 0);
    // Once one exists, made after the last pain, it stays and no request is made.
    d.ragdoll = initragdolldata(&skel, 1);
    // Ten milliseconds after the pain at now - 50, so this ragdoll belongs to the current death.
    // Moving the pain to now - 30 in the later call makes the same ragdoll the older of the two.
    d.ragdoll->millis = now - 40;
    p = characterposeof(&d, 0, 0, 0, 0, now - 50, 1, true);
    EXPECT_EQ(p.anim & (animindex | animragdoll | animnopitch), 1 | animnopitch);
    ASSERT_TRUE(d.ragdoll);
    // One older than the last pain goes and a new one is asked for.
    p = characterposeof(&d, 0, 0, 0, 0, now - 30, 1, true);
    EXPECT_FALSE(d.ragdoll);
    EXPECT_TRUE(p.anim & animragdoll);
    // Respawned, or ragdolls switched off: the ragdoll goes.
    for(bool alive : {true, false})
    {
        d.ragdoll = initragdolldata(&skel, 1);
        d.ragdoll->millis = now;
        d.state = alive ? statealive : statedead;
        // The flag serves as state and as ragdoll switch, so each pass has one reason to drop the
        // ragdoll: first a living character with ragdolls on, then a dead one with them off.
        characterposeof(&d, 0, 0, 0, 0, now - 50, 1, alive);
        EXPECT_FALSE(d.ragdoll) << alive;
    }
}

} // namespace
