// The particles and dynamic lights the game adds.
//
// pending: the effects subsystem (the particle renderers and dynamic lights)
// replaces this interim header and its placeholders.
#pragma once

#include "shared/vec.h"

struct physobj;

// Particle renderers by number, as the game uses them.
enum
{
    partblood = 0, partsmoke = 2, partfireball1 = 5, partfireball2 = 6, partfireball3 = 7, partstreak = 8,
    partexplosion = 10, partexplosionblue = 11, partsparks = 12,
    partmuzzleflash1 = 15, partmuzzleflash2 = 16, partmuzzleflash3 = 17
};

// One particle; its owner (when set) keeps it attached to a moving body.
struct particle
{
    physobj *owner = nullptr;
};

// Whether particles may be added now (no extra drawing pass, no shadow map,
// window shown).
bool particlesallowed();
// Whether regular particles (trails, puffs) may be emitted now: as above and
// outside reflection and refraction passes.
bool canemitparticles();
// A particle from `from` to `to` (colour 0xRRGGBB); may return null.
particle *newparticle(const vec3f &from, const vec3f &to, int fade, int type, int colour, float size, int gravity = 0);
// A burst of `num` particles at random points within radius of p.
void particlesplash(int type, int colour, int radius, int num, int fade, const vec3f &p, float size, int gravity);
// A smoke trail between two points.
void smoketrail(const vec3f &from, const vec3f &to);
// A fireball at p growing to maxsize; fade -1: (maxsize - size) x 20 ms.
void particlefireball(const vec3f &p, float maxsize, int type, int fade, int colour, float size);
// Removes the particles of an owner (null: of every owner).
void removetrackedparticles(physobj *owner);

// Dynamic-light flags.
enum { dynlightflash = 4 };
// A dynamic light at o growing from the initial radius and colour to its
// own, kept `peak` ms and faded over `fade` ms; an owner keeps it attached.
void adddynlight(const vec3f &o, float radius, const vec3f &colour, int fade, int peak, int flags, float initradius,
                 const vec3f &initcolour, physobj *owner);
// Removes the dynamic lights of an owner (null: of every owner).
void removetrackeddynlights(physobj *owner);
