// The waypoint list and its files: the byte layout read back by gzip, a
// round trip, hostile files, the list's limits, pruning of bad spots and the
// editing commands; and the cache trees against a brute-force scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "edit/editmode.h"
#include "game/bots.h"
#include "game/life.h"
#include "game/mapchange.h"
#include "game/players.h"
#include "game/waypoints.h"
#include "script/script.h"
#include "shared/stream.h"
#include "testfiles.h"
#include "ui/console.h"
#include "world/mapfile.h"
#include "world/testworld.h"

using game::waypointlist;

namespace
{
    // The root of the source tree, set by the build. `loadarena` copies the map and its settings
    // from there into the test's home.
    const std::string source = GLIMMERHAVN_SOURCE;

    // Little-endian file payloads.
    struct payload
    {
        // Grows by one append per call. Each builder returns the payload itself, so that a whole
        // file can be written as one chained expression.
        std::string bytes;
        // The terminating zero is not appended, so "OWPT" adds exactly four bytes.
        payload &text(const char *t) { bytes += t; return *this; }
        // Keeps just the low eight bits, so a link count above 255 would wrap.
        payload &u8(int v) { bytes += char(v); return *this; }
        payload &u16(int v) { bytes += char(v & 0xFF); bytes += char((v >> 8) & 0xFF); return *this; }
        // Goes through the bit pattern, so NaN and infinity reach the file unchanged. The shifts
        // put the lowest byte first whatever the byte order of the machine.
        payload &f32(float v)
        {
            uint u;
            memcpy(&u, &v, 4);
            for(int i = 0; i < 4; i++) bytes += char(u >> (8 * i));
            return *this;
        }
        // One file entry: three floats, a count byte and two bytes per link, so 13 bytes plus 2
        // for each link. The count comes from the vector and is not capped at the six slots of a
        // waypoint, which lets a test write more links than fit.
        payload &entry(const vec3f &o, std::vector<int> links)
        {
            f32(o.x).f32(o.y).f32(o.z).u8(int(links.size()));
            for(int l : links) u16(l);
            return *this;
        }
    };

    class Waypoints : public TestWorldHome
    {
    protected:
        void SetUp() override
        {
            // The home directory has to exist before any waypoint file is written, since both the
            // game's paths and `wptpath` lead into it.
            makehome("waypoints_", "packages/base");
            game::createlocalplayer();
            game::resetwaypoints(true);
            // The map name decides the file that the commands use: packages/base/wptest.wpt.
            copybounded(game::curmapname, "wptest");
        }
        void TearDown() override
        {
            // The list, the map name and edit mode are globals that outlive the fixture, so they
            // are put back here or the next test would start with them.
            game::resetwaypoints(true);
            game::curmapname[0] = '\0';
            editmode = false;
            TestWorldHome::TearDown();
        }

        // The full path, for the shell and the standard streams. The game's own functions take the
        // path relative to the home directory instead.
        std::string wptpath(const char *name = "wptest") { return home + "packages/base/" + name + ".wpt"; }

        void writegz(const std::string &bytes, const char *name = "wptest")
        {
            std::string rel = std::string("packages/base/") + name + ".wpt";
            stream *f = opengzstream(rel.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            // The bytes go in as they are, with no check of the layout, which is what lets damaged
            // files be written.
            f->write(bytes.data(), bytes.size());
            ASSERT_TRUE(f->close());
            delete f;
        }

        // The bot arena: floor at z 64, a lava pit and a clip volume.
        void loadarena()
        {
            // The commands are joined with &&, so one failed copy makes the whole status nonzero
            // and stops the helper at the check below.
            std::string cmd = "mkdir -p '" + home + "data' && cp '" + source + "/data/default_map_settings.cfg' '" + home +
                              "data/' && cp '" + source + "/tests/data/packages/base/bot_arena.ogz' '" + source +
                              "/tests/data/packages/base/bot_arena.cfg' '" + home + "packages/base/'";
            ASSERT_EQ(system(cmd.c_str()), 0);
            ASSERT_TRUE(readmapfile("bot_arena"));
            // Done after the map is read, so that the test starts from an empty list and its files
            // are still named wptest, whatever reading the arena left in either.
            game::resetwaypoints(true);
            copybounded(game::curmapname, "wptest");
        }

        // Gives the new waypoint's number, or -1 when the list is full. The first one added to an
        // empty list is waypoint 0, so most tests add a throwaway at the origin first.
        static int add(float x, float y, float z) { return game::addwaypoint(vec3f(x, y, z)); }
        // Makes the link from a to b only; a two-way connection takes a second call.
        static void link(int a, int b) { game::linkwaypoint(waypointlist[a], b); }
        // Slots fill from the front and a zero ends them, so reading stops at the first zero.
        // Waypoint 0 can therefore not be the target of a link.
        static std::vector<int> links(int n)
        {
            std::vector<int> l;
            for(int k = 0; k < maxwaypointlinks && waypointlist[n].links[k]; k++) l.push_back(waypointlist[n].links[k]);
            return l;
        }
        // Matches part of a line anywhere in the console. Lines from earlier commands count too,
        // so a test that expects a text to be absent empties the console first.
        static bool printed(const char *text)
        {
            for(int i = 0; i < conlines.count; i++) if(strstr(conlines.line(i).text, text)) return true;
            return false;
        }
    };
}

TEST_F(Waypoints, SavedFileHasTheTableLayoutAndReadsBackEqual)
{
    // Takes number 0, which is not saved: the list holds four waypoints here and the file counts
    // three.
    add(0, 0, 0);
    int a = add(100.5f, 200.25f, 70), b = add(300, 310, 80), c = add(512, 40.125f, 66);
    link(a, b);
    link(b, a);
    link(b, c);
    // The waypoints are numbered a = 1, b = 2 and c = 3, so both the second a and the plain 1
    // repeat the first target.
    for(int t : {a, b, a, 1}) link(c, t);  // a target already linked is not stored twice
    ASSERT_EQ(links(c), (std::vector<int>{a, b}));
    // Written straight into the slots because `linkwaypoint` would refuse the repeats. The slots
    // of c become 1, 2, 2, 1, 2, 1, which shows that the writer stores them as they stand.
    for(int k = 2; k < 6; k++) waypointlist[c].links[k] = ushort(k % 2 ? a : b);  // all six slots
    runscript("savewaypoints");
    ASSERT_TRUE(printed("saved 3 waypoints to packages/base/wptest.wpt"));
    payload want;
    want.text("OWPT").u16(3);
    want.entry(vec3f(100.5f, 200.25f, 70), {b});
    want.entry(vec3f(300, 310, 80), {a, c});
    want.entry(vec3f(512, 40.125f, 66), links(c));
    // gzip itself reads the file back.
    EXPECT_EQ(commandoutput("gzip -dc '" + wptpath() + "'"), want.bytes);
    // A copy with waypoint 0 included, so that its indexes match those of the list read back.
    std::vector<waypoint> before(waypointlist.begin(), waypointlist.end());
    game::resetwaypoints(false);
    runscript("loadwaypoints");
    ASSERT_EQ(waypointlist.length, int(before.size()));
    // Starts at 1 because waypoint 0 is not in the file; the reader makes its own, which is why
    // the lengths still agree.
    for(int i = 1; i < waypointlist.length; i++)
    {
        EXPECT_EQ(waypointlist[i].o, before[i].o) << i;
        // Compares all six slots, so the unused ones must come back as zero as well.
        EXPECT_EQ(memcmp(waypointlist[i].links, before[i].links, sizeof(before[i].links)), 0) << i;
        // The file holds no weight, so the reader has to work it out again from the position.
        EXPECT_EQ(waypointlist[i].weight, game::waypointweight(before[i].o)) << i;
    }
    EXPECT_STREQ(game::loadedwaypointfile, "packages/base/wptest.wpt");
}

TEST_F(Waypoints, EmptyListWritesNothingAndWaypointZeroAloneWritesCountZero)
{
    // With no waypoints at all, not even number 0, the command leaves no file behind.
    runscript("savewaypoints");
    EXPECT_FALSE(std::ifstream(wptpath()).good());
    add(0, 0, 0);
    runscript("savewaypoints");
    // The four letters OWPT in hex, then a count of zero in two bytes. Waypoint 0 alone is enough
    // for a file to be written but is not counted in it.
    EXPECT_EQ(commandoutput("gzip -dc '" + wptpath() + "' | od -An -tx1 -v | tr -d ' \\n'"), "4f5750540000");
    // Without force nothing is written while dropping is off.
    remove(wptpath().c_str());
    // The command above wrote this same list, so the missing force is what holds the file back
    // here.
    game::writewaypointfile(false, nullptr);
    EXPECT_FALSE(std::ifstream(wptpath()).good());
}

TEST_F(Waypoints, AWriteThatFailsIsReportedAsAFailure)
{
    add(0, 0, 0);
    add(10, 10, 10);
    // The file opens, but no byte can be written: a full disk.
    ASSERT_EQ(system(("ln -s /dev/full '" + wptpath() + "'").c_str()), 0);
    conlines.count = 0;
    runscript("savewaypoints");
    // The word must be absent altogether: a failed write may not print the success line next to
    // the error.
    EXPECT_FALSE(printed("saved"));
    EXPECT_TRUE(printed("could not write packages/base/wptest.wpt"));
}

// One table of damaged files; each row states what the list holds after it.
TEST_F(Waypoints, HostileFilesLeaveAConsistentList)
{
    struct row
    {
        const char *name;
        std::string bytes;
        bool changed;                       // false: the list before stays
        std::vector<vec3f> positions;       // waypoints 1.. after reading
        // Runs parallel to the positions: element 0 belongs to waypoint 1. The numbers are those
        // after any removal.
        std::vector<std::vector<int>> links;
    };
    const vec3f p1(100, 100, 70), p2(200, 120, 70), p3(300, 140, 70);
    std::vector<row> rows;
    rows.push_back({"wrong magic", payload().text("OWPX").u16(1).entry(p1, {}).bytes, false, {}, {}});
    // Ends inside the four letters, so there is nothing that could be taken for a count.
    rows.push_back({"short magic", "OW", false, {}, {}});
    {
        payload p;
        p.text("OWPT").u16(3).entry(p1, {2}).entry(p2, {1});
        p.f32(p3.x);  // the third entry is cut inside its position
        // What lies past the end reads as zero: the third waypoint keeps its x of 300 and gets y
        // 0, z 0 and no links. The entries before the cut survive whole.
        rows.push_back({"truncated", p.bytes, true, {p1, p2, vec3f(p3.x, 0, 0)}, {{2}, {1}, {}}});
    }
    {
        payload p;
        // Two links more than a waypoint has slots. The reader keeps six but must step over the
        // last two as well, or the second entry would start four bytes early and its position
        // would be garbage.
        p.text("OWPT").u16(2).entry(p1, {2, 2, 2, 2, 2, 2, 2, 2}).entry(p2, {1});
        // Duplicate links are not filtered by the reader; all eight words are consumed.
        rows.push_back({"eight links", p.bytes, true, {p1, p2}, {{2, 2, 2, 2, 2, 2}, {1}}});
    }
    {
        payload p;
        p.text("OWPT").u16(2).entry(p1, {0, 2, 0, 7}).entry(p2, {1});
        // Zeros are skipped and the links behind them close up, since a zero in a slot would end
        // the list. The 7 stays although the file has only two waypoints, so a stored link is no
        // proof that its target exists.
        rows.push_back({"zero and out-of-range links", p.bytes, true, {p1, p2}, {{2, 7}, {1}}});
    }
    {
        payload p;
        p.text("OWPT").u16(4).entry(p1, {2, 3}).entry(vec3f(NAN, 5, 5), {1}).entry(vec3f(5, 1e30f, 5), {1});
        p.entry(p3, {1, 2, 3});
        // The two bad entries were numbers 2 and 3, so the fourth moves up to 2. Links to the
        // removed ones go with them: the first waypoint loses both of its links, and the last
        // keeps only its link to 1.
        rows.push_back({"non-finite and far coordinates", p.bytes, true, {p1, p3}, {{}, {1}}});
    }
    {
        payload p;
        p.text("OWPT").u16(1).entry(vec3f(INFINITY, 0, 0), {}).u8(1);
        // The list counts as changed although nothing in the file is usable: the old waypoints are
        // gone and waypoint 0 alone is left. The extra byte at the end has no effect.
        rows.push_back({"infinite", p.bytes, true, {}, {}});
    }
    for(const row &r : rows)
    {
        SCOPED_TRACE(r.name);
        game::resetwaypoints(true);
        // A known list and file name from before the read, so that a refused file can be told from
        // one that replaced the list.
        add(0, 0, 0);
        add(50, 50, 70);
        copybounded(game::loadedwaypointfile, "before");
        writegz(r.bytes);
        // Forced, because every row reads the same file name again.
        game::readwaypointfile(true, nullptr);
        if(!r.changed)
        {
            // A wrong header must be noticed before the old list is cleared.
            ASSERT_EQ(waypointlist.length, 2);
            EXPECT_EQ(waypointlist[1].o, vec3f(50, 50, 70));
            EXPECT_STREQ(game::loadedwaypointfile, "before");
            continue;
        }
        // One more than the positions, for waypoint 0.
        ASSERT_EQ(waypointlist.length, int(r.positions.size()) + 1);
        for(size_t i = 0; i < r.positions.size(); i++)
        {
            EXPECT_EQ(waypointlist[int(i) + 1].o, r.positions[i]) << i;
            EXPECT_EQ(links(int(i) + 1), r.links[i]) << i;
        }
        for(const waypoint &w : waypointlist) EXPECT_TRUE(std::isfinite(w.o.x) && std::isfinite(w.o.y) && std::isfinite(w.o.z));
    }
}

TEST_F(Waypoints, AFileOfMoreThan65533EntriesStopsAtTheLimit)
{
    payload p;
    p.text("OWPT").u16(65535);
    // Each entry links to the next and the last one back to 1, so link numbers run up to the
    // largest that two bytes hold. Positions step along x and start a new row every 1000 entries.
    for(int i = 0; i < 65535; i++) p.entry(vec3f(float(i % 1000), float(i / 1000), 70), {i + 1 < 65535 ? i + 2 : 1});
    writegz(p.bytes);
    game::readwaypointfile(true, nullptr);
    // The count of 65535 in the header does not carry the list past its limit.
    ASSERT_EQ(waypointlist.length, maxwaypoints);
    // No live waypoint carries the removal marker, so nothing was dropped.
    EXPECT_EQ(waypointlist[65533].o, vec3f(532, 65, 70));
    // The list is full after reading, so adding is refused just as it is for a list filled by
    // hand.
    EXPECT_EQ(game::addwaypoint(vec3f(1, 1, 1)), -1);
}

TEST_F(Waypoints, AddingStopsAtTheListLimit)
{
    while(waypointlist.length < 65533) waypointlist.add(waypoint(vec3f(1, 1, 1), 1));
    // With 65533 in the list the highest number is 65532, so this one still fits and takes 65533.
    EXPECT_EQ(add(2, 2, 2), 65533);
    EXPECT_EQ(waypointlist.length, 65534);
    EXPECT_EQ(add(3, 3, 3), -1);
    EXPECT_EQ(waypointlist.length, 65534);
}

TEST_F(Waypoints, LinkingFillsFromTheFrontAndNeverDuplicates)
{
    add(0, 0, 0);
    int a = add(10, 10, 10);
    // Targets 2 to 7 go into slots 0 to 5, and the result is the slot used. The targets need not
    // exist in the list.
    for(int t = 2; t <= 7; t++) EXPECT_EQ(game::linkwaypoint(waypointlist[a], t), t - 2);
    // Already linked in slot 2, so that slot is returned and nothing is added.
    EXPECT_EQ(game::linkwaypoint(waypointlist[a], 4), 2);
    EXPECT_EQ(links(a), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    // All six slots are taken, so a new target replaces one of the old ones. Which slot it takes
    // is left open, and the checks accept any.
    int slot = game::linkwaypoint(waypointlist[a], 9);
    ASSERT_TRUE(slot >= 0 && slot < 6);
    EXPECT_EQ(waypointlist[a].links[slot], 9);
    EXPECT_EQ(links(a).size(), 6u);
}

TEST_F(Waypoints, BadSpotsAreRemovedWithTheLinksToThem)
{
    loadarena();
    struct spot
    {
        const char *name;
        vec3f o;
        bool bad;
    } spots[] = {
        {"floor", vec3f(100, 100, 70), false},  {"lava", vec3f(360, 360, 40), true},
        {"clip", vec3f(190, 350, 80), true},    {"floor 2", vec3f(260, 100, 70), false},
        {"above the pit", vec3f(360, 360, 70), false},
    };
    // The verdict depends on the height too: the same x and y is bad at z 40, in the lava, and
    // good at z 70 above it.
    for(const spot &s : spots) EXPECT_EQ(game::badwaypointspot(s.o), s.bad) << s.name;
    // Over lava the weight is its height above the floor times ten.
    EXPECT_GT(game::waypointweight(vec3f(360, 360, 70)), game::waypointweight(vec3f(100, 100, 70)) * 10);
    // The same list is pruned once directly and once by way of a file, and both must give the same
    // result.
    for(int pass = 0; pass < 2; pass++)
    {
        SCOPED_TRACE(pass ? "after reading a file" : "dropbadwaypoints");
        game::resetwaypoints(false);
        add(0, 0, 0);
        // Adding does not check the spot, so the bad ones get numbers 2 and 3 between the good
        // ones.
        for(const spot &s : spots) game::addwaypoint(s.o);
        // Links every pair both ways, four links each, so that each survivor has links to both bad
        // spots that must go.
        for(int i = 1; i <= 5; i++)
            for(int j = 1; j <= 5; j++) if(i != j) link(i, j);
        // Number 3 is the clip spot, which is about to be removed. After pruning the same number
        // belongs to the spot above the pit, so a player who kept it would be tied to the wrong
        // place.
        game::localgameplayer->lastwaypoint = 3;
        if(pass)
        {
            runscript("savewaypoints");
            runscript("loadwaypoints");
        }
        else game::dropbadwaypoints();
        ASSERT_EQ(waypointlist.length, 4);
        EXPECT_EQ(waypointlist[1].o, spots[0].o);
        EXPECT_EQ(waypointlist[2].o, spots[3].o);
        EXPECT_EQ(waypointlist[3].o, spots[4].o);
        // The survivors 1, 4 and 5 become 1, 2 and 3. The first had links 2, 3, 4, 5; the two to
        // bad spots vanish and 4, 5 turn into 2, 3.
        EXPECT_EQ(links(1), (std::vector<int>{2, 3}));
        EXPECT_EQ(links(2), (std::vector<int>{1, 3}));
        EXPECT_EQ(game::localgameplayer->lastwaypoint, -1);
    }
}

TEST_F(Waypoints, ReadingWithoutForceReadsAMapsFileOnce)
{
    writegz(payload().text("OWPT").u16(1).entry(vec3f(10, 10, 70), {}).bytes);
    game::readwaypointfile(false, nullptr);
    ASSERT_EQ(waypointlist.length, 2);
    // Empties the list without forgetting that this map's file was read, so the next read without
    // force does nothing.
    game::resetwaypoints(false);
    game::readwaypointfile(false, nullptr);
    EXPECT_EQ(waypointlist.length, 0);
    game::readwaypointfile(true, nullptr);
    EXPECT_EQ(waypointlist.length, 2);
}

TEST_F(Waypoints, EditCommandsNeedEditModeAndRemoveWhatLeavesTheWorld)
{
    add(0, 0, 0);
    add(100, 100, 100);
    add(1000, 500, 100);
    add(20, 900, 100);
    conlines.count = 0;
    runscript("movewaypoints 50 0 0");
    EXPECT_TRUE(printed("operation only allowed in edit mode"));
    EXPECT_EQ(waypointlist[1].o, vec3f(100, 100, 100));
    runscript("delselwaypoints");
    // Nothing was removed outside edit mode, as with the move before it.
    EXPECT_EQ(waypointlist.length, 4);
    editmode = true;
    runscript("movewaypoints 50 -40 0");  // the second leaves the 1024 world on x
    // 1000 + 50 is past the world's edge, so that waypoint goes and the third takes its number: 20
    // + 50 gives x 70, and 900 - 40 gives y 860.
    ASSERT_EQ(waypointlist.length, 3);
    EXPECT_EQ(waypointlist[1].o, vec3f(150, 60, 100));
    EXPECT_EQ(waypointlist[2].o, vec3f(70, 860, 100));
    runscript("movewaypoints 0 -70 0");  // the first reaches y -10
    ASSERT_EQ(waypointlist.length, 2);
    EXPECT_EQ(waypointlist[1].o, vec3f(70, 790, 100));
    // Moves each waypoint up by more than the height of the world. Once no waypoint but 0 would be
    // left, the list becomes empty altogether.
    runscript(("movewaypoints 0 0 " + std::to_string(mapsize + 1)).c_str());
    EXPECT_EQ(waypointlist.length, 0);
    // The selection box: with nothing selected it reaches from 0.1 below
    // the origin to the origin, bounds inclusive.
    add(0, 0, 0);
    // Number 1 lies on the lower z bound and number 3 exactly at the origin, so both are taken;
    // number 2 is outside on x. Waypoint 0 is at the origin as well but stays.
    add(-0.05f, 0, -0.1f);
    add(0.05f, 0, 0);
    add(0, 0, 0);
    runscript("delselwaypoints");
    ASSERT_EQ(waypointlist.length, 2);
    EXPECT_EQ(waypointlist[1].o, vec3f(0.05f, 0, 0));
}

// ---- The cache trees

namespace
{
    // The reference answer for `closestwaypoint`. It skips waypoint 0, counts only distances
    // strictly below the limit and gives -1 when there is none.
    int brutenearest(const vec3f &p, float maxdist, bool linked)
    {
        int best = -1;
        float bestd = maxdist * maxdist;
        for(int i = 1; i < waypointlist.length; i++)
        {
            // Slots fill from the front, so an empty first slot means no links at all.
            if(linked && !waypointlist[i].links[0]) continue;
            float d = waypointlist[i].o.squareddist(p);
            if(d < bestd)
            {
                bestd = d;
                best = i;
            }
        }
        return best;
    }
}

TEST_F(Waypoints, TreeQueriesEqualABruteForceScan)
{
    // A fixed seed, so that a failing query comes up again on the next run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(0, 1000), radius(1, 300);
    add(0, 0, 0);
    auto check = [&](const char *stage) {
        SCOPED_TRACE(stage);
        for(int q = 0; q < 300; q++)
        {
            vec3f p(coord(rng), coord(rng), coord(rng) * 0.3f);
            // Every third query has an inner radius and every fourth asks for linked waypoints
            // only, so the two settings also meet in some queries.
            float r = radius(rng), rmin = q % 3 ? 0 : r * 0.3f;
            bool linked = q % 4 == 0;
            int got = game::closestwaypoint(p, r, linked), want = brutenearest(p, r, linked);
            // Equal distances may pick either; the distance must match.
            if(got != want)
            {
                // If just one side found nothing, its -1 fails here before it could be used as an
                // index.
                ASSERT_GE(got, 1);
                ASSERT_GE(want, 1);
                EXPECT_EQ(waypointlist[got].o.squareddist(p), waypointlist[want].o.squareddist(p));
            }
            growarray<int> within;
            game::waypointswithin(p, rmin, r, within);
            std::vector<int> have(within.begin(), within.end()), expect;
            // The order in which the trees give their results is not fixed, while the scan below
            // collects in rising order.
            std::sort(have.begin(), have.end());
            for(int i = 1; i < waypointlist.length; i++)
            {
                float d = waypointlist[i].o.squareddist(p);
                // Strict at both ends: with an inner radius of 0 a waypoint exactly at the point
                // is left out.
                if(d > rmin * rmin && d < r * r) expect.push_back(i);
            }
            ASSERT_EQ(have, expect);
        }
    };
    for(int i = 0; i < 1500; i++)
    {
        int n = add(coord(rng), coord(rng), coord(rng) * 0.3f);
        // Every third waypoint gets no link of its own, which gives the linked-only queries
        // something to skip. The target lies between 1 and n, never 0.
        if(i % 3) link(n, 1 + int(rng() % unsigned(n)));
        // The checks sit between additions because the way a waypoint is found depends on when it
        // was added: in a tree, or not yet in one.
        if(i == 400) check("after 400 additions, trees built at the first query");
        if(i == 420) check("twenty untreed additions");
        if(i == 430)
        {
            game::trailallplayers();  // clears the dirty recent tree
            check("recent tree rebuilt");
        }
        if(i == 1200)
        {
            game::trailallplayers();
            check("after the thousandth addition");
        }
    }
    game::rebuildwpcache(true);
    check("full rebuild");
}

TEST_F(Waypoints, DistancesAreStrict)
{
    add(0, 0, 0);
    add(100, 100, 100);
    int b = add(116, 100, 100);
    vec3f at(100, 100, 100);
    // The waypoint is exactly 16 away, so it does not count; 0.01 closer it does.
    EXPECT_EQ(game::closestwaypoint(vec3f(100, 84, 100), 16, false), -1);
    EXPECT_EQ(game::closestwaypoint(vec3f(100, 84.01f, 100), 16, false), 1);
    growarray<int> within;
    game::waypointswithin(at, 0, 16, within);
    EXPECT_EQ(within.length, 0);  // the one at the point is not above 0, the other is at 16
    game::waypointswithin(at, 0, 16.01f, within);
    ASSERT_EQ(within.length, 1);
    EXPECT_EQ(within[0], b);
    // linked-only skips the nearest when it has no link.
    link(b, 1);
    EXPECT_EQ(game::closestwaypoint(vec3f(101, 100, 100), 100, true), b);
    EXPECT_EQ(game::closestwaypoint(vec3f(101, 100, 100), 100, false), 1);
    // The trees must not outlive the list: a query after this may not answer from the old
    // waypoints.
    game::resetwaypoints(false);
    EXPECT_EQ(game::closestwaypoint(at, 100, false), -1);
    game::waypointswithin(at, 0, 100, within);
    // With no waypoints the call neither adds to the array nor clears it, so the one result from
    // before is still there.
    EXPECT_EQ(within.length, 1);
}

// ---- Trails: a scripted walk over the bot arena

namespace
{
    // Adds a walking human and a bot in the arena to the waypoint fixture, and drives them one
    // frame at a time with `stand`.
    class Trails : public Waypoints
    {
    protected:
        gameplayer *human = nullptr, *bot = nullptr;
        // Belongs to the fixture and is lent to the bot by pointer, so the pointer is taken back
        // before the clients are cleared.
        botmind mind;

        void SetUp() override
        {
            Waypoints::SetUp();
            loadarena();
            human = game::localgameplayer;
            human->state = statealive;
            human->airtime = 0;
            human->lastwaypoint = -1;
            // A remote bot makes waypoints needed; dead, it leaves no trail.
            bot = game::clientslot(5);
            bot->bottype = 1;
            bot->state = statedead;
        }
        void TearDown() override
        {
            bot->botmindpointer = nullptr;
            game::clearclients(false);
            Waypoints::TearDown();
        }

        // One frame with the player's feet at the point.
        void stand(gameplayer *d, float x, float y, float z)
        {
            // A player's position is at the eyes, so the eye height is added to put the feet at z.
            d->pos = vec3f(x, y, z + d->eyeheight);
            game::trailallplayers();
        }
        static bool haslink(int from, int to)
        {
            // Looks at every slot instead of stopping at the first zero.
            for(int k = 0; k < maxwaypointlinks; k++) if(waypointlist[from].links[k] == to) return true;
            return false;
        }
    };
}

TEST_F(Trails, AWalkDropsLinkedWaypointsAndSeedsTheEntities)
{
    stand(human, 100, 100, 64.5f);
    // Waypoint 0, then one per start, item, teleport and jump pad, then the trail's.
    int seeded = 0;
    for(const worldent *e : worldents)
        if(e->type == entplayerstart || e->type == entteleport || e->type == entjumppad || isitemtype(e->type))
        {
            seeded++;
            // Checked before the access below, so a list that is too short ends the test instead
            // of being read past its end.
            ASSERT_LT(seeded, waypointlist.length);
            EXPECT_EQ(waypointlist[seeded].o, e->o);
        }
    // The number of such entities in the arena map; a change to the map's entities changes it.
    EXPECT_EQ(seeded, 17);
    ASSERT_EQ(waypointlist.length, seeded + 2);
    EXPECT_EQ(human->lastwaypoint, seeded + 1);
    // On the ground: a waypoint whenever none lies within 16, linked both ways.
    int before = waypointlist.length;
    for(float x = 100; x <= 300; x += 4) stand(human, x, 100, 64.5f);
    // At 112 the last waypoint is 12 away and still near enough; at 116 it is exactly 16 away,
    // which no longer counts as within. The walk ends at 300, only 8 past the one at 292.
    ASSERT_EQ(waypointlist.length - before, 12);  // at 116, 132, ... 292
    for(int i = before; i < waypointlist.length; i++)
    {
        EXPECT_EQ(waypointlist[i].o.x, 100 + 16 * (i - before + 1));
        // For the first of them, i - 1 is the waypoint dropped at 100 on the very first frame, so
        // the chain has no gap.
        EXPECT_TRUE(haslink(i - 1, i)) << i;
        EXPECT_TRUE(haslink(i, i - 1)) << i;
    }
    // In the air only the forward link is made.
    human->airtime = 200;
    before = waypointlist.length;
    for(float x = 300; x <= 340; x += 4) stand(human, x, 100, 80);
    ASSERT_GT(waypointlist.length, before);
    for(int i = before; i < waypointlist.length; i++)
    {
        EXPECT_TRUE(haslink(i - 1, i)) << i;
        EXPECT_FALSE(haslink(i, i - 1)) << i;
    }
    human->airtime = 0;
    // Nothing over lava or in the clip volume; the player is matched to
    // existing waypoints within 64 instead.
    before = waypointlist.length;
    for(float y = 330; y <= 400; y += 4) stand(human, 360, y, 40);
    for(float y = 330; y <= 380; y += 4) stand(human, 190, y, 80);
    EXPECT_EQ(waypointlist.length, before);
    // A human dead leaves the trail.
    human->state = statedead;
    stand(human, 50, 400, 64.5f);
    EXPECT_EQ(human->lastwaypoint, -1);
    EXPECT_EQ(waypointlist.length, before);
}

TEST_F(Trails, ATeleportLinksOneWayAndBotsNeverDrop)
{
    int tele = -1;
    for(int i = 0; i < worldents.length; i++) if(worldents[i]->type == entteleport) tele = i;
    ASSERT_GE(tele, 0);
    stand(human, 96, 380, 64.5f);
    int last = human->lastwaypoint;
    ASSERT_TRUE(game::validwaypoint(last));
    game::teleport(tele, human);  // the game's teleport handler
    // The start of the link is the waypoint seeded at the teleport itself, found by position; the
    // end is the one the player was given on arrival.
    int from = game::closestwaypoint(worldents[tele]->o, 16, false), to = human->lastwaypoint;
    ASSERT_TRUE(game::validwaypoint(from));
    ASSERT_TRUE(game::validwaypoint(to));
    EXPECT_LT(waypointlist[to].o.dist(vec3f(400, 96, 65)), 1.0f);
    // The way in is linked to the teleport and the teleport to the exit. The exit has no link
    // back, since the teleport cannot be used in reverse.
    EXPECT_TRUE(haslink(last, from));
    EXPECT_TRUE(haslink(from, to));
    EXPECT_FALSE(haslink(to, from));

    // A bot walking where no waypoint is adds none and keeps its nearest.
    bot->botmindpointer = &mind;
    bot->state = statealive;
    bot->airtime = 0;
    // Stops the human's trail, so that any waypoint added from here on could only come from the
    // bot.
    human->state = statedead;
    int count = waypointlist.length;
    for(float x = 100; x <= 460; x += 4) stand(bot, x, 460, 64.5f);
    EXPECT_EQ(waypointlist.length, count);
    // The walk ends exactly at x 460, so this query asks from where the bot's feet were on its
    // last frame.
    EXPECT_EQ(bot->lastwaypoint, game::closestwaypoint(vec3f(460, 460, 64.5f), 1024, false));
}
