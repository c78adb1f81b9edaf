// Entity editing through its script commands on a scratch world: the entget
// formats, creation and its undo, undo grouping, flip and paste offsets,
// deleting the hovered entity, spotlight pairs, received undo records and
// the drag step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/editmode.h"
#include "edit/entedit.h"
#include "edit/selection.h"
#include "edit/undo.h"
#include "game/players.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/runtime.h"
#include "ui/console.h"
#include "ui/consolelines.h"
#include "world/testworld.h"

namespace
{
    // Fixture for the entity editing tests. The editing state lives in globals, so SetUp puts it
    // into a known state, and TearDown sets it again before the base class takes the world down.
    // Tests drive the editor through scripts and then look at worldents, selectedents and undolist
    // directly.
    class EntEdit : public TestWorld
    {
    protected:
        // curcamera points at this member while a test runs, so TearDown has to clear the pointer
        // before the fixture is destroyed.
        physobj camera;

        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            editmode = true;
            editinview = 0;
            entediting = 1;
            // With 0 no face placement is in force; the test of dropent sets 2 itself.
            entdrop = 0;
            entselsnap = 0;
            trimundos(0);
            setvar("gridpower", 3);
            resetstate();
            cursel = editsel();
            // The clock only moves when a test adds to totalmillis, which the tests do between
            // edits, undo and redo to keep those apart in time.
            totalmillis = 1000;
            camera.yaw = 0;
            curcamera = &camera;
            clearconsole();
        }
        void TearDown() override
        {
            editmode = false;
            editinview = 1;
            entediting = 0;
            entdrop = 2;
            entselsnap = 0;
            curcamera = nullptr;
            viewdir = vec3f(0, 1, 0);
            trimundos(0);
            resetstate();
            TestWorld::TearDown();
        }

        // Also called between the cases of table tests right after clearents, so that no selected,
        // hovered or focused index outlives the entity it named. An index of -1 means none.
        static void resetstate()
        {
            cancelsel();
            hoverent = hoverentface = focusedent = entundohover = -1;
            entdragstate = entloopdepth = 0;
            // Arms the next edit to record an undo entry of its own instead of counting as a
            // continuation of an earlier one.
            entundopending = true;
        }

        // An entity put straight into the list, as a map load does.
        static int addent(int type, const vec3f &o, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0, int a5 = 0)
        {
            // The index is the list's length before the call, so entities come out as 0, 1, 2 in
            // the order they are added. No undo entry is made here, which lets the tests count
            // entries from their first command on.
            int idx = worldents.length;
            worldent *e = allocentity(false, o, type, a1, a2, a3, a4, a5, idx);
            EXPECT_TRUE(e);
            relinkent(idx);
            return idx;
        }
        // Runs a script and returns its result as a string. A null result becomes "", so callers
        // can't tell no result from an empty one.
        static std::string result(const char *script)
        {
            char *s = runscriptstr(script);
            std::string r = s ? s : "";
            // The returned buffer belongs to the caller and comes from new[]; deleting a null
            // pointer does nothing.
            delete[] s;
            return r;
        }
        // Counts undo entries, not entities: an edit of two selected entities that is recorded
        // together counts as 1.
        static int entries(const undolistinfo &l)
        {
            int n = 0;
            for(undoentry *e = l.head; e; e = e->next) n++;
            return n;
        }
        // Copies each entity by value, cut down to its storedent base. What worldent adds on top
        // is left out, so comparing two of these lists compares the stored data only.
        static std::vector<storedent> records()
        {
            std::vector<storedent> r;
            for(const worldent *e : worldents) r.push_back(*e);
            return r;
        }
        // The sizes are compared first, so memcmp never reads past the shorter list. The
        // comparison is bit for bit: positions that differ only by rounding count as different,
        // and so would 0 and -0.
        static bool samerecords(const std::vector<storedent> &a, const std::vector<storedent> &b)
        {
            return a.size() == b.size() && !memcmp(a.data(), b.data(), a.size() * sizeof(storedent));
        }
        // Looks for a whole line, not a part of one, among all lines still held. A test that cares
        // about when a line appeared has to clear the console first.
        static bool sawline(const char *text)
        {
            for(int i = 0; i < conlines.count; i++) if(!strcmp(conlines.line(i).text, text)) return true;
            return false;
        }
    };
}

TEST_F(EntEdit, entgetformatsbytypeandparticlekind)
{
    // For particles attr1 picks which attributes are printed as hex: attr4 for kinds 0 and 13,
    // attr3 for 3, both for 5 and 6, none for 1 and 14. Hex has at least three digits, so 7 gives
    // 0x007, and -1 comes out as the 16 bits 0xFFFF. Types 31 and 200 have no name, so their text
    // starts with the space.
    struct
    {
        int type, a1, a2, a3, a4, a5;
        const char *text;
    } cases[] = {
        {entlight, 64, -1, 255, 0, 7, "light 64 -1 255 0 7"},
        {entparticles, 0, 1, 2, 0x1ab, 5, "particles 0 1 2 0x1AB 5"},
        {entparticles, 13, 1, 2, 7, 5, "particles 13 1 2 0x007 5"},
        {entparticles, 3, 1, 0xfff, 4, 5, "particles 3 1 0xFFF 4 5"},
        {entparticles, 3, 1, -1, 4, 5, "particles 3 1 0xFFFF 4 5"},
        {entparticles, 5, 2, 0x12, 0x345, 6, "particles 5 2 0x012 0x345 6"},
        {entparticles, 6, 2, 1, 2, 6, "particles 6 2 0x001 0x002 6"},
        {entparticles, 1, 2, 3, 4, 5, "particles 1 2 3 4 5"},
        {entparticles, 14, 2, 3, 4, 5, "particles 14 2 3 4 5"},
        {31, 1, 2, 3, 4, 5, " 1 2 3 4 5"},
        {200, 1, 2, 3, 4, 5, " 1 2 3 4 5"},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.text);
        // Focus alone is enough for entget; nothing is selected or hovered here.
        focusedent = addent(t.type, vec3f(100, 100, 100), t.a1, t.a2, t.a3, t.a4, t.a5);
        EXPECT_EQ(result("entget"), t.text);
    }
    // Nothing focused: no text.
    focusedent = -1;
    EXPECT_EQ(result("entget"), "");
}

TEST_F(EntEdit, newentplacesrecordsandundoesanewentity)
{
    // The fraction shows that the yaw is cut, not rounded: 123.9 is stored as 123.
    camera.yaw = 123.9f;
    addent(entlight, vec3f(10, 10, 10));
    runscript("newent mapmodel 5");
    ASSERT_EQ(worldents.length, 2);
    // Map models turn to the camera; their attributes move up one place.
    EXPECT_EQ(result("entget"), "mapmodel 123 5 0 0 0");
    EXPECT_EQ(selectedents.length, 1);
    EXPECT_EQ(entries(undolist), 1);
    totalmillis += 100;
    runscript("undo");
    // Undoing a creation marks the slot free but leaves it in the list, so index 1 stays valid and
    // redo can fill the same slot again.
    EXPECT_EQ(worldents[1]->type, entnone);
    // The entity that did not exist leaves the selection.
    EXPECT_EQ(selectedents.length, 0);
    EXPECT_EQ(worldents[0]->type, entlight);
    totalmillis += 100;
    runscript("redo");
    EXPECT_EQ(worldents[1]->type, entmapmodel);
    EXPECT_EQ(worldents[1]->attr2, 5);

    // The name of type 0 is no type at all, silently; others are reported.
    std::vector<storedent> before = records();
    // Emptied here so that the count of 0 below covers just the three commands that follow.
    clearconsole();
    runscript("newent \"none?\" 1; entset \"none?\" 1; enttype \"none?\"");
    EXPECT_TRUE(samerecords(records(), before));
    EXPECT_EQ(conlines.count, 0);
    runscript("newent lamp 1");
    EXPECT_TRUE(sawline("unknown entity type \"lamp\""));
    EXPECT_TRUE(samerecords(records(), before));
    // Outside edit mode the command says so and creates nothing.
    editmode = false;
    runscript("newent light 64");
    EXPECT_TRUE(sawline("operation only allowed in edit mode"));
    EXPECT_TRUE(samerecords(records(), before));
}

TEST_F(EntEdit, consecutiveeditsofoneselectionundoasonestep)
{
    int a = addent(entlight, vec3f(10, 10, 10), 50, 1, 2, 3, 0);
    int b = addent(entsound, vec3f(20, 10, 10), 4, 40);
    selectent(a);
    std::vector<storedent> before = records();
    runscript("entset light 100 255 255 255 0");
    totalmillis += 500;
    // Half a second later and with two more commands, there is still one entry: grouping follows
    // the unchanged selection, not the time. The entry keeps the state from before the first
    // entset, so a single undo goes back to attr1 50, not 100.
    runscript("entset light 100 255 255 255 0; entattr 0 120");
    std::vector<storedent> after = records();
    EXPECT_EQ(entries(undolist), 1);
    EXPECT_EQ(worldents[a]->attr1, 120);
    totalmillis += 500;
    runscript("undo");
    EXPECT_TRUE(samerecords(records(), before));
    totalmillis += 500;
    runscript("redo");
    EXPECT_TRUE(samerecords(records(), after));
    // A changed selection arms a new entry; the hovered entity alone counts
    // as a selection of one.
    runscript("entcancel");
    sethoverent(b, 0);
    totalmillis += 500;
    runscript("entattr 1 99");
    totalmillis += 500;
    runscript("entattr 1 98");
    EXPECT_EQ(worldents[b]->attr2, 98);
    EXPECT_EQ(selectedents.length, 0);
    // One entry is the light's, back on the undo list after the redo; the other covers both
    // entattr commands on the sound.
    EXPECT_EQ(entries(undolist), 2);
    totalmillis += 500;
    runscript("undo");
    // Both edits go at once: the value returns to 40, not to the 99 in between.
    EXPECT_EQ(worldents[b]->attr2, 40);
    EXPECT_TRUE(samerecords(records(), after));
    // entattr without a value reads the focused entity.
    focusedent = b;
    EXPECT_EQ(result("entattr 1"), "40");
    // An attribute index out of range gives empty text rather than a number.
    EXPECT_EQ(result("entattr 7"), "");
}

TEST_F(EntEdit, entloopeditseachselectedentityonceinsideitsbody)
{
    int a = addent(entlight, vec3f(10, 10, 10), 10);
    int b = addent(entlight, vec3f(20, 10, 10), 20);
    int c = addent(entlight, vec3f(30, 10, 10), 30);
    selectent(a);
    selectent(c);
    std::vector<storedent> before = records();
    // Inside the body a command edits only the entity being visited.
    runscript("entloop [entattr 0 (+ (entattr 0) 5)]");
    EXPECT_EQ(worldents[a]->attr1, 15);
    EXPECT_EQ(worldents[b]->attr1, 20);
    EXPECT_EQ(worldents[c]->attr1, 35);
    EXPECT_EQ(entloopdepth, 0);
    // The loop ran entattr on two entities, yet it leaves one entry, so one undo restores both.
    EXPECT_EQ(entries(undolist), 1);
    totalmillis += 100;
    runscript("undo");
    EXPECT_TRUE(samerecords(records(), before));
}

TEST_F(EntEdit, flipandrotatemirroracrosstheselection)
{
    // The selection runs from 64 to 64 + 2 * 8 = 80 on each axis, so a flip maps a coordinate v to
    // 144 - v: 70 becomes 74 and 64 becomes 80. The orientation picks the axis, x for 0, y for 3
    // and z for 4; the other two coordinates stay.
    struct
    {
        int orient;
        vec3f at, flipped;
    } cases[] = {
        {0, vec3f(70, 1, 2), vec3f(74, 1, 2)},
        {3, vec3f(1, 70, 2), vec3f(1, 74, 2)},
        {4, vec3f(1, 2, 64), vec3f(1, 2, 80)},
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.orient);
        clearents();
        resetstate();
        cursel.origin = ivec3(64, 64, 64);
        cursel.size = ivec3(2, 2, 2);
        cursel.grid = 8;
        cursel.orient = t.orient;
        selectent(addent(entlight, t.at));
        runscript("entflip");
        EXPECT_EQ(worldents[0]->o, t.flipped);
    }
    // A quarter turn about z: mirrored across the middle, then the row and
    // column offsets swapped.
    clearents();
    resetstate();
    cursel.origin = ivec3(64, 64, 64);
    cursel.size = ivec3(4, 4, 1);
    cursel.grid = 8;
    cursel.orient = 4;
    // The offsets from the corner are (8, 0) in a selection 32 wide. Mirroring x gives (24, 0),
    // swapping gives (0, 24), hence (64, 88). The height 70 is not touched.
    selectent(addent(entlight, vec3f(72, 64, 70)));
    runscript("entrotate 1");
    EXPECT_EQ(worldents[0]->o, vec3f(64, 88, 70));
}

TEST_F(EntEdit, pastescalesoffsetsbythegridandtakesdistinctslots)
{
    cursel.origin = ivec3(64, 64, 64);
    cursel.grid = 8;
    cursel.size = ivec3(1, 1, 1);
    vec3f rel[3] = {vec3f(8, 0, 0), vec3f(16, 8, 0), vec3f(0, 0, 24)};
    int types[3] = {entlight, entsound, entplayerstart};
    for(int i = 0; i < 3; i++) selectent(addent(types[i], vec3f(64, 64, 64) + rel[i], 10 + i));
    // Positions are copied relative to the selection's corner, so cursel has to be set before this
    // runs. Deleting afterwards leaves three free slots and a list still 3 long.
    runscript("entcopy; delent");
    EXPECT_EQ(selectedents.length, 0);
    ASSERT_EQ(worldents.length, 3);
    for(int i = 0; i < 3; i++) EXPECT_EQ(worldents[i]->type, entnone);
    cursel.origin = ivec3(256, 256, 256);
    // The grid doubles from 8 to 16 between copy and paste, so offsets double too: (16, 8, 0)
    // lands at (288, 272, 256).
    cursel.grid = 16;
    totalmillis += 100;
    runscript("entpaste");
    // The deleted slots are free again; each pasted entity takes its own.
    ASSERT_EQ(selectedents.length, 3);
    EXPECT_EQ(worldents.length, 3);
    for(int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        const worldent &e = *worldents[selectedents[i]];
        // This would fail if a free slot were looked up for several entities before the first one
        // was filled, since they would all get slot 0.
        EXPECT_EQ(selectedents[i], i);
        EXPECT_EQ(e.type, types[i]);
        EXPECT_EQ(e.attr1, 10 + i);
        EXPECT_EQ(e.o, vec3f(256, 256, 256) + rel[i] * 2);
    }
    // Undo of the paste frees the slots again.
    totalmillis += 100;
    runscript("undo");
    for(int i = 0; i < 3; i++) EXPECT_EQ(worldents[i]->type, entnone);
    EXPECT_EQ(selectedents.length, 0);
}

TEST_F(EntEdit, deletingthehoveredentityfreesitsslotforthenextnewent)
{
    int a = addent(entlight, vec3f(10, 10, 10));
    int b = addent(entsound, vec3f(20, 10, 10));
    sethoverent(a, 0);
    runscript("delent");
    EXPECT_EQ(worldents[a]->type, entnone);
    EXPECT_EQ(worldents[b]->type, entsound);
    EXPECT_EQ(selectedents.length, 0);
    runscript("newent sound 1 2");
    // The list does not grow, because the freed slot is used before a new one is appended.
    EXPECT_EQ(worldents.length, 2);
    EXPECT_EQ(worldents[a]->type, entsound);
}

TEST_F(EntEdit, spotlightsattachtothenearestfreelightwithintheradius)
{
    // The distant light is added first, so taking the first light found would fail. The distances
    // from the spotlight are 190 and 40.
    int far = addent(entlight, vec3f(200, 10, 10));
    int nearlight = addent(entlight, vec3f(50, 10, 10));
    int spot = addent(entsound, vec3f(10, 10, 10));
    selectent(spot);
    runscript("entset spotlight 30");
    EXPECT_EQ(worldents[spot]->attached, worldents[nearlight]);
    EXPECT_EQ(worldents[nearlight]->attached, worldents[spot]);
    EXPECT_EQ(worldents[far]->attached, nullptr);
    // A type change detaches both sides.
    runscript("enttype sound");
    EXPECT_EQ(worldents[spot]->attached, nullptr);
    EXPECT_EQ(worldents[nearlight]->attached, nullptr);
    // Beyond attachradius nothing attaches.
    int savedradius = attachradius;
    // Less than the 40 units to the nearer light. SetUp does not reset this global, so the test
    // puts it back itself.
    attachradius = 20;
    runscript("enttype spotlight");
    EXPECT_EQ(worldents[spot]->attached, nullptr);
    attachradius = savedradius;
}

TEST_F(EntEdit, receivedundorecordsgrowthelistandskipbadones)
{
    addent(entlight, vec3f(10, 10, 10));
    // Value-initialised so that the fields not set below are zero and the memcmp has defined bytes
    // to compare.
    storedent r = storedent();
    r.o = vec3f(1, 2, 3);
    r.type = entsound;
    r.attr2 = 30;
    // The cases build on one another and their order matters: the list goes from 1 to 2 to 5
    // entities and then stays at 5. Index 4 on a list of 2 adds slots 2 and 3 as free ones. A
    // refused record must change neither the length nor, as checked after the loop, slot 2.
    struct
    {
        int index, type;
        int length;
        bool applied;
    } cases[] = {
        {1, entsound, 2, true},    // the index equals the count: one more entity
        {4, entlight, 5, true},    // grown with free slots
        {10000, entsound, 5, false},
        {-1, entsound, 5, false},
        {2, 99, 5, false},         // no such type
    };
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.index);
        r.type = uchar(t.type);
        applyentrecord(t.index, r);
        EXPECT_EQ(worldents.length, t.length);
        if(t.applied)
        {
            EXPECT_EQ(memcmp(static_cast<storedent *>(worldents[t.index]), &r, sizeof(r)), 0);
        }
    }
    EXPECT_EQ(worldents[2]->type, entnone);
    EXPECT_EQ(worldents[3]->type, entnone);
}

TEST_F(EntEdit, selectionqueries)
{
    int a = addent(entlight, vec3f(10, 10, 10));
    int b = addent(entsound, vec3f(30, 10, 10));
    EXPECT_EQ(result("enthavesel"), "0");
    sethoverent(b, 1);
    EXPECT_EQ(result("enthavesel"), "1");
    // Without an argument the state; with 1 the hovered entity is selected
    // and the drag armed.
    EXPECT_EQ(result("entmoving"), "0");
    EXPECT_EQ(result("entmoving 1"), "1");
    EXPECT_EQ(selectedents.length, 1);
    EXPECT_EQ(result("entmoving 0"), "0");
    // The result is the state after the toggle: the hovered entity was selected by entmoving, so
    // it drops out and 0 comes back.
    EXPECT_EQ(result("enttoggle"), "0");
    EXPECT_EQ(selectedents.length, 0);
    EXPECT_EQ(result("enttoggle"), "1");
    runscript("entcancel");
    // entselect visits the unselected entities with the condition.
    runscript("entselect [> (entattr 0) -1]");
    EXPECT_EQ(selectedents.length, 2);
    runscript("entcancel");
    runscript("entselect [=s (enttype) sound]");
    ASSERT_EQ(selectedents.length, 1);
    EXPECT_EQ(selectedents[0], b);
    // insel against the cube selection, both ends included.
    cursel.origin = ivec3(0, 0, 0);
    cursel.size = ivec3(1, 1, 1);
    // The selection now covers 0 to 16 on each axis: the light at 10 lies within, the sound at x =
    // 30 does not.
    cursel.grid = 16;
    focusedent = a;
    EXPECT_EQ(result("insel"), "1");
    focusedent = b;
    EXPECT_EQ(result("insel"), "0");
    EXPECT_EQ(result("entindex"), std::to_string(b));
    // nearestent: the player stands at the origin here.
    runscript("entcancel; nearestent");
    ASSERT_EQ(selectedents.length, 1);
    EXPECT_EQ(selectedents[0], a);
}

TEST_F(EntEdit, droppingplacesagainsttheselectedface)
{
    // Selection corner (64, 64, 64), grid 16; lights keep 4 units from the
    // face, bases none.
    struct
    {
        const char *what;
        int type, orient, facex, facexsize, facey, faceysize;
        vec3f at;
    } cases[] = {
        {"top face", entlight, 5, 0, 2, 0, 2, vec3f(72, 72, 84)},
        {"bottom face", entlight, 4, 0, 2, 0, 2, vec3f(72, 72, 60)},
        {"low x face", entlight, 0, 0, 2, 0, 2, vec3f(60, 72, 72)},
        {"high y face", entsound, 3, 0, 2, 0, 2, vec3f(72, 84, 72)},
        {"a base on the top face", entbase, 5, 0, 2, 0, 2, vec3f(72, 72, 80)},
        {"a corner of the top face", entlight, 5, 1, 1, 0, 1, vec3f(80, 64, 84)},
    };
    entdrop = 2;
    for(const auto &t : cases)
    {
        SCOPED_TRACE(t.what);
        clearents();
        resetstate();
        cursel.origin = ivec3(64, 64, 64);
        cursel.size = ivec3(1, 1, 1);
        cursel.grid = 16;
        cursel.orient = t.orient;
        cursel.facex = t.facex;
        cursel.facexsize = t.facexsize;
        cursel.facey = t.facey;
        cursel.faceysize = t.faceysize;
        // Starts far away on all three axes, so a coordinate that dropent failed to set would
        // show.
        sethoverent(addent(t.type, vec3f(500, 500, 500)), 0);
        runscript("dropent");
        EXPECT_EQ(worldents[0]->o, t.at);
    }
}

TEST_F(EntEdit, pushmovesalongthehoveredfacesaxis)
{
    // Faces 4 and 5 both lie across z but push in opposite directions: one step on face 4 gives
    // 100 + 8 = 108, then two steps on face 5 give 108 - 16 = 92.
    int a = addent(entlight, vec3f(100, 100, 100));
    cursel.grid = 8;
    sethoverent(a, 4);
    runscript("entpush 1");
    EXPECT_EQ(worldents[a]->o, vec3f(100, 100, 108));
    sethoverent(a, 5);
    runscript("entpush 2");
    EXPECT_EQ(worldents[a]->o, vec3f(100, 100, 92));
    // Before a face is known nothing moves.
    sethoverent(a, -1);
    runscript("entpush 1");
    EXPECT_EQ(worldents[a]->o, vec3f(100, 100, 92));
}

TEST_F(EntEdit, autoviewstepsthroughtheselectionbothways)
{
    gameplayer p;
    gameplayer *saved = game::localgameplayer;
    // The global points at a local object, so it has to be restored before the test returns.
    game::localgameplayer = &p;
    vec3f savedaim = aimpos;
    int savedist = entautoviewdist;
    entautoviewdist = 10;
    for(int i = 0; i < 3; i++) selectent(addent(entlight, vec3f(100 + 50 * i, 100, 100)));
    // The player looks from x = 0 at the aim point x = 50: placed 10 units
    // before each entity on that line.
    struct
    {
        // Stepping wraps at both ends: -1 from the start reaches the last entity, and +1 from
        // there returns to the first.
        int step, focused;
    } steps[] = {{-1, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 0}, {-1, 2}, {-1, 1}};
    for(const auto &t : steps)
    {
        SCOPED_TRACE(t.focused);
        // Only the direction from the player to the aim point counts, here +x. With 10 units of
        // distance the entity at x = 200 puts the player at 190 and the one at x = 100 puts it at
        // 90, wherever the player stood before.
        p.pos = vec3f(worldents[selectedents.last()]->o.x - 100, 100, 100);
        aimpos = p.pos + vec3f(50, 0, 0);
        runscript(t.step < 0 ? "entautoview -1" : "entautoview 1");
        EXPECT_EQ(focusedent, t.focused);
        EXPECT_EQ(p.pos, worldents[t.focused]->o - vec3f(10, 0, 0));
        EXPECT_EQ(p.simpos, p.pos);
    }
    entautoviewdist = savedist;
    aimpos = savedaim;
    game::localgameplayer = saved;
}

namespace
{
    // Adds nothing to EntEdit; it gives the drag tests a suite name of their own.
    class ent_drag : public EntEdit
    {
    };
}

TEST_F(ent_drag, snappingroundsthetargettothegridonthefaceplane)
{
    // The first step grabs the entity where the ray meets its top face, so
    // its target is its own position.
    setvar("gridpower", 4);
    cursel.grid = 16;
    int a = addent(entlight, vec3f(37.5f, 9.2f, 20));
    int b = addent(entsound, vec3f(100, 100, 20));
    selectent(b);
    // Both are selected, but the hovered entity leads: only its target is rounded to the grid.
    selectent(a);
    sethoverent(a, 5);
    entselsnap = 1;
    viewdir = vec3f(0, 0, 1);
    std::vector<storedent> before = records();
    // 1 means armed and 2 moving. The first step does the grabbing and the recording, then
    // switches to 2.
    entdragstate = 1;
    EXPECT_TRUE(dragselectedents());
    EXPECT_EQ(entdragstate, 2);
    EXPECT_EQ(worldents[a]->o, vec3f(32, 16, 20));
    // The others move by the same offsets.
    EXPECT_EQ(worldents[b]->o, vec3f(100 + (32 - 37.5f), 100 + (16 - 9.2f), 20));
    // One entry for both; the later steps record none.
    EXPECT_EQ(entries(undolist), 1);
    viewdir = vec3f(0.3f, 0.1f, 1).normalize();
    totalmillis += 100;
    EXPECT_TRUE(dragselectedents());
    EXPECT_EQ(entries(undolist), 1);
    EXPECT_NE(worldents[a]->o.x, 32);
    EXPECT_EQ(worldents[a]->o.z, 20);
    totalmillis += 100;
    // The drag is ended before the undo. The one entry dates from before the first step, so it
    // takes back both steps together.
    runscript("entmoving 0; undo");
    EXPECT_TRUE(samerecords(records(), before));

    // Without snapping the first step moves nothing.
    entselsnap = 0;
    entdragstate = 1;
    viewdir = vec3f(0, 0, 1);
    dragselectedents();
    EXPECT_TRUE(samerecords(records(), before));
    // Not dragging: the cursor picks as usual.
    entdragstate = 0;
    EXPECT_FALSE(dragselectedents());
}

// A plain TEST, as entsnap works on its arguments and needs no world. Halfway values go up, so 8
// becomes 16 on a grid of 16. Negative values go to the nearest line as well: -3 gives 0 and -9
// gives -16, where adding half a grid and cutting toward zero would give 0.
TEST(ent_drag_snap, snapsroundtothenearestgridline)
{
    struct
    {
        float v;
        int grid;
        float snapped;
    } cases[] = {
        {37.5f, 16, 32}, {9.2f, 16, 16}, {8, 16, 16}, {7.9f, 16, 0}, {-3, 16, 0}, {-9, 16, -16}, {5, 1, 5},
    };
    for(const auto &t : cases) EXPECT_EQ(entsnap(t.v, t.grid), t.snapped) << t.v << " grid " << t.grid;
}
