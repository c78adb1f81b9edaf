// The dynamic entity record.
#include "physics/dynent.h"

#include "models/ragdoll.h"
#include "physics/physics.h"

// Releases a dynent's ragdoll along with it and puts motion, input and animation back to a falling
// start state, which the constructor shares.
dynent *localplayer = nullptr;

dynent::~dynent()
{
    if(ragdoll) deleteragdolldata(ragdoll);
}

void dynent::reset()
{
    vel = fallvel = vec3f(0, 0, 0);
    airtime = 0;
    inliquid = 0;
    jumping = false;
    move = strafe = 0;
    keyleft = keyright = keyforward = keybackward = false;
    physstate = physfall;
    floornormal = vec3f(0, 0, 1);
    for(animblend &b : animblends) b.switchtime = -1;
}
