// pending: the lighting subsystem replaces these placeholders; they are weak
// so that a real definition takes precedence.
#include "lighting/light_pending.h"

#define PENDING __attribute__((weak))

PENDING void deletelightmaptextures() {}
PENDING void applylightmaps() {}

PENDING void computelightat(const vec3f &pos, vec3f &colour, vec3f &dir, bool fast, dynent *t, float minambient)
{
    (void)pos;
    (void)fast;
    (void)t;
    (void)minambient;
    colour = vec3f(1, 1, 1);
    dir = vec3f(0, 0, 1);
}
