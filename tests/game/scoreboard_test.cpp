// The scoreboard page through a recording GUI: its calls for a team game,
// the spectator forms, the header line, showing and hiding, the leaders at
// the intermission, and a steady game regrouped without allocating.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/mapchange.h"
#include "game/scoreboard.h"
#include "game/session.h"
#include "hudrecorder.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "ui/keys.h"
#include "ui/nullgui.h"

namespace
{
    // Fills the scoreboard page through a GUI that writes every call down as a string, and
    // compares those strings with the layout expected. Each test starts from the same game, with
    // the local player as client 0 and the clock at 100000, then changes players, globals and
    // script settings before it asks for the page. Later tests leave the page aside and check the
    // leaders, the placing and toggling of the page, and the heap use of repeated frames. The game
    // state is global, so whatever a test changes beyond the fixture's reset has to be put back by
    // the test itself.
    struct scoreboardpage : testing::Test
    {
        void SetUp() override
        {
            // Script variables have to exist before the runscript call at the end sets them.
            initargidents();
            game::createlocalplayer();
            gameplayer *me = game::localgameplayer;
            me->clientnum = 0;
            copybounded(me->name, "me");
            me->state = statealive;
            game::activemode = 0;
            game::clearteaminfos();
            copybounded(game::curmapname, "havnhall");
            // A fixed clock lets tests write a map limit as 100000 plus the milliseconds that
            // should remain.
            gamemillis = 100000;
            game::maplimit = -1;
            gamespeed = 100;
            game::inintermission = false;
            game::ispaused = false;
            game::demoplayback = false;
            // Settings that change the layout are pinned here, since an earlier test may have left
            // them otherwise. `hidefrags`, `hudscore` and `menudistance` are not among them.
            runscript("showping 1; showpj 0; showclientnum 0; highlightscore 1; showspectators 1");
        }
        void TearDown() override
        {
            game::clearclients(false);
            game::playersbynum.shrink(0);
            gameplayer *me = game::localgameplayer;
            me->reset();
            me->state = statealive;
            // The local player is reached through a global and is shared with other tests of the
            // program, so the values that tests give it are cleared one by one.
            me->frags = me->flags = me->ping = me->poslag = me->privilege = 0;
            copybounded(me->name, "unnamed");
            copybounded(me->team, "");
            me->clientnum = -1;
            game::activemode = 0;
            game::clearteaminfos();
            game::demoplayback = false;
            game::maplimit = -1;
            gamespeed = 100;
            copybounded(game::curmapname, "");
            // Hides the page in case a test ended with it shown, as the placing test does.
            game::scoreboardpage.show(false);
            runscript("showping 1; showpj 0; showclientnum 0; scoreboard 0");
        }

        // Puts a player into the slot of that client number and returns it, so that a test can set
        // the rest, such as ping or owner. Fields that are not parameters stay as the slot has
        // them.
        static gameplayer *add(int cn, const char *name, const char *team, int frags, int state = statealive)
        {
            gameplayer *d = game::clientslot(cn);
            copybounded(d->name, name);
            copybounded(d->team, team);
            d->frags = frags;
            d->state = state;
            return d;
        }
        // Uses a new recorder for each call, so pages never mix. It calls fillscoreboard directly,
        // which is why the list lacks the "start" and "end" that gui() adds around the same page.
        static std::vector<std::string> page()
        {
            recordinggui g;
            game::fillscoreboard(g);
            return g.calls;
        }
        // Whether the calls hold that run of calls.
        static bool contains(const std::vector<std::string> &calls, const std::vector<std::string> &run)
        {
            // The sum stands on the left because sizes are unsigned: with 2 calls and a run of 3,
            // `calls.size() - run.size()` would wrap to a huge number, while 0 + 3 <= 2 simply
            // ends the loop.
            for(size_t i = 0; i + run.size() <= calls.size(); i++)
                if(std::equal(run.begin(), run.end(), calls.begin() + i)) return true;
            return false;
        }
        // The calls from the first one equal to `from`, count of them.
        static std::vector<std::string> slice(const std::vector<std::string> &calls, const std::string &from, size_t count)
        {
            // The end is clamped to the list: a match at 8 of 10 calls with a count of 6 gives the
            // last 2. A short or empty result then fails the caller's comparison instead of
            // reading past the end.
            for(size_t i = 0; i < calls.size(); i++)
                if(calls[i] == from) return std::vector<std::string>(calls.begin() + i, calls.begin() + minimum(calls.size(), i + count));
            return {};
        }
    };
}

// Turns on as many parts of the page as fit in one team game and compares the complete list of
// calls, so a call added, lost or moved anywhere in the layout fails here.
TEST_F(scoreboardpage, teamgamewithaspectatorandpingandpj)
{
    game::activemode = 2;
    // The ping columns appear only in network games, and playing a demo counts as one.
    game::demoplayback = true;
    gamespeed = 150;
    // 754000 ms remain, which is 754 s = 12 * 60 + 34, shown as 12:34.
    game::maplimit = 100000 + 754000;
    // The value 2 puts ping and packet jump side by side under one heading, instead of in columns
    // of their own.
    runscript("showping 2");
    gameplayer *me = game::localgameplayer;
    copybounded(me->team, "good");
    me->frags = 5;
    me->ping = 20;
    me->poslag = 30;
    gameplayer *ann = add(1, "ann", "evil", 7);
    ann->ping = 50;
    ann->poslag = 40;
    gameplayer *bob = add(2, "bob", "evil", 1, statelagged);
    bob->ping = 99;
    bob->poslag = 60;
    gameplayer *bot = add(128, "bot", "evil", 3);
    bot->bottype = 1;
    // The owner is bob, who lags. The bot's own state is alive, yet its row must read LAG as well.
    bot->ownernum = 2;
    bot->poslag = 10;
    // A spectator belongs to no team block and is listed below them.
    add(3, "sam", "", 0, statespectator);
    // A score of 10000 is shown as WIN, while 9999 for the other team is still printed as a
    // number, so the pair marks both sides of the limit.
    game::setteamscore("good", 10000);
    game::setteamscore("evil", 9999);
    // The evil rows follow the frags 7, 3, 1, hence ann, bot, bob, although bob was added before
    // the bot. The bot carries its number, [128], even with showclientnum at 0.
    const std::vector<std::string> want = {
        // The game line.
        "pushlist", "spring 1", "text 'teamplay' ffff80", "separator", "text 'havnhall' ffff80", "separator",
        "text '1.50x' ffff80", "separator", "pushlist", "strut 4.5", "text '12:34' ffff80", "poplist", "spring 1", "poplist",
        "separator",
        // The winning team beside the other one, own colours, own row
        // highlighted; ping and packet jump share a column.
        "pushlist",
        "pushlist", "pushlist", "pushlist",
        "pushlist", "background 3030c0 3 0", "strut 1", "poplist",
        "text '' 0 icon ' '",
        "pushlist", "background 808080 3 0", "text '' 0 icon 'mrfixit_blue'", "poplist",
        "poplist",
        "pushlist", "text 'good: WIN' ffff80", "pushlist",
        "pushlist", "strut 6", "text 'frags' ffff80", "text '5' ffffdd", "poplist",
        "pushlist", "text 'name' ffff80", "strut 12", "text 'me ' ffffdd", "poplist",
        "space 1",
        "pushlist", "strut 6", "pushlist", "text 'ping' ffff80", "space 1", "spring 1", "text 'pj' ffff80", "poplist",
        "pushlist", "text '20' ffffdd", "space 1", "spring 1", "text '30' ffffdd", "poplist",
        "poplist",
        "poplist", "poplist",
        "poplist", "poplist",
        "space 2",
        "pushlist", "pushlist", "pushlist",
        "pushlist", "background c03030 3 0", "strut 1", "poplist",
        "text '' 0 icon ' '",
        "text '' 0 icon 'mrfixit_red'", "text '' 0 icon 'mrfixit_red'", "text '' 0 icon 'mrfixit_red'",
        "poplist",
        "pushlist", "text 'evil: 9999' ffff80", "pushlist",
        "pushlist", "strut 6", "text 'frags' ffff80", "text '7' ffffdd", "text '3' ffffdd", "text '1' ffffdd", "poplist",
        "pushlist", "text 'name' ffff80", "strut 12", "text 'ann ' ffffdd", "text 'bot \f""s\f""5[128]\f""r ' ffffdd",
        "text 'bob ' ffffdd", "poplist",
        "space 1",
        "pushlist", "strut 6", "pushlist", "text 'ping' ffff80", "space 1", "spring 1", "text 'pj' ffff80", "poplist",
        "pushlist", "text '50' ffffdd", "space 1", "spring 1", "text '40' ffffdd", "poplist",
        // The bot's owner and the owner himself lag.
        "pushlist", "text 'LAG' ffffdd", "poplist",
        "pushlist", "text 'LAG' ffffdd", "poplist",
        "poplist",
        "poplist", "poplist",
        "poplist", "poplist",
        "poplist",
        // One spectator, compact.
        "text '1 spectator' ffff80 icon ' '", "pushlist", "text '' ffffdd icon 'spectator'", "text 'sam' ffffdd", "poplist",
    };
    EXPECT_EQ(page(), want);

    recordinggui g;
    // Set by hand so that the value can be recognised in the "start" call; show() would have taken
    // it from totalmillis.
    game::scoreboardpage.menustart = 4321;
    game::scoreboardpage.gui(g, true);
    // Stops the test on an empty list, where front() and back() would be undefined.
    ASSERT_GE(g.calls.size(), 2u);
    EXPECT_EQ(g.calls.front(), "start 4321 0.03 notab noinput");
    EXPECT_EQ(g.calls.back(), "end");
    // The same page as before plus the "start" and "end" calls.
    EXPECT_EQ(g.calls.size(), want.size() + 2);
}

// Checks the header alone, one combination of mode, map, limit and flags per case.
TEST_F(scoreboardpage, gamelinetellsmodemapspeedtimeandpause)
{
    const struct
    {
        int mode;
        const char *map;
        // On the scale of gamemillis, with -1 for no limit. A limit of 100000 + 65000 leaves 65 s,
        // shown as 1:05.
        int limit;
        bool intermission, paused;
        // Begins with the mode's name, where the comparison starts, and ends with "spring 1",
        // which closes the line. Anything extra before that spring, such as a clock, would
        // therefore fail. The empty map, mode 1 and mode 40 all have 5 s left and must show no
        // clock.
        std::vector<std::string> want;
    } cases[] = {
        {0, "havnhall", -1, false, false, {"text 'ffa' ffff80", "separator", "text 'havnhall' ffff80", "spring 1"}},
        {0, "", 100000 + 5000, false, false, {"text 'ffa' ffff80", "separator", "text '[new map]' ffff80", "spring 1"}},
        {0, "havnhall", 100000 + 65000, false, true,
         {"text 'ffa' ffff80", "separator", "text 'havnhall' ffff80", "separator", "pushlist", "strut 3.5",
          "text '1:05' ffff80", "poplist", "separator", "text 'paused' ffff80", "spring 1"}},
        {0, "havnhall", -1, true, false,
         {"text 'ffa' ffff80", "separator", "text 'havnhall' ffff80", "separator", "text 'intermission' ffff80", "spring 1"}},
        {1, "havnhall", 100000 + 5000, false, false, {"text 'coop edit' ffff80", "separator", "text 'havnhall' ffff80", "spring 1"}},
        {40, "havnhall", 100000 + 5000, false, false, {"text 'unknown' ffff80", "separator", "text 'havnhall' ffff80", "spring 1"}},
    };
    for(const auto &c : cases)
    {
        game::activemode = c.mode;
        copybounded(game::curmapname, c.map);
        game::maplimit = c.limit;
        game::inintermission = c.intermission;
        game::ispaused = c.paused;
        std::vector<std::string> calls = page();
        // Cuts as many calls as expected out of the page, so the rows below the header do not
        // matter.
        std::vector<std::string> line = slice(calls, c.want.front(), c.want.size());
        EXPECT_EQ(line, c.want) << c.mode << " " << c.map;
    }
    // TearDown does not reset these two flags, so they are cleared here for tests outside this
    // fixture.
    game::inintermission = false;
    game::ispaused = false;
}

// Covers the two forms of the spectator list and its absence, with nobody playing.
TEST_F(scoreboardpage, spectatorscompactordetailed)
{
    // With the local player watching too, no group of players is drawn between the header and the
    // list.
    game::localgameplayer->state = statespectator;
    for(int cn = 1; cn <= 3; cn++) add(cn, ("s" + std::to_string(cn)).c_str(), "", 0, statespectator);
    // Only spectators: the game line, then four names three to a row, the
    // own one highlighted.
    std::vector<std::string> calls = page();
    // Each row opens with the icon, and "space 1" stands only between names: me, s1 and s2 fill
    // the first row and s3 starts the second.
    const std::vector<std::string> compact = {
        "text '4 spectators' ffff80 icon ' '",
        "pushlist", "text '' ffffdd icon 'spectator'",
        "pushlist", "background 808080 0 0", "text 'me' ffffdd", "poplist", "space 1",
        "text 's1' ffffdd", "space 1", "text 's2' ffffdd", "poplist",
        "pushlist", "text '' ffffdd icon 'spectator'", "text 's3' ffffdd", "poplist",
    };
    EXPECT_EQ(std::vector<std::string>(calls.end() - compact.size(), calls.end()), compact);
    // The header alone takes 8 calls here: pushlist, spring, mode, separator, map, spring,
    // poplist, separator. The sum proves that nothing else was drawn.
    EXPECT_EQ(calls.size(), 8 + compact.size());

    // Asking for client numbers switches to the detailed form, one spectator per row with a column
    // for the numbers.
    runscript("showclientnum 1");
    calls = page();
    const std::vector<std::string> detailed = {
        "pushlist", "pushlist", "text 'spectator' ffff80 icon ' '", "strut 12",
        "pushlist", "background 808080 3 0", "text 'me' ffffdd icon 'spectator'", "poplist",
        "text 's1' ffffdd icon 'spectator'", "text 's2' ffffdd icon 'spectator'", "text 's3' ffffdd icon 'spectator'",
        "poplist",
        "space 1", "pushlist", "text 'cn' ffff80", "text '0' ffffdd", "text '1' ffffdd", "text '2' ffffdd", "text '3' ffffdd",
        "poplist", "poplist",
    };
    EXPECT_EQ(std::vector<std::string>(calls.end() - detailed.size(), calls.end()), detailed);
    // Only the 8 calls of the header remain, without even a heading for the spectators.
    runscript("showspectators 0");
    EXPECT_EQ(page().size(), 8u);
    runscript("showspectators 1");
}

TEST_F(scoreboardpage, pingcolumnsinnetworkgames)
{
    // With 3 frags against 0, ann takes the first row, so her value precedes the local player's
    // '0' in every column below.
    gameplayer *ann = add(1, "ann", "", 3, statelagged);
    ann->ping = 80;
    ann->poslag = 33;
    // Outside network games no ping column even with two players.
    EXPECT_FALSE(contains(page(), {"text 'ping' ffff80"}));
    game::demoplayback = true;
    // A lagged player keeps the ping of 80 once the packet jump column is on. With showpj 0 the
    // ping column says LAG instead, and with showping 0 the packet jump column does.
    const struct
    {
        const char *settings;
        std::vector<std::string> want;
    } cases[] = {
        {"showping 1; showpj 0", {"pushlist", "text 'ping' ffff80", "strut 6", "text 'LAG' ffffdd", "text '0' ffffdd", "poplist"}},
        {"showping 1; showpj 1", {"pushlist", "text 'ping' ffff80", "strut 6", "text '80' ffffdd", "text '0' ffffdd", "poplist"}},
        {"showping 0; showpj 1", {"pushlist", "strut 6", "text 'pj' ffff80", "text 'LAG' ffffdd", "text '0' ffffdd", "poplist"}},
    };
    for(const auto &c : cases)
    {
        runscript(c.settings);
        EXPECT_TRUE(contains(page(), c.want)) << c.settings;
    }
}

namespace
{
    // A mode that keeps its own team scores.
    struct scoringmode : game::clientmode
    {
        // Makes the page and the leaders take team scores from the mode instead of the table
        // filled by setteamscore.
        bool hasteamscores() const override { return true; }
        int teamscoreof(const char *team) const override { return !strcmp(team, "good") ? 4 : 6; }
        // Lists "ugly" although no player is in it, and level with "evil", so the leaders must
        // come from this list and may be several.
        void listteamscores(growarray<teamscore> &scores) const override
        {
            scores.add({"good", 4});
            scores.add({"evil", 6});
            scores.add({"ugly", 6});
        }
    };
}

TEST_F(scoreboardpage, amodeskeepingteamscoreshidesthefrags)
{
    scoringmode mode;
    // The pointer refers to an object on this test's stack, so it has to be null again before the
    // test returns.
    game::activeclientmode = &mode;
    game::activemode = 11;
    copybounded(game::localgameplayer->team, "good");
    add(1, "ann", "evil", 9);
    // A decoy in the table: the page must still show the mode's 4 for this team.
    game::setteamscore("good", 100);
    std::vector<std::string> calls = page();
    EXPECT_TRUE(contains(calls, {"text 'evil: 6' ffff80"}));
    EXPECT_TRUE(contains(calls, {"text 'good: 4' ffff80"}));
    EXPECT_FALSE(contains(calls, {"text 'frags' ffff80"}));
    runscript("hidefrags 0");
    EXPECT_TRUE(contains(page(), {"text 'frags' ffff80"}));
    // The fixture does not set this variable, so it goes back to 1 here.
    runscript("hidefrags 1");

    // The leaders: every team with the best score of the mode's list.
    game::getbestteams();
    // Both teams have 6 and good has only 4. The order is that of the mode's list.
    EXPECT_EQ(std::vector<std::string>(game::bestteams.begin(), game::bestteams.end()), (std::vector<std::string>{"evil", "ugly"}));
    game::bestteams.shrink(0);
    game::activeclientmode = nullptr;
}

TEST_F(scoreboardpage, leadersattheintermission)
{
    gameplayer *me = game::localgameplayer;
    me->frags = 7;
    add(1, "ann", "", 7);
    add(2, "bob", "", 3);
    // Has the most frags but only watches, so must not be among the leaders.
    add(3, "cat", "", 9, statespectator);
    game::getbestplayers();
    std::vector<std::string> names;
    for(const gameplayer *d : game::bestplayers) names.push_back(d->name);
    // Two players tie at 7, and the tie is listed by name.
    EXPECT_EQ(names, (std::vector<std::string>{"ann", "me"}));
    game::bestplayers.shrink(0);

    // The best score starts at 0, not at the lowest entry: with evil at -3, the teams without an
    // entry, good and blue, lead at 0. Once a team has 5, they no longer join.
    const struct
    {
        const char *what;
        std::vector<std::pair<const char *, int>> scores;
        std::vector<std::string> want;
    } cases[] = {
        {"best of the table", {{"good", 5}, {"evil", 2}, {"ugly", 5}}, {"good", "ugly"}},
        // Nobody scored yet: the teams that have players but no entry
        // join the ones at 0.
        {"no scores yet", {{"evil", 0}}, {"good", "blue", "evil"}},
        {"empty table", {}, {"good", "blue"}},
        {"all negative", {{"evil", -3}}, {"good", "blue"}},
    };
    copybounded(me->team, "good");
    // Two players share this team, which must still be listed once.
    copybounded(game::playerbynum(1)->team, "good");
    copybounded(game::playerbynum(2)->team, "blue");
    for(const auto &c : cases)
    {
        // Entries stay in the table until cleared, so scores of the previous case would otherwise
        // take part in this one.
        game::clearteaminfos();
        for(const auto &t : c.scores) game::setteamscore(t.first, t.second);
        game::bestteams.shrink(0);
        game::getbestteams();
        std::vector<std::string> got(game::bestteams.begin(), game::bestteams.end());
        std::vector<std::string> want = c.want;
        // Both lists are sorted because only the set of leaders is checked, not its order.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
    }
    game::bestteams.shrink(0);
}

TEST_F(scoreboardpage, showingplacesthepageinfrontofthecamera)
{
    // A camera of its own gives round numbers to check. It lives on the stack, so the global
    // pointer is restored at the end.
    physobj camera;
    physobj *saved = curcamera;
    curcamera = &camera;
    camera.pos = vec3f(100, 200, 50);
    camera.yaw = 90;
    totalmillis = 5555;
    runscript("menudistance 40");
    game::scoreboardpage.show(true);
    EXPECT_TRUE(game::scoreboardpage.showing);
    // At yaw 90 the view runs along negative x, so a distance of 40 moves the page from 100 to 60
    // and leaves y at 200.
    EXPECT_NEAR(game::scoreboardpage.menupos.x, 60, 1e-3);
    EXPECT_NEAR(game::scoreboardpage.menupos.y, 200, 1e-3);
    // The page stands near the feet: the camera's height less the player's eye height, plus 1.
    EXPECT_NEAR(game::scoreboardpage.menupos.z, 50 - game::localgameplayer->eyeheight + 1, 1e-3);
    EXPECT_EQ(game::scoreboardpage.menustart, 5555);
    // Shown again while shown, it stays where it is.
    camera.pos = vec3f(0, 0, 0);
    // Camera and clock both move, so placing the page again would give x = -40 and a start of
    // 6000.
    totalmillis = 6000;
    game::scoreboardpage.show(true);
    EXPECT_NEAR(game::scoreboardpage.menupos.x, 60, 1e-3);
    EXPECT_EQ(game::scoreboardpage.menustart, 5555);

    // The key bound to showscores: shown and `scoreboard` 1 while held.
    runscript("keymap 250 SCORETESTKEY; bind SCORETESTKEY showscores");
    // The page is still shown from above; setting the variable to 0 must hide it before the key is
    // tried.
    runscript("scoreboard 0");
    EXPECT_FALSE(game::scoreboardpage.showing);
    processkey(250, true);
    EXPECT_TRUE(game::scoreboardpage.showing);
    EXPECT_EQ(runscript("result $scoreboard"), 1);
    processkey(250, false);
    EXPECT_FALSE(game::scoreboardpage.showing);
    EXPECT_EQ(runscript("result $scoreboard"), 0);
    runscript("scoreboard 0");
    EXPECT_FALSE(game::scoreboardpage.showing);
    runscript("scoreboard 1");
    EXPECT_TRUE(game::scoreboardpage.showing);
    game::hidescoreboard();
    EXPECT_FALSE(game::scoreboardpage.showing);
    game::showscoreboard();
    EXPECT_TRUE(game::scoreboardpage.showing);
    curcamera = saved;
}

#if !defined(__SANITIZE_ADDRESS__)
// Every allocation of this program passes here; counted while asked.
extern "C" void *__libc_malloc(size_t size);
// Both counters have constant initial values, so they are valid even for allocations made before
// main.
static bool countingmallocs = false;
static int malloccount = 0;
// Takes the place of the C library's malloc and passes the request on to it, so free still gets
// blocks of its own heap. AddressSanitizer brings its own malloc, hence the guard around this.
extern "C" void *malloc(size_t size)
{
    if(countingmallocs) malloccount++;
    return __libc_malloc(size);
}
#endif

namespace
{
    // A painter that draws nothing and keeps nothing (beside nullgui).
    struct nullpainter : game::hudpainter
    {
        void pushscale(float) override {}
        void popscale() override {}
        void text(const char *, float, float, int, int) override {}
        // Sizes follow the length of the text, so the score display has real widths to work with:
        // "12" measures 40 by 40.
        void measure(const char *s, float &w, float &h) override { w = float(strlen(s)) * 20; h = 40; }
        void icon(int, float, float, int) override {}
    };
}

// Runs 1000 frames with changing ranks and checks that the lists reuse their memory.
TEST_F(scoreboardpage, asteadygameallocatesnothingperframe)
{
    game::activemode = 2;
    game::demoplayback = true;
    runscript("showping 2; showclientnum 1; hudscore 1");
    const char *teams[] = {"good", "evil", "ugly"};
    for(int cn = 1; cn <= 32; cn++)
    {
        std::string name = "p" + std::to_string(cn);
        // Spreads 32 players over three teams; clients 7, 14, 21 and 28 watch, so the spectator
        // list is filled as well.
        add(cn, name.c_str(), teams[cn % 3], cn, cn % 7 ? statealive : statespectator);
    }
    nullgui g;
    nullpainter paint;
    game::hudpainter *savedpaint = game::hudpaint;
    game::hudpaint = &paint;
    auto frame = [&](int n) {
        // Scores move so that the order changes from frame to frame.
        for(gameplayer *d : game::playerlist) d->frags = (d->clientnum * 7 + n) % 13;
        game::fillscoreboard(g);
        // A second fill in the same frame has to manage without allocating too.
        game::fillscoreboard(g);
        game::drawhudscore(1280, 720);
    };
    // One frame before the count starts lets the buffers grow to the size they need.
    frame(0);
    // An unchanged address after the run shows that a list was not moved to a new buffer. These
    // checks also work in builds where malloc is not counted.
    const void *groups = game::scoregroups.buf, *spectators = game::spectatorlist.buf;
    int pooled = game::scoregroups.length;
#if !defined(__SANITIZE_ADDRESS__)
    malloccount = 0;
    countingmallocs = true;
#endif
    for(int n = 1; n <= 1000; n++) frame(n);
#if !defined(__SANITIZE_ADDRESS__)
    // Counting stops before the first EXPECT, as the test library may allocate by itself.
    countingmallocs = false;
    EXPECT_EQ(malloccount, 0);
#endif
    EXPECT_EQ(game::scoregroups.buf, groups);
    EXPECT_EQ(game::spectatorlist.buf, spectators);
    EXPECT_EQ(game::scoregroups.length, pooled);
    // The painter is a local object, so the global must not keep pointing to it.
    game::hudpaint = savedpaint;
    runscript("showclientnum 0; hudscore 0");
}
