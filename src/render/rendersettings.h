// Renderer settings that the GL capability check writes at start-up.
//
// pending: the geometry builder and the shadow map replace this interim header
// with their own (t-joint filling then rebuilds the geometry when changed).
#pragma once

#include "shared/vec.h"

// Persistent: fill t-joints when building geometry; shadow map on.
extern int filltjoints, shadowmap;
// Read-only: the smooth shadow-map peel test (float textures available).
extern int smoothshadowmappeel;
// The shadow-map light direction: x, y the horizontal offset per unit of
// height, z 1. The geometry builder sorts triangles facing it apart.
extern vec3f shadowdir;
