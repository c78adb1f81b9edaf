// Dynamic lights: short-lived coloured point lights of shots, explosions
// and game events. They light the world through the world shaders (up to
// `maxdynlights` per vertex array) and models through dynlightcolorat.
// Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct physobj;
struct vertexarray;

// Light flags.
enum
{
    DYNLIGHT_SHRINK = 1, // the radius shrinks to 0 over the fade
    DYNLIGHT_GROW = 2,   // the radius grows from initradius over the whole life
    DYNLIGHT_STEADY = 4, // full radius and colour from the start; the fade still dims
};

struct dynlight
{
    vec3f position, hudposition;
    float radius, initradius, currentradius, distance;
    vec3f color, initcolor, currentcolor;
    int fade, peak, expire, flags;
    physobj *owner;
};

// Sorted by expire (equal expiries in insertion order).
extern growarray<dynlight> dynlights;
// This view's lights that touch visible geometry, nearest first (at most
// maxvisibledynlights: their one-based indices fit 6 bits).
extern growarray<dynlight *> visibledynlights;
enum { maxvisibledynlights = 63, maxdynlightcount = 1024 };

extern int maxdynlights, dynlightdist;

// A light at o of the given radius and colour: ramping from initradius and
// initcolour over `peak` ms, then fading over `fade` ms; an owner keeps it at
// the owner's muzzle. Past maxdynlightcount lights the earliest to expire
// goes, so shot effects from peers cannot grow the list without bound.
void adddynlight(const vec3f &o, float radius, const vec3f &colour, int fade, int peak, int flags, float initradius,
                 const vec3f &initcolour, physobj *owner);
// Removes the lights of an owner (null: of every owner). Call before the
// owner is freed.
void removetrackeddynlights(physobj *owner);
// Once per frame before drawing: expiry, the game's lights, curves, owners.
void updatedynlights();
// At the start of every scene pass drawing the world: selects the visible
// lights; returns how many.
int finddynlights();
// The mask of the visible lights reaching an array's geometry (6 bits each).
void calcdynlightmask(vertexarray *va);
// Writes the lights of an array's mask into "dynlightpos" and
// "dynlightcolor"; returns how many.
int setdynlightparams(const vertexarray *va);
// Adds the dynamic light reaching p to colour (hud: the first-person gun).
void dynlightcolorat(const vec3f &p, vec3f &colour, bool hud);

// Whether the box about a sphere holds world geometry or a map model.
bool spheretouchesworld(const vec3f &o, float r);

// What the game supplies: its per-frame lights (fade 0, peak 0: one frame
// each), and where an owner's lights are (left alone when it has no drawn
// muzzle).
struct dynlighthooks
{
    void (*framelights)() = nullptr;
    void (*ownerorigin)(const physobj *owner, vec3f &origin, vec3f &hudorigin) = nullptr;
};
bool setdynlighthooks(const dynlighthooks &hooks);
const dynlighthooks &currentdynlighthooks();
