// Internals shared by the physics files.
#pragma once

#include <algorithm>
#include <cmath>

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

// Moves are cut into slices no longer than the object is thin, so that a
// fast or small object cannot pass a wall between two collision tests. The
// count is bounded: past it an object crosses the world in a step anyway.
enum { maxmoveslices = 256 };
inline int moveslices(const physobj &obj, float length)
{
    float thin = std::min(std::min(obj.radius, std::min(obj.xradius, obj.yradius)), (obj.eyeheight + obj.headroom) / 2);
    thin = std::max(thin, 0.1f);
    if(!(length > thin)) return 1;
    return length >= thin * maxmoveslices ? int(maxmoveslices) : int(std::ceil(length / thin));
}

// The physics border for numbers that stopped being finite (a NaN or an
// infinity from a packet, a script or an overflowing step): keepfinite puts
// them back before a step (the position to the last simulated one, else a
// spawn; velocities to rest, angles to 0, the floor normal up), and
// restorefinite after a step puts back, from the record the step started
// with, every value the step made non-finite.
void keepfinite(physobj &obj);
void restorefinite(physobj &obj, const physobj &before);
