// Texture, variant-slot, material, rotate, flip and replace edits through
// their commands on a scratch world with four texture slots whose lower
// half is solid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/cubeblock.h"
#include "edit/editmode.h"
#include "edit/editop.h"
#include "edit/reshapeops.h"
#include "edit/selection.h"
#include "edit/texedit.h"
#include "edit/undo.h"
#include "gl/slots.h"
#include "script/script.h"
#include "ui/console.h"
#include "ui/consolelines.h"
#include "world/testworld.h"
#include "world/worldops.h"

namespace
{
    int undoentries()
    {
        int n = 0;
        for(undoentry *e = undolist.head; e; e = e->next) n++;
        return n;
    }

    std::string eval(const std::string &text)
    {
        char *r = runscriptstr(text.c_str());
        std::string out = r ? r : "";
        delete[] r;
        return out;
    }

    class edit_textures : public TestWorld
    {
    protected:
        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            editmode = true;
            // The view test needs a camera; these cases have none.
            editinview = 0;
            trimundos(0);
            forceundostep();
            cancelsel();
            clearslots();
            int old = identflags;
            identflags |= identoverridden;
            runscript("texture 0 sky.png; texture 0 a.png; texture 0 b.png; texture 0 c.png");
            identflags = old;
            resettexturestate();
            makefloor(1);
            clearconsole();
        }
        void TearDown() override
        {
            editmode = false;
            editinview = 1;
            trimundos(0);
            cancelsel();
            resettexturestate();
            clearslots();
            TestWorld::TearDown();
        }
        static void resettexturestate()
        {
            recenttextures.shrink(0);
            curtexpos = -1;
            reptex = -1;
            reptexsel = editsel();
            lastappliedtex = 0;
            allfaces = 0;
        }
        // Solid below z 512, the texture on every face.
        void makefloor(int tex)
        {
            makeworld(10, facesempty);
            for(int i = 0; i < 4; i++)
            {
                solidfaces(worldroot[i]);
                for(ushort &t : worldroot[i].texture) t = ushort(tex);
            }
        }
        // The top face (orient 5) of the cubes of edge grid at o.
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
        // The region's cubes in the packed block coding.
        static std::vector<uchar> packed(const blockheader &b)
        {
            cubeblock *block = cubeblock::create(b, -b.grid);
            growarray<uchar> buf;
            EXPECT_TRUE(block && packcubeblock(*block, buf));
            freecubeblock(block);
            return std::vector<uchar>(buf.buf, buf.buf + buf.length);
        }
    };
}

const ivec3 top(512, 512, 504);

TEST_F(edit_textures, variantcommandsclampandmerge)
{
    struct
    {
        const char *command, *query, *result;
    } cases[] = {
        {"vscale 0", "getvscale", "1.0"},
        {"vscale 100", "getvscale", "8.0"},
        {"vscale 4; vdelta [vscale 2]", "getvscale", "8.0"},
        {"vscale 4; vdelta [vscale 100]", "getvscale", "8.0"},
        {"vdelta [vscale 0]", "getvscale", "1.0"},
        {"vrotate 9", "getvrotate", "7"},
        {"vrotate -2", "getvrotate", "0"},
        {"vrotate 7; vdelta [vrotate 1]", "getvrotate", "7"},
        {"vscroll 1 2", "getvscroll", "0.001 0.002"},
        {"vcolor 2 2 2", "getvcolor", "1.0 1.0 1.0"},
        {"vcolor 0.5 1 1; vdelta [vcolor 0.5 0.5 2]", "getvcolor", "0.25 0.5 1.0"},
        {"valpha 0.25 3", "getvalpha", "0.25 1.0"},
        {"vlayer 3", "getvlayer", "3"},
        {"vlayer 99", "getvlayer", "0"},
        {"vshaderparam specscale 1 2 3 4", "getvshaderparamnames", "specscale"},
        {"vcolor 0.5 0.5 0.5; vreset", "getvcolor", "1.0 1.0 1.0"},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.command);
        makefloor(2);
        cursel = topface(top);
        forceundostep();
        runscript(t.command);
        EXPECT_EQ(eval(std::string(t.query) + " (getseltex)"), t.result);
        // The face left its slot's base variant only where a property stays.
        EXPECT_EQ(lookupvslot(cubeat(top).texture[5], false).slot, slots[2]);
    }
    // vreset went back to the base variant itself.
    EXPECT_EQ(cubeat(top).texture[5], 2);
}

TEST_F(edit_textures, facessharetheirnewvariant)
{
    // Two cubes with texture 2, one with 3: two new variants, and a second
    // edit with the same colour elsewhere reuses the one of texture 2.
    makefloor(2);
    cursel = topface(top, ivec3(3, 1, 1));
    selcubeat(2, 0, 0, cursel, 8).texture[5] = 3;
    int before = vslots.length;
    runscript("vcolor 0.5 0.5 0.5");
    EXPECT_EQ(vslots.length, before + 2);
    int a = cubeat(top).texture[5], b = cubeat(top + ivec3(8, 0, 0)).texture[5], c = cubeat(top + ivec3(16, 0, 0)).texture[5];
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(lookupvslot(c, false).slot, slots[3]);
    EXPECT_EQ(eval("getvcolor " + std::to_string(a)), "0.5 0.5 0.5");
    // Textures 2 and 3 differed under the edit: nothing to replace.
    EXPECT_EQ(eval("getreptex"), "-1");
    cursel = topface(top - ivec3(64, 0, 0));
    runscript("vcolor 0.5 0.5 0.5");
    EXPECT_EQ(vslots.length, before + 2);
    EXPECT_EQ(cubeat(top - ivec3(64, 0, 0)).texture[5], a);
    // A face of texture 0 is never re-pointed.
    cursel = topface(top - ivec3(128, 0, 0));
    selcubeat(0, 0, 0, cursel, 8).texture[5] = 0;
    runscript("vcolor 0.25 0.5 0.5");
    EXPECT_EQ(cubeat(top - ivec3(128, 0, 0)).texture[5], 0);
    EXPECT_EQ(vslots.length, before + 2);
}

TEST_F(edit_textures, edittexstepsthroughtherecentlist)
{
    // The list as a map file left it: 2 first, then 3 and 1; 0 is added.
    for(int t : {2, 3, 1}) recenttextures.add(ushort(t));
    cursel = topface(top);
    struct
    {
        const char *command;
        int face, curtex;
    } steps[] = {
        {"edittex 1", 2, 2},      // a new selection takes the front entry
        {"edittex 1", 3, 3},
        {"edittex 5", 0, 0},      // clamped to the last of 2 3 1 0
        {"edittex 5", 0, 0},
        {"edittex -2", 3, 3},
    };
    for(const auto &s : steps)
    {
        SCOPED_TRACE(s.command);
        runscript(s.command);
        EXPECT_EQ(cubeat(top).texture[5], s.face);
        EXPECT_EQ(eval("getcurtex"), std::to_string(s.curtex));
    }
    EXPECT_EQ(texpanelcountdown, 5000);
    EXPECT_EQ(recenttextures.length, 4);
    // A new selection moves the current entry to the front first.
    cursel = topface(top + ivec3(8, 0, 0));
    runscript("edittex 1");
    EXPECT_EQ(cubeat(top + ivec3(8, 0, 0)).texture[5], 3);
    EXPECT_EQ(recenttextures[0], 3);
    // Outside edit mode nothing is painted.
    editmode = false;
    runscript("edittex 1");
    EXPECT_TRUE(sawline("operation only allowed in edit mode"));
    editmode = true;
}

TEST_F(edit_textures, replaceknowsthetextureapaintcovered)
{
    struct
    {
        const char *what;
        int second, all;   // texture of the second cube; allfaces
        const char *reptex, *again;
    } cases[] = {
        // Painting the same selection again keeps a finding; after none it
        // looks again, at what the first paint left.
        {"one texture under the paint", 1, 0, "1", "1"},
        {"two textures", 3, 0, "-1", "2"},
        {"all faces", 1, 1, "-1", "-1"},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        makefloor(1);
        resettexturestate();
        allfaces = t.all;
        cursel = topface(top, ivec3(2, 1, 1));
        selcubeat(1, 0, 0, cursel, 8).texture[5] = ushort(t.second);
        recenttextures.add(2);
        runscript("edittex 1");
        EXPECT_EQ(eval("getreptex"), t.reptex);
        runscript("edittex 0");
        EXPECT_EQ(eval("getreptex"), t.again);
    }
    // After painting 2 over 1: replacesel turns 1 into 2 within the
    // selection, replace everywhere and without an undo step.
    makefloor(1);
    resettexturestate();
    trimundos(0);
    forceundostep();
    cursel = topface(top);
    recenttextures.add(2);
    runscript("replace");
    EXPECT_TRUE(sawline("can only replace after a texture edit"));
    runscript("edittex 1");
    ASSERT_EQ(eval("getreptex"), "1");
    cubeat(top).texture[0] = 1;
    runscript("replacesel");
    EXPECT_EQ(cubeat(top).texture[0], 2);
    EXPECT_EQ(cubeat(top - ivec3(8, 0, 0)).texture[5], 1);
    int entries = undoentries();
    cursel = topface(top - ivec3(256, 0, 0));
    runscript("replace");
    EXPECT_EQ(cubeat(top - ivec3(8, 0, 0)).texture[5], 2);
    EXPECT_EQ(worldroot[1].texture[0], 2);
    EXPECT_EQ(undoentries(), entries);
}

TEST_F(edit_textures, materialsandfilters)
{
    struct
    {
        const char *command;
        int before;   // material of the top cube before
        bool solid;   // the top cube is solid (else empty)
        int after;
    } cases[] = {
        {"editmat lava", 0, false, 8 | 0x100},
        {"editmat glass", 0, false, 12 | 0x40},
        {"editmat clip", 4, false, 4 | 0x40},
        {"editmat death", 4, false, 4 | 0x100},
        {"editmat noclip", 4 | 0x40, false, 4 | 0x20},
        {"editmat water", 8 | 0x100 | 0x40, false, 4},
        {"editmat air", 4 | 0x140, false, 0},
        {"editmat \"\" water", 4 | 0x40, false, 0},
        {"editmat \"\" water", 8, false, 8},
        {"editmat water solid", 0, false, 0},
        {"editmat water solid", 0, true, 4},
        {"editmat water empty", 0, false, 4},
        {"editmat water lava", 8 | 0x100, false, 4},
        {"editmat \"\" \"\"", 4, false, 4},
        {"editmat nosuch", 4, false, 4},
        {"editmat water nosuch", 4, false, 4},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.command);
        makefloor(1);
        cursel = topface(top + ivec3(0, 0, 8));
        diza &c = selcubeat(0, 0, 0, cursel, 8);
        if(t.solid) solidfaces(c);
        c.material = ushort(t.before);
        forceundostep();
        clearconsole();
        runscript(t.command);
        EXPECT_EQ(cubeat(top + ivec3(0, 0, 8)).material, t.after);
        // Its neighbour keeps its own.
        EXPECT_EQ(cubeat(top + ivec3(8, 0, 8)).material, 0);
    }
    EXPECT_TRUE(sawline("unknown material \"nosuch\""));
    clearconsole();
    runscript("editmat \"\" \"\"");
    EXPECT_TRUE(sawline("unknown material \"\""));
}

TEST_F(edit_textures, rotationsandflipsgiveback)
{
    // An uneven patch: cubes of the layer with their own textures, a
    // pushed corner and a split cube with textured children.
    auto patch = [&]() {
        makefloor(1);
        editsel block = topface(ivec3(512, 512, 480), ivec3(4, 4, 4));
        int n = 0;
        forselection(block, [&](int x, int y, int z) {
            diza &c = selcubeat(x, y, z, block, 8);
            for(int f = 0; f < 6; f++) c.texture[f] = ushort(10 + n++ % 7 + f);
        });
        diza &corner = cubeat(ivec3(512, 520, 504));
        corner.edges[8] = 0x70;
        corner.edges[1] = 0x31;
        editsel small = topface(ivec3(528, 512, 504), ivec3(1, 1, 1), 4);
        diza &split = selcubeat(0, 0, 0, small, 4);
        split.texture[2] = 3;
        split.edges[4] = 0x62;
    };
    struct
    {
        const char *command;
        int orient, times;
    } cases[] = {
        {"rotate 1", 5, 4}, {"rotate -1", 5, 4}, {"rotate 1", 4, 4}, {"rotate 1", 0, 4}, {"rotate 1", 3, 4},
        {"flip", 5, 2}, {"flip", 0, 2}, {"flip", 2, 2},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(std::string(t.command) + " on face " + std::to_string(t.orient));
        patch();
        editsel s = topface(ivec3(512, 512, 504), ivec3(4, 4, 1));
        s.orient = t.orient;
        if(t.orient < 4) s.size = t.orient < 2 ? ivec3(1, 4, 4) : ivec3(4, 1, 4);
        if(t.orient < 4) s.origin.z = 480;
        cursel = s;
        std::vector<uchar> before = packed(s);
        runscript(t.command);
        EXPECT_NE(packed(s), before);
        for(int i = 1; i < t.times; i++) runscript(t.command);
        EXPECT_EQ(packed(s), before);
    }
}

TEST_F(edit_textures, aquarterturnmovesthecubes)
{
    // About z from the top face: the cube at (x, y) goes to (n - 1 - y, x);
    // its high y face becomes its low x face.
    makefloor(1);
    cursel = topface(top, ivec3(2, 4, 1));
    diza &c = selcubeat(0, 0, 0, cursel, 8);
    for(int f = 0; f < 6; f++) c.texture[f] = ushort(20 + f);
    runscript("rotate 1");
    EXPECT_EQ(cursel.size, ivec3(4, 4, 1));
    const diza &moved = cubeat(top + ivec3(24, 0, 0));
    EXPECT_EQ(std::vector<int>(moved.texture, moved.texture + 6), std::vector<int>({23, 22, 20, 21, 24, 25}));
    EXPECT_EQ(cubeat(top).texture[0], 1);
    // On the low face the same count turns the other way: three quarters.
    makefloor(1);
    editsel s = topface(top, ivec3(4, 4, 1));
    s.orient = 4;
    cursel = s;
    diza &low = selcubeat(0, 0, 0, cursel, 8);
    for(int f = 0; f < 6; f++) low.texture[f] = ushort(20 + f);
    runscript("rotate 1");
    EXPECT_EQ(cubeat(top + ivec3(0, 24, 0)).texture[0], 22);
    // A count of 0 is refused.
    std::vector<uchar> before = packed(s);
    runscript("rotate 0");
    EXPECT_EQ(packed(s), before);
    EXPECT_TRUE(sawline("rotate needs a count other than 0"));
    // So is a selection that, made square, would reach past the world; it
    // stays as it was.
    editsel edge = topface(ivec3(1000, 1016, 504), ivec3(3, 1, 1));
    cursel = edge;
    before = packed(edge);
    runscript("rotate 1");
    EXPECT_EQ(packed(edge), before);
    EXPECT_EQ(cursel.size, ivec3(3, 1, 1));
    EXPECT_TRUE(sawline("selection cannot be turned within the world"));
}

TEST_F(edit_textures, compactionkeepswhatundoandthelistsreferto)
{
    // A variant nothing uses any more (made on c, reset, its undo gone),
    // one the world uses (a) and one only an undo step holds (b, reset).
    const ivec3 a = top, b = top + ivec3(8, 0, 0), c = top + ivec3(16, 0, 0);
    makefloor(2);
    auto on = [&](const ivec3 &p, const char *command) {
        cursel = topface(p);
        forceundostep();
        runscript(command);
    };
    on(c, "vcolor 0.3 0.3 0.3");
    on(c, "vreset");
    trimundos(0);
    on(a, "vcolor 0.5 0.5 0.5");
    on(b, "vcolor 0.75 0.75 0.75");
    trimundos(0);
    int made = cubeat(b).texture[5];
    on(b, "vreset");
    ASSERT_EQ(vslots.length, 7);
    EXPECT_EQ(cubeat(a).texture[5], 5);
    EXPECT_EQ(made, 6);
    // The recent list names all three; b's is made the current entry.
    ASSERT_GE(recenttextures.find(4), 0);
    ASSERT_GE(recenttextures.find(6), 0);
    curtexpos = recenttextures.find(6);
    int listed = recenttextures.length;
    lastappliedtex = 6;
    reptex = 4;

    EXPECT_EQ(docompactvslots(), 6);
    EXPECT_EQ(cubeat(a).texture[5], 4);
    EXPECT_EQ(eval("getvcolor 4"), "0.5 0.5 0.5");
    EXPECT_EQ(eval("getvcolor 5"), "0.75 0.75 0.75");
    // The list lost the dropped variant and follows the others.
    EXPECT_EQ(recenttextures.length, listed - 1);
    EXPECT_EQ(recenttextures.find(6), -1);
    ASSERT_TRUE(recenttextures.inrange(curtexpos));
    EXPECT_EQ(recenttextures[curtexpos], 5);
    EXPECT_EQ(lastappliedtex, 5);
    EXPECT_EQ(reptex, -1);
    // The undo step still puts b's variant back.
    runscript("undo");
    EXPECT_EQ(eval("getvcolor " + std::to_string(cubeat(b).texture[5])), "0.75 0.75 0.75");
    EXPECT_EQ(cubeat(b).texture[5], 5);
}
