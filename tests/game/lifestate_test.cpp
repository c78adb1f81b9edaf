/*
 * Checks the rules of a player's life state: what reset and the spawn kits leave in it, how armour
 * splits damage, and how pickups change it. The table-driven tests give each row a fresh
 * lifestate, call one method and look at the result. Fixed kits go through expectkit, while modes
 * 7 to 9 draw guns at random and are checked by properties that hold for any draw. The test of the
 * pickup caps carries one lifestate through most of its steps, so their order matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "game/lifestate.h"
#include "shared/random.h"
#include "world/entities.h"

namespace
{
    // gun, armour type, armour, health, ammunition of guns 0..6
    struct kit
    {
        int gun, armourtype, armour, health;
        int ammo[7];
    };

    // Puts the mode in each message, since one loop sends many modes through here. maxhealth is
    // not part of a kit because it must be 100 even where health is not: the insta kit spawns with
    // health 1 out of 100.
    void expectkit(const lifestate &s, const kit &k, int mode)
    {
        EXPECT_EQ(s.gunselect, k.gun) << "mode " << mode;
        EXPECT_EQ(s.armourtype, k.armourtype) << "mode " << mode;
        EXPECT_EQ(s.armour, k.armour) << "mode " << mode;
        EXPECT_EQ(s.health, k.health) << "mode " << mode;
        EXPECT_EQ(s.maxhealth, 100) << "mode " << mode;
        for(int g = 0; g < 7; g++) EXPECT_EQ(s.ammo[g], k.ammo[g]) << "mode " << mode << " gun " << g;
        // Guns past the seven that a kit lists must hold nothing.
        for(int g = 7; g < numguns; g++) EXPECT_EQ(s.ammo[g], 0) << "mode " << mode << " gun " << g;
    }
}

TEST(lifestate, resetstate)
{
    lifestate s;
    // Each field gets a value that differs from the one expected after reset, so a field that
    // reset skips shows up. ammo[9] lies past the kit's seven entries and is caught by the second
    // loop of expectkit.
    s.health = 3;
    s.maxhealth = 200;
    s.armour = 50;
    s.armourtype = 2;
    s.quadmillis = 5;
    s.gunselect = 2;
    s.gunwait = 100;
    s.ammo[3] = 7;
    s.ammo[9] = 2;
    s.reset();
    expectkit(s, {gunpistol, 0, 0, 100, {1, 0, 0, 0, 0, 0, 0}}, 0);
    EXPECT_EQ(s.quadmillis, 0);
    EXPECT_EQ(s.gunwait, 0);
}

// The kit of every mode with a fixed kit, and of numbers outside the table.
TEST(lifestate, spawnkitofeverymode)
{
    const kit fist = {gunfist, 0, 0, 100, {1, 0, 0, 0, 0, 0, 0}};
    const kit normal = {gunpistol, 0, 25, 100, {1, 0, 0, 0, 0, 1, 40}};
    const kit insta = {gunrifle, 0, 0, 1, {1, 0, 0, 0, 100, 0, 0}};
    const kit effic = {gunchaingun, 1, 100, 100, {1, 20, 20, 10, 10, 20, 0}};
    const kit flag = {gunpistol, 0, 50, 100, {1, 0, 0, 0, 0, 1, 40}};
    const kit dmsp = {gunpistol, 0, 25, 100, {1, 0, 0, 0, 0, 1, 80}};
    const kit sp = {gunpistol, 0, 0, 100, {1, 0, 0, 0, 0, 1, 80}};
    struct
    {
        // Rows point at shared kits, so a change to one kit reaches every mode that uses it. Modes
        // 7 to 9 are left out because their guns are random; -4, 23 and 1000 expect the normal kit
        // as the fallback.
        int mode;
        const kit *k;
    } cases[] = {
        {-3, &sp}, {-2, &dmsp}, {-1, &fist}, {0, &normal}, {1, &normal}, {2, &normal}, {3, &insta}, {4, &insta},
        {5, &effic}, {6, &effic}, {10, &normal}, {11, &flag}, {12, &insta}, {13, &flag}, {14, &insta}, {15, &flag},
        {16, &insta}, {17, &effic}, {18, &effic}, {19, &effic}, {20, &flag}, {21, &insta}, {22, &effic},
        {23, &normal}, {-4, &normal}, {1000, &normal},
    };
    for(const auto &c : cases)
    {
        lifestate s;
        s.givespawnkit(c.mode);
        expectkit(s, *c.k, c.mode);
    }
}

// Tactics and capture draw two different guns of 1..5; with no items each
// gets twice its item amount and a grenade comes on top.
TEST(lifestate, randomspawnkits)
{
    // Indexed by gun number; entry 0 is a filler, as the loop over the guns starts at 1.
    const int amount[6] = {0, 10, 20, 5, 5, 10};
    for(int mode : {7, 8, 9})
    {
        bool noitems = mode != 9;
        std::set<std::pair<int, int>> pairs;
        bool sawgrenades = false;
        // Seeding anew for each mode keeps the draws repeatable. With even draws, 300 rounds hit
        // each of the 20 possible pairs about 15 times, enough to expect all of them.
        seedrandom(1234);
        for(int round = 0; round < 300; round++)
        {
            lifestate s;
            s.givespawnkit(mode);
            EXPECT_EQ(s.armourtype, 1);
            EXPECT_EQ(s.armour, 100);
            EXPECT_EQ(s.health, 100);
            EXPECT_EQ(s.ammo[gunfist], 1);
            EXPECT_EQ(s.ammo[gunpistol], 40);
            // These two are fatal because gunselect serves as an index into ammo further down.
            ASSERT_GE(s.gunselect, 1);
            ASSERT_LE(s.gunselect, 5);
            int second = -1;
            for(int g = 1; g <= 5; g++)
            {
                int want = 0, got = s.ammo[g];
                // The extra grenade comes off first, so that the rest can be held against the
                // table: 21 becomes 20, twice 10, if the gun was drawn, and 1 becomes 0 if it was
                // not.
                if(g == gungrenade && noitems) got--;
                if(got == 0) continue;
                want = amount[g] * (noitems ? 2 : 1);
                EXPECT_EQ(got, want) << "mode " << mode << " gun " << g;
                if(g != s.gunselect)
                {
                    EXPECT_EQ(second, -1) << "more than two guns";
                    second = g;
                }
            }
            ASSERT_NE(second, -1) << "mode " << mode;
            // The loop skips guns without ammunition, so the selected gun needs its own check.
            // Where the extra grenade is given, a count of 1 would not prove that the grenade gun
            // was drawn.
            EXPECT_GT(s.ammo[s.gunselect], noitems && s.gunselect == gungrenade ? 1 : 0);
            if(noitems && (s.gunselect == gungrenade || second == gungrenade))
            {
                EXPECT_EQ(s.ammo[gungrenade], 21);
                sawgrenades = true;
            }
            if(!noitems)
            {
                EXPECT_EQ(s.ammo[gungrenade] == 0, s.gunselect != gungrenade && second != gungrenade);
            }
            // The selected gun comes first, so 1 with 2 and 2 with 1 count separately: 5 times 4
            // makes the 20 expected below.
            pairs.insert({s.gunselect, second});
        }
        // Every ordered pair of different guns turns up.
        EXPECT_EQ(pairs.size(), 20u) << "mode " << mode;
        if(noitems)
        {
            EXPECT_TRUE(sawgrenades);
        }
    }
}

TEST(lifestate, damageagainstarmour)
{
    struct
    {
        int armourtype, armour, damage;
        // State after the hit, and the value dodamage returns. In the first row a quarter of 10
        // rounds down to 2, so armour drops from 25 to 23 and the other 8 come off a health of
        // 100.
        int health, armourleft, lost;
    } cases[] = {
        {0, 25, 10, 92, 23, 8},    // blue takes a quarter
        {2, 5, 100, 5, 0, 95},     // no more than the armour left
        {1, 50, 100, 50, 0, 50},   // green takes half
        {2, 100, 100, 75, 25, 25}, // yellow takes three quarters
        {0, 0, 30, 70, 0, 30},
        {1, 100, 0, 100, 100, 0},
        {0, 25, 300, -175, 0, 275},// health may go below 0
    };
    for(const auto &c : cases)
    {
        lifestate s;
        s.armourtype = c.armourtype;
        s.armour = c.armour;
        EXPECT_EQ(s.dodamage(c.damage), c.lost) << c.damage;
        EXPECT_EQ(s.health, c.health) << c.damage;
        EXPECT_EQ(s.armour, c.armourleft) << c.damage;
    }
}

TEST(lifestate, pickupsuptotheircaps)
{
    lifestate s;
    // Health boost: 100/100 -> 150/150 -> 200/200 -> unchanged.
    const int boosts[][2] = {{150, 150}, {200, 200}, {200, 200}};
    for(const auto &b : boosts)
    {
        s.claimitem(enthealthboost);
        EXPECT_EQ(s.maxhealth, b[0]);
        EXPECT_EQ(s.health, b[1]);
    }
    // The boosts have raised maxhealth to 200, so the pack stops there and not at 100.
    s.health = 190;
    s.claimitem(enthealth);
    EXPECT_EQ(s.health, 200);

    // Cartridges add 30 up to 120.
    for(int want : {30, 60, 90, 120, 120})
    {
        s.claimitem(entcartridges);
        EXPECT_EQ(s.ammo[gunpistol], want);
    }
    // Every ammunition type feeds its own gun.
    const int guns[] = {gunshotgun, gunchaingun, gunrocket, gunrifle, gungrenade};
    for(int i = 0; i < 5; i++)
    {
        lifestate a;
        // Relies on the ammunition types being numbered in a row from entshells, in the same order
        // as guns and the first entries of itemtable.
        a.claimitem(entshells + i);
        for(int g = 0; g < numguns; g++)
            EXPECT_EQ(a.ammo[g], g == guns[i] ? itemtable[i].add : g == gunfist ? 1 : 0) << "type " << entshells + i;
    }

    // Green armour over yellow takes the type; the amount stays capped.
    s.claimitem(entyellowarmour);
    EXPECT_EQ(s.armour, 200);
    EXPECT_EQ(s.armourtype, 2);
    s.claimitem(entgreenarmour);
    // The cap of the new type applies even when it lowers the amount, here from 200 to 100.
    EXPECT_EQ(s.armour, 100);
    EXPECT_EQ(s.armourtype, 1);

    for(int want : {20000, 30000, 30000})
    {
        s.claimitem(entquaddamage);
        EXPECT_EQ(s.quadmillis, want);
    }

    // Other types change nothing.
    lifestate before = s;
    for(int type : {0, 3, 7, 19, 30, -1, 255}) s.claimitem(type);
    // Comparing bytes also covers fields that this test never names, but it needs lifestate to
    // stay plain data.
    EXPECT_EQ(memcmp(&before, &s, sizeof(s)), 0);
}

TEST(lifestate, whetherapickupwouldchangeanything)
{
    struct
    {
        int type;
        // Changes a fresh state just before the question is asked. The rows sit on both sides of
        // each limit: over yellow armour, green is refused at 100 points and accepted at 99.
        void (*setup)(lifestate &);
        bool want;
    } cases[] = {
        {enthealth, [](lifestate &) {}, false},
        {enthealth, [](lifestate &s) { s.health = 99; }, true},
        {enthealthboost, [](lifestate &) {}, true},
        {enthealthboost, [](lifestate &s) { s.maxhealth = s.health = 200; }, false},
        {enthealthboost, [](lifestate &s) { s.maxhealth = 200; s.health = 150; }, true},
        {entcartridges, [](lifestate &s) { s.ammo[gunpistol] = 119; }, true},
        {entcartridges, [](lifestate &s) { s.ammo[gunpistol] = 120; }, false},
        {entshells, [](lifestate &s) { s.ammo[gunpistol] = 120; }, true},
        {entgreenarmour, [](lifestate &s) { s.armourtype = 2; s.armour = 100; }, false},
        {entgreenarmour, [](lifestate &s) { s.armourtype = 2; s.armour = 99; }, true},
        {entgreenarmour, [](lifestate &s) { s.armourtype = 1; s.armour = 100; }, false},
        {entgreenarmour, [](lifestate &s) { s.armourtype = 0; s.armour = 100; }, true},
        {entyellowarmour, [](lifestate &s) { s.armourtype = 2; s.armour = 200; }, false},
        {entyellowarmour, [](lifestate &s) { s.armourtype = 1; s.armour = 100; }, true},
        {entquaddamage, [](lifestate &s) { s.quadmillis = 29999; }, true},
        {entquaddamage, [](lifestate &s) { s.quadmillis = 30000; }, false},
        {entteleport, [](lifestate &) {}, false},
        {-1, [](lifestate &) {}, false},
    };
    for(const auto &c : cases)
    {
        lifestate s;
        c.setup(s);
        EXPECT_EQ(s.mayclaimitem(c.type), c.want) << "type " << c.type << " armour " << s.armourtype << "/" << s.armour;
    }
}
