// The edit selection: a block of cubes of one grid size and, on one of its
// faces, the part that face and corner operations act on.
//
// Every selection edit message carries one, and a selection received from
// another player is checked against the own world before any operation
// uses it, so that it never reaches outside the map nor asks for more cubes
// than an edit may touch. Main thread only.
#pragma once

#include <climits>

#include "shared/vec.h"

// The axes of a selection's face plane for a depth axis d: the row axis, the
// column axis and the depth axis itself.
extern const int rowaxis[3], colaxis[3], depthaxis[3];

// The block part of a selection, and the header of a copied block: the
// minimum corner in world units, the extent in cubes of edge `grid`, and the
// face (0..5: axis orient / 2, side orient & 1) whose order visits the cubes.
struct blockheader
{
    ivec3 origin = ivec3(0, 0, 0), size = ivec3(0, 0, 0);
    int grid = 8;
    int orient = 0;

    // Cubes in the block, in 64 bits: sizes from a peer may be anything. A
    // count beyond any block's saturates (its sign kept).
    long long count() const
    {
        long long xy = (long long)size.x * size.y;
        if(!size.z || (xy >= -INT_MAX && xy <= INT_MAX)) return xy * size.z;
        return (xy > 0) == (size.z > 0) ? LLONG_MAX : LLONG_MIN;
    }
};

// Two blocks cover the same cubes in the same order (origin, size, grid and
// orient; the face part does not count).
inline bool sameblock(const blockheader &a, const blockheader &b)
{
    return a.origin == b.origin && a.size == b.size && a.grid == b.grid && a.orient == b.orient;
}

// log2 of a power-of-two edge (0 for 1 and below).
inline int gridlog2(int size)
{
    int n = 0;
    while(size > 1)
    {
        size >>= 1;
        n++;
    }
    return n;
}

// The most cubes a received selection or block may name.
enum { maxblockcubes = 0x100000 };

struct editsel : blockheader
{
    // Nearest corner of the face under the cursor, 0..3.
    int corner = 0;
    // The face sub-selection along the row and column axes, in half grid
    // steps: start 0 or 1 and extent.
    int facex = 0, facexsize = 2, facey = 0, faceysize = 2;

    // Clips a received selection to a world of edge `worldsize`; false when
    // nothing inside is left to edit, or when a field is out of its range
    // (grid not a power of two, orient, corner, the face part beyond the
    // block) or the block holds more than `maxblockcubes` cubes. The
    // selection is unchanged when the grid or origin was out of range from
    // the start.
    bool validate(int worldsize);
};
