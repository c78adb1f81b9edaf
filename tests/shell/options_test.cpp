// The command-line splitter and the start-up options.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/files.h"
#include "shell/startup.h"
#include "shell/window.h"

namespace
{
    // Splits the line and copies the words out as strings. The list always ends with a null entry,
    // so it has at least one element even for an empty line, and the loop stops one short of the
    // end: "prog -d" would give three entries and two words.
    std::vector<std::string> split(const char *line)
    {
        growarray<char *> args;
        char *buf = splitcommandline(line, args);
        std::vector<std::string> out;
        EXPECT_GT(args.length, 0);
        EXPECT_EQ(args.last(), nullptr);
        for(int i = 0; i + 1 < args.length; i++) out.push_back(args[i]);
        // The returned buffer belongs to the caller and is freed only after every word has been
        // copied into out.
        delete[] buf;
        return out;
    }

    // Runs the main pass over an argument list (program name added) with the
    // display settings reset first; the strings are copied so "-l" can
    // normalise in place.
    struct optionrun
    {
        std::vector<std::vector<char>> storage;
        std::vector<char *> argv;
        startoptions opts;

        explicit optionrun(std::initializer_list<const char *> args)
        {
            // -1 marks a size that no option has set, which lets a test see that "-h600" leaves
            // the width untouched. These are globals, so without the reset a value from an earlier
            // run would leak into the next.
            scr_w = scr_h = -1;
            fsaa = -1;
            depthbits = 0;
            fullscreen = 1;
            gameargs.setlength(0);
            storage.push_back(std::vector<char>({ 'g', 'h', '\0' }));
            // The + 1 takes the terminating zero along with the text.
            for(const char *a : args) storage.emplace_back(a, a + strlen(a) + 1);
            // Pointers are collected only once storage has stopped growing. The closing null is
            // not counted: one argument makes three entries in argv and a count of 2.
            for(auto &s : storage) argv.push_back(s.data());
            argv.push_back(nullptr);
            parseoptions(int(argv.size()) - 1, argv.data(), opts);
        }
        // gameargs points into this run's strings: forget them with it.
        ~optionrun() { gameargs.setlength(0); }
    };
}

TEST(splitcommandline, quotingrules)
{
    struct { const char *line; std::vector<std::string> args; } cases[] = {
        { "prog -w800  -h600", { "prog", "-w800", "-h600" } },
        { "  \t prog  ", { "prog" } },
        { "", {} },
        { "prog \"-xecho hello world\"", { "prog", "-xecho hello world" } },
        { "prog a\"b c\"d", { "prog", "ab cd" } },
        // A backslash before a quote yields the quote and is itself dropped.
        { "prog say\\\"hi\\\"", { "prog", "say\"hi\"" } },
        { "prog \"a \\\" b\"", { "prog", "a \" b" } },
        // Two backslashes stay two backslashes.
        { "prog a\\\\b", { "prog", "a\\\\b" } },
        // A quote as the very first character always toggles quoting.
        { "\"my prog\" -d", { "my prog", "-d" } },
        { "prog \"\"", { "prog", "" } },
        { "prog \"unterminated text", { "prog", "unterminated text" } },
    };
    for(const auto &c : cases) EXPECT_EQ(split(c.line), c.args) << c.line;
}

TEST(findarg, prefixfromindexone)
{
    // The program name itself begins with "-w", so a search that started at index 0 would wrongly
    // find it.
    char a0[] = "-wprog", a1[] = "-h600", a2[] = "map";
    char *argv[] = { a0, a1, a2, nullptr };
    EXPECT_TRUE(findarg(3, argv, "-h"));
    EXPECT_FALSE(findarg(3, argv, "-w"));   // the program name does not count
    EXPECT_TRUE(findarg(3, argv, "ma"));
}

TEST(parseoptions, dedicatedvalues)
{
    // Only a positive number is kept. A missing, zero, negative or unreadable value becomes 2,
    // while no "-d" at all leaves 0.
    struct { const char *arg; int dedicated; } cases[] = {
        { "-d", 2 }, { "-d0", 2 }, { "-d-3", 2 }, { "-d1", 1 }, { "-d2", 2 }, { "-d5", 5 }, { "-dx", 2 },
    };
    for(const auto &c : cases) EXPECT_EQ(optionrun({ c.arg }).opts.dedicated, c.dedicated) << c.arg;
    EXPECT_EQ(optionrun({}).opts.dedicated, 0);
}

TEST(parseoptions, windowsize)
{
    {
        optionrun r({ "-h600" });
        EXPECT_EQ(scr_h, 600);
        EXPECT_EQ(scr_w, -1);
    }
    {
        optionrun r({ "-h600", "-w800" });
        EXPECT_EQ(scr_h, 600);
        EXPECT_EQ(scr_w, 800);
    }
    {
        // Limits apply only to the side that was given: 100 is raised to 320, yet the height keeps
        // its -1.
        optionrun r({ "-w100" });
        EXPECT_EQ(scr_w, 320);
        EXPECT_EQ(scr_h, -1);
    }
    {
        // Both ends of the range: 99999 comes down to 10000, and 1 goes up to 200.
        optionrun r({ "-w99999", "-h1" });
        EXPECT_EQ(scr_w, 10000);
        EXPECT_EQ(scr_h, 200);
    }
    {
        optionrun r({ "-hjunk" });   // no digits reads as 0, then clamped
        EXPECT_EQ(scr_h, 200);
    }
}

TEST(parseoptions, storedasgiven)
{
    // Unlike the window size, these values are not clamped.
    optionrun r({ "-a99", "-t7", "-z48" });
    EXPECT_EQ(fsaa, 99);
    EXPECT_EQ(fullscreen, 7);
    EXPECT_EQ(depthbits, 48);
}

TEST(parseoptions, startmapandscript)
{
    // Everything up to and including "packages/" is dropped, backslashes count as slashes, and a
    // "." step vanishes; a bare name passes unchanged.
    struct { const char *arg; const char *map; } cases[] = {
        { "-lpackages/base/mymap", "base/mymap" },
        { "-l/x/packages/base/mymap", "base/mymap" },
        { "-l\\x\\packages\\base\\mymap", "base/mymap" },
        { "-lmymap", "mymap" },
        { "-lbase/./mymap", "base/mymap" },
    };
    for(const auto &c : cases)
    {
        // The run is a named variable so that its strings outlive the checks on loadmap.
        optionrun r({ c.arg });
        ASSERT_NE(r.opts.loadmap, nullptr) << c.arg;
        EXPECT_STREQ(r.opts.loadmap, c.map) << c.arg;
    }
    optionrun r({ "-xecho hi" });
    ASSERT_NE(r.opts.initscript, nullptr);
    EXPECT_STREQ(r.opts.initscript, "echo hi");
    EXPECT_EQ(r.opts.loadmap, nullptr);
}

TEST(parseoptions, unknownargumentsreachgameargs)
{
    // Recognised options are kept out of gameargs, with or without a value. The rest arrive in
    // their original order, including "-n" with its space intact and a lone "-".
    optionrun r({ "somefile", "-nMy server", "-b", "-f", "-r", "-s", "-v", "-g", "-q", "-c12", "-j28785", "-" });
    std::vector<std::string> got;
    for(char *a : gameargs) got.push_back(a);
    EXPECT_EQ(got, (std::vector<std::string>{ "somefile", "-nMy server", "-" }));
}

TEST(prepassoptions, firsthomefolderwins)
{
    std::string first = testing::TempDir() + "optionshome1", second = testing::TempDir() + "optionshome2";
    std::string q1 = "-q" + first, q2 = "-q" + second;
    char a0[] = "prog";
    // Writable copies, because argv takes non-const pointers; the range copy leaves out the
    // terminator, so it is added by hand.
    std::vector<char> b1(q1.begin(), q1.end()), b2(q2.begin(), q2.end());
    b1.push_back('\0');
    b2.push_back('\0');
    char *argv[] = { a0, b1.data(), b2.data(), nullptr };
    prepassoptions(3, argv);
    // The second "-q" does not replace the first, and the folder comes back with a slash appended.
    EXPECT_EQ(std::string(homefolder()), first + "/");
}
