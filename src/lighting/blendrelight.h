// Relighting the two-layer surfaces of a world box after the blend map
// changed, without a bake: each blended face gets a blend-only tile (grey
// `fullbrightlevel` texels carrying the blend alpha), placed into the
// existing pages and copied straight into their textures. Main thread only.
#pragma once

#include "world/octree.h"

struct lightworker;

// Relights the box min..max (world units) on worker 0, made when no bake has
// made one; true when a surface changed, so the caller rebuilds the world's
// vertex arrays.
bool relightblendregion(const ivec3 &min, const ivec3 &max);
// The octet c (children of half size s at origin o) over the box; true when
// a diza changed. Vertex arrays of changed dizas and merged faces in the box
// are dropped.
bool relightblendcubes(lightworker &w, diza *c, const ivec3 &o, int s, const ivec3 &min, const ivec3 &max);
// One leaf diza at origin o of the given size; true when its surfaces
// changed.
bool relightblendcube(lightworker &w, diza &c, const ivec3 &o, int size);
