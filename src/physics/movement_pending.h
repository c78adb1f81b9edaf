// Straight moves that stop at the world.
//
// pending: the movement step (physics frame, steps and slopes) replaces this
// interim header and its placeholder.
#pragma once

#include "shared/vec.h"

struct physobj;

// Moves obj by dir x dist in steps of at most steplen, testing the world
// only; false, at the last free position, at the first step into geometry.
bool stepmove(physobj &obj, const vec3f &dir, float dist, float steplen);
