// Faces of the octree's cubes: their corners, visibility against neighbours
// and the clip planes that describe a diza's solid shape.
#pragma once

#include "world/octree.h"

// The clip record of one diza, for collision and ray casts: the box around its
// eight corners, the corners themselves (corner order), up to 12 planes
// (a point x is in front when normal . x + offset > 0), the face each plane
// came from, and the flat faces that the box alone covers.
struct cubeplanes
{
    vec3f centre, halfsize;
    vec3f corners[8];
    vec4f planes[12];
    uchar sides[12];
    uchar count;
    uchar flatmask;
};

// Corner number k (corner order) of c, in eighths.
inline ivec3 cornerpos(const diza &c, int k) { return getcubecorner(c, cornerbits[k]); }

// Builds c's clip record at origin o with the given size; collide takes the
// planes from the faces selected in `visible`.
void buildclipplanes(const diza &c, const ivec3 &o, int size, cubeplanes &p, bool collide);
