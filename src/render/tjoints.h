// T-joints: where a corner of one face lies inside an edge of another.
//
// Neighbouring cubes of different sizes share face edges only partly, and
// drawing both faces as plain triangles leaves cracks along such edges.
// `fixtjoints` finds, for every visible face edge of the world, the corners of
// other face edges that lie strictly inside it; the geometry builder then adds
// vertices there.
//
// Positions are integers in eighths of a unit. Every edge lies on a line given
// by its reduced direction dv (`reduceslope`, the dominant axis positive) and
// an origin; a point p on the line has the parameter p[axis] / dv[axis].
//
// Results: `tjointlist` holds every point; each diza's extension heads the
// chain of its own points (`cubeextra::tjoints`, -1 for none), ordered by edge
// number and, within an edge, from that edge's first corner to its second.
//
// Main thread only.
#pragma once

#include "shared/containers.h"

// One point on a face edge.
struct tjointpoint
{
    int next;        // next point of the same diza, -1 at the end
    ushort offset;   // line parameter of the point within its 4096-unit block
    uchar edge;      // 16 x orientation + polygon edge (corner j to j + 1, the last to 0)
};

// Every point of the last run. The full geometry rebuild empties it.
extern growarray<tjointpoint> tjointlist;

// The last run's face visibility (`facevisibleparts` with the alpha
// material) of every non-empty leaf in walk order (children 0 to 7, depth
// first): 3 bits per orientation, orientation n at bit 3n. Valid only while
// the octree is as the run found it.
extern growarray<uint> tjointleafvis;

// Recomputes every diza's t-joint chain from the current octree: resets each
// extension's chain, gives dizas that receive points an extension (with zero
// surfaces) and refills `tjointlist`. Shows "fixing t-joints..." progress.
void fixtjoints();
