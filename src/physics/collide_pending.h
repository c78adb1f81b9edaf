// Collision services the world's ray casts and entity boxes call.
//
// pending: the physics subsystem (collision against the octree and models)
// replaces this interim header and its placeholders.
#pragma once

#include "shared/vec.h"

struct worldent;

// Turns a box (centre, half-extents) about the vertical axis by a yaw in whole
// degrees, with the shared sine and cosine table.
void rotateboxyaw(vec3f &centre, vec3f &radius, int yaw);

// A ray (origin, unit direction) against one map-model entity's model up to
// limit, honouring the model's collide or shadow setting and the entity's
// no-collision or no-shadow flag; true with the distance when hit.
bool raymapmodel(const worldent &e, const vec3f &o, const vec3f &ray, float limit, float &dist, int mode);

struct physobj;

// The object's box (min, max) against the octree and map models; a zero
// direction makes it a placement test. True on a collision.
bool collideworld(physobj *d, const vec3f &dir, const ivec3 &bbmin, const ivec3 &bbmax);
// The object against the other physics objects; records the one hit.
bool collidedynobjs(physobj *d, const vec3f &dir);
// Drops an entity's position onto the floor as a box; false with nothing below.
bool dropbox(worldent &e, float radius, float height);
