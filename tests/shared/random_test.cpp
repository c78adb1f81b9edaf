/*
 * Holds the seeded generator to the same output, number for number, as std::mt19937 and checks the
 * ranges of its helper functions.
 */
#include <gtest/gtest.h>

#include <random>

#include "shared/random.h"

TEST(random, matchesthestandardmersennetwister)
{
    for(uint seed : { 5489U, 1U, 0xDEADBEEFU })
    {
        seedrandom(seed);
        std::mt19937 reference(seed);
        // Three full rounds of the state: the 625th output reuses word 0.
        for(int i = 0; i < 3 * 624 + 5; i++) ASSERT_EQ(nextrandom(), reference()) << "seed " << seed << " call " << i;
    }
}

TEST(random, tenthousandthoutputofthedefaultseed)
{
    seedrandom(5489);
    uint v = 0;
    for(int i = 0; i < 10000; i++) v = nextrandom();
    EXPECT_EQ(v, 4123659995U);
}

TEST(random, rangedhelpers)
{
    seedrandom(42);
    for(int i = 0; i < 1000; i++)
    {
        // A bound of 1 leaves 0 as the sole result. randombelow stays under its limit, while
        // randomscaled may return it.
        EXPECT_EQ(randombelow(1), 0);
        int r = randombelow(7);
        EXPECT_TRUE(r >= 0 && r < 7);
        float f = randomscaled(2.5f);
        EXPECT_TRUE(f >= 0 && f <= 2.5f);
    }
}
