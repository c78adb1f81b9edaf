// Decals the game leaves on the world.
//
// pending: the effects subsystem (the decal renderers and their settings)
// replaces this interim header and its placeholders.
#pragma once

#include "shared/vec.h"

// Decal renderers by number.
enum { decalscorch = 0, decalblood, decalbullet };

// Whether decals are drawn, and the farthest distance from the camera at
// which a new one is still placed.
extern int decals, maxdecaldistance;

// A decal of a renderer at center on the surface facing `surface`, colour
// 0xRRGGBB.
void adddecal(int type, const vec3f &center, const vec3f &surface, float radius, int colour = 0xFFFFFF, int info = 0);
