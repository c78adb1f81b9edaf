// Renderer settings that the GL capability check writes at start-up.
//
// pending: the shadow map replaces this interim header with its own.
#pragma once

// Filling t-joints is the geometry builder's (`filltjoints`).
#include "render/va.h"
#include "shared/vec.h"

// Persistent: shadow map on.
extern int shadowmap;
// Read-only: the smooth shadow-map peel test (float textures available).
extern int smoothshadowmappeel;
// The shadow-map light direction: x, y the horizontal offset per unit of
// height, z 1. The geometry builder sorts triangles facing it apart.
extern vec3f shadowdir;
// Guesses the direction from the sun or the light entities unless an angle is
// set; the geometry rebuild calls it.
void guessshadowdir();
