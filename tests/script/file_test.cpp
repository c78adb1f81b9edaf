#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scripttest.h"
#include "shared/zip.h"
#include "testfiles.h"

namespace
{
    std::string filelines;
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
    static int mv = registervar("fmapvar", 0, 1, 10, &mv, nullptr, identoverride);
    static int rv = registervar("fmapro", 0, 1, 10, &rv, nullptr, identoverride | identreadonly);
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
