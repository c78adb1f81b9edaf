// pending: until the particle renderers and dynamic lights exist nothing
// is drawn or lit.
#include "effects/particles_pending.h"

#include "render/camera.h"

// Gives the particle and dynamic-light interface weak definitions that link and run but store and
// draw nothing. An ordinary definition of the same function elsewhere in the program wins at link
// time without a duplicate-symbol error. Only the two yes/no tests compute a result, from flags
// the renderer keeps.
#define PENDING __attribute__((weak))

PENDING bool particlesallowed() { return !noeffects; }
// Builds on particlesallowed, so noeffects stops both, while a reflection pass stops only this
// one.
PENDING bool canemitparticles() { return particlesallowed() && !inreflection; }
PENDING particle *newparticle(const vec3f &from, const vec3f &to, int fade, int type, int colour, float size, int gravity)
{
    (void)from;
    (void)to;
    (void)fade;
    (void)type;
    (void)colour;
    (void)size;
    (void)gravity;
    // The result is null on every call here, so callers must test it before setting an owner.
    return nullptr;
}
PENDING void particlesplash(int type, int colour, int radius, int num, int fade, const vec3f &p, float size, int gravity)
{
    (void)type;
    (void)colour;
    (void)radius;
    (void)num;
    (void)fade;
    (void)p;
    (void)size;
    (void)gravity;
}
PENDING void smoketrail(const vec3f &from, const vec3f &to)
{
    (void)from;
    (void)to;
}
PENDING void adddynlight(const vec3f &o, float radius, const vec3f &colour, int fade, int peak, int flags, float initradius,
                         const vec3f &initcolour, physobj *owner)
{
    (void)o;
    (void)radius;
    (void)colour;
    (void)fade;
    (void)peak;
    (void)flags;
    (void)initradius;
    (void)initcolour;
    (void)owner;
}
PENDING void particlefireball(const vec3f &p, float maxsize, int type, int fade, int colour, float size)
{
    (void)p;
    (void)maxsize;
    (void)type;
    (void)fade;
    (void)colour;
    (void)size;
}
PENDING void removetrackedparticles(physobj *owner) { (void)owner; }
PENDING void removetrackeddynlights(physobj *owner) { (void)owner; }
