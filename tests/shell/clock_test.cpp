// The frame clock: limiter, game-time step, frame history.
#include <gtest/gtest.h>

#include <vector>

#include "script/script.h"
#include "shell/clock.h"
#include "shell/mainloop.h"

TEST(framelimit, ratechoice)
{
    struct { int maxfps, menufps; bool inmenu, minimised; int limit; } cases[] = {
        { 0, 0, false, false, 0 },
        { 0, 0, true, false, 0 },
        { 200, 60, false, false, 200 },
        { 200, 60, true, false, 60 },
        { 30, 60, true, false, 30 },
        { 0, 60, true, false, 60 },
        { 200, 60, false, true, 60 },
        { 200, 0, true, false, 200 },
    };
    int savedmax = maxfps, savedmenu = menufps;
    for(const auto &c : cases)
    {
        maxfps = c.maxfps;
        menufps = c.menufps;
        EXPECT_EQ(framelimitrate(c.inmenu, c.minimised), c.limit) << c.maxfps << " " << c.menufps << " " << c.inmenu;
    }
    maxfps = savedmax;
    menufps = savedmenu;
}

TEST(framelimit, sixtyframestakeonesecond)
{
    resetclocks();
    // Each frame starts exactly where the previous wait ended.
    int total = 0;
    std::vector<int> waits;
    for(int i = 0; i < 60; i++)
    {
        int delay = framelimitdelay(60, totalmillis);
        waits.push_back(delay);
        total += delay;
        totalmillis += delay;
    }
    EXPECT_EQ(total, 1000);
    for(int w : waits) EXPECT_TRUE(w == 16 || w == 17) << w;
    EXPECT_EQ(framelimitdelay(0, totalmillis), 0);
}

TEST(framelimit, slowframeresetscarry)
{
    resetclocks();
    totalmillis = 1000;
    EXPECT_EQ(framelimitdelay(60, 1000), 16);        // carry 40
    EXPECT_EQ(framelimitdelay(60, 1000 + 30), 0);    // took 30 ms: no wait, carry cleared
    EXPECT_EQ(framelimitdelay(60, 1000), 16);        // carry starts again from 0
    EXPECT_EQ(framelimitdelay(60, 1000), 17);        // 80 >= 60: one more
    EXPECT_EQ(framelimitdelay(60, 1000 + 10), 7);    // 10 of the 16 already spent; carry 60 adds one
}

TEST(gametimestep, speedcarrycapandpause)
{
    int carry = 0;
    std::vector<int> steps;
    for(int i = 0; i < 4; i++) steps.push_back(gametimestep(15, 50, carry, false, false));
    EXPECT_EQ(steps, (std::vector<int>{ 7, 8, 7, 8 }));
    EXPECT_EQ(carry, 0);

    carry = 0;
    EXPECT_EQ(gametimestep(5000, 100, carry, false, false), 200);    // a stall in local play
    EXPECT_EQ(gametimestep(5000, 100, carry, true, false), 5000);    // remote: not capped
    EXPECT_EQ(gametimestep(33, 100, carry, false, true), 0);         // paused
    EXPECT_EQ(carry, 0);
    EXPECT_EQ(gametimestep(15, 50, carry, false, true), 0);          // the carry is kept while paused
    EXPECT_EQ(carry, 50);
    EXPECT_EQ(gametimestep(15, 50, carry, false, false), 8);

    carry = 0;
    EXPECT_EQ(gametimestep(1, 33, carry, false, false), 0);
    EXPECT_EQ(carry, 33);
    // Days of stall at the highest speed must not overflow.
    carry = 0;
    EXPECT_EQ(gametimestep(1 << 30, 1000, carry, true, false), 2147483647);
}

TEST(gametimestep, loopadvancesclocks)
{
    extern int gamespeed;
    resetclocks();
    int savedspeed = gamespeed;
    gamespeed = 100;
    advanceclocks(5000);
    EXPECT_EQ(totalmillis, 5000);
    EXPECT_EQ(elapsedmillis, 5000);
    EXPECT_EQ(gamemillis, 200);
    advanceclocks(5033);
    EXPECT_EQ(gamemillis, 233);
    gamespeed = savedspeed;
}

TEST(fpshistory, recordandstats)
{
    resetclocks();
    recordframetime(5000);        // the first frame is not recorded
    EXPECT_EQ(fpspos, 0);
    EXPECT_EQ(fpshistory[0], 1);
    recordframetime(5000);
    recordframetime(0);
    EXPECT_EQ(fpshistory[0], 1000);
    EXPECT_EQ(fpshistory[1], 1);
    EXPECT_EQ(fpspos, 2);
    for(int i = 0; i < 60; i++) recordframetime(i % 2 ? 10 : 20);
    EXPECT_EQ(fpspos, 2);
    int avg, best, worst;
    fpsstats(avg, best, worst);
    EXPECT_EQ(avg, 60000 / 900);
    EXPECT_EQ(best, 100 - avg);
    EXPECT_EQ(worst, avg - 50);
    EXPECT_EQ(currentfps(true), 1000 / fpshistory[1]);
    EXPECT_EQ(currentfps(false), avg);
}

TEST(clock, neverrunsbackwards)
{
    resetclocks();
    totalmillis = 100000;   // far ahead of the real clock
    EXPECT_GE(clockmillis(), 100000);
    int a = clockmillis();
    clockfix = 1;
    clockerror = 990000;
    int b = clockmillis();
    EXPECT_GE(b, a);
    clockfix = 0;
    clockerror = 1000000;
    resetclocks();
}

namespace
{
    // The hook stays registered for the later tests of the program, whose
    // re-bases it goes on adding up.
    long long rebasedby = 0;
    void onrebase(int shift) { rebasedby += shift; }
}

TEST(clock, rebasekeepsdifferences)
{
    resetclocks();
    addclockrebase(onrebase);
    rebasedby = 0;
    totalmillis = clockrebaselimit - 10;
    EXPECT_EQ(checkclockrebase(), 0);
    totalmillis = clockrebaselimit + 500;
    long long before = clockmillis64();
    int shift = checkclockrebase();
    EXPECT_EQ(shift, clockrebaselimit);
    EXPECT_EQ(rebasedby, shift);
    EXPECT_EQ(totalmillis, 500);
    // The 64-bit clock continues; the int clock follows the new base.
    EXPECT_GE(clockmillis64(), before);
    EXPECT_GE(clockmillis(), 500);
    EXPECT_LT(clockmillis(), 500 + 100000);
    resetclocks();
}

TEST(clock, correctionchangesafterarebasecontinuethetime)
{
    // The settings' own change handlers re-base the rate; after the int
    // clock moved back they must continue from the moved time, not jump by
    // the shift.
    initargidents();
    resetclocks();
    totalmillis = clockrebaselimit + 500;
    ASSERT_EQ(checkclockrebase(), clockrebaselimit);
    for(const char *change : { "clockerror 990000; clockfix 1", "clockerror 1010000", "clockfix 0; clockerror 1000000" })
    {
        runscript(change);
        int now = clockmillis();
        EXPECT_GE(now, 500) << change;
        EXPECT_LT(now, 500 + 600000) << change;
        totalmillis = now;
    }
    resetclocks();
}
