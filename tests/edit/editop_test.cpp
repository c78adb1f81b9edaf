// The flow of a selection operation: message and undo step only for the
// local player's own edits (the message only in cooperative editing), then
// the change, marked and committed.
#include <gtest/gtest.h>

#include <vector>

#include "edit/cubeblock.h"
#include "edit/editop.h"
#include "edit/editsel.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "effects/materials.h"
#include "render/va.h"
#include "game/game.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/session.h"
#include "game/welcomedplayer.h"
#include "net/messages.h"
#include "shared/runtime.h"
#include "world/testworld.h"

// The entries of the undo list.
static int undoentries()
{
    // Walks the list from its head through the next links, so an empty list, whose head is null,
    // counts as 0.
    int n = 0;
    for(undoentry *e = undolist.head; e; e = e->next) n++;
    return n;
}

namespace
{
    // Values stored in game::activemode, which picks whether an own edit is sent as a message.
    enum { coopedit = 1, ffa = 0 };

    // Starts each test with an empty message queue and an empty undo list, so that whatever either
    // holds afterwards came from the edit under test.
    class EditOps : public TestWorld
    {
    protected:
        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            welcomedlocalplayer();
            game::resetmessagequeue();
            trimundos(0);
            forceundostep();
        }
        void TearDown() override
        {
            game::resetonleave(true);
            // The mode is a global: left at coopedit, it would carry over into tests that run
            // later in the same process.
            game::activemode = 0;
            trimundos(0);
            TestWorld::TearDown();
        }
        // Two cubes of edge 32 side by side on x, covering 64 to 127 on x and 0 to 31 on y and z.
        // The face fields keep their defaults.
        static editsel selection()
        {
            editsel s;
            s.origin = ivec3(64, 0, 0);
            s.size = ivec3(2, 1, 1);
            s.grid = 32;
            return s;
        }
        // An operation emptying the selected cubes, as delete does.
        static void emptysel(editsel &sel, bool local)
        {
            editop(sel, local, 8, [](editsel &s) {
                forselection(s, [&](int x, int y, int z) { emptyfaces(selcubeat(x, y, z, s, s.grid)); });
            });
        }
    };
}

TEST_F(EditOps, onlyowneditsaresentandundone)
{
    struct
    {
        const char *what;
        bool local;
        int mode;
        bool sent;
        int undo;   // entries recorded
    } cases[] = {
        {"own edit, cooperative editing", true, coopedit, true, 1},
        {"own edit, no cooperative editing", true, ffa, false, 1},
        {"received edit", false, coopedit, false, 0},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        // The world is rebuilt for each case, since the cubes emptied by the case before would
        // make the checks below pass without an edit.
        makeworld(10, facessolid);
        game::activemode = t.mode;
        game::resetmessagequeue();
        trimundos(0);
        forceundostep();
        // The clock and the stamp start out different, so a stamp of 5000 at the end can only come
        // from the commit.
        totalmillis = 5000;
        geometrystamp = 0;
        editsel sel = selection();
        emptysel(sel, t.local);
        EXPECT_EQ(undoentries(), t.undo);
        if(t.undo) { EXPECT_EQ(undolist.tail->block->origin, ivec3(64, 0, 0)); }
        if(t.sent)
        {
            bytebuf q(game::messagequeue.buf, game::messagequeue.length);
            EXPECT_EQ(q.unpackint(), msgdelcube);
            std::vector<int> ints;
            while(q.remaining() > 0) ints.push_back(q.unpackint());
            // After the message type come origin (64 0 0), size (2 1 1) and grid (32), then the
            // six face values that selection() leaves alone. Reading until the queue is empty also
            // catches extra ints.
            EXPECT_EQ(ints, std::vector<int>({64, 0, 0, 2, 1, 1, 32, 0, 0, 2, 0, 2, 0}));
        }
        else EXPECT_TRUE(game::messagequeue.empty());
        // Changed, marked and committed either way.
        ivec3 o;
        int size;
        EXPECT_TRUE(isempty(findcubeat(ivec3(64, 0, 0), 0, o, size)));
        // The selection ends at 64 + 2 * 32 = 128 on x, so 127 is the last unit inside it and 128
        // the first outside.
        EXPECT_TRUE(isempty(findcubeat(ivec3(127, 31, 31), 0, o, size)));
        EXPECT_FALSE(isempty(findcubeat(ivec3(128, 0, 0), 0, o, size)));
        EXPECT_FALSE(editchanged);
        EXPECT_EQ(geometrystamp, 5000);
    }
}

TEST_F(EditOps, markingreadiesonlytheregion)
{
    makeworld(10, facessolid);
    subdivideworld(64);
    geometrystamp = 0;
    totalmillis = 7000;
    // Nothing changed: the commit does nothing.
    commitedit(false);
    EXPECT_EQ(geometrystamp, 0);
    // Only the origin is set here; with its default size the block counts as empty and must not
    // mark anything.
    blockheader none;
    none.origin = ivec3(64, 64, 64);
    markchanged(none);
    EXPECT_FALSE(editchanged);
    EXPECT_EQ(geometrystamp, 0);

    blockheader b;
    b.origin = ivec3(128, 128, 128);
    b.size = ivec3(1, 1, 1);
    b.grid = 64;
    markchanged(b, false);
    EXPECT_TRUE(editchanged);
    // The block and the one unit around it: its own diza and the neighbours
    // below it get fresh surfaces, the rest is left alone.
    struct
    {
        // The block spans 128 to 191 on each axis, 127 to 192 with the margin. That reaches the
        // leaves starting at 64 and 192, but not those at 0 (ending at 63) or 256.
        ivec3 at;
        bool readied;
    } cases[] = {
        {{128, 128, 128}, true},
        {{64, 128, 128}, true},
        {{192, 128, 128}, true},
        {{128, 128, 64}, true},
        {{0, 128, 128}, false},
        {{256, 128, 128}, false},
        {{128, 256, 128}, false},
    };
    for(const auto &t : cases)
    {
        ivec3 o;
        int size;
        const diza &c = findcubeat(t.at, 0, o, size);
        // A leaf of the new world has no ext until it is readied, so a non-null pointer shows that
        // marking reached it.
        EXPECT_EQ(c.ext != nullptr, t.readied) << t.at.x << " " << t.at.y << " " << t.at.z;
        if(c.ext) { EXPECT_EQ(c.ext->surfaces[3].lmid[0], defaultfacesurf.lmid[0]); }
    }
    commitedit(false);
    EXPECT_FALSE(editchanged);
    EXPECT_EQ(geometrystamp, 7000);
}
