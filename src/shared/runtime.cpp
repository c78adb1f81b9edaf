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

volatile sig_atomic_t quitsignalled = 0;
volatile sig_atomic_t scriptrunning = 0, scriptinterrupted = 0;

bool takescriptinterrupt()
{
    if(!scriptinterrupted) return false;
    // The signal is spent on the script.
    quitsignalled = 0;
    scriptinterrupted = 0;
    return true;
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
