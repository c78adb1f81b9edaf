// Delete, push selection and face push and pull on a scratch world whose
// lower half is solid.
#include <gtest/gtest.h>

#include "edit/dizaops.h"
#include "edit/editmode.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "script/script.h"
#include "world/testworld.h"

namespace
{
    class edit_faces : public TestWorld
    {
    protected:
        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            editmode = true;
            // The view test needs a camera; these cases have none.
            editinview = 0;
            invalidcubeguard = 1;
            trimundos(0);
            cancelsel();
            makefloor();
        }
        void TearDown() override
        {
            editmode = false;
            editinview = 1;
            invalidcubeguard = 1;
            trimundos(0);
            cancelsel();
            TestWorld::TearDown();
        }
        // Solid below z 512, texture 5 on every face.
        void makefloor()
        {
            makeworld(10, facesempty);
            for(int i = 0; i < 4; i++)
            {
                solidfaces(worldroot[i]);
                for(ushort &t : worldroot[i].texture) t = 5;
            }
        }
        // The top face (orient 5) of the cubes of edge 8 at (x, y, z).
        static editsel topface(const ivec3 &o, const ivec3 &size = ivec3(1, 1, 1), int grid = 8)
        {
            editsel s;
            s.origin = o;
            s.size = size;
            s.grid = grid;
            s.orient = 5;
            s.facexsize = 2 * size.x;
            s.faceysize = 2 * size.y;
            return s;
        }
        static diza &cubeat(const ivec3 &p, int size = 8)
        {
            ivec3 o;
            int s;
            return findcubeat(p, size, o, s);
        }
        static int leafedge(const ivec3 &p)
        {
            ivec3 o;
            int s;
            findcubeat(p, 0, o, s);
            return s;
        }
    };
}

TEST_F(edit_faces, pushandpullthetopface)
{
    const ivec3 top(512, 512, 504);
    struct
    {
        const char *what;
        int dir, mode, times;
        uint zword;   // the z face word of the selected cube after
        bool empty;
    } cases[] = {
        {"one push lowers the four top corners", 1, 0, 1, 0x70707070, false},
        {"three pushes", 1, 0, 3, 0x50505050, false},
        {"eight pushes leave it empty, not inverted", 1, 0, 8, 0, true},
        {"a pull of a solid face stays solid", -1, 0, 1, 0x80808080, false},
        {"the single corner", 1, 2, 1, 0x70808080, false},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        makefloor();
        editsel s = topface(top);
        s.corner = 3;
        for(int i = 0; i < t.times; i++)
        {
            cursel = s;
            editfaceop(t.dir, t.mode, cursel, true);
        }
        const diza &c = cubeat(top);
        EXPECT_EQ(c.faces[2], t.zword);
        EXPECT_EQ(isempty(c), t.empty);
        if(!t.empty) { EXPECT_EQ(c.faces[0], 0x80808080u); }
        // Its neighbours are untouched.
        EXPECT_TRUE(isentirelysolid(cubeat(top + ivec3(8, 0, 0))));
        EXPECT_TRUE(isentirelysolid(cubeat(top - ivec3(0, 0, 8))));
    }
}

TEST_F(edit_faces, layersareaddedandremoved)
{
    struct
    {
        const char *what;
        int dir, facexsize;
        int selz;          // cursel's origin z after
        ivec3 changed;     // a cube that changed
        bool solid;        // ...and is now solid (else empty or pushed)
    } cases[] = {
        {"a pull adds a layer above the floor", -1, 4, 512, {520, 520, 512}, true},
        {"a push removes the top layer", 1, 4, 496, {520, 520, 504}, false},
        // Part of the face only: the corners are pushed instead.
        {"a partial face pushes corners", 1, 3, 504, {512, 512, 504}, false},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        makefloor();
        editsel s = topface(ivec3(512, 512, 504), ivec3(2, 2, 1));
        s.facexsize = t.facexsize;
        cursel = s;
        editfaceop(t.dir, 1, cursel, true);
        EXPECT_EQ(cursel.origin.z, t.selz);
        EXPECT_EQ(cursel.size.z, 1);
        const diza &c = cubeat(t.changed);
        EXPECT_EQ(isentirelysolid(c), t.solid);
        if(t.solid)
        {
            // The new layer has the floor's textures and edge 8.
            EXPECT_EQ(c.texture[5], 5);
            EXPECT_EQ(leafedge(t.changed), 8);
            EXPECT_TRUE(isempty(cubeat(t.changed + ivec3(0, 0, 8))));
        }
        else if(t.facexsize == 4) { EXPECT_TRUE(isempty(c)); }
        else
        {
            // Pushed, not removed; the corners beyond the half-step column stay.
            EXPECT_FALSE(isempty(c));
            EXPECT_EQ(c.faces[2], 0x70707070u);
            EXPECT_EQ(cubeat(ivec3(520, 512, 504)).faces[2], 0x80708070u);
        }
    }
}

TEST_F(edit_faces, nolayerbeyondtheworld)
{
    // A pull of the bottom face at z 0 and of a top face at the world's top.
    struct
    {
        int orient;
        ivec3 at;
    } cases[] = {{4, {0, 0, 0}}, {5, {0, 0, 1016}}};
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.orient);
        makeworld(10, facessolid);
        int octets = cubeoctetcount;
        editsel s = topface(t.at);
        s.orient = t.orient;
        cursel = s;
        editfaceop(-1, 1, cursel, true);
        EXPECT_EQ(cubeoctetcount, octets);
        EXPECT_TRUE(undolist.empty());
        EXPECT_EQ(cursel.origin, t.at);
    }
}

TEST_F(edit_faces, theguardkeepsonlyconvexcorners)
{
    // A cube whose top corners stand at 7, 3, 2, 3 with one x edge ending at
    // 2: pushing all four corners makes it concave.
    const ivec3 at(512, 512, 504);
    auto shape = [&]() -> diza & {
        makefloor();
        diza &c = cubeat(at);
        edgeset(c.edges[3], 1, 2);
        const int h[4] = {7, 3, 2, 3};
        for(int k = 0; k < 4; k++) c.edges[8 + k] = uchar(h[k] << 4);
        EXPECT_TRUE(cubeconvex(c));
        return c;
    };
    uint kept = shape().faces[2];
    invalidcubeguard = 0;
    cursel = topface(at);
    editfaceop(1, 0, cursel, true);
    uint pushed = cubeat(at).faces[2];
    EXPECT_FALSE(cubeconvex(cubeat(at)));
    EXPECT_NE(pushed, kept);

    shape();
    invalidcubeguard = 1;
    cursel = topface(at);
    editfaceop(1, 0, cursel, true);
    const diza &c = cubeat(at);
    EXPECT_TRUE(cubeconvex(c));
    // Every top corner is either where it was or where the push put it, and
    // some but not all were kept.
    int moved = 0;
    for(int k = 0; k < 4; k++)
    {
        uchar now = uchar(c.faces[2] >> (8 * k)), before = uchar(kept >> (8 * k)), after = uchar(pushed >> (8 * k));
        EXPECT_TRUE(now == before || now == after) << k;
        if(now != before) moved++;
    }
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, 4);
}

TEST_F(edit_faces, deleteandpushselection)
{
    // A delete at grid 8 inside a leaf of 64 splits it and empties only the
    // selected cubes.
    subdivideworld(64);
    editsel s = topface(ivec3(64, 64, 0), ivec3(2, 1, 1));
    cursel = s;
    runscript("delcube");
    EXPECT_TRUE(isempty(cubeat(ivec3(64, 64, 0))));
    EXPECT_TRUE(isempty(cubeat(ivec3(72, 64, 0))));
    EXPECT_TRUE(isentirelysolid(cubeat(ivec3(80, 64, 0))));
    EXPECT_EQ(leafedge(ivec3(64, 64, 8)), 8);
    EXPECT_TRUE(isentirelysolid(cubeat(ivec3(64, 64, 8))));
    EXPECT_EQ(leafedge(ivec3(128, 64, 0)), 64);
    runscript("undo");
    EXPECT_EQ(leafedge(ivec3(64, 64, 0)), 64);
    EXPECT_TRUE(isentirelysolid(cubeat(ivec3(64, 64, 0), 64)));

    // A delete outside edit mode changes nothing.
    editmode = false;
    cursel = s;
    runscript("delcube");
    EXPECT_TRUE(isentirelysolid(cubeat(ivec3(64, 64, 0), 64)));
    editmode = true;

    // pushsel moves along the cursor's face, negated on a high side.
    struct
    {
        int face, steps;
        ivec3 to;
    } moves[] = {{5, 1, {64, 64, 56}}, {4, 1, {64, 64, 72}}, {0, -2, {48, 64, 64}}, {3, 2, {64, 48, 64}}};
    for(const auto &m : moves)
    {
        cursel = topface(ivec3(64, 64, 64));
        cursorface = m.face;
        char cmd[32];
        snprintf(cmd, sizeof(cmd), "pushsel %d", m.steps);
        runscript(cmd);
        EXPECT_EQ(cursel.origin, m.to) << m.face;
    }
}
