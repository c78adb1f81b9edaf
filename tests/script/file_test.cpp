/*
 * Runs scripts from files, from a zip archive and from strings, and checks what they print, what
 * they set and when they are stopped. Scripts report back through the commands and the variable
 * registered here, and the tests read filelines, fcount, fvar and the console. That state is
 * shared, so a test resets filelines or fcount before it compares them. Each test calls
 * scriptready first, because it opens the table the scripts look names up in.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gl/slots.h"
#include "scripttest.h"
#include "shared/zip.h"
#include "shell/quitsignal.h"
#include "testfiles.h"

namespace
{
    std::string filelines;
    // The process id keeps test programs that run side by side out of one another's files. Within
    // one process the same name gives the same path.
    std::string scratchpath(const char *name) { return testing::TempDir() + "scriptfile_" + std::to_string(getpid()) + "_" + name; }
    std::string writefile(const char *name, const std::string &bytes)
    {
        std::string path = scratchpath(name);
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return path;
    }
}

ICOMMAND(fecho, "C", (char *text), filelines += std::string(text) + ";");
ICOMMAND(ferror, "s", (char *text), scripterror("%s", text));
VAR(fvar, 0, 0, 1000);

TEST(scriptfiles, runningfiles)
{
    scriptready();
    filelines.clear();
    // A byte-order mark is dropped; UTF-8 becomes the game's character set.
    std::string path = writefile("bom.cfg", "\xEF\xBB\xBF" "fecho one\nfvar 7\n");
    // The literal above is split after \xBF because a hex escape takes in the hex digits that
    // follow, and the f of fecho is one. With the mark left in, the first word would not be fecho.
    EXPECT_TRUE(runscriptfile(path.c_str()));
    EXPECT_EQ(filelines, "one;");
    EXPECT_EQ(fvar, 7);
    path = writefile("two.cfg", "17");
    EXPECT_TRUE(runscriptfile(path.c_str()));
    path = writefile("utf8.cfg", "fecho \xC3\xA9t\xC3\xA9");
    filelines.clear();
    EXPECT_TRUE(runscriptfile(path.c_str()));
    EXPECT_EQ(filelines.size(), 4u);   // two 8-bit letters, "t" and the separator

    path = writefile("empty.cfg", "");
    {
        consolecapture console;
        EXPECT_FALSE(runscriptfile(path.c_str()));
        EXPECT_TRUE(console.has("could not read \"" + path + "\"")) << console.text();
    }
    {
        consolecapture console;
        std::string missing = scratchpath("missing.cfg");
        EXPECT_EQ(runscript(("exec \"" + missing + "\"").c_str()), 0);
        EXPECT_TRUE(console.has("could not read \"" + missing + "\"")) << console.text();
        // Even inside nodebug, but not with the report flag off.
        runscript(("nodebug [exec \"" + missing + "\"]").c_str());
        // The plain exec printed one line and the one inside nodebug another. The call below, with
        // 0 as second argument, must leave the count at two.
        EXPECT_EQ(console.lines().size(), 2u);
        EXPECT_EQ(runscript(("exec \"" + missing + "\" 0").c_str()), 0);
        EXPECT_EQ(console.lines().size(), 2u);
    }
    path = writefile("exec.cfg", "fvar 9");
    EXPECT_EQ(runscript(("exec \"" + path + "\"").c_str()), 1);
    EXPECT_EQ(fvar, 9);
}

TEST(scriptfiles, compileerrorsnamethefileandline)
{
    scriptready();
    std::string path = writefile("line3.cfg", "fvar 1\nfvar 2\nfecho (fvar 3\n");
    consolecapture console;
    runscriptfile(path.c_str());
    EXPECT_TRUE(console.has(path + ":3: missing \")\"")) << console.text();
    // The constructor of the new capture empties the console; the struct itself holds no lines, so
    // the assignment copies nothing.
    console = consolecapture();
    runscript("fecho (fvar 3");
    EXPECT_TRUE(console.has("missing \")\"")) << console.text();
}

TEST(scriptfiles, errorsshowthealiascallstack)
{
    scriptready();
    runscript("fa1 = [fa2]; fa2 = [fa3]; fa3 = [fa4]; fa4 = [fa5]; fa5 = [ferror deep]");
    consolecapture console;
    runscript("fa1");
    // Levels count from the outermost alias. Five calls exceed the limit of four lines, so the
    // three innermost are shown, fa2 is left out and the dots mark the jump to level 1. Four
    // calls, as below, fit without dots.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"deep", "  5) fa5", "  4) fa4", "  3) fa3", "  ..1) fa1"}));
    console = consolecapture();
    runscript("fa2");
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"deep", "  4) fa5", "  3) fa4", "  2) fa3", "  1) fa2"}));
    console = consolecapture();
    runscript("dbgalias 0; fa1; dbgalias 4");
    EXPECT_EQ(console.lines(), std::vector<std::string>{"deep"});
}

TEST(scriptfiles, oversizedfilesarerefused)
{
    scriptready();
    std::string path = scratchpath("huge.cfg");
    FILE *f = fopen(path.c_str(), "wb");
    // Seeking past the end and writing one byte gives a file of 16777216 + 10 + 1 = 16777227 bytes
    // without writing the gap.
    fseek(f, (16 << 20) + 10, SEEK_SET);
    fputc('x', f);
    fclose(f);
    consolecapture console;
    EXPECT_FALSE(runscriptfile(path.c_str()));
    EXPECT_TRUE(console.has("could not read \"" + path + "\"")) << console.text();
    remove(path.c_str());
}

TEST(scriptfiles, scriptsinsideazipruns)
{
    scriptready();
    if(!havetool("zip")) SKIP_MISSING("zip is not installed");
    std::string folder = scratchpath("zipsrc");
    std::string archive = scratchpath("scripts.zip");
    // The cd makes zip store the relative path zipscripts/inzip.cfg, the name the script is run by
    // below. An old archive is removed first because zip would add to it. The doubled backslash
    // leaves the line breaks to the shell's printf.
    std::string cmd = "mkdir -p '" + folder + "/zipscripts' && printf 'fecho zipped\\nfvar 11\\n' > '" + folder +
                      "/zipscripts/inzip.cfg' && cd '" + folder + "' && rm -f '" + archive + "' && zip -9 -q -r '" + archive + "' zipscripts";
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_TRUE(mountzip(archive.c_str()));
    filelines.clear();
    EXPECT_TRUE(runscriptfile("zipscripts/inzip.cfg"));
    EXPECT_EQ(filelines, "zipped;");
    EXPECT_EQ(fvar, 11);
    unmountzip(archive.c_str());
}

TEST(scriptfiles, mapvariablesfrompeers)
{
    scriptready();
    // Static, because the table keeps the address after the test returns. registervar gives back
    // the starting value, which initialises the very variable it was pointed at.
    static int mv = registervar("fmapvar", 0, 1, 10, &mv, nullptr, identoverride);
    static int rv = registervar("fmapro", 0, 1, 10, &rv, nullptr, identoverride | identreadonly);
    // A value out of range is cut, here 50 to the maximum 10, and not refused. Refused are a
    // read-only variable, one registered without identoverride such as fvar, and an int variable
    // set through the float call.
    EXPECT_TRUE(setmapvar("fmapvar", 50));
    EXPECT_EQ(mv, 10);
    EXPECT_FALSE(setmapvar("fmapro", 5));
    EXPECT_EQ(rv, 1);
    EXPECT_FALSE(setmapvar("fvar", 5));
    EXPECT_EQ(fvar == 5, false);
    EXPECT_FALSE(setmapfvar("fmapvar", 1));
    clearoverride(*lookupident("fmapvar"));
    EXPECT_EQ(mv, 1);
}

namespace
{
    int fcount = 0;
    // Runs a file as the map loader runs a map's settings.
    bool runasmapsettings(const std::string &path)
    {
        // The flag is up only while the file runs. With it down, the same runscriptfile call has
        // no step budget, as the user loop at the end of the budget test shows.
        identflags |= identoverridden;
        bool ok = runscriptfile(path.c_str());
        identflags &= ~identoverridden;
        return ok;
    }
    std::string stoppedline(const std::string &source)
    {
        return source + ": script stopped after " + std::to_string(int(outsidescriptsteps)) + " steps";
    }
}

ICOMMAND(fcount, "", (), fcount++);
ICOMMAND(finterrupt, "", (), scriptinterrupted = 1);
namespace { std::string outerfile; }
ICOMMAND(fasmap, "", (), runasmapsettings(outerfile));

TEST(scriptfiles, outsidescriptsrunonabudget)
{
    scriptready();
    // Endless in practice: 2^255 calls, a loop far beyond the budget, and a
    // map alias that the map's file only defines, run later from elsewhere.
    struct { const char *name, *text; } cases[] = {
        { "fanout.cfg", "f = [f; f]; f" },
        { "longloop.cfg", "loop i 2000000000 [ loop j 2000000000 [ ] ]" },
        { "endlesswhile.cfg", "while [1] [ fcount ]" },
        { "loopedlist.cfg", "l = (loopconcat i 100 [result $i]); loop k 2000000000 [ looplist x $l [ fcount ] ]" },
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // The added line proves that a stop ends the whole file and not just the endless loop,
        // since filelines must stay empty.
        std::string path = writefile(c.name, std::string(c.text) + "\nfecho notreached\n");
        consolecapture console;
        filelines.clear();
        EXPECT_TRUE(runasmapsettings(path));
        EXPECT_TRUE(console.has(stoppedline(path))) << console.text();
        EXPECT_EQ(filelines, "");
        EXPECT_FALSE(scriptstopping());
        // What runs next runs whole.
        EXPECT_EQ(runscript("fcount; result 3"), 3);
    }

    // A map's alias called later, outside its file, has a budget of its own.
    std::string path = writefile("defines.cfg", "mapfanout = [mapfanout; mapfanout]");
    // Defining the alias stays within the budget. The later call comes from a plain script with
    // the flag down, yet it is still stopped, and the message names the alias instead of a file.
    EXPECT_TRUE(runasmapsettings(path));
    {
        consolecapture console;
        runscript("mapfanout");
        EXPECT_TRUE(console.has(stoppedline("map alias mapfanout"))) << console.text();
    }

    // A stopped map file run from a user's script stops only the map file;
    // the nested file shares the budget of the file that ran it.
    std::string inner = writefile("inner.cfg", "f = [f; f]; f");
    std::string outer = writefile("outer.cfg", "exec \"" + inner + "\"; fecho afterinner");
    outerfile = outer;
    {
        consolecapture console;
        filelines.clear();
        // The inner file uses up the outer file's budget, so the message names outer and
        // afterinner is not printed, while the user's script goes on to print after.
        runscript("fecho before; fasmap; fecho after");
        EXPECT_TRUE(console.has(stoppedline(outer))) << console.text();
        EXPECT_FALSE(console.has(stoppedline(inner))) << console.text();
        EXPECT_EQ(filelines, "before;after;");
    }

    // The shipped map and model settings run well within the budget.
    {
        consolecapture console;
        std::string found = std::string("find '") + GLIMMERHAVN_SOURCE + "/packages' -name '*.cfg' | sort";
        FILE *list = popen(found.c_str(), "r");
        ASSERT_NE(list, nullptr);
        char line[4096];
        int files = 0;
        while(fgets(line, sizeof(line), list))
        {
            line[strcspn(line, "\n")] = '\0';
            runasmapsettings(line);
            files++;
        }
        pclose(list);
        runasmapsettings(std::string(GLIMMERHAVN_SOURCE) + "/data/default_map_settings.cfg");
        // The settings made the map's texture slots.
        clearslots();
        // With a wrong folder no file would be found, and the check for stopped scripts would pass
        // without having tested them.
        EXPECT_GT(files, 0);
        for(const std::string &l : console.lines()) EXPECT_EQ(l.find("script stopped"), std::string::npos) << l;
    }

    // A user's own script keeps no budget.
    fcount = 0;
    path = writefile("userloop.cfg", "loop i " + std::to_string(2 * int(outsidescriptsteps)) + " [ fcount ]");
    EXPECT_TRUE(runscriptfile(path.c_str()));
    EXPECT_EQ(fcount, 2 * int(outsidescriptsteps));
}

TEST(scriptfiles, aninterruptstopstherunningscriptonly)
{
    scriptready();
    consolecapture console;
    filelines.clear();
    fcount = 0;
    // The flag is set in the round where i is 9. Rounds 0 to 9 have counted by then, which makes
    // 10, and neither the loop nor the fecho after it goes on.
    runscript("loop i 2000000000 [ fcount; if (= $i 9) [ finterrupt ] ]; fecho notreached");
    EXPECT_EQ(fcount, 10);
    EXPECT_EQ(filelines, "");
    EXPECT_TRUE(console.has("script interrupted")) << console.text();
    EXPECT_EQ(runscript("fecho next; result 4"), 4);
    EXPECT_EQ(filelines, "next;");
}
