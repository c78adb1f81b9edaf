// The physics object record.
#include "physics/physics.h"

const char *const physstatenames[8] = {"float", "fall", "slide", "slope", "floor", "step up", "step down", "bounce"};

// Since pos is the eye point, eyeheight 14 reaches down to the feet and headroom 1 up to the top,
// which makes the box 15 units tall and 8.2 wide.
void physobj::reset()
{
    pos = vel = fallvel = interpoffset = simpos = vec3f(0, 0, 0);
    yaw = pitch = roll = 0;
    maxspeed = 100;
    airtime = 0;
    radius = xradius = yradius = 4.1f;
    eyeheight = 14;
    headroom = 1;
    zmargin = 0;
    floornormal = vec3f(0, 0, 1);
    inliquid = 0;
    jumping = false;
    move = strafe = 0;
    physstate = physfall;
    state = statealive;
    editstate = statealive;
    kind = physplayer;
    collidetype = collideellipse;
    blocked = false;
}
