// Particle emitters of map entities: one per particle entity, run once a
// frame in fixed emission steps, skipped when far away or out of sight, with
// the time an emitter missed while hidden replayed when it comes back, and
// each one's reach measured once after the world geometry is built. Edit
// mode also shows the entities' names and markers here. Main thread only.
#pragma once

#include "effects/particles/particles.h"
#include "shared/containers.h"
#include "shared/vec.h"

struct worldent;

// The entity's emitter. The box (from particlebounds) is what its
// particles can reach; maxfade stays -1 until the emitter is measured, and
// an emitter that was never measured is never culled.
struct particleemitter : particlebounds
{
    worldent *ent = nullptr;
    vec3f centre;
    float radius = 0;
    ivec3 cullmin, cullmax;   // the box rounded outward, for the visible sets
    int lastemit = 0;         // gamemillis of the last run (or distance skip)
    int lastcull = 0;         // gamemillis of the last time it was out of sight
};

// In entity-list order; valid until the rebuild flag is set.
extern growarray<particleemitter> emitters;
extern bool emittersrebuild;

extern int emitmillis, showparticles, cullparticles, replayparticles, seedparticles, dbgpcull, dbgpseed,
    particlesize;

// The list made anew from the entities (nothing measured yet).
void buildemitters();
// The list emptied; the next frame rebuilds it (world reset, entity edits).
void clearemitters();
// After a full geometry rebuild: every emitter run for `seedparticles` ms
// of emission, only measuring, to find its box and longest fade.
void seedemitters();
// Once a frame, after the camera moved: the emission step, the flares and
// every emitter; in edit mode the entities' names and markers.
void updateparticles();

// ---------------------------------------------------------------------------
// What a particle entity emits

// 0xRGB to 0xRRGGBB, each digit n becoming the byte n x 16 + 15.
int colour12(int c);
// v moved by dist along one axis: dir 0 +z, 1 +x, 2 +y, 3 -z, 4 -x, 5 -y.
vec3f offsetvec(const vec3f &v, int dir, int dist);
// One emission step of a particle entity (its first attribute is the kind).
void makeparticles(const worldent &e);
// Five particles spread over a shape around p (dir & 31: circles,
// cylinders, cones, planes, lines, spheres, squares, or the point itself;
// bit 5 reverses them, bit 6 thins them with distance).
void regularshape(int type, int radius, int colour, int dir, int fade, const vec3f &p, float size, int gravity);
// The editor's description of a particle entity in a 260-byte buffer;
// false when the kind has no form of its own (the caller's generic one then).
bool describeparticleentity(const worldent &e, char *buf);
