// Models as the world's entity boxes and shadow rays see them.
//
// pending: the model subsystem (loaders, bounding-interval trees, the
// map-model commands) replaces this interim header and its placeholders.
// Until then a model is only a name with fixed boxes; nothing loads files.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"
#include "shared/vec.h"

// A model's bounding-interval tree. `radius` is the squared radius of the
// sphere around the model that a ray must meet before the tree is walked.
struct bihtree
{
    float radius;

    // A ray in model space (origin, unit direction) up to limit; true with the
    // distance of the nearest triangle hit. Meshes marked not to collide are
    // skipped unless the ray is a shadow ray (rayflags).
    bool traceray(const vec3f &o, const vec3f &ray, float limit, float &dist, int mode) const;
};

struct model
{
    fixedstring name;
    uchar collide = 1, shadow = 1;  // "mdlcollide", the shadow setting
    bool ellipsecollide = false;    // "mdlellipsecollide"
    float collideradius = 0, collideheight = 0;  // "mdlbb"; 0 keeps the bounding box's
    bihtree *bih = nullptr;
    // Fixed bounding box (centre, half-extents) of the interim model.
    vec3f bbcentre, bbradius;
    // Collision box cached by `collisionbounds`; a negative x half-extent
    // means not computed yet.
    vec3f collisioncentre, collisionhalfext = vec3f(-1, -1, -1);
    float collisionradius = 0;

    // The model's bounding box.
    void boundbox(vec3f &centre, vec3f &radius) const { centre = bbcentre; radius = bbradius; }
    // The collision box (centre, half-extents) from the bounding box and the
    // "mdlbb" sizes, computed once; returns the length of the half-extents.
    // Defined by physics.
    float collisionbounds(vec3f &centre, vec3f &halfext);
    // Builds the tree when it is missing; false when it cannot be built.
    bool setbih() { return bih != nullptr; }
};

// One entry of the map's model table; `attr2` of a map-model entity indexes
// it. `m` is null until the model is loaded.
struct mapmodelinfo
{
    fixedstring name;
    model *m;
};
extern growarray<mapmodelinfo> mapmodels;

// Models registered by name (the interim model table; owned by its creator).
extern growarray<model *> loadedmodels;

// A model by name, or by map-model index when name is null; loaded on first
// use. Null when it cannot be found.
model *loadmodel(const char *name, int index = -1, bool msg = false);
