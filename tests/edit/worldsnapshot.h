// The whole world's cubes in the packed diza coding, for the edit tests that
// compare the world before an edit with the world after its undo.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "edit/cubeblock.h"
#include "world/octree.h"

inline std::vector<uchar> worldsnapshot()
{
    blockheader h;
    h.size = ivec3(2, 2, 2);
    h.grid = mapsize / 2;
    cubeblock *b = cubeblock::create(h, -h.grid);
    growarray<uchar> bytes;
    EXPECT_TRUE(b && packcubeblock(*b, bytes));
    freecubeblock(b);
    return std::vector<uchar>(bytes.buf, bytes.buf + bytes.length);
}
