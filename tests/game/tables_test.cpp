/*
 * Renders the rule tables for game modes, guns, items and entity names as rows of text and
 * compares them with a fixture file, so a changed value shows up as one differing row. The rows
 * come out as modes, guns, items and then entities, and the fixture has to keep that order because
 * lines are matched by position. The remaining tests probe lookups outside the tables, the mode
 * description under its setting, and the script commands that classify a mode number.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "game/tables.h"
#include "script/script.h"
#include "shared/strings.h"
#include "world/entities.h"

namespace
{
    // Colour codes as the tables of the rules write them.
    std::string showcodes(const char *s)
    {
        // A form feed becomes a backslash and the letter f, which keeps a row printable and lets
        // the fixture hold it as plain text.
        std::string out;
        for(; *s; s++)
            if(*s == '\f') out += "\\f";
            else out += *s;
        return out;
    }

    // A null pointer gives none without quotes, so it stays distinct from an empty string, which
    // gives a pair of quotes.
    std::string quoted(const char *s) { return s ? "\"" + showcodes(s) + "\"" : "none"; }

    std::string row(const std::vector<std::string> &cells)
    {
        // The cells 0 and none give "| 0 | none |"; an empty list gives a single bar.
        std::string out = "|";
        for(const std::string &c : cells) out += " " + c + " |";
        return out;
    }

    std::string hex(int v)
    {
        // Digits are upper case, so 26 gives 0x1A.
        char buf[32];
        snprintf(buf, sizeof(buf), "0x%X", v);
        return buf;
    }

    std::vector<std::string> printedtables()
    {
        std::vector<std::string> lines;
        for(int m = firstgamemode; m <= lastgamemode; m++)
        {
            // Modes are numbered from firstgamemode but rows from 0, hence the subtraction.
            const gamemoderow &r = gamemodetable[m - firstgamemode];
            lines.push_back(row({std::to_string(m), quoted(r.name), hex(r.flags), quoted(r.description)}));
        }
        for(int g = 0; g < numguns; g++)
        {
            const gunspec &s = guntable[g];
            lines.push_back(row({std::to_string(g), quoted(s.name), quoted(s.file), std::to_string(s.sound), std::to_string(s.attackdelay),
                                 std::to_string(s.damage), std::to_string(s.spread), std::to_string(s.projspeed), std::to_string(s.kickback),
                                 std::to_string(s.range), std::to_string(s.rays), std::to_string(s.hitpush), std::to_string(s.exprad),
                                 std::to_string(s.ttl), std::to_string(s.part)}));
        }
        for(int t = firstitemtype; t <= lastitemtype; t++)
        {
            // Only itemtable needs the offset; enttypenames below is indexed by the entity type
            // itself.
            const itemspec &s = itemtable[t - firstitemtype];
            lines.push_back(row({std::to_string(t), enttypenames[t], std::to_string(s.add), std::to_string(s.max), std::to_string(s.sound),
                                 quoted(s.name), std::to_string(s.icon), std::to_string(s.info)}));
        }
        // These rows go through the lookup function, not a raw table, and carry no closing bar.
        for(int t = 0; t < maxenttypes; t++) lines.push_back("| entity " + std::to_string(t) + " " + quoted(game::entityname(t)));
        return lines;
    }

    int runint(const char *text)
    {
        // A result that is not an integer becomes -999, which matches neither 0 nor 1 and so fails
        // the caller's comparison. The integer is copied out before the value is freed.
        scriptvalue r;
        runscriptvalue(text, r);
        int v = r.type == valint ? r.i : -999;
        freevalue(r);
        return v;
    }
}

TEST(gametables, matchthetablesoftherules)
{
    std::ifstream in(GLIMMERHAVN_SOURCE "/tests/game/fixtures/gametables.txt");
    ASSERT_TRUE(in.good());
    std::vector<std::string> want;
    // Blank lines are dropped, so the line number in a failure counts only the filled lines of the
    // fixture.
    for(std::string line; std::getline(in, line);)
        if(!line.empty()) want.push_back(line);
    std::vector<std::string> got = printedtables();
    // Must stop the test on a mismatch, since the loop below indexes got by the size of want.
    ASSERT_EQ(got.size(), want.size());
    for(size_t i = 0; i < want.size(); i++) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

TEST(gametables, entitynamesbeyondthegamestypes)
{
    // Valid types run from 0 to 30, so 31 is the first one outside. The answer there is an empty
    // string and not null.
    for(int t : {31, 32, 33, 34, 35, -1, 1000}) EXPECT_STREQ(game::entityname(t), "") << t;
    EXPECT_EQ(maxenttypes, 31);
}

TEST(gametables, shortgunnamesandrange)
{
    // The loop runs to numplayerguns, so a gun added there needs its short name here too.
    const char *want[] = {"FI", "SG", "CG", "RL", "RI", "GL", "PI"};
    for(int g = 0; g < numplayerguns; g++) EXPECT_STREQ(gunshortnames[g], want[g]);
    EXPECT_EQ(modeflags(23), 0);
    EXPECT_EQ(modeflags(-4), 0);
    EXPECT_STREQ(modename(23), "unknown");
    EXPECT_STREQ(modename(1), "coop edit");
}

TEST(gametables, modedescriptionfollowsthesettingandthemode)
{
    // Both settings are globals shared with other tests. The checks are EXPECTs, which carry on
    // after a failure, so the restoring lines at the end still run.
    int oldmode = game::activemode, oldshow = game::showmodeinfo;
    game::activemode = 0;
    game::showmodeinfo = 1;
    EXPECT_STREQ(game::modedescription(), "Free For All: Collect items for ammo. Frag everyone to score points.");
    game::activemode = -2;
    EXPECT_EQ(game::modedescription(), nullptr);
    game::activemode = 23;
    EXPECT_EQ(game::modedescription(), nullptr);
    game::activemode = 0;
    game::showmodeinfo = 0;
    EXPECT_EQ(game::modedescription(), nullptr);
    game::activemode = oldmode;
    game::showmodeinfo = oldshow;
}

// Which modes each script test answers 1 for; every other number answers 0.
TEST(gametables, modetestcommands)
{
    initargidents();
    struct testcase
    {
        const char *command;
        std::vector<int> modes;
    } cases[] = {
        {"m_noitems", {3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 17, 18, 19, 21, 22}},
        {"m_noammo", {3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 17, 18, 19, 21, 22}},
        {"m_insta", {3, 4, 12, 14, 16, 21}},
        {"m_efficiency", {5, 6, 17, 18, 19, 22}},
        {"m_tactics", {7, 8, 9}},
        {"m_capture", {9, 10}},
        {"m_regencapture", {10}},
        {"m_ctf", {11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"m_protect", {13, 14, 18}},
        {"m_hold", {15, 16, 19}},
        {"m_collect", {20, 21, 22}},
        {"m_teammode", {2, 4, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
        {"m_demo", {-1}},
        {"m_edit", {1}},
        {"m_lobby", {0}},
        {"m_sp", {-3, -2}},
        {"m_dmsp", {-2}},
        {"m_classicsp", {-3}},
    };
    for(const testcase &c : cases)
        for(int m = -5; m <= 24; m++)
        {
            // Modes run from -5 to 24, past both ends of the listed -3 to 22. For m_insta, 12 is
            // in the list and wants 1, while 13 wants 0.
            bool want = false;
            for(int w : c.modes) want |= w == m;
            std::string script = std::string(c.command) + " " + std::to_string(m);
            EXPECT_EQ(runint(script.c_str()), want ? 1 : 0) << script;
        }
}
