// The light at a point: what entities, models and HUD previews, which are not
// lightmapped, take from the place where they stand. A colour (each channel
// up to 1.5) and a dominant direction come from the map's light entities
// (radius falloff, spotlight cones, shadow rays), the sun and a floor of
// ambient or sky light.
//
// The light cache lists, per square cell of the world's x-y plane (2^
// `lightcachesize` units; height is not part of the key), the light entities
// that can reach it: 1024 direct-mapped slots, filled on lookup, where
// colliding cells evict each other. Main thread, except that bake workers
// look up and refill cells while holding `lightdatalock`.
#pragma once

#include "shared/containers.h"
#include "shared/geom.h"

struct dynent;
struct worldent;
struct cubeplanecache;

// One cell of the cache: its key (x -1 when empty) and its light entities.
struct lightcacheentry
{
    int x = -1, y = -1;
    growarray<int> lights;
};
enum { lightcachecells = 1024 };

// Cell size as a power of two; changing it empties the cache.
extern int lightcachesize;
// Light and sky rays pass faces with the sky texture.
extern int skytexturelight;

// The light colour and direction at a point, each channel at least
// minambient. fast takes the one-ray sky test; a target (the dynent being
// lit) switches the floor to the 17-ray sky sampler.
void computelightat(const vec3f &pos, vec3f &colour, vec3f &dir, bool fast, dynent *t, float minambient);
// As computelightat for a world entity (its number skipped by the shadow
// rays, -1 none); a target always takes the sky sampler.
void computelightat(const vec3f &pos, vec3f &colour, vec3f &dir, bool fast, int target, float minambient);
// The light entity (or `sunlightent`) lighting a surface at p with that
// normal most; null when none reaches it.
const worldent *brightestlightat(const vec3f &p, const vec3f &normal);
// The light entities that may reach cell (x, y); valid until a lookup
// evicts the cell. Callers on bake workers hold `lightdatalock`.
const growarray<int> &lightcachelookup(int x, int y);
// A light entity of non-zero radius empties the cells it reaches; -1 (or a
// light of radius 0) empties every cell.
void clearlightcache(int id);
// Empties every cell.
void resetlightcache();
// Sky light at p from the 17 sky rays that do not point below the normal
// (a zero normal takes them all), started t units out, as bytes. cache is a
// bake worker's plane cache, or null on the main thread.
void castskyrays(cubeplanecache *cache, const vec3f &p, const vec3f &normal, float t, uchar *out, int flags = 0);
// Recomputes every entity's light when `entlightingdirty` is set.
void updateentitylighting();
// Recomputes one entity's light (lights themselves are skipped).
void lightoneentity(worldent &e);
