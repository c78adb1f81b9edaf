// The world's vertex arrays, as the octree sees them.
//
// pending: the renderer's vertex-array builder replaces this interim header
// with the full record (geometry box, buffers, texture batches, model links).
#pragma once

// The octree's face merging and map reading take the normal codes from here.
#include "render/normals.h"
#include "shared/containers.h"
#include "shared/geom.h"

struct cubeentlinks;

struct vertexarray
{
    int mergeflags;   // bits 0 and 1: the array holds merged faces
    ivec3 geommin, geommax;   // geometry box; geommin.x == -1 marks it stale
    growarray<cubeentlinks *> mapmodels;   // link records that hold map models
};

// Destroys one vertex array (statistics, list places, GL buffers, surfaces)
// and frees it. The octree passes flag 1 when it discards the diza that owns
// the array, and clears the diza's pointer itself.
void destroyva(vertexarray *va, int flag = 1);

// Recomputes a vertex array's geometry box from its children and surfaces.
void updatevabb(vertexarray *va, bool force = false);
