// Heightmap brushes on a scratch world whose lower half is a flat solid
// floor (top at z 512, texture 5): the brush grid, pull, push and smooth,
// the texture filter, the undo step and the multiplayer refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/cubeblock.h"
#include "edit/editmode.h"
#include "edit/heightmap.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "ui/console.h"
#include "ui/consolelines.h"
#include "ui/keys.h"
#include "ui/menus.h"
#include "world/testworld.h"
#include "worldsnapshot.h"

namespace
{
    bool remotegame = false;
    bool fakeremote() { return remotegame; }

    // The cursor on the floor's top face at (512, 512, 504), nearest corner
    // the high one: the brush handle sits on grid point (520, 520).
    const ivec3 cursorat(512, 512, 504);

    class Heightmap : public TestWorld
    {
    protected:
        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            editmode = true;
            editinview = 0;
            undomegs = 5;
            nompedit = 1;
            totalmillis = 1000;
            freshfloor();
        }
        // The floor, the cursor on it, an empty brush and empty undo lists.
        void freshfloor()
        {
            trimundos(0);
            cancelsel();
            clearconsole();
            makeworld(10, facesempty);
            for(int i = 0; i < 4; i++)
            {
                solidfaces(worldroot[i]);
                for(ushort &t : worldroot[i].texture) t = 5;
            }
            gridpower = 3;
            gridstep = 8;
            cursorpos = cursorcube = cursorat;
            cursorface = 5;
            cursel = editsel();
            cursel.origin = cursorat;
            cursel.size = ivec3(1, 1, 1);
            cursel.orient = 5;
            cursel.corner = 3;
            hmapedit = 1;
            hmapselvalid = true;
            brushx = brushy = 32;
            clearbrush();
        }
        void TearDown() override
        {
            editmode = false;
            editinview = 1;
            nompedit = 1;
            remotegame = false;
            setremotegamehook(nullptr);
            clearbrush();
            brushx = brushy = 32;
            trimundos(0);
            cancelsel();
            TestWorld::TearDown();
        }

        static std::vector<uchar> snapshot() { return worldsnapshot(); }
        // The surface height (world z) at corner (i, j) of the column of
        // 8-cubes at (x, y), read from the highest non-empty leaf.
        static int surfacez(int x, int y, int i, int j)
        {
            for(int z = 600; z >= 400; z -= 8)
            {
                ivec3 o;
                int size;
                const diza &c = findcubeat(ivec3(x + 1, y + 1, z + 1), 0, o, size);
                if(isempty(c)) continue;
                if(size > 8) return isentirelysolid(c) ? o.z + size : -1;
                return o.z + edgeend(c.edges[8 + i + 2 * j]);
            }
            return -1;
        }
        // Every 8-cube's shape and top texture around the cursor, whatever
        // leaf holds it.
        static std::vector<uint> shapes()
        {
            std::vector<uint> v;
            for(int x = 256; x < 768; x += 8)
                for(int y = 256; y < 768; y += 8)
                    for(int z = 480; z < 544; z += 8)
                    {
                        ivec3 o;
                        int size;
                        const diza &c = findcubeat(ivec3(x, y, z), 0, o, size);
                        bool whole = size == 8 || isempty(c) || isentirelysolid(c);
                        v.push_back(whole ? c.faces[0] : 0xdead);
                        v.push_back(whole ? c.faces[1] : 0xdead);
                        v.push_back(whole ? c.faces[2] : 0xdead);
                        v.push_back(isempty(c) ? 0 : c.texture[5]);
                    }
            return v;
        }
        static int entries()
        {
            int n = 0;
            for(undoentry *e = undolist.head; e; e = e->next) n++;
            return n;
        }
        static int refusals()
        {
            int n = 0;
            for(int i = 0; i < conlines.count; i++)
                if(!strcmp(conlines.line(i).text, "operation not available in multiplayer")) n++;
            return n;
        }
    };
}

TEST_F(Heightmap, brushvertssetcellsrelativetothehandle)
{
    struct
    {
        const char *what;
        int hx, hy, x, y, h;
        int cellx, celly, cell;   // cell -1: the vertex is ignored
        int bounds[4];
        bool paints;
    } cases[] = {
        {"the handle at the centre puts vertex 0 0 on cell 1 1", 32, 32, 0, 0, 8, 1, 1, 8, {0, 0, 2, 2}, true},
        {"heights clamp to 8", 32, 32, 4, 5, 12, 5, 6, 8, {4, 5, 6, 7}, true},
        {"height 0 widens the bounds but paints nothing", 32, 32, 2, 2, 0, 3, 3, 0, {2, 2, 4, 4}, false},
        {"negative heights clamp to 0", 32, 32, 2, 2, -3, 3, 3, 0, {2, 2, 4, 4}, false},
        {"the bounds stop at the grid's edge", 0, 0, 30, 30, 1, 63, 63, 1, {62, 62, 63, 63}, true},
        {"a vertex beyond the grid is ignored", 0, 0, 31, 0, 8, -1, -1, -1, {64, 64, 0, 0}, false},
        {"so is one before it", 32, 32, -2, 0, 8, -1, -1, -1, {64, 64, 0, 0}, false},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        clearbrush();
        brushx = t.hx;
        brushy = t.hy;
        brushvert(t.x, t.y, t.h);
        int set = 0;
        for(auto &row : brushcells)
            for(int v : row) set += v != 0;
        if(t.cell >= 0) { EXPECT_EQ(brushcells[t.cellx][t.celly], t.cell); }
        EXPECT_EQ(set, t.cell > 0 ? 1 : 0);
        for(int k = 0; k < 4; k++) EXPECT_EQ(brushbounds[k], t.bounds[k]) << k;
        EXPECT_EQ(brushpaints, t.paints);
    }
    // The script commands reach the same grid.
    runscript("clearbrush; brushx 32; brushy 32; brushvert 0 0 8");
    EXPECT_EQ(brushcells[1][1], 8);
    runscript("clearbrush");
    EXPECT_EQ(brushcells[1][1], 0);
    EXPECT_FALSE(brushpaints);
    EXPECT_EQ(brushbounds[0], 64);
    EXPECT_EQ(brushbounds[2], 0);
}

TEST_F(Heightmap, aonecellbrushmovesitspointbyonegridstep)
{
    // The four columns around grid point (520, 520) and the corner of each
    // that touches it.
    const int cols[4][4] = {{512, 512, 1, 1}, {520, 512, 0, 1}, {512, 520, 1, 0}, {520, 520, 0, 0}};
    struct
    {
        const char *what;
        int dir;
        int at;   // the point's height after
    } cases[] = {
        {"a pull raises it by 8", -1, 520},
        {"a push lowers it by 8", 1, 504},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        freshfloor();
        // brushvert 32 32 lands on cell 33: the far corner of the cursor's
        // cell when the nearest corner is the high one.
        brushvert(32, 32, 8);
        runscript(t.dir < 0 ? "editface -1 0" : "editface 1 0");
        for(const auto &c : cols)
        {
            EXPECT_EQ(surfacez(c[0], c[1], c[2], c[3]), t.at) << c[0] << " " << c[1];
            // The column's far corner stays on the floor.
            EXPECT_EQ(surfacez(c[0], c[1], 1 - c[2], 1 - c[3]), 512) << c[0] << " " << c[1];
        }
        // The ring around is untouched.
        for(int x = 496; x <= 536; x += 8)
            for(int k = 0; k < 4; k++)
            {
                EXPECT_EQ(surfacez(x, 496, k & 1, k >> 1), 512);
                EXPECT_EQ(surfacez(x, 536, k & 1, k >> 1), 512);
            }
        // The surface keeps its texture, also where a cube was raised.
        ivec3 o;
        int size;
        const diza &raised = findcubeat(ivec3(513, 513, 513), 0, o, size);
        if(!isempty(raised)) { EXPECT_EQ(raised.texture[5], 5); }
    }
}

TEST_F(Heightmap, applicationsthatchangenothing)
{
    struct
    {
        const char *what;
        void (*prepare)();
        const char *script;
        bool recorded;   // columns were read (and recorded for undo)
    } cases[] = {
        // Every cell given height 0: bounds but no paint, so a smooth.
        {"smoothing a flat floor", [] {}, "loop i 5 [loop j 5 [brushvert (+ 30 $i) (+ 30 $j) 0]]; editface -1 0; editface 1 0",
         true},
        {"an empty brush without a selection", [] {}, "clearbrush; editface -1 0", false},
        // The filters as hmapselect and the cursor leave them.
        {"a surface whose texture is not listed", [] { hmaptextures.add(7); }, "brushvert 32 32 8; editface -1 0", true},
        {"the cursor off the heightmap", [] { hmapselvalid = false; }, "brushvert 32 32 8; editface -1 0", false},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        freshfloor();
        std::vector<uint> before = shapes();
        t.prepare();
        runscript(t.script);
        EXPECT_EQ(shapes(), before);
        EXPECT_EQ(entries() > 0, t.recorded);
    }
}

TEST_F(Heightmap, oneapplicationisoneundostep)
{
    std::vector<uchar> before = snapshot();
    std::vector<uint> shapesbefore = shapes();
    brushvert(32, 32, 8);
    runscript("editface -1 0");
    ASSERT_NE(shapes(), shapesbefore);
    // One entry per column the brush touched (its 2 x 2 cells), one stamp.
    EXPECT_EQ(entries(), 4);
    for(undoentry *e = undolist.head; e; e = e->next) EXPECT_EQ(e->stamp, undolist.tail->stamp);
    // A second application a frame later is a step of its own.
    totalmillis = 1016;
    runscript("editface -1 0");
    int both = entries();
    EXPECT_GT(both, 4);
    runscript("undo");
    EXPECT_EQ(entries(), 4);
    runscript("undo");
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(snapshot(), before);
    // And redo brings the first back.
    runscript("redo");
    EXPECT_NE(shapes(), shapesbefore);
}

TEST_F(Heightmap, selectionsmoothingstaysinsidetheselection)
{
    // A raised point, then a smooth of a selection beside it.
    brushvert(32, 32, 8);
    runscript("editface -1 0");
    int peak = surfacez(512, 512, 1, 1);
    ASSERT_EQ(peak, 520);
    std::vector<uint> pulled = shapes();
    selactive = true;
    cursel.origin = ivec3(560, 560, 504);
    cursel.size = ivec3(4, 4, 1);
    runscript("editface -1 -1");
    EXPECT_EQ(shapes(), pulled);
    // Selecting the bump smooths it down (the selection's border points
    // only feed the average).
    cursel.origin = ivec3(488, 488, 504);
    cursel.size = ivec3(6, 6, 1);
    runscript("editface -1 -1");
    EXPECT_LT(surfacez(512, 512, 1, 1), peak);
}

TEST_F(Heightmap, multiplayerrefusalonceperpress)
{
    setremotegamehook(fakeremote);
    remotegame = true;
    mainmenu = 0;
    brushvert(32, 32, 8);
    std::vector<uint> before = shapes();
    runscript("keymap 90001 HMAPTESTKEY; editbind HMAPTESTKEY [editface -1 0]");
    // A press, two repeats of the held key, the release and a new press.
    processkey(90001, true);
    processkey(90001, true);
    processkey(90001, true);
    EXPECT_EQ(refusals(), 1);
    processkey(90001, false);
    processkey(90001, true);
    processkey(90001, false);
    EXPECT_EQ(refusals(), 2);
    EXPECT_EQ(shapes(), before);
    EXPECT_EQ(entries(), 0);
    // From a script it says so every time; with nompedit 0 the brush runs
    // locally.
    runscript("editface -1 0");
    EXPECT_EQ(refusals(), 3);
    nompedit = 0;
    runscript("editface -1 0");
    EXPECT_EQ(refusals(), 3);
    EXPECT_EQ(surfacez(512, 512, 1, 1), 520);
    runscript("editbind HMAPTESTKEY []");
}

TEST_F(Heightmap, aceilingisbrushedfromitsownside)
{
    // The upper half solid instead, the cursor on its bottom face: the base
    // is the high side, up is -z.
    makeworld(10, facesempty);
    for(int i = 4; i < 8; i++) solidfaces(worldroot[i]);
    cursorpos = cursorcube = ivec3(512, 512, 512);
    cursorface = cursel.orient = 4;
    cursel.origin = cursorpos;
    std::vector<uchar> before = snapshot();
    brushvert(32, 32, 8);
    runscript("editface -1 0");
    // The cube below the ceiling now reaches down to 504 at the pulled point.
    ivec3 o;
    int size;
    const diza &grown = findcubeat(ivec3(513, 513, 505), 0, o, size);
    ASSERT_FALSE(isempty(grown));
    EXPECT_EQ(size, 8);
    EXPECT_EQ(edgestart(grown.edges[8 + 3]), 0);
    EXPECT_EQ(edgestart(grown.edges[8 + 0]), 8);
    // Its columns were recorded whole: one undo puts the ceiling back.
    runscript("undo");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Heightmap, theshippedbrushes)
{
    ASSERT_TRUE(runscriptfile(GLIMMERHAVN_SOURCE "/data/heightmap.cfg", true));
    int count = runscript("result $brushcount");
    ASSERT_GE(count, 8);
    int smoothers = 0;
    for(int i = 0; i < count; i++)
    {
        runscript("selectbrush 1");
        char *text = runscriptstr("result $brushname");
        std::string name = text ? text : "";
        delete[] text;
        SCOPED_TRACE(name);
        // The handle lies on the cursor's corner point, cell 33.
        int handle = brushcells[33][33];
        if(!brushpaints)
        {
            smoothers++;
            EXPECT_EQ(handle, 0);
        }
        else { EXPECT_EQ(handle, 8); }
        EXPECT_LE(brushbounds[0], 33);
        EXPECT_GE(brushbounds[2], 34);
        // Every brush is symmetric about its handle.
        for(int x = 0; x < hmapbrushsize; x++)
            for(int y = 0; y < hmapbrushsize; y++)
            {
                int mx = 66 - x, my = 66 - y;
                if(mx < 0 || my < 0 || mx >= hmapbrushsize || my >= hmapbrushsize) continue;
                ASSERT_EQ(brushcells[x][y], brushcells[mx][my]) << x << " " << y;
                ASSERT_EQ(brushcells[x][y], brushcells[y][x]) << x << " " << y;
            }
        // Smooth ones fall off: a rim cell is lower than the handle.
        if(name.find("smooth") != std::string::npos && brushpaints)
        {
            int rim = 33;
            while(rim < hmapbrushsize - 1 && brushcells[rim + 1][33]) rim++;
            EXPECT_LT(brushcells[rim][33], handle);
        }
    }
    EXPECT_GE(smoothers, 1);
    // The whole list came round to where it started.
    EXPECT_EQ(runscript("result $brushindex"), 2);
}

TEST_F(Heightmap, brushesreachingpasttheworldsedge)
{
    // A wide brush at the world's corners and sides, pulled and pushed: the
    // grid is cut to the world, and one undo puts every case back.
    struct
    {
        const char *what;
        ivec3 at;
        int corner, dir;
    } cases[] = {
        {"the low corner", {0, 0, 504}, 0, -1},
        {"the low corner, pushed", {0, 0, 504}, 3, 1},
        {"the high corner", {1016, 1016, 504}, 3, -1},
        {"the high corner, pushed", {1016, 1016, 504}, 0, 1},
        {"a side", {1016, 512, 504}, 1, -1},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        freshfloor();
        cursorpos = cursorcube = cursel.origin = t.at;
        cursel.corner = t.corner;
        for(int x = -12; x <= 12; x++)
            for(int y = -12; y <= 12; y++) brushvert(32 + x, 32 + y, 8 - (std::abs(x) + std::abs(y)) / 4);
        std::vector<uchar> before = snapshot();
        hmaprun(t.dir, 0);
        EXPECT_NE(snapshot(), before);
        // The ground at the cursor's corner moved by one step.
        EXPECT_EQ(surfacez(t.at.x, t.at.y, t.corner & 1, t.corner >> 1), t.dir < 0 ? 520 : 504);
        runscript("undo");
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(entries(), 0);
    }
}

TEST_F(Heightmap, hmapselectliststhetextureunderthecursor)
{
    // The floor's top face has texture 5: listed, then taken out again;
    // hmapcancel empties the list.
    runscript("hmapselect");
    ASSERT_EQ(hmaptextures.length, 1);
    EXPECT_EQ(hmaptextures[0], 5);
    // Listed, the floor is terrain again.
    std::vector<uint> before = shapes();
    brushvert(32, 32, 8);
    runscript("editface -1 0");
    EXPECT_NE(shapes(), before);
    runscript("hmapselect");
    EXPECT_EQ(hmaptextures.length, 0);
    hmaptextures.add(9);
    runscript("hmapselect; hmapcancel");
    EXPECT_EQ(hmaptextures.length, 0);
}
