/*
 * Stores the clocks, window size, stop flags and the hooks through which other layers supply
 * behaviour. Callers go through functions here that give a quiet default while a hook is null.
 */
#include "shared/runtime.h"

#include "shared/channel.h"

int totalmillis = 0, gamemillis = 0;
int screenw = 0, screenh = 0;

static progresshook progress = nullptr;

bool setprogresshook(progresshook hook)
{
    progress = hook;
    return true;
}

void showprogress(float fraction, const char *caption, unsigned int mapshot, bool forcebackground)
{
    if(progress) progress(fraction, caption, mapshot, forcebackground);
}

std::atomic<int> quitsignalled(0);
std::atomic<int> scriptrunning(0), scriptinterrupted(0);

bool takescriptinterrupt()
{
    // The signal is spent on the script.
    return scriptinterrupted.exchange(0) != 0;
}

void passonscriptinterrupt()
{
    // The running test comes first so that an active script keeps its interrupt. The exchange
    // reads and clears in one step, so one interrupt raises the quit only once.
    if(!scriptrunning && scriptinterrupted.exchange(0)) quitsignalled = 1;
}

quithook quitsignalhandler = nullptr;

bool setquitsignalhook(quithook hook)
{
    quitsignalhandler = hook;
    return true;
}

static remotegamehook remotegame = nullptr;

bool setremotegamehook(remotegamehook hook)
{
    remotegame = hook;
    return true;
}

bool isremotegame(bool complain)
{
    bool remote = remotegame && remotegame();
    if(remote && complain) conprintf(conmsgerror, "operation not available in multiplayer");
    return remote;
}
