// The world's vertex arrays, as the octree sees them.
//
// pending: the renderer's vertex-array builder replaces this interim header
// with the full record (geometry box, buffers, texture batches, model links).
#pragma once

struct vertexarray;

// Destroys one vertex array (statistics, list places, GL buffers, surfaces)
// and frees it. The octree passes flag 1 when it discards the diza that owns
// the array, and clears the diza's pointer itself.
void destroyva(vertexarray *va, int flag = 1);
