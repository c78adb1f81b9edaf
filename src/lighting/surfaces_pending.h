// Lighting's storage of face surfaces in a diza's extension.
//
// pending: the lighting subsystem replaces this interim header; its store
// also keeps the lightmap bookkeeping of the surfaces it replaces.
#pragma once

#include "world/octree.h"

// Stores the surface of face `orient` and its vertices in c's extension,
// compacting the vertex storage (faces in orientation order) and growing it
// when needed; sets the surface's first-vertex index.
void setcubesurface(diza &c, int orient, const facesurf &surf, const facevert *verts, int numverts);
