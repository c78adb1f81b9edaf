// Rays against map models, which the world's ray casts call.
//
// pending: the bounding interval hierarchies of the models replace this
// interim header and its placeholder.
#pragma once

#include "shared/vec.h"

struct worldent;

// A ray (origin, unit direction) against one map-model entity's model up to
// limit, honouring the model's collide or shadow setting and the entity's
// no-collision or no-shadow flag; true with the distance when hit.
bool raymapmodel(const worldent &e, const vec3f &o, const vec3f &ray, float limit, float &dist, int mode);
