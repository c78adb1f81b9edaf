// Internals shared by the physics files.
#pragma once

#include "physics/physics.h"
#include "world/octree.h"

// The object grid's cells covering the square of half-size r around p, with
// the grid's current cell size (2 to the power shift). Both ends are clamped
// into the world, so an object past an edge is looked for in the edge's cells
// rather than in none.
inline int dynobjcellof(float v, int shift) { return clampvalue(int(v), 0, mapsize - 1) >> shift; }

struct cellrange
{
    int x0, x1, y0, y1;

    cellrange(const vec3f &p, float r, int shift)
        : x0(dynobjcellof(p.x - r, shift)), x1(dynobjcellof(p.x + r, shift)), y0(dynobjcellof(p.y - r, shift)),
          y1(dynobjcellof(p.y + r, shift)) {}
};
