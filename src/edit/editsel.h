// The edit selection: a block of cubes of one grid size and, on one of its
// faces, the part that face and corner operations act on.
//
// Every selection edit message carries one, and a selection received from
// another player is checked against the own world before any operation
// uses it, so that it never reaches outside the map. Main thread only.
#pragma once

#include "shared/vec.h"

struct editsel
{
    // Nearest corner of the face under the cursor, 0..3.
    int corner = 0;
    // The face sub-selection along the row and column axes, in half grid
    // steps: start 0 or 1 and extent.
    int facex = 0, facexsize = 2, facey = 0, faceysize = 2;
    // Minimum corner in world units; extent in cubes of edge `grid`.
    ivec3 origin = ivec3(0, 0, 0), size = ivec3(0, 0, 0);
    int grid = 8;
    // The selected face, 0..5: axis orient / 2, side orient & 1.
    int orient = 0;

    // Clips a received selection to a world of edge `worldsize`; false when
    // nothing inside is left to edit (the selection is then unchanged when the
    // grid or origin was out of range from the start).
    bool validate(int worldsize);
};
