// pending: the effects subsystem's dynamic lights; weak so that the real
// definitions take precedence.
#include "effects/dynlights_pending.h"

#define PENDING __attribute__((weak))

PENDING int finddynlights() { return 0; }
PENDING bool getdynlight(int n, vec3f &o, float &radius)
{
    (void)n;
    o = vec3f(0, 0, 0);
    radius = 0;
    return false;
}
PENDING int setdynlightparams(const vertexarray *va)
{
    (void)va;
    return 0;
}
PENDING void dynlightcolorat(const vec3f &o, vec3f &colour, bool hud)
{
    (void)o;
    (void)colour;
    (void)hud;
}
