// The game HUD through a recording painter: what the status block, the
// ammunition HUD and bar, the clock and the two-number score draw, where and
// in which colour; the crosshair choice; the server browser's cells through
// a recording GUI.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/hud.h"
#include "game/life.h"
#include "game/scoreboard.h"
#include "game/serverlistcolumns.h"
#include "game/session.h"
#include "game/spectating.h"
#include "hudrecorder.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/minimap.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/startup.h"

namespace
{
    // A HUD of 3200 x 1800 units, so that HUD space and screen units agree.
    enum { hudw = 3200, hudh = 1800 };
    // Colours as 0xRRGGBB that the score test expects: own for the number of the viewed player or
    // their team, enemy for the other one.
    enum { enemy = 0xFF4040, own = 0x60A0FF };

    // Fixture for tests that read what the HUD draws from a recorder instead of a screen. Player,
    // mode, clock and script settings are globals, so SetUp gives them known values and TearDown
    // undoes what the tests change.
    struct gamehud : testing::Test
    {
        dynent *savedlocal = nullptr;
        gameplayer *me = nullptr;

        void SetUp() override
        {
            initargidents();
            game::createlocalplayer();
            me = game::localgameplayer;
            savedlocal = localplayer;
            localplayer = me;
            me->clientnum = 0;
            me->reset();
            me->state = statealive;
            copybounded(me->name, "me");
            game::activemode = 0;
            game::maplimit = -1;
            // A fixed time that the tests count from: the clock cases write their limits, and the
            // crosshair cases their last hit, as 100000 plus or minus some milliseconds.
            gamemillis = 100000;
            game::lasthit = 0;
            // The three gun list commands run without arguments to empty their lists, since
            // entries that are not given become -1. Otherwise lists set by an earlier test would
            // add icons.
            runscript("ammohud 0; ammobar 0; gameclock 0; hudscore 0; ammobarhideempty 1; ammohudup; ammohuddown; ammohudcycle");
        }
        void TearDown() override
        {
            // Following is dropped along with the clients, so that it does not go on naming a
            // client number that has been cleared.
            game::following = -1;
            game::clearclients(false);
            game::playersbynum.shrink(0);
            me->reset();
            me->state = statealive;
            me->frags = 0;
            copybounded(me->name, "unnamed");
            copybounded(me->team, "");
            me->privilege = 0;
            me->clientnum = -1;
            game::activemode = 0;
            game::maplimit = -1;
            game::lasthit = 0;
            localplayer = savedlocal;
            runscript("ammohud 1; ammobar 0; gameclock 0; hudscore 0; ammohudup; ammohuddown; ammohudcycle");
        }

        // Sets up a living player in client slot cn. The numbers start at 1 in the tests because
        // the local player holds 0.
        gameplayer *other(int cn, const char *name, const char *team = "", int frags = 0)
        {
            gameplayer *d = game::clientslot(cn);
            copybounded(d->name, name);
            copybounded(d->team, team);
            d->frags = frags;
            d->state = statealive;
            return d;
        }

        // Draws one frame at the standard size and hands back a copy of the recording, which stays
        // usable after the recording painter is gone. Tests that need another size set up
        // recordinghud themselves.
        hudrecorder draw()
        {
            recordinghud h;
            game::drawgamehud(hudw, hudh);
            EXPECT_TRUE(h.rec.balanced());
            return h.rec;
        }
    };

    // The centre of a recorded text in outermost units.
    float centrex(const hudrecord &r) { return r.x + 10.0f * float(r.text.size()) * r.scale; }
    // The recorder's characters count as 20 units wide and 40 high before scaling. At scale 0.75
    // the four characters of "1:15" have their centre 4 * 10 * 0.75 = 30 units right of r.x and 20
    // * 0.75 = 15 below r.y.
    float centrey(const hudrecord &r) { return r.y + 20.0f * r.scale; }

    // The score's numbers: the texts at scale 1 other than the label.
    std::vector<hudrecord> scoretexts(const hudrecorder &rec)
    {
        // Scale tells the parts of the HUD apart: in a HUD of this size the status numbers are
        // drawn at scale 2 and the clock at 0.75, so neither gets in among the score's numbers.
        std::vector<hudrecord> out;
        for(const hudrecord &r : rec.at(1, false)) if(r.text != "SPECTATOR") out.push_back(r);
        return out;
    }
}

TEST_F(gamehud, statusblockshowswhatthelifehas)
{
    const struct
    {
        // Icon cells are 3 for health, the armour type for armour, the gun's number plus 4 for the
        // gun and 11 for quad, which has no number of its own. Armour of 0 loses both icon and
        // number. A dead player shows "0" though the test never lowers health, and keeps neither
        // armour, gun nor quad.
        int state, armour, quad;
        std::vector<std::string> texts;
        std::vector<int> icons;
    } cases[] = {
        {statealive, 50, 1000, {"100", "50", "10"}, {3, 1, 5, 11}},
        {statealive, 0, 0, {"100", "10"}, {3, 5}},
        {statedead, 50, 1000, {"0"}, {3}},
        {statespectator, 50, 0, {"SPECTATOR"}, {}},
        {stateediting, 50, 0, {}, {}},
    };
    for(const auto &c : cases)
    {
        me->state = c.state;
        me->armour = c.armour;
        me->armourtype = armourgreen;
        me->quadmillis = c.quad;
        me->gunselect = gunshotgun;
        me->ammo[gunshotgun] = 10;
        hudrecorder rec = draw();
        EXPECT_EQ(rec.texts(), c.texts) << "state " << c.state;
        EXPECT_EQ(rec.icons(), c.icons) << "state " << c.state;
    }
}

// Draws at half size and checks that position and scale both shrink by the same factor, which a
// test at the standard size alone could not show.
TEST_F(gamehud, statusnumbersandiconsstandwheretheybelong)
{
    me->armour = 50;
    me->armourtype = armouryellow;
    // One millisecond left is enough for the quad icon to be expected.
    me->quadmillis = 1;
    me->gunselect = gunrocket;
    me->ammo[gunrocket] = 5;
    // A HUD of half the height: everything moves by the same factor.
    recordinghud h;
    game::drawgamehud(hudw / 2, hudh / 2);
    const struct
    {
        const char *text;
        // Number positions are in units of text drawn at scale 2, hence the factor 2 below: 90
        // becomes 180 HUD units, then 90 again at half size. The text scale goes the same way, 2 *
        // 0.5 = 1. Icon positions further down are plain HUD units and are just halved.
        float x;
    } numbers[] = {{"100", 90}, {"50", 335}, {"5", 580}};
    for(const auto &n : numbers)
    {
        const hudrecord *r = h.rec.findtext(n.text);
        ASSERT_NE(r, nullptr) << n.text;
        EXPECT_FLOAT_EQ(r->x, n.x * 2 * 0.5f);
        EXPECT_FLOAT_EQ(r->y, 822 * 2 * 0.5f);
        EXPECT_FLOAT_EQ(r->scale, 1);
    }
    const struct
    {
        int cell;
        float x;
    } icons[] = {{3, 20}, {2, 510}, {7, 1000}, {11, 1490}};
    for(const auto &i : icons)
    {
        const hudrecord *r = h.rec.findicon(i.cell);
        ASSERT_NE(r, nullptr) << i.cell;
        EXPECT_FLOAT_EQ(r->x, i.x * 0.5f);
        EXPECT_FLOAT_EQ(r->y, 1650 * 0.5f);
    }
}

TEST_F(gamehud, ammohudlistsotherloadedgunsaroundthegunicon)
{
    runscript("ammohud 1; ammohudup SG CG RL; ammohuddown RI GL PI; ammohudcycle FI SG CG RL RI GL PI");
    me->gunselect = gunchaingun;
    // Loads each gun from the fist to the pistol, so that a gun can be left out only for being
    // selected or for having its ammunition taken away in the next line.
    for(int g = gunfist; g <= gunpistol; g++) me->ammo[g] = 5;
    me->ammo[gunrocket] = 0;
    hudrecorder rec = draw();
    std::vector<hudrecord> small = rec.at(0.3125f, true);
    // Up: shotgun only (chaingun selected, rockets empty); down from the
    // last: pistol, grenades, rifle; the cycle from the gun after the
    // selected one: rifle, grenades, pistol, fist, shotgun, right to left.
    const struct
    {
        int gun;
        // Positions are in units of the small icons, 0.3125 of a HUD unit. The gun icon covers x
        // 1000 to 1120 from y 1650: 3584 * 0.3125 = 1120 is its right edge, and 3080 gives 962.5,
        // one small icon of 37.5 left of it. The row's 3392 gives its middle, 1060, and 300 is
        // half of five icons of 120.
        float x, y;
    } want[] = {
        {gunshotgun, 3584, 5292},
        {gunpistol, 3080, 5532}, {gungrenade, 3080, 5412}, {gunrifle, 3080, 5292},
        {gunrifle, 3392 + 300 - 120, 5160}, {gungrenade, 3392 + 300 - 240, 5160}, {gunpistol, 3392 + 300 - 360, 5160},
        {gunfist, 3392 + 300 - 480, 5160}, {gunshotgun, 3392 + 300 - 600, 5160},
    };
    // Guards the loop, which indexes want by the number of recorded icons. The comparison also
    // depends on drawing order: up list, down list, then cycle.
    ASSERT_EQ(small.size(), sizeof(want) / sizeof(want[0]));
    for(size_t i = 0; i < small.size(); i++)
    {
        EXPECT_EQ(small[i].cell, want[i].gun + 4) << i;
        EXPECT_FLOAT_EQ(small[i].x, want[i].x * 0.3125f) << i;
        EXPECT_FLOAT_EQ(small[i].y, want[i].y * 0.3125f) << i;
    }
}

TEST_F(gamehud, ammobarcountsarecolouredbyhowfulltheyare)
{
    runscript("ammobar 1");
    const struct
    {
        // Of the counts tried, 4 is red, 5 and 7 are amber, and 10 and 30 are white. An empty gun
        // is white but dimmed to alpha 127; it is expected to appear even with ammobarhideempty at
        // 1, while it is the selected gun.
        int shells, colour, alpha;
    } cases[] = {
        {7, 0xFFC040, 255}, {5, 0xFFC040, 255}, {4, 0xFF0000, 255}, {10, 0xFFFFFF, 255}, {30, 0xFFFFFF, 255}, {0, 0xFFFFFF, 127},
    };
    me->gunselect = gunshotgun;
    for(const auto &c : cases)
    {
        // Every count is cleared first so that the shotgun is the bar's only entry with
        // ammunition, which puts it at the anchor.
        for(int &a : me->ammo) a = 0;
        me->ammo[gunshotgun] = c.shells;
        hudrecorder rec = draw();
        // The status block writes the same count at scale 2, so the search names the bar's own
        // text scale, 1.5 * 0.5 = 0.75. The icon below is told apart in the same way by its scale
        // of 0.5.
        const hudrecord *count = rec.findtext(std::to_string(c.shells), 0.75f);
        ASSERT_NE(count, nullptr) << c.shells;
        EXPECT_EQ(count->colour, c.colour) << c.shells;
        EXPECT_EQ(count->alpha, c.alpha) << c.shells;
        const hudrecord *icon = rec.findicon(gunshotgun + 4, 0.5f);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->alpha, c.alpha);
        // The only entry stands at the bar's anchor; its count is centred
        // beside it, half the text "000" plus the gaps to the right.
        float s = 0.5f, iconcx = icon->x + 60 * s, iconcy = icon->y + 60 * s;
        EXPECT_FLOAT_EQ(iconcx, 0.025f * hudw);
        EXPECT_FLOAT_EQ(iconcy, 0.5f * hudh);
        // In numbers: half of "000" at 1.5 is 45, the gap 20 and half the icon 60, together 125,
        // which is 62.5 at scale 0.5. With the icon centred at x 80, the count is centred at 142.5
        // however many digits it has.
        EXPECT_NEAR(centrex(*count), iconcx + (60 * 1.5f / 2 + 20 + 60) * s, 1e-3);
        EXPECT_NEAR(centrey(*count), iconcy, 1e-3);
    }
}

TEST_F(gamehud, ammobarlaysouttheguns)
{
    // With ammobarhideempty at 0 the guns without ammunition are listed too, so the order and
    // spacing of the whole bar can be checked.
    runscript("ammobar 1; ammobarhideempty 0; ammobarhorizontal 1; ammobarflip 1; ammobaralign -1");
    me->gunselect = gunpistol;
    me->ammo[gunpistol] = 40;
    hudrecorder rec = draw();
    // All six guns in order along x, spaced by the gap plus an icon, the
    // last one at the anchor; counts above.
    std::vector<int> cells;
    for(const hudrecord &r : rec.at(0.5f, true)) cells.push_back(r.cell);
    // The cells are gun numbers plus 4, from shotgun 1 to pistol 6; the fist is not in the bar. It
    // must be an ASSERT, because the loop below dereferences the icon found for each cell.
    ASSERT_EQ(cells, (std::vector<int>{5, 6, 7, 8, 9, 10}));
    // A step is an icon of 120 plus a gap of 20, and o shifts the bar back by five steps, -700.
    // Gun 0 is then centred at (160 - 700) * 0.5 = -270, and gun 5 at (160 + 700 - 700) * 0.5 =
    // 80, the anchor.
    float s = 0.5f, t = 140, o = -2 * 5 * t / 2;
    for(int k = 0; k < 6; k++)
    {
        const hudrecord &r = *rec.findicon(k + 5, 0.5f);
        EXPECT_FLOAT_EQ(r.x + 60 * s, (0.025f * hudw / s + k * t + o) * s) << k;
        EXPECT_FLOAT_EQ(r.y + 60 * s, 0.5f * hudh) << k;
    }
    const hudrecord *pistol = rec.findtext(std::to_string(me->ammo[gunpistol]), 0.75f);
    ASSERT_NE(pistol, nullptr);
    // The count is centred (30 + 20 + 60) * 0.5 = 55 units above the icons, at 900 - 55 = 845.
    EXPECT_NEAR(centrey(*pistol), 0.5f * hudh - (40 * 1.5f / 2 + 20 + 60) * s, 1e-3);
}

TEST_F(gamehud, clockshowstimeleftandturnsinthelastminute)
{
    runscript("gameclock 1");
    const struct
    {
        // Limits are absolute times. With the game at 100000, a limit of 175000 leaves 75000 ms,
        // shown as 1:15, and 59999 ms left is cut down to 0:59. A limit already past, or -1 for
        // none, shows 0:00 in the last minute's colour rather than a negative time.
        int limit;
        const char *text;
        int colour;
    } cases[] = {
        {-1, "0:00", 0xFFC040},
        {100000 + 75000, "1:15", 0xFFFFFF},
        {100000 + 59999, "0:59", 0xFFC040},
        {100000 - 5000, "0:00", 0xFFC040},
        {100000 + 600000, "10:00", 0xFFFFFF},
    };
    for(const auto &c : cases)
    {
        game::maplimit = c.limit;
        hudrecorder rec = draw();
        const hudrecord *r = rec.findtext(c.text);
        ASSERT_NE(r, nullptr) << c.text;
        EXPECT_EQ(r->colour, c.colour) << c.text;
        // Centred on (0.5, 0.03) of the screen at scale 0.75.
        EXPECT_FLOAT_EQ(r->scale, 0.75f);
        EXPECT_NEAR(centrex(*r), 0.5f * hudw, 1e-3);
        EXPECT_NEAR(centrey(*r), 0.03f * hudh, 1e-3);
    }
}

TEST_F(gamehud, noclockorscoreincoopedit)
{
    runscript("gameclock 1; hudscore 1");
    game::activemode = 1;
    hudrecorder edit = draw();
    EXPECT_EQ(edit.findtext("0:00"), nullptr);
    EXPECT_EQ(edit.findtext("0", 1), nullptr);
    game::activemode = 0;
    // The same settings drawn in mode 0 show both parts, which proves that mode 1 hid them and not
    // a setting or a wrong search text.
    hudrecorder play = draw();
    EXPECT_NE(play.findtext("0:00"), nullptr);
    EXPECT_NE(play.findtext("0", 1), nullptr);
}

TEST_F(gamehud, spectatorseesthefollowedplayersname)
{
    me->state = statespectator;
    gameplayer *f = other(2, "alice");
    // The privilege decides the colour expected for the name below, while the label stays white.
    f->privilege = 1;
    game::following = 2;
    hudrecorder rec = draw();
    ASSERT_NE(rec.findtext("alice"), nullptr);
    ASSERT_NE(rec.findtext("SPECTATOR"), nullptr);
    // These references point at records found in rec, so rec is kept as a named variable; the two
    // ASSERTs above rule out null first.
    const hudrecord &name = *rec.findtext("alice"), &label = *rec.findtext("SPECTATOR");
    EXPECT_EQ(name.colour, 0x40FF80);
    EXPECT_EQ(label.colour, 0xFFFFFF);
    // Right-aligned two blanks from the right edge; the label a line above.
    EXPECT_FLOAT_EQ(name.x + 5 * 20, hudw - 40);
    // At scale 1 a character is 20 wide, so x plus the text's width gives its right end. Both
    // lines end at 3160: "alice" starts at 3060 and "SPECTATOR" at 2980.
    EXPECT_FLOAT_EQ(label.x + 9 * 20, hudw - 40);
    EXPECT_FLOAT_EQ(name.y, 1650 - 40);
    EXPECT_FLOAT_EQ(label.y, 1650 - 80);
    f->state = statedead;
    // A dead player's name has each colour channel halved and rounded down: 0x40, 0xFF and 0x80
    // become 0x20, 0x7F and 0x40.
    EXPECT_EQ(draw().findtext("alice")->colour, 0x207F40);
}

TEST_F(gamehud, scorepairshowstheleaderandtheviewedplayer)
{
    runscript("hudscore 1");
    struct scorecase
    {
        const char *what;
        int mode;
        int myfrags;
        // Becomes clients 1, 2 and so on. In the team rows these frags are all 0, because there
        // the numbers come from setteamscore.
        std::vector<std::pair<int, const char *>> others;  // frags, team
        const char *myteam;
        bool spectate;
        // In drawing order. The leader comes first, then the viewed player, or the best rival when
        // the viewed player leads: in "behind" 1 stands next to 7 and the 4 between them is
        // skipped. A tie puts the own number first. Numbers are held to -999 and 9999. Without an
        // own number to show, the leader stands alone.
        std::vector<std::pair<std::string, int>> want;    // text, colour
    };
    const scorecase cases[] = {
        {"alone", 0, 3, {}, "", false, {{"3", own}}},
        {"leading", 0, 9, {{4, ""}, {2, ""}}, "", false, {{"9", own}, {"4", enemy}}},
        {"behind", 0, 1, {{4, ""}, {7, ""}}, "", false, {{"7", enemy}, {"1", own}}},
        {"clamped", 0, 12000, {{-1500, ""}}, "", false, {{"9999", own}, {"-999", enemy}}},
        {"tied", 0, 5, {{5, ""}}, "", false, {{"5", own}, {"5", enemy}}},
        {"team behind", 2, 0, {{0, "good"}, {0, "evil"}}, "evil", false, {{"10", enemy}, {"3", own}}},
        {"team tie", 2, 0, {{0, "good"}, {0, "good"}}, "evil", false, {{"10", own}, {"10", enemy}}},
        {"no own group", 2, 0, {{0, "good"}, {0, "evil"}}, "", true, {{"10", enemy}}},
        {"only spectators", 0, 0, {}, "", true, {}},
    };
    for(const scorecase &c : cases)
    {
        // Players and team scores of the previous row would otherwise still be ranked in this one.
        game::clearclients(false);
        game::clearteaminfos();
        game::activemode = c.mode;
        me->frags = c.myfrags;
        me->state = c.spectate ? statespectator : statealive;
        copybounded(me->team, c.myteam);
        int cn = 1;
        for(const auto &o : c.others)
        {
            std::string name = "p" + std::to_string(cn);
            other(cn++, name.c_str(), o.second, o.first);
        }
        game::setteamscore("good", 10);
        // The row's name picks the score, so renaming "team tie" would change what that row tests.
        // Team scores are set for the mode 0 rows too, which still expect plain frags.
        game::setteamscore("evil", std::string(c.what) == "team tie" ? 10 : 3);
        std::vector<hudrecord> shown = scoretexts(draw());
        ASSERT_EQ(shown.size(), c.want.size()) << c.what;
        for(size_t i = 0; i < c.want.size(); i++)
        {
            EXPECT_EQ(shown[i].text, c.want[i].first) << c.what;
            EXPECT_EQ(shown[i].colour, c.want[i].second) << c.what;
        }
    }
}

TEST_F(gamehud, scorecellsarecentredaroundtheanchor)
{
    runscript("hudscore 1");
    me->frags = 123;
    other(1, "bob", "", 4);
    std::vector<hudrecord> shown = scoretexts(draw());
    ASSERT_EQ(shown.size(), 2u);
    // Cells as wide as the wider number ("123": 60), 200 apart, the pair
    // centred on half the width, both centred on 3% of the height.
    float pair = 200 + 2 * 60, left = 0.5f * hudw - pair / 2;
    // The pair is 200 + 2 * 60 = 320 wide and starts at 1600 - 160 = 1440. That centres "123" on
    // 1470 and "4" on 1730, the shorter number in the middle of a cell sized for the longer one.
    EXPECT_FLOAT_EQ(centrex(shown[0]), left + 30);
    EXPECT_FLOAT_EQ(centrex(shown[1]), left + 60 + 200 + 30);
    EXPECT_FLOAT_EQ(centrey(shown[0]), 0.03f * hudh);
}

TEST_F(gamehud, crosshairfollowstheviewedplayer)
{
    gameplayer *mate = other(1, "mate", "good");
    // The mate stands halfway along the line from the local player to aimpos, at the same height,
    // so it is the player being aimed at in each row.
    mate->pos = vec3f(0, 50, 10);
    me->pos = vec3f(0, 0, 10);
    aimpos = vec3f(0, 100, 10);
    copybounded(me->team, "good");
    struct crosscase
    {
        const char *what;
        int mode, state, health, gunwait, lasthit;
        const char *mateteam;
        // The result: -1 for no crosshair, 0 plain, 1 teammate, 2 hit. A hit still counts 424 ms
        // after it and no longer at 425. The teammate crosshair needs mode 2 and equal team names;
        // the same team in mode 0 gives 0.
        int index;
        // Health of 25 turns the crosshair red and 50 orange, but not while editing, in mode 3 or
        // over a teammate, which is blue even at health 10. Waiting for the gun halves the colour:
        // orange (1, 0.5, 0) at health 40 becomes (0.5, 0.25, 0).
        float r, g, b;
    };
    const crosscase cases[] = {
        {"dead", 0, statedead, 100, 0, 0, "good", -1, 1, 1, 1},
        {"spectator", 0, statespectator, 100, 0, 0, "good", -1, 1, 1, 1},
        {"editing", 0, stateediting, 10, 0, 0, "good", 0, 1, 1, 1},
        {"plain", 0, statealive, 100, 0, 0, "good", 0, 1, 1, 1},
        {"hit", 0, statealive, 100, 0, 100000 - 424, "good", 2, 1, 1, 1},
        {"hit over", 0, statealive, 100, 0, 100000 - 425, "good", 0, 1, 1, 1},
        {"teammate", 2, statealive, 10, 0, 0, "good", 1, 0, 0, 1},
        {"enemy", 2, statealive, 100, 0, 0, "evil", 0, 1, 1, 1},
        {"hurt", 0, statealive, 25, 0, 0, "good", 0, 1, 0, 0},
        {"wounded", 0, statealive, 50, 0, 0, "good", 0, 1, 0.5f, 0},
        {"insta", 3, statealive, 1, 0, 0, "good", 0, 1, 1, 1},
        {"waiting", 0, statealive, 40, 300, 0, "good", 0, 0.5f, 0.25f, 0},
        {"teammate waiting", 2, statealive, 100, 300, 0, "good", 1, 0, 0, 0.5f},
    };
    for(const crosscase &c : cases)
    {
        game::activemode = c.mode;
        me->state = c.state;
        me->health = c.health;
        me->gunwait = c.gunwait;
        game::lasthit = c.lasthit;
        copybounded(mate->team, c.mateteam);
        float r = 1, g = 1, b = 1;
        EXPECT_EQ(game::selectcrosshair(r, g, b), c.index) << c.what;
        // Without a crosshair the colour has no meaning, so the ones in the first two rows are not
        // compared.
        if(c.index < 0) continue;
        EXPECT_FLOAT_EQ(r, c.r) << c.what;
        EXPECT_FLOAT_EQ(g, c.g) << c.what;
        EXPECT_FLOAT_EQ(b, c.b) << c.what;
    }
    // A view that is no player's (no game yet) keeps the plain crosshair.
    localplayer = nullptr;
    float r = 1, g = 1, b = 1;
    EXPECT_EQ(game::selectcrosshair(r, g, b), 0);
}

TEST_F(gamehud, consoleendsabovethehudwhileplaying)
{
    // The result is a fraction of the screen's height. While playing it ends at 1650 of 1800
    // units, the top edge of the status icons; spectating and editing leave the full height.
    EXPECT_FLOAT_EQ(game::abovegamehud(), 1650.0f / 1800);
    me->state = statespectator;
    EXPECT_FLOAT_EQ(game::abovegamehud(), 1);
    me->state = stateediting;
    EXPECT_FLOAT_EQ(game::abovegamehud(), 1);
}

TEST_F(gamehud, gunlistcommandstakenumbersandnames)
{
    // The escaped quotes pass an empty argument through the script.
    runscript("ammohudup 2 RL 5; ammohudcycle fi \"\" xx 0x6");
    EXPECT_EQ(std::vector<int>(game::ammohudup, game::ammohudup + 3), (std::vector<int>{2, 3, 5}));
    // Names match in lower case and numbers may be hexadecimal. An empty or unknown word becomes
    // -1 but keeps its place, so 0x6 lands in the fourth entry, and entries past the last argument
    // are filled with -1.
    EXPECT_EQ(std::vector<int>(game::ammohudcycle, game::ammohudcycle + 7), (std::vector<int>{0, -1, -1, 6, -1, -1, -1}));
}

TEST(serverlistcolumns, cellsofvalidandotherrows)
{
    growarray<int> good, older, none;
    // The first value separates the rows: 260 is accepted, 259 counts as an older protocol. Of the
    // others, 75 is the time shown as 1:15, and 8 is the player limit in 3/8.
    for(int v : {260, 11, 75, 8, 0}) good.add(v);
    for(int v : {259, 0}) older.add(v);
    struct row
    {
        int ping;
        // Points at one of the arrays above and does not own it, so they have to outlive the rows.
        const growarray<int> *attr;
        int players;
    };
    // The full row differs from the valid one only in having 8 of 8 players. The silent row has no
    // ping and the unknown row has one, but neither has attributes, and column 8 treats them
    // differently.
    const row valid{42, &good, 3}, full{42, &good, 8}, old{42, &older, 1}, silent{-1, &none, 0}, unknown{5, &none, 0};
    const struct
    {
        int column;
        const row *r;
        // In "\f38/8" the escape ends after f, so the text is the colour code \f3 followed by 8/8.
        // Map name and description are cut to 25 characters and a blank is added, except in the
        // silent row, whose text comes out whole.
        const char *cell;
    } cases[] = {
        {0, &valid, "text '42 ' ffffdd icon 'server'"},
        {0, &full, "text '42 ' ffffdd icon 'serverfull'"},
        {0, &old, "text ' ' ffffdd icon 'serverunk'"},
        {1, &valid, "text '3/8 ' ffffdd"},
        {1, &full, "text '\f38/8 ' ffffdd"},
        {2, &valid, "text 'ctf ' ffffdd"},
        {3, &valid, "text 'a_map_name_longer_than_tw ' ffffdd"},
        {4, &valid, "text '1:15 ' ffffdd"},
        {4, &old, "text ' ' ffffdd"},
        {5, &valid, "text '\f0open ' ffffdd"},
        {6, &old, "text 'host.example ' ffffdd"},
        {7, &old, "text '28785 ' ffffdd"},
        {8, &valid, "text 'a description of more tha' ffffdd"},
        {8, &old, "text '[older protocol] ' ffffdd"},
        {8, &unknown, "text '[unknown protocol] ' ffffdd"},
        {8, &silent, "text 'a description of more than 25 characters' ffffdd"},
    };
    for(const auto &c : cases)
    {
        recordinggui g;
        game::serverlistcolumncell(g, c.column, "host.example", 28785, "a description of more than 25 characters",
                                   "a_map_name_longer_than_twenty_five", c.r->ping, *c.r->attr, c.r->players);
        ASSERT_EQ(g.calls.size(), 1u) << c.cell;
        EXPECT_EQ(g.calls[0], c.cell);
    }
    // Only host and port say more than a blank for a row of an older server.
    for(int column = 0; column < 8; column++)
    {
        recordinggui g;
        game::serverlistcolumncell(g, column, "h", 1, "d", "m", 42, older, 1);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix and ignores the colour that follows.
        bool blank = g.calls[0].rfind("text ' ' ", 0) == 0;
        EXPECT_EQ(blank, column != 6 && column != 7) << column;
    }
}

TEST(serverlistcolumns, headsandendsframeeachcolumn)
{
    recordinggui g;
    growarray<int> attr;
    EXPECT_TRUE(game::serverlistcolumnhead(g, 0));
    g.answer = guiup | guirollover;
    // The head has recorded four calls, so the answer is set for index 4, the very next call. That
    // makes the first cell report a click and the second, with the same arguments, report none.
    g.answerat = int(g.calls.size());
    EXPECT_TRUE(game::serverlistcolumncell(g, 0, "h", 1, "d", "m", -1, attr, 0));
    EXPECT_FALSE(game::serverlistcolumncell(g, 0, "h", 1, "d", "m", -1, attr, 0));
    game::serverlistcolumnend(g, 0);
    EXPECT_TRUE(game::serverlistcolumnhead(g, 8));
    // Column 8 is the last one. The head for 9 returns false and records nothing, as the list
    // below ends with the four calls for column 8.
    EXPECT_FALSE(game::serverlistcolumnhead(g, 9));
    EXPECT_EQ(g.calls, (std::vector<std::string>{
                           "pushlist", "text 'ping ' ffff80 icon ' '", "strut 7", "mergehits on",
                           "text ' ' ffffdd icon 'serverunk'", "text ' ' ffffdd icon 'serverunk'",
                           "mergehits off", "column 0", "poplist",
                           "pushlist", "text 'description ' ffff80", "strut 24.5", "mergehits on"}));
}

TEST(radarscale, followsthemapwithinitsbounds)
{
    initargidents();
    const struct
    {
        float radius;
        const char *bounds;
        float scale;
    } cases[] = {
        {1500, "minradarscale 384; maxradarscale 1024", 500},
        {600, "minradarscale 384; maxradarscale 1024", 384},
        {6000, "minradarscale 384; maxradarscale 1024", 1024},
        {1500, "minradarscale 900; maxradarscale 300", 900},
    };
    for(const auto &c : cases)
    {
        runscript(c.bounds);
        // The two radii differ so that the larger one must be the one used. A third of it is held
        // within the bounds: 1500 gives 500, 600 gives 200 and is raised to 384, 6000 gives 2000
        // and is lowered to 1024. When the minimum exceeds the maximum, as with 900 and 300, the
        // minimum wins.
        minimapradius = vec3f(c.radius / 2, c.radius, 0);
        EXPECT_FLOAT_EQ(game::radarscale(), c.scale) << c.bounds << " radius " << c.radius;
    }
    // The bounds are global script settings, so the last row's crossed pair must not stay behind
    // for other tests.
    runscript("minradarscale 384; maxradarscale 1024");
}
