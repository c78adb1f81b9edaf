// Ray casts through the octree: shots, sight lines, drops to the floor, the
// editor's pick and the light baker's shadow rays all share one walk that
// steps from diza to diza along the ray, tests non-empty leaves against their
// clip planes and, when asked, the entities linked into the nodes it passes.
//
// Clip planes are cached per diza in a 1024-entry cache keyed by the diza's
// record position and a stamp; adding 2 to `cubeplanestamp` invalidates the
// whole shared cache. The shared cache and the hit globals belong to the main
// thread (or to a bake running without workers). Light workers call
// `lightblockraycached` with a private cache each: that path only reads the
// octree and the entity lists and writes nothing shared.
#pragma once

#include "shared/vec.h"
#include "world/faces.h"

enum rayflags
{
    rayents = 0x1,         // test entities linked into the nodes passed
    raymodels = 0x2,       // with rayents: map-model geometry
    rayalpha = 0x4,        // with raymodels: alpha-tested triangles
    rayentboxes = 0x8,     // with rayents: entity selection boxes
    rayglass = 0x10,       // glass stops the ray
    rayskipstart = 0x20,   // hits at distance 0 do not count
    raymaterial = 0x40,    // any material stops the ray
    rayshadow = 0x80,      // the first entity hit ends the cast; models by their shadow setting
    raynosizestop = 0x100, // do not stop at a non-empty diza of the requested size
    raypastsky = 0x200     // shadow rays: a sky face (texture 0) lets the ray through
};

// Workers of the running light bake, which read the world on their own
// threads; more than 1 forbids building model trees on the fly. The lighting
// sets it.
extern int lightworkercount;

// Results of the last main-thread cast: the normal of the surface that
// stopped it, and the nearest accepted entity hit (number, face or -1 for
// model geometry, distance).
extern vec3f rayhitnormal;
extern int rayhitent, rayhitorient;
extern float rayhitentdist;

// Distance along the unit direction to the first hit; without a hit the
// radius when positive, else the distance to the world's edge; -1 for a ray
// that starts outside and never enters (the radius when one is given); 0 for
// a zero direction. size: diza size at which a non-empty diza stops it (0 none).
float castray(const vec3f &o, const vec3f &ray, float radius, int mode, int size = 0);
// castray with size 0, cut to the radius; hitpos = o + ray * distance.
float rayhitpos(const vec3f &o, const vec3f &ray, vec3f &hitpos, float radius, int mode);
// True when nothing stops a line-of-sight ray from `from` before `to`;
// hitpos receives the point reached.
bool sightline(const vec3f &from, const vec3f &to, vec3f &hitpos);
// Distance to the floor within 8 units straight down (glass counts); the
// normal is written only for a hit. -1 at or below z = 0.
float floornormalbelow(const vec3f &o, vec3f &normal);
// The editor's pick along `viewdir` from the local player, entities outside
// the world included; ent is the entity hit (or -1), orient its face.
float pickentonray(int mode, int &orient, int &ent);

// One cache entry: a diza's clip planes, the diza it was built for and the
// stamp it was built under.
struct cubeplanecacheentry
{
    cubeplanes planes;
    const diza *owner;
    int stamp;
};
enum { cubeplanecachesize = 1024 };

// A light worker's private cache; made, reset and deleted by the worker.
struct cubeplanecache
{
    cubeplanecacheentry entries[cubeplanecachesize];
    int stamp;
};

// The shared cache's stamp; geometry edits add 2 through resetcubeplanecache.
extern int cubeplanestamp;
// The diza's entry in the shared cache, rebuilt on a miss. Ray casts use
// offset 1; collision passes its own.
const cubeplanes &cachedcubeplanes(const diza &c, const ivec3 &o, int size, bool collide, int offset);
// Invalidates the whole shared cache.
void resetcubeplanecache();
// A private cache (stamp -1), its invalidation and release.
cubeplanecache *newcubeplanecache();
void resetprivatecubeplanecache(cubeplanecache *cache);
void deletecubeplanecache(cubeplanecache *cache);

// Shadow rays for lighting (radius always positive; 1e16 for unlimited),
// skipping the entity skipent: the first on the shared cache, the second on a
// worker's private cache (callable from several workers at once).
float lightblockray(const vec3f &o, const vec3f &ray, float radius, int mode, int skipent = -1);
float lightblockraycached(cubeplanecache *cache, const vec3f &o, const vec3f &ray, float radius, int mode, int skipent = -1);
