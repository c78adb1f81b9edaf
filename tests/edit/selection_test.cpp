// The selection's script commands and the cell walk of a block, on a
// scratch world.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "edit/editmode.h"
#include "edit/entedit.h"
#include "edit/selection.h"
#include "script/script.h"
#include "shared/channel.h"
#include "ui/console.h"
#include "world/testworld.h"

namespace
{
    class Selection : public TestWorld
    {
    protected:
        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            editmode = true;
            // The view test needs a camera; these cases have none.
            editinview = 0;
            setvar("gridpower", 3);
            cancelsel();
            cursel = keptsel = editsel();
            cursorpos = ivec3(0, 0, 0);
            cursorface = 0;
        }
        void TearDown() override
        {
            editmode = false;
            editinview = 1;
            setvar("gridpower", 3);
            cancelsel();
            TestWorld::TearDown();
        }

        static std::string result(const char *script)
        {
            char *s = runscriptstr(script);
            std::string r = s ? s : "";
            delete[] s;
            return r;
        }
        static bool lastconsoleline(const char *text) { return conlines.count && !strcmp(conlines.line(0).text, text); }
    };
}

TEST_F(Selection, commandsmoveandquerytheselection)
{
    struct
    {
        const char *script, *want;
    } cases[] = {
        // Low bits below the grid step are cleared.
        {"setselpos 13 7 9; getselpos", "8.0 0.0 8.0"},
        {"setselpos 13 7 9; movesel -2 2; getselpos", "8.0 0.0 -8.0"},
        // Axis 3 names none.
        {"setselpos 13 7 9; movesel -2 2; movesel 1 3; getselpos", "8.0 0.0 -8.0"},
        {"setselpos 512 256 64; getselpos", "512.0 256.0 64.0"},
        {"gridpower 5; setselpos 40 70 100; getselpos", "32.0 64.0 96.0"},
        {"setselpos 16 16 16; selsave; selmoved", "0"},
        {"setselpos 16 16 16; selsave; movesel 1 0; selmoved", "1"},
        {"setselpos 16 16 16; selsave; movesel 3 1; selswap; getselpos", "16.0 16.0 16.0"},
        {"setselpos 16 16 16; selsave; movesel 3 1; selswap; selswap; getselpos", "16.0 40.0 16.0"},
        {"setselpos 16 16 16; selsave; movesel 3 1; selrestore; getselpos", "16.0 16.0 16.0"},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.script);
        setvar("gridpower", 3);
        cursel = keptsel = editsel();
        EXPECT_EQ(result(t.script), t.want);
        EXPECT_TRUE(selactive);
    }
}

TEST_F(Selection, outsideeditmodenothingchanges)
{
    runscript("setselpos 64 64 64; selsave; movesel 1 0");
    editsel before = cursel;
    editmode = false;
    for(const char *script : {"selsave", "selrestore", "selswap", "setselpos 8 8 8", "movesel 4 1", "selextend"})
    {
        SCOPED_TRACE(script);
        coninfo("before");
        runscript(script);
        EXPECT_TRUE(lastconsoleline("operation only allowed in edit mode"));
        EXPECT_EQ(cursel.origin, before.origin);
        EXPECT_EQ(cursel.size, before.size);
        EXPECT_EQ(keptsel.origin, ivec3(64, 64, 64));
    }
    EXPECT_EQ(result("getselpos"), "");
    // These two work in any mode.
    cursel.size = ivec3(2, 3, 4);
    cursorface = 2;
    runscript("reorient");
    EXPECT_EQ(cursel.orient, 2);
    EXPECT_EQ(cursel.facexsize, 8); // rows of a y face run along z
    EXPECT_EQ(cursel.faceysize, 4);
    EXPECT_EQ(result("havesel"), "0");
}

TEST_F(Selection, thegridstepstaysbelowtheworld)
{
    makeworld(12, facesempty);
    setvar("gridpower", 12);
    EXPECT_EQ(gridstep, 2048);
    EXPECT_EQ(result("setselpos 3000 0 0; getselpos"), "2048.0 0.0 0.0");
    // While dragging a grid change waits; after it the change cancels the
    // selection, entities included.
    selectedents.add(0);
    dragging = 1;
    setvar("gridpower", 4);
    EXPECT_EQ(gridstep, 2048);
    EXPECT_TRUE(selactive);
    dragging = 0;
    setvar("gridpower", 5);
    EXPECT_EQ(gridstep, 32);
    EXPECT_FALSE(selactive);
    EXPECT_EQ(selectedents.length, 0);
}

TEST_F(Selection, extendgrowstheselectiontothecursor)
{
    struct
    {
        ivec3 cursor, wantorigin, wantsize;
    } cases[] = {
        {{40, 80, 64}, {40, 64, 64}, {4, 3, 1}},
        {{64, 64, 64}, {64, 64, 64}, {1, 1, 1}},
        {{71, 72, 0}, {64, 64, 0}, {1, 2, 9}},
    };
    for(const auto &t : cases)
    {
        cursel.origin = ivec3(64, 64, 64);
        cursel.size = ivec3(1, 1, 1);
        cursel.grid = 8;
        cursorpos = t.cursor;
        runscript("selextend");
        EXPECT_EQ(cursel.origin, t.wantorigin);
        EXPECT_EQ(cursel.size, t.wantsize);
    }
}

TEST_F(Selection, movingarmsonlyinsidetheselection)
{
    cursel.origin = ivec3(64, 64, 64);
    cursel.size = ivec3(2, 2, 2);
    cursel.grid = 8;
    cursorpos = ivec3(72, 72, 72);
    EXPECT_EQ(result("moving 1"), "1");
    EXPECT_EQ(result("moving"), "1");
    EXPECT_EQ(result("moving 0"), "0");
    // The cursor diza's far corner (+1) lies outside.
    cursorpos = ivec3(80, 72, 72);
    EXPECT_EQ(result("moving 1"), "0");
    // Once moving, the cursor may leave the box.
    selmoving = 2;
    EXPECT_EQ(result("moving 1"), "2");
    runscript("cancelsel");
    EXPECT_EQ(selmoving, 0);
}

// Block cells in selection order: x along the row axis, y along the column
// axis, z inward from the selected face.
TEST_F(Selection, cellsarecountedfromtheselectedface)
{
    blockheader b;
    b.origin = ivec3(64, 128, 256);
    b.size = ivec3(2, 3, 4);
    b.grid = 16;
    struct
    {
        int orient, x, y, z;
        ivec3 want;
    } cases[] = {
        {0, 0, 0, 0, {64, 128, 256}},
        {1, 0, 0, 0, {80, 128, 256}},    // the +x face: depth starts at the far end
        {1, 1, 2, 1, {64, 144, 288}},    // x face: rows along y, columns along z
        {2, 1, 1, 1, {80, 144, 272}},    // y face: rows along z, columns along x
        {5, 1, 2, 1, {80, 160, 288}},    // +z face: rows along x, columns along y
        {4, 1, 2, 3, {80, 160, 304}},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.orient);
        b.orient = t.orient;
        selcubeat(t.x, t.y, t.z, b, 16);
        EXPECT_EQ(cursorcube, t.want);
        EXPECT_EQ(cursorcubesize, 16);
    }
    // The walk visits every cell once, row axis innermost.
    b.orient = 2;
    std::string order;
    int cells = 0;
    forselection(b, [&](int x, int y, int z) {
        if(cells++ < 3) order += std::to_string(x) + std::to_string(y) + std::to_string(z) + " ";
    });
    EXPECT_EQ(cells, 24);
    EXPECT_EQ(order, "000 100 200 ");
}

TEST_F(Selection, insideincludesthebounds)
{
    cursel.origin = ivec3(64, 64, 64);
    cursel.size = ivec3(1, 2, 1);
    cursel.grid = 8;
    EXPECT_TRUE(insidesel(vec3f(64, 64, 64)));
    EXPECT_TRUE(insidesel(vec3f(72, 80, 72)));
    EXPECT_FALSE(insidesel(vec3f(72.1f, 80, 72)));
    EXPECT_FALSE(insidesel(vec3f(64, 63.9f, 64)));
}
