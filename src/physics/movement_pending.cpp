// pending: the movement step replaces this placeholder with its own straight
// move; this one steps and tests the world the same way.
#include "physics/movement_pending.h"

#include <cmath>

#include "physics/physics.h"

#define PENDING __attribute__((weak))

PENDING bool stepmove(physobj &obj, const vec3f &dir, float dist, float steplen)
{
    if(dist <= 0 || steplen <= 0) return true;
    int steps = int(std::ceil(dist / steplen));
    vec3f step = dir * (dist / steps);
    for(int i = 0; i < steps; i++)
    {
        obj.pos += step;
        if(collideobj(obj, step, 0, false, false))
        {
            obj.pos -= step;
            return false;
        }
    }
    return true;
}
