// Undo and redo of diza edits on a scratch world: the state put back, the
// budget, the step grouping and the multiplayer limits.
#include <gtest/gtest.h>

#include <vector>

#include "edit/cubeblock.h"
#include "edit/dizaops.h"
#include "edit/editmode.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "ui/console.h"
#include "ui/consolelines.h"
#include "world/testworld.h"
#include "worldsnapshot.h"

namespace
{
    // Stands in for a network game: the hook is a plain function without arguments, so a case
    // switches between alone and remote by changing this flag, with no need to install the hook
    // again.
    bool remotegame = false;
    bool fakeremote() { return remotegame; }

    // Fixture in which each case starts from a world of 1024 with solid cubes of 512 in its lower
    // half, empty undo and redo lists and a clock that moves only when a case moves it. Edits and
    // undos go through script commands, and results are judged by comparing packed snapshots of
    // the whole world.
    class Undo : public TestWorld
    {
    protected:
        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            editmode = true;
            // The view test needs a camera; these cases have none.
            editinview = 0;
            undomegs = 5;
            nompedit = 1;
            trimundos(0);
            cancelsel();
            cursorface = 5;
            // The clock stands for the frame: edits made at one value of it are undone together,
            // so cases add to it to begin another step.
            totalmillis = 1000;
            clearconsole();
            // The lower half of the world is solid.
            makeworld(10, facesempty);
            for(int i = 0; i < 4; i++) solidfaces(worldroot[i]);
        }
        void TearDown() override
        {
            editmode = false;
            editinview = 1;
            undomegs = 5;
            nompedit = 1;
            remotegame = false;
            // The hook is global, so it is taken out here, or later tests would still run with the
            // fake one.
            setremotegamehook(nullptr);
            trimundos(0);
            cancelsel();
            TestWorld::TearDown();
        }

        static std::vector<uchar> snapshot() { return worldsnapshot(); }
        // Face sizes count half cubes, so twice the size covers the whole face: a selection 2
        // cubes wide has a facexsize of 4.
        static editsel selection(const ivec3 &o, const ivec3 &size, int grid = 8)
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
        // A local delete of the selection, as the command runs it.
        static void deletesel(const editsel &s)
        {
            cursel = s;
            runscript("delcube");
        }
        static int entries(const undolistinfo &l)
        {
            int n = 0;
            for(undoentry *e = l.head; e; e = e->next) n++;
            return n;
        }
        // Recounts the bytes over both lists, because undosize covers entries waiting to be redone
        // as well as those waiting to be undone.
        static int entrybytes()
        {
            int n = 0;
            for(const undolistinfo *l : {&undolist, &redolist})
                for(undoentry *e = l->head; e; e = e->next) n += e->size;
            return n;
        }
        // Gives -1 when the cube found still has children, so a split that was not merged back
        // cannot pass for a leaf.
        static int leafsize(const ivec3 &at)
        {
            ivec3 o;
            int size;
            const diza &c = findcubeat(at, 0, o, size);
            return c.children ? -1 : size;
        }
    };
}

TEST_F(Undo, undoputsbackthestatebeforetheedit)
{
    struct
    {
        const char *what;
        int leaf;   // edge of the leaves the world is split into
    } cases[] = {
        {"inside a leaf of 512", 512},
        {"inside a leaf of 64", 64},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        makeworld(10, facesempty);
        for(int i = 0; i < 4; i++) solidfaces(worldroot[i]);
        subdivideworld(t.leaf);
        trimundos(0);
        // On the second pass the clock still has the value of the last edit of the first, so time
        // alone would not start a new step here.
        forceundostep();
        std::vector<uchar> before = snapshot();
        editsel s = selection(ivec3(512, 512, 0), ivec3(1, 1, 1));
        // Two deletes of one selection share one entry.
        deletesel(s);
        deletesel(s);
        EXPECT_EQ(entries(undolist), 1);
        std::vector<uchar> deleted = snapshot();
        EXPECT_NE(deleted, before);
        // Only the selected cube went; its leaf was split for it.
        ivec3 o;
        int size;
        EXPECT_TRUE(isempty(findcubeat(ivec3(512, 512, 0), 0, o, size)));
        EXPECT_EQ(size, 8);
        EXPECT_FALSE(isempty(findcubeat(ivec3(520, 512, 0), 0, o, size)));

        runscript("undo");
        EXPECT_EQ(snapshot(), before);
        // The leaf is whole again.
        EXPECT_EQ(leafsize(ivec3(512, 512, 0)), t.leaf);
        EXPECT_EQ(entries(undolist), 0);
        EXPECT_EQ(entries(redolist), 1);
        // The selection covers the restored block with the whole face.
        EXPECT_EQ(cursel.origin, s.origin);
        EXPECT_EQ(cursel.size, s.size);
        EXPECT_EQ(cursel.facexsize, 2);
        EXPECT_EQ(lastundosel.orient, -1);

        runscript("redo");
        EXPECT_EQ(snapshot(), deleted);
        runscript("undo");
        EXPECT_EQ(snapshot(), before);
        clearconsole();
        runscript("undo");
        EXPECT_TRUE(sawline("nothing more to undo"));

        // A new edit drops what could be redone.
        totalmillis += 10;
        deletesel(selection(ivec3(0, 0, 0), ivec3(2, 2, 2)));
        EXPECT_EQ(entries(redolist), 0);
        clearconsole();
        // Taken after the new delete, to show that a redo with nothing to do leaves the world
        // alone.
        std::vector<uchar> now = snapshot();
        runscript("redo");
        EXPECT_TRUE(sawline("nothing more to redo"));
        EXPECT_EQ(snapshot(), now);
        EXPECT_EQ(undosize, entrybytes());
    }
}

TEST_F(Undo, entriesstepstogetherbyframe)
{
    std::vector<uchar> before = snapshot();
    // Two selections in one frame, a third in the next.
    deletesel(selection(ivec3(0, 0, 0), ivec3(1, 1, 1)));
    // Another origin in the same frame gives an entry of its own, yet both entries belong to one
    // step. The first undo below takes back only the cube at 128, the second takes back the cubes
    // at 0 and 64 together.
    deletesel(selection(ivec3(64, 0, 0), ivec3(1, 1, 1)));
    std::vector<uchar> firstframe = snapshot();
    totalmillis += 16;
    deletesel(selection(ivec3(128, 0, 0), ivec3(1, 1, 1)));
    EXPECT_EQ(entries(undolist), 3);
    runscript("undo");
    EXPECT_EQ(snapshot(), firstframe);
    runscript("undo");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(entries(undolist), 0);
    EXPECT_EQ(entries(redolist), 3);
    EXPECT_EQ(undosize, entrybytes());
}

TEST_F(Undo, thebudgetboundswhatiskept)
{
    // The third case has 4096 cubes, and 48 * 4096 is 196608 bytes, well inside 1 MiB. The 32768
    // cubes of the second and fourth cases need over 1.5 million bytes, too many for 1 MiB but not
    // for 5.
    struct
    {
        int megs;
        ivec3 size;
        bool kept;
    } cases[] = {
        {0, {1, 1, 1}, false},
        // 32 + 48 * 32768 bytes is above 1 MiB.
        {1, {32, 32, 32}, false},
        {1, {16, 16, 16}, true},
        {5, {32, 32, 32}, true},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.megs);
        trimundos(0);
        forceundostep();
        undomegs = t.megs;
        std::vector<uchar> before = snapshot();
        deletesel(selection(ivec3(0, 0, 0), t.size));
        EXPECT_EQ(entries(undolist), t.kept ? 1 : 0);
        // The edit runs either way.
        EXPECT_NE(snapshot(), before);
        clearconsole();
        runscript("undo");
        EXPECT_EQ(sawline("nothing more to undo"), !t.kept);
        EXPECT_EQ(snapshot() == before, t.kept);
        // A delete that was not kept cannot be undone, so the floor is rebuilt for the next case.
        makeworld(10, facesempty);
        for(int i = 0; i < 4; i++) solidfaces(worldroot[i]);
    }
}

TEST_F(Undo, thesizestayswithinthebudget)
{
    undomegs = 1;
    // Each entry: 4096 grid-map bytes and 48 for each of 4096 leaves.
    for(int i = 0; i < 8; i++)
    {
        totalmillis += 16;
        // Each selection is 16 * 8 = 128 wide, so the eight lie side by side and the last ends at
        // 1024, the edge of the world.
        deletesel(selection(ivec3(128 * i, 0, 0), ivec3(16, 16, 16)));
        EXPECT_EQ(undosize, entrybytes());
        EXPECT_LE(undosize, 1 << 20);
        EXPECT_GT(entries(undolist), 0);
    }
    // An entry takes a little over 200704 bytes. Five come to about 1003520, below the 1048576 of
    // the budget; a sixth would pass it.
    EXPECT_EQ(entries(undolist), 5);
    // The oldest went first: the newest five remain.
    EXPECT_EQ(undolist.head->block->origin, ivec3(128 * 3, 0, 0));
    for(int i = 0; i < 3; i++) runscript("undo");
    EXPECT_EQ(entries(undolist), 2);
    EXPECT_EQ(entries(redolist), 3);
    // Undone entries move to the other list and still count towards the size.
    EXPECT_EQ(undosize, entrybytes());
    runscript("clearundos");
    EXPECT_EQ(undosize, 0);
    EXPECT_TRUE(undolist.empty() && redolist.empty());
}

TEST_F(Undo, multiplayerstepshavelimits)
{
    setremotegamehook(fakeremote);
    struct
    {
        const char *what;
        int count;      // entries in the step
        ivec3 size;     // each entry's selection (every cube one leaf)
        bool remote;
        int mpedit;
        bool runs;
    } cases[] = {
        {"10 entries", 10, {1, 1, 1}, true, 1, true},
        {"11 entries", 11, {1, 1, 1}, true, 1, false},
        {"2500 leaves", 1, {50, 50, 1}, true, 1, true},
        {"2501 leaves", 1, {41, 61, 1}, true, 1, false},
        {"11 entries with nompedit 0", 11, {1, 1, 1}, true, 0, true},
        {"11 entries alone", 11, {1, 1, 1}, false, 1, true},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        makeworld(10, facesempty);
        for(int i = 0; i < 4; i++) solidfaces(worldroot[i]);
        trimundos(0);
        forceundostep();
        // The step is built as if alone, so that only the undo meets the multiplayer limits.
        remotegame = false;
        std::vector<uchar> before = snapshot();
        // The clock stands still, so all these entries form one step, while the shifted origins
        // keep them from sharing an entry.
        for(int i = 0; i < t.count; i++) deletesel(selection(ivec3(8 * i, 0, 0), t.size));
        std::vector<uchar> deleted = snapshot();
        remotegame = t.remote;
        nompedit = t.mpedit;
        clearconsole();
        runscript("undo");
        bool big = t.count > 10 || t.size.x * t.size.y > 2500;
        // The size message depends only on the step and the remote game: it also appears with
        // nompedit 0, where the undo still runs. The refusal below appears only when the undo does
        // not run.
        EXPECT_EQ(sawline("undo too big for multiplayer"), t.remote && big);
        EXPECT_EQ(sawline("operation not available in multiplayer"), !t.runs);
        EXPECT_EQ(snapshot(), t.runs ? before : deleted);
        // A refused undo keeps the whole step: with 11 entries, all 11 stay in the list.
        EXPECT_EQ(entries(undolist), t.runs ? 0 : t.count);
        EXPECT_EQ(undosize, entrybytes());
    }
}
