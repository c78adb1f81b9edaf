// Recording stand-ins of the effects the game adds: wraps of the library's
// particle functions, decals and dynamic lights.
#include "effectsrecorder.h"

#include "effects/decals.h"
#include "effects/particles/particles.h"

// The three records only grow in the code here, so a test that counts effects has to empty them
// first or compare with the count it started from.
std::vector<recordeddecal> recordeddecals;
std::vector<recordedparticle> recordedparticles;
int recordedlights = 0;

// C linkage keeps the symbol exactly as spelled, which is what the linker's wrap option looks for:
// the prefix, then the mangled C++ name. The mangled part encodes the parameter types, so a
// changed signature needs a new name here too.
extern "C" void __wrap__Z8adddecaliRK5vec3fS1_fii(int type, const vec3f &center, const vec3f &surface, float radius,
                                                  int colour, int info)
{
    (void)surface;
    (void)colour;
    (void)info;
    recordeddecals.push_back({type, center, radius});
}

// One particle is stored as a count of 1 with its two end points. The caller expects a particle
// back, so it gets the address of a shared dummy.
extern "C" particle *__wrap__Z11newparticleRK5vec3fS1_iiifi(const vec3f &from, const vec3f &to, int fade, int type,
                                                             int colour, float size, int gravity)
{
    (void)fade;
    (void)colour;
    (void)size;
    (void)gravity;
    recordedparticles.push_back({type, 1, from, to});
    return &dummyparticle;
}

// A splash becomes one entry however many particles it asks for: with num 20 the vector grows by
// one and that entry holds 20. It has a single origin, so from and to are both p.
extern "C" void __wrap__Z14particlesplashiiiiiRK5vec3ffi(int type, int colour, int radius, int num, int fade, const vec3f &p,
                                                        float size, int gravity)
{
    (void)colour;
    (void)radius;
    (void)fade;
    (void)size;
    (void)gravity;
    recordedparticles.push_back({type, num, p, p});
}

extern "C" void __wrap__Z11adddynlightRK5vec3ffS1_iiifS1_P7physobj(const vec3f &o, float radius, const vec3f &colour,
                                                                   int fade, int peak, int flags, float initradius,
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
    recordedlights++;
}
