// The physics frame: fixed steps of at most 5 ms of game time whatever the
// frame rate, display positions interpolated between the last two steps, and
// the commands that turn held keys into the local player's movement input.
#include <cstdio>

#include "game/session.h"
#include "physics/physics_local.h"
#include "render/render.h"
#include "script/script.h"
#include "shared/runtime.h"

int physstepmillis = 5, physstepcount = 0, lastphysstep = 0;

VAR(physinterp, 0, 1, 1);

void startphysframe()
{
    int d = gamemillis - lastphysstep;
    if(d > 0)
    {
        physstepmillis = clampvalue(gamespeed * 5 / 100, 1, 5);
        physstepcount = (d + physstepmillis - 1) / physstepmillis;
        lastphysstep += physstepcount * physstepmillis;
    }
    else physstepcount = 0;
    cleardynobjgrid();
}

void interpphyspos(physobj &obj)
{
    obj.pos = obj.simpos;
    int ahead = lastphysstep - gamemillis;
    if(ahead > 0 && physinterp) obj.pos += obj.interpoffset * (float(minimum(ahead, physstepmillis)) / physstepmillis);
}

namespace
{

// This frame's steps on obj; a local object runs them from its simulated
// position and is left at its display position.
template<class F> void runsteps(physobj &obj, bool local, F step)
{
    keepfinite(obj);
    if(physstepcount <= 0)
    {
        if(local) interpphyspos(obj);
        return;
    }
    if(local) obj.pos = obj.simpos;
    for(int i = 1; i < physstepcount; i++) step();
    vec3f before = obj.pos;
    step();
    if(local)
    {
        obj.simpos = obj.pos;
        obj.interpoffset = before - obj.simpos;
        interpphyspos(obj);
    }
}

} // namespace

void stepphysobj(physobj &obj, int substeps, bool local)
{
    runsteps(obj, local, [&]() { movephysobj(obj, substeps); });
}

bool stepbouncer(physobj &obj)
{
    bool hit = false;
    runsteps(obj, true, [&]() { hit = bouncemove(obj, physstepmillis / 1000.0f, 0.8f) || hit; });
    return hit;
}

namespace
{

// A movement key: its own flag, and the input falls back to the opposite key
// while that one is still held.
void holdkey(bool down, bool &key, bool opposite, signed char &input, int towards)
{
    key = down;
    input = static_cast<signed char>(down ? towards : opposite ? -towards : 0);
}

} // namespace

ICOMMAND(forward, "D", (int *down), {
    if(localplayer) holdkey(*down != 0, localplayer->keyforward, localplayer->keybackward, localplayer->move, 1);
});
ICOMMAND(backward, "D", (int *down), {
    if(localplayer) holdkey(*down != 0, localplayer->keybackward, localplayer->keyforward, localplayer->move, -1);
});
ICOMMAND(left, "D", (int *down), {
    if(localplayer) holdkey(*down != 0, localplayer->keyleft, localplayer->keyright, localplayer->strafe, 1);
});
ICOMMAND(right, "D", (int *down), {
    if(localplayer) holdkey(*down != 0, localplayer->keyright, localplayer->keyleft, localplayer->strafe, -1);
});

ICOMMAND(jump, "D", (int *down), {
    if(!localplayer) return;
    // Releases always get through, so a jump never stays requested.
    if(*down && !(physgame.canjump ? physgame.canjump() : localplayer->state != statedead)) return;
    localplayer->jumping = *down != 0;
});

ICOMMAND(attack, "D", (int *down), {
    if(physgame.doattack) physgame.doattack(*down != 0);
});

namespace
{

void printphys(const char *who, const physobj &d)
{
    std::printf("PHYS(%s): %s, air %d, floor: (%f, %f, %f), vel: (%f, %f, %f), g: (%f, %f, %f)\n", who,
                d.physstate < 8 ? physstatenames[d.physstate] : "?", d.airtime, d.floornormal.x, d.floornormal.y,
                d.floornormal.z, d.vel.x, d.vel.y, d.vel.z, d.fallvel.x, d.fallvel.y, d.fallvel.z);
}

} // namespace

ICOMMAND(phystest, "", (), {
    if(localplayer) printphys("pl", *localplayer);
    if(curcamera) printphys("cam", *curcamera);
    std::fflush(stdout);
});
