#include "shell/clock.h"

#include <SDL.h>
#include <climits>

#include "script/script.h"
#include "shared/containers.h"

// Program-long clock state.
int elapsedmillis = 0, framestep = 0, stepcarry = 0;
bool betweenframes = false, renderedframe = false, minimized = false;
int fpshistory[fpshistorysize], fpspos = 0, framecount = 0;

// The 64-bit clock reads SDL's ticks relative to `clockbase`, plus
// `clockoffset` (the 64-bit clock at the last correction change). The int
// clock is the 64-bit clock minus `clockepoch`, which moves on every re-base.
static long long clockbase = 0, clockoffset = 0, clockepoch = 0, lastclock = 0;
// Filled during static start-up, from other files: built on first use.
static growarray<clockrebasehook> &rebasehooks()
{
    static growarray<clockrebasehook> hooks;
    return hooks;
}
static int fpserror = 0;

static long long readticks() { return (long long)SDL_GetTicks64(); }

// A correction change continues the clock from the current time: no jump.
static void rebaseclockrate()
{
    clockbase = readticks();
    clockoffset = (long long)totalmillis + clockepoch;
}

VARP(maxfps, 0, 200, 1000);
VAR(menufps, 0, 60, 1000);
VARFP(clockerror, 990000, 1000000, 1010000, rebaseclockrate());
VARFP(clockfix, 0, 0, 1, rebaseclockrate());

long long clockmillis64()
{
    long long t = readticks() - clockbase;
    if(clockfix) t = (long long)(double(t) * double(clockerror) * 0.000001);
    t += clockoffset;
    long long now = (long long)totalmillis + clockepoch;
    if(t < now) t = now;
    if(t < lastclock) t = lastclock;
    lastclock = t;
    return t;
}

int clockmillis()
{
    long long t = clockmillis64() - clockepoch;
    // Between two re-bases the int clock stays far below INT_MAX; this bound
    // only matters when nobody re-bases (a loop that never calls the check).
    if(t > INT_MAX) t = INT_MAX;
    return maximum(int(t), totalmillis);
}

bool addclockrebase(clockrebasehook hook)
{
    if(hook) rebasehooks().add(hook);
    return hook != nullptr;
}

int checkclockrebase()
{
    if(totalmillis < clockrebaselimit) return 0;
    int shift = clockrebaselimit;
    clockepoch += shift;
    totalmillis -= shift;
    for(clockrebasehook hook : rebasehooks()) hook(shift);
    return shift;
}

int framelimitrate(bool inmenu, bool isminimized)
{
    if((inmenu || isminimized) && menufps) return maxfps && maxfps < menufps ? maxfps : menufps;
    return maxfps;
}

int framelimitdelay(int limit, int reading)
{
    if(limit <= 0) return 0;
    int delay = 1000 / limit + totalmillis - reading;
    if(delay < 0)
    {
        fpserror = 0;
        return 0;
    }
    // The remainder of 1000 / limit is spread over the frames, so a limit of
    // 60 waits 16 or 17 milliseconds and 60 frames take one second.
    fpserror += 1000 % limit;
    if(fpserror >= limit)
    {
        fpserror -= limit;
        delay++;
    }
    return delay;
}

int gametimestep(int elapsed, int speed, int &carry, bool remote, bool paused)
{
    // 64 bits: a long stall (a suspended machine) times a high speed must not
    // overflow the product.
    long long n = (long long)elapsed * speed + carry;
    long long step = n / 100;
    carry = int(n - 100 * step);
    if(!remote && step > 200) step = 200;
    if(step > INT_MAX) step = INT_MAX;
    if(paused) step = 0;
    return int(step);
}

void resetfpshistory()
{
    for(int &t : fpshistory) t = 1;
    fpspos = 0;
}

void recordframetime(int millis)
{
    if(framecount)
    {
        fpshistory[fpspos] = clampvalue(millis, 1, 1000);
        if(++fpspos >= fpshistorysize) fpspos = 0;
    }
    framecount++;
}

void fpsstats(int &avg, int &bestdiff, int &worstdiff)
{
    int total = 0, best = fpshistory[0], worst = fpshistory[0];
    for(int t : fpshistory)
    {
        total += t;
        best = minimum(best, t);
        worst = maximum(worst, t);
    }
    avg = 60000 / total;
    bestdiff = 1000 / best - avg;
    worstdiff = avg - 1000 / worst;
}

int currentfps(bool latest)
{
    if(latest) return 1000 / fpshistory[(fpspos + fpshistorysize - 1) % fpshistorysize];
    int avg, best, worst;
    fpsstats(avg, best, worst);
    return avg;
}

ICOMMAND(getfps, "i", (int *latest), returnint(currentfps(*latest != 0)));

void resetclocks()
{
    totalmillis = elapsedmillis = framestep = stepcarry = gamemillis = 0;
    framecount = 0;
    fpserror = 0;
    clockepoch = 0;
    lastclock = 0;
    clockbase = readticks();
    clockoffset = 0;
    resetfpshistory();
}
