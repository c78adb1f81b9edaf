#include <gtest/gtest.h>

#include <climits>

#include "edit/editsel.h"

namespace
{
    editsel selection(ivec3 origin, ivec3 size, int grid)
    {
        editsel s;
        s.origin = origin;
        s.size = size;
        s.grid = grid;
        return s;
    }
}

TEST(editsel, receivedselectionsareclippedtotheworld)
{
    // A world of edge 1024.
    struct
    {
        ivec3 origin, size;
        int grid;
        bool valid;
        ivec3 wantorigin, wantsize;
    } cases[] = {
        {{-24, 0, 0}, {4, 1, 1}, 16, true, {0, 0, 0}, {2, 1, 1}},        // two steps lie before 0
        {{-16, -1, 0}, {1, 2, 1}, 16, false, {0, 0, 0}, {0, 1, 1}},      // nothing left on x
        {{992, 0, 512}, {8, 1, 100}, 16, true, {992, 0, 512}, {2, 1, 32}}, // cut at the last whole step
        {{0, 0, 0}, {1, 1, 1}, 1024, false, {0, 0, 0}, {1, 1, 1}},       // grid = world size
        {{0, 0, 0}, {1, 1, 1}, 512, true, {0, 0, 0}, {1, 1, 1}},
        {{0, 0, 0}, {1, 1, 1}, 0, false, {0, 0, 0}, {1, 1, 1}},
        {{0, 1024, 0}, {1, 1, 1}, 16, false, {0, 1024, 0}, {1, 1, 1}},   // origin at the edge
        {{0, 0, 0}, {1, 0, 1}, 16, false, {0, 0, 0}, {1, 0, 1}},
        {{0, 0, 0}, {-5, 1, 1}, 16, false, {0, 0, 0}, {0, 1, 1}},
        {{-8, 0, 0}, {INT_MAX, 1, 1}, 1, true, {0, 0, 0}, {1024, 1, 1}},     // hostile ints
        {{INT_MIN, 0, 0}, {INT_MAX, 1, 1}, 1, false, {0, 0, 0}, {0, 1, 1}},
        {{INT_MIN, 0, 0}, {INT_MIN, 1, 1}, 512, false, {0, 0, 0}, {0, 1, 1}},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(testing::Message() << t.origin.x << " " << t.origin.y << " grid " << t.grid);
        editsel s = selection(t.origin, t.size, t.grid);
        s.orient = 3;
        s.corner = 2;
        s.facexsize = 1;
        EXPECT_EQ(s.validate(1024), t.valid);
        EXPECT_EQ(s.origin, t.wantorigin);
        EXPECT_EQ(s.size, t.wantsize);
        // The face part is not touched.
        EXPECT_EQ(s.orient, 3);
        EXPECT_EQ(s.corner, 2);
        EXPECT_EQ(s.facexsize, 1);
        EXPECT_EQ(s.grid, t.grid);
    }
}

// Fields a received selection indexes tables and edges with, and blocks too
// large to edit, are refused; their limits themselves pass.
TEST(editsel, hostileselectionfieldsarerefused)
{
    struct
    {
        const char *what;
        ivec3 origin, size;
        int grid, orient, corner, facex, facexsize, facey, faceysize;
        bool valid;
        ivec3 wantorigin, wantsize;
    } cases[] = {
        {"plain", {0, 0, 0}, {2, 3, 4}, 8, 0, 0, 0, 2, 0, 2, true, {0, 0, 0}, {2, 3, 4}},
        {"grid 0", {0, 0, 0}, {1, 1, 1}, 0, 0, 0, 0, 2, 0, 2, false, {0, 0, 0}, {1, 1, 1}},
        {"grid = mapsize", {0, 0, 0}, {1, 1, 1}, 1024, 0, 0, 0, 2, 0, 2, false, {0, 0, 0}, {1, 1, 1}},
        {"origin x = mapsize", {1024, 0, 0}, {1, 1, 1}, 8, 0, 0, 0, 2, 0, 2, false, {1024, 0, 0}, {1, 1, 1}},
        {"origin -8 grid 8 size 3", {-8, 0, 0}, {3, 1, 1}, 8, 0, 0, 0, 2, 0, 2, true, {0, 0, 0}, {2, 1, 1}},
        {"clipped to size 0", {1016, 0, 0}, {1, 1, 1}, 16, 0, 0, 0, 2, 0, 2, false, {1016, 0, 0}, {0, 1, 1}},
        {"grid 24", {0, 0, 0}, {1, 1, 1}, 24, 0, 0, 0, 2, 0, 2, false, {0, 0, 0}, {1, 1, 1}},
        {"grid 511", {0, 0, 0}, {1, 1, 1}, 511, 0, 0, 0, 2, 0, 2, false, {0, 0, 0}, {1, 1, 1}},
        {"orient 5", {0, 0, 0}, {1, 1, 1}, 8, 5, 3, 1, 2, 1, 2, true, {0, 0, 0}, {1, 1, 1}},
        {"orient 6", {0, 0, 0}, {1, 1, 1}, 8, 6, 0, 0, 2, 0, 2, false, {0, 0, 0}, {1, 1, 1}},
        {"orient -1", {0, 0, 0}, {1, 1, 1}, 8, -1, 0, 0, 2, 0, 2, false, {0, 0, 0}, {1, 1, 1}},
        {"corner 4", {0, 0, 0}, {1, 1, 1}, 8, 0, 4, 0, 2, 0, 2, false, {0, 0, 0}, {1, 1, 1}},
        {"corner -1", {0, 0, 0}, {1, 1, 1}, 8, 0, -1, 0, 2, 0, 2, false, {0, 0, 0}, {1, 1, 1}},
        {"facex 2", {0, 0, 0}, {1, 1, 1}, 8, 0, 0, 2, 2, 0, 2, false, {0, 0, 0}, {1, 1, 1}},
        {"facey -1", {0, 0, 0}, {1, 1, 1}, 8, 0, 0, 0, 2, -1, 2, false, {0, 0, 0}, {1, 1, 1}},
        // Orient 0: rows run along y (size 3), columns along z (size 4).
        {"facexsize 2 x size", {0, 0, 0}, {2, 3, 4}, 8, 0, 0, 0, 6, 0, 8, true, {0, 0, 0}, {2, 3, 4}},
        {"facexsize above", {0, 0, 0}, {2, 3, 4}, 8, 0, 0, 0, 7, 0, 8, false, {0, 0, 0}, {2, 3, 4}},
        {"faceysize above", {0, 0, 0}, {2, 3, 4}, 8, 0, 0, 0, 6, 0, 9, false, {0, 0, 0}, {2, 3, 4}},
        {"facexsize negative", {0, 0, 0}, {2, 3, 4}, 8, 0, 0, 0, -2, 0, 2, false, {0, 0, 0}, {2, 3, 4}},
        // Orient 4: rows along x, columns along y; the face is checked
        // against the clipped size (2 on x after the cut at the edge).
        {"face beyond the clipped size", {992, 0, 0}, {8, 1, 1}, 16, 4, 0, 0, 6, 0, 2, false, {992, 0, 0}, {2, 1, 1}},
        {"face within the clipped size", {992, 0, 0}, {8, 1, 1}, 16, 4, 0, 0, 4, 0, 2, true, {992, 0, 0}, {2, 1, 1}},
        // 128 x 128 x 64 cubes of edge 1 is the most an edit may touch.
        {"0x100000 cubes", {0, 0, 0}, {128, 128, 64}, 1, 4, 0, 0, 2, 0, 2, true, {0, 0, 0}, {128, 128, 64}},
        {"one cube more", {0, 0, 0}, {128, 128, 65}, 1, 4, 0, 0, 2, 0, 2, false, {0, 0, 0}, {128, 128, 65}},
        // The whole world at grid 1: the count needs 64 bits.
        {"1024^3 cubes", {0, 0, 0}, {1024, 1024, 1024}, 1, 4, 0, 0, 2, 0, 2, false, {0, 0, 0}, {1024, 1024, 1024}},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        editsel s = selection(t.origin, t.size, t.grid);
        s.orient = t.orient;
        s.corner = t.corner;
        s.facex = t.facex;
        s.facexsize = t.facexsize;
        s.facey = t.facey;
        s.faceysize = t.faceysize;
        EXPECT_EQ(s.validate(1024), t.valid);
        EXPECT_EQ(s.origin, t.wantorigin);
        EXPECT_EQ(s.size, t.wantsize);
    }
}
