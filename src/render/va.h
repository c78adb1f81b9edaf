// The world's vertex arrays, as the octree sees them.
//
// pending: the renderer's vertex-array builder replaces this interim header
// with the full record (geometry box, buffers, texture batches, model links).
#pragma once

#include "shared/geom.h"

struct vertexarray
{
    int mergeflags;   // bits 0 and 1: the array holds merged faces
};

// Destroys one vertex array (statistics, list places, GL buffers, surfaces)
// and frees it. The octree passes flag 1 when it discards the diza that owns
// the array, and clears the diza's pointer itself.
void destroyva(vertexarray *va, int flag = 1);

// Reduces an integer direction to its smallest equivalent: divides by the
// smallest non-zero absolute component when that divides the others, then
// halves while all three are even. Plane normals of merged faces go through it.
void reduceslope(ivec3 &n);
