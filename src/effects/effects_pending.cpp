// pending: the effects subsystem replaces these placeholders; they are weak so
// that a real definition takes precedence.
#include "effects/effects_pending.h"

#include "world/worldops.h"

// Supplies bodies that do nothing, so callers link and run while these effects draw nothing; one
// of them is also registered for map resets.
#define PENDING __attribute__((weak))

PENDING void initparticles() {}
PENDING void initdecals() {}
PENDING void updateparticles() {}
PENDING void cleanupparticles() {}
PENDING void cleanupdecals() {}
PENDING void cleanupblobs() {}
PENDING void cleanupsky() {}
PENDING void cleanreflections() {}
// The registration runs during static initialisation, and the bool exists to hold that call. The
// address passed is whichever definition the linker chose, so a strong cleanreflections gets
// registered without a change here.
static bool reflectionscleared = addmapreset(mapresetreflections, cleanreflections);
PENDING void cleanupglare() {}
PENDING void cleanupdepthfx() {}
PENDING void particletextcopy(const vec3f &pos, const char *text, int fade, int colour, float size, int gravity)
{
    (void)pos;
    (void)text;
    (void)fade;
    (void)colour;
    (void)size;
    (void)gravity;
}
PENDING void renderblob(int type, const vec3f &o, float radius, float fade)
{
    (void)type;
    (void)o;
    (void)radius;
    (void)fade;
}
PENDING void endblobs() {}
PENDING void particletextframe(const vec3f &pos, const char *text, int colour)
{
    (void)pos;
    (void)text;
    (void)colour;
}
