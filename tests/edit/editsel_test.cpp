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
        s.facexsize = 7;
        EXPECT_EQ(s.validate(1024), t.valid);
        EXPECT_EQ(s.origin, t.wantorigin);
        EXPECT_EQ(s.size, t.wantsize);
        // The face part is not touched.
        EXPECT_EQ(s.orient, 3);
        EXPECT_EQ(s.corner, 2);
        EXPECT_EQ(s.facexsize, 7);
        EXPECT_EQ(s.grid, t.grid);
    }
}
