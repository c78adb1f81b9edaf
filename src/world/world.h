// The world model: the octree of cubes with its faces and the services other
// subsystems call on it.
//
// Topic headers hold the detail; this header is what other subsystems include.
//   world/octree.h   the diza record, edges, octets, lookups and subdivision
//   world/faces.h    face corners, visibility and clip planes
//   world/merge.h    merged face polygons and their utilities
//   world/entities.h entities, their types and octree links
//   world/raycast.h  ray casts and the clip-plane caches
//   world/worldops.h world size operations, map reset, spawn placement
#pragma once

#include "world/entities.h"
#include "world/faces.h"
#include "world/merge.h"
#include "world/octree.h"
#include "world/raycast.h"
#include "world/mapfile.h"
#include "world/worldops.h"
