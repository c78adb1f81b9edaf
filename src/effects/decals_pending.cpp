// pending: until the decal renderers exist nothing is drawn.
#include "effects/decals_pending.h"

#define PENDING __attribute__((weak))

PENDING int decals = 1;
PENDING int maxdecaldistance = 512;
PENDING void adddecal(int type, const vec3f &center, const vec3f &surface, float radius, int colour, int info)
{
    (void)type;
    (void)center;
    (void)surface;
    (void)radius;
    (void)colour;
    (void)info;
}
