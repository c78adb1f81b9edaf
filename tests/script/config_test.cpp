/*
 * Checks that writecfg puts the right settings into a configuration file, in the right form, and
 * that running the file as a script restores the same values and leads to the same bytes again.
 * The fixture gives its tests a scratch home folder to write into. For the round trips through a
 * fresh process, a test writes a file, starts this same executable with the folder in an
 * environment variable and a filter for the cfgchild tests, then compares the child's file with
 * its own. Persist mode in identflags is switched on while aliases to be kept are defined or read
 * back, and off again afterwards.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "builtintest.h"
#include "game/players.h"
#include "shared/files.h"
#include "testfiles.h"
#include "ui/menus.h"

// The shared xcfg prefix lets the tests pick these lines out from among the engine's own settings.
// xcfgplain is declared without persistence, so its line must stay absent although
// definepersistent changes it to 7.
VARP(xcfgint, 0, 5, 100);
HVARP(xcfghex, 0, 0x102030, 0xFFFFFF);
FVARP(xcfgfloat, 0, 1.5f, 10);
SVARP(xcfgstr, "a \"q\" b");
// A semicolon would end the command in a script, so the written name has to be quoted. No test
// sets this one: its expected line, with the value 3, also shows that a variable still at its
// default is written.
VARFULL(xcfgodd, "xcfg;odd", identpersist, 0, 3, 9, nullptr);
VAR(xcfgplain, 0, 1, 9);
FVARP(xcfgfine, -1e38f, 1, 1e38f);
SVARP(xcfgawkward, "");
// Declared with b ahead of a, so that the sorted list expected from changedvars differs from the
// order of declaration.
VARM(xcfgmapb, 0, 1, 9);
VARM(xcfgmapa, 0, 1, 9);

namespace
{
    // The process id keeps runs going on at the same time apart in the shared temporary folder.
    std::string scratch(const std::string &name) { return testing::TempDir() + "builtinscfg_" + std::to_string(getpid()) + "_" + name; }

    bool fileexists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

    // A scratch home folder for the test, the old one put back afterwards.
    struct cfgfixture : testing::Test
    {
        std::string oldhome, home;
        void SetUp() override
        {
            scriptready();
            // The configuration starts with the local player's name.
            game::createlocalplayer();
            oldhome = homefolder();
            // The test's name gives each test its own folder, and the closing slash lets file
            // names be appended directly.
            home = scratch(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "/home/");
            // Process ids come round again, so files of an earlier run are removed first; a
            // leftover would upset the checks for files that must not exist.
            ASSERT_EQ(system(("rm -rf " + home + " && mkdir -p " + home).c_str()), 0);
            ASSERT_NE(assignhomefolder(home.c_str()), nullptr);
        }
        void TearDown() override
        {
            // Drops mode bits a test may have left set, so that they do not reach the next test.
            identflags = 0;
            if(!oldhome.empty()) assignhomefolder(oldhome.c_str());
            // A scratch folder that cannot be removed does not fail the test.
            if(system(("rm -rf " + home).c_str())) {}
        }
        // Aliases are kept only if defined in persist mode, so xcfgtemp, set after the flag is
        // cleared, must be missing from the file. Variables carry persistence from their
        // declaration and can be set in plain mode. The parentheses are evaluated at once: xcfgc
        // holds 3 and xcfgd holds 1.5, not the code that computed them. The empty xcfge is
        // expected to be left out.
        void definepersistent()
        {
            identflags = identpersist;
            runscript("xcfga = [echo hi]; xcfgb = \"has @ sign\"; xcfgc = (+ 1 2); xcfgd = (+f 0.5 1); xcfge = \"\"; "
                      "\"xcfg alias\" = [x]");
            identflags = 0;
            runscript("xcfgtemp = notkept; xcfgint 42; xcfghex 0x0A0B0C; xcfgfloat 2.25; xcfgstr \"line^nnext\"; xcfgplain 7");
        }
    };

    // Compared as a prefix of the file. The name line depends on the local player that SetUp
    // creates.
    const char *header =
        "// automatically written on exit, DO NOT MODIFY\n"
        "// delete this file to have data/defaults.cfg overwrite these settings\n"
        "// modify settings in game, or put settings in autoexec.cfg to override anything\n"
        "\n"
        "name \"unnamed\"\n"
        "\n"
        "\n";
}

TEST_F(cfgfixture, layoutandforms)
{
    definepersistent();
    runscript("writecfg builtins_a.cfg");
    std::string text = readfile(home + "builtins_a.cfg");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.compare(0, strlen(header), header), 0) << text.substr(0, 300);

    // Variables sorted bytewise (";" before "f"), hex written in decimal,
    // names with special characters quoted; then the aliases after the binds.
    const char *ordered[] = {
        "\n\"xcfg;odd\" 3\n", "\nxcfgfloat 2.25\n", "\nxcfghex 658188\n", "\nxcfgint 42\n", "\nxcfgstr \"line^nnext\"\n",
        "\n\"xcfg alias\" = [x]\n", "\nxcfga = [echo hi]\n", "\nxcfgb = \"has @ sign\"\n", "\nxcfgc = [3]\n", "\nxcfgd = [1.5]\n",
    };
    // Each search starts one character past the last match, which forces the listed order. It must
    // not start past the whole match: the newline ending one line is also the one that begins the
    // pattern of the next. 0x0A0B0C appears as 10 * 65536 + 11 * 256 + 12 = 658188.
    size_t at = 0;
    for(const char *line : ordered)
    {
        size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line;
        if(found != std::string::npos) at = found + 1;
    }
    // Searched as bare text, so a mention in any form fails. The prefix xcfgmap covers both map
    // variables.
    for(const char *absent : {"xcfgplain", "xcfgtemp", "xcfge", "xcfgmap"}) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(cfgfixture, writtenconfigurationrunsbacktothesamefile)
{
    definepersistent();
    runscript("writecfg builtins_a.cfg");
    std::string first = readfile(home + "builtins_a.cfg");

    // Forget it all, then run the file in persist mode as start-up does.
    runscript("xcfgint 1; xcfghex 0; xcfgfloat 0; xcfgstr other; xcfga = []; xcfgb = []; xcfgc = []; xcfgd = []; \"xcfg alias\" = []");
    runscript("writecfg builtins_forgotten.cfg");
    // If the files were equal here, the reset would have changed nothing and the checks after
    // reading back would prove nothing.
    EXPECT_NE(readfile(home + "builtins_forgotten.cfg"), first);
    // Without persist mode the aliases read back would count as temporary, and the second file
    // would lack them.
    identflags = identpersist;
    EXPECT_TRUE(runscriptfile("builtins_a.cfg"));
    identflags = 0;
    // Display settings set again queue apply-menu entries; they are not ours.
    clearpendingchanges(-1);
    EXPECT_EQ(xcfgint, 42);
    EXPECT_EQ(xcfghex, 0x0A0B0C);
    EXPECT_STREQ(xcfgstr, "line\nnext");

    runscript("writecfg builtins_b.cfg");
    EXPECT_EQ(readfile(home + "builtins_b.cfg"), first);
}

// The child half of the next test: runs in a new process of this program.
TEST(cfgchild, runsthefileandwritesitagain)
{
    // Unset in an ordinary run, so the test skips itself there. The filter of
    // freshenginewritesthesamefile also matches the other cfgchild test, which skips because it
    // looks for a different variable.
    const char *home = getenv("BUILTINSCFG_CHILDHOME");
    if(!home) GTEST_SKIP() << "run by freshengine";
    scriptready();
    game::createlocalplayer();
    ASSERT_NE(assignhomefolder(home), nullptr);
    identflags = identpersist;
    ASSERT_TRUE(runscriptfile("builtins_a.cfg"));
    identflags = 0;
    clearpendingchanges(-1);
    writecfg("builtins_c.cfg");
}

// The new process has none of the aliases defined here, so those in its file can only have come
// from reading builtins_a.cfg.
TEST_F(cfgfixture, freshenginewritesthesamefile)
{
    definepersistent();
    runscript("writecfg builtins_a.cfg");
    char self[4096];
    // readlink adds no terminator, so one byte of the buffer is held back for it.
    ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(len, 0);
    self[len] = '\0';
    std::string cmd = "BUILTINSCFG_CHILDHOME='" + home + "' '" + self + "' --gtest_filter=cfgchild.* > /dev/null 2>&1";
    // A failed assertion in the child gives a non-zero exit status, which is how it shows up here
    // with the output discarded.
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(readfile(home + "builtins_c.cfg"), readfile(home + "builtins_a.cfg"));
}

namespace
{
    // Values the block form cannot carry as they are, and names that are no
    // plain word: each must come back exactly from the written file.
    const struct { const char *name, *value; } awkwardaliases[] = {
        {"xaw cr", "a\rb\rc"},
        {"xaw crlf", "x\r\ny"},
        {"xaw crquoted", "say \"a\rb\""},
        {"xaw lf", "one\ntwo"},
        {"xaw lfquoted", "\"a\nb\""},
        {"xaw ffquoted", "echo \"\f2red\""},
        {"xaw ff", "\f3x"},
        {"xaw caret", "a^b ^"},
        {"xaw caretquoted", "\"^\"\" x"},
        {"xaw dollar", "$x $"},
        {"xaw at", "[@x] @@y"},
        {"xaw brackets", "[[a] (b"},
        {"xaw close", "] x ["},
        {"xaw comment", "a // b"},
        {"xaw unclosed", "\"open"},
        {"xaw eightbit", "\xe4\xf6\xfc \x80\x9f\xa0\xff \"\xe9\""},
        {"xaw tab", "\t\"\t\""},
        {"$xawdollar", "1"},
        {"@xawat", "2"},
        {"", "empty name"},
        {"\xe9t\xe9xaw", "3"},
    };
    // Values that show lost digits or lost bits: the neighbours of 1, fractions with no exact
    // binary form, 2^24 and the integer below it, negative zero, and the largest, smallest normal
    // and smallest denormal floats.
    const float awkwardfloats[] = {
        1.0000001f, 0.1f, 1.0f / 3, 123456.79f, 16777215.0f, 16777216.0f, 2.5e-7f, -0.0f,
        3.4028235e38f, -3.4028235e38f, 1.17549435e-38f, 1.4e-45f, 1e10f, 0.99999994f,
    };
    const char *awkwardstring = "cr\r lf\n ff\f1 quote\" caret^ \xe4";

    std::string floatname(size_t i) { return "xawf" + std::to_string(i); }

    void defineawkward()
    {
        identflags = identpersist;
        // Set through setalias and not from script text, so that no parsing can alter a value
        // before it is written.
        for(auto &a : awkwardaliases)
        {
            scriptvalue v;
            v.setstring(dupstring(a.value));
            setalias(a.name, v);
        }
        for(size_t i = 0; i < sizeof(awkwardfloats) / sizeof(awkwardfloats[0]); i++)
        {
            scriptvalue v;
            v.setfloat(awkwardfloats[i]);
            setalias(floatname(i).c_str(), v);
        }
        identflags = 0;
        setfvar("xcfgfine", 1.0000001f);
        setsvar("xcfgawkward", awkwardstring);
    }

    // Runs in the parent before writing, to show that the values were stored as given, and in the
    // child after reading. A failed ASSERT leaves only this function; the calling test goes on.
    void expectawkward()
    {
        for(auto &a : awkwardaliases)
        {
            ident *id = lookupident(a.name);
            ASSERT_TRUE(id && id->kind == kindalias) << a.name;
            EXPECT_STREQ(aliasstr(*id), a.value) << a.name;
        }
        for(size_t i = 0; i < sizeof(awkwardfloats) / sizeof(awkwardfloats[0]); i++)
        {
            ident *id = lookupident(floatname(i).c_str());
            ASSERT_TRUE(id) << i;
            float f = aliasfloat(*id);
            // Compares bits, since == would accept 0.0 for -0.0.
            EXPECT_EQ(memcmp(&f, &awkwardfloats[i], sizeof(f)), 0) << aliasstr(*id) << " for " << awkwardfloats[i];
        }
        EXPECT_EQ(xcfgfine, 1.0000001f);
        EXPECT_STREQ(xcfgawkward, awkwardstring);
    }
}

// The child half of the next test: runs the file, checks, writes it again.
TEST(cfgchild, awkwardvaluescomeback)
{
    const char *home = getenv("BUILTINSCFG_AWKWARDHOME");
    if(!home) GTEST_SKIP() << "run by awkwardvaluesrunbackinafreshprocess";
    scriptready();
    game::createlocalplayer();
    ASSERT_NE(assignhomefolder(home), nullptr);
    identflags = identpersist;
    ASSERT_TRUE(runscriptfile("awkward_a.cfg"));
    identflags = 0;
    clearpendingchanges(-1);
    expectawkward();
    writecfg("awkward_b.cfg");
}

TEST_F(cfgfixture, awkwardvaluesrunbackinafreshprocess)
{
    defineawkward();
    expectawkward();
    runscript("writecfg awkward_a.cfg");
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(len, 0);
    self[len] = '\0';
    // Keeps the child's output, so that a failure can show which value did not come back.
    std::string out = home + "child.txt";
    std::string cmd = "BUILTINSCFG_AWKWARDHOME='" + home + "' '" + self + "' --gtest_filter=cfgchild.awkward* > '" + out + "' 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0) << readfile(out);
    std::string first = readfile(home + "awkward_a.cfg");
    EXPECT_EQ(readfile(home + "awkward_b.cfg"), first);
    // The float setting with eight digits, the quoted carriage return.
    EXPECT_NE(first.find("\nxcfgfine 1.0000001\n"), std::string::npos);
    // The value cannot go out in the bracket form: it is quoted, with a caret ahead of each raw
    // carriage return.
    EXPECT_NE(first.find("\n\"xaw cr\" = \"a^\rb^\rc\"\n"), std::string::npos);
    EXPECT_NE(first.find("\n\"$xawdollar\" = [1]\n"), std::string::npos);
    // The empty name would otherwise answer every call of an empty name.
    scriptvalue none;
    none.setnull();
    setalias("", none);
}

TEST_F(cfgfixture, namesthatleavethehomefolderwritenothing)
{
    std::string outside = home + "../builtins_escape.cfg";
    unlink(outside.c_str());
    // Two spellings of one target: the second goes down into sub and then up twice, which ends
    // beside the home folder as well.
    runscript("writecfg ../builtins_escape.cfg; writecfg sub/../../builtins_escape.cfg");
    EXPECT_FALSE(fileexists(outside));
    std::string absolute = scratch("absolute.cfg");
    std::string cmd = "writecfg " + std::string(escapestring(absolute.c_str()));
    runscript(cmd.c_str());
    EXPECT_FALSE(fileexists(absolute));

    // Without a name the file is config.cfg. These writes also show that the refusals above came
    // from the names.
    runscript("writecfg");
    EXPECT_TRUE(fileexists(home + "config.cfg"));
    // The test never makes the folder sub, so writecfg has to.
    runscript("writecfg sub/deeper.cfg");
    EXPECT_TRUE(fileexists(home + "sub/deeper.cfg"));
    EXPECT_FALSE(fileexists(home + "config.cfg.tmp"));
}

// A map's settings run in override mode: they could write a script that later
// starts run (the engine's own, autoexec.cfg) if writecfg were allowed there.
TEST_F(cfgfixture, mapsettingsmaynotwrite)
{
    for(const char *name : {"data/stdlib.cfg", "autoexec.cfg", ""})
    {
        // An empty name stands for the default file, config.cfg.
        std::string written = home + (name[0] ? name : "config.cfg");
        consolecapture console;
        identflags |= identoverridden;
        runscript(("writecfg " + std::string(escapestring(name))).c_str());
        identflags &= ~identoverridden;
        EXPECT_FALSE(fileexists(written)) << name;
        EXPECT_TRUE(console.has("writecfg is not allowed in map or model settings")) << console.text();
        // The same command outside override mode must write, which ties the refusal to the mode
        // and not to the name.
        runscript(("writecfg " + std::string(escapestring(name))).c_str());
        EXPECT_TRUE(fileexists(written)) << name;
    }
}

// A full disk must not cost the configuration that is there.
TEST_F(cfgfixture, afailedwritekeepstheoldfile)
{
    definepersistent();
    runscript("writecfg");
    std::string before = readfile(home + "config.cfg");
    // The file has to be well above the 200 byte limit set below, or the write would fit and
    // nothing would fail.
    ASSERT_GT(before.size(), 300u);

    // An unchanged configuration is not written again, so one value must differ for the write to
    // be tried at all.
    runscript("xcfgint 43");
    consolecapture console;
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered; a process may raise it again as far as the hard limit, which
    // makes restoring possible.
    small.rlim_cur = 200;
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it leaves
    // the write to fail with an error, so this comes before the limit is lowered.
    void (*oldhandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    writecfg(nullptr);
    // Restored ahead of the checks, because test output sent to a file would fall under the limit
    // too.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldhandler);

    EXPECT_EQ(readfile(home + "config.cfg"), before);
    EXPECT_FALSE(fileexists(home + "config.cfg.tmp"));
    EXPECT_TRUE(console.has("could not write configuration to config.cfg")) << console.text();
}

// Writing the same configuration again leaves the file as it is (the exit
// writes it every time); a changed one, or one whose permissions differ,
// still replaces it in one step.
TEST_F(cfgfixture, anunchangedconfigurationisnotrewritten)
{
    // Tells a replaced file from an untouched one with the same bytes: a new file moved over the
    // old one has another inode number, as both exist for a moment. Zero means there is no such
    // file.
    auto inode = [](const std::string &path) {
        struct stat st;
        return stat(path.c_str(), &st) ? ino_t(0) : st.st_ino;
    };
    std::string cfg = home + "config.cfg";
    definepersistent();
    runscript("writecfg");
    std::string first = readfile(cfg);
    ino_t before = inode(cfg);
    ASSERT_NE(before, ino_t(0));

    runscript("writecfg");
    EXPECT_EQ(inode(cfg), before);
    EXPECT_EQ(readfile(cfg), first);
    EXPECT_FALSE(fileexists(cfg + ".tmp"));

    runscript("xcfgint 44; writecfg");
    EXPECT_NE(inode(cfg), before);
    std::string second = readfile(cfg);
    EXPECT_NE(second.find("xcfgint 44"), std::string::npos) << second;
    EXPECT_FALSE(fileexists(cfg + ".tmp"));

    // Same bytes under other permission bits: written again.
    ino_t changed = inode(cfg);
    // Replacing a file takes write permission on its folder, not on the file, so the read-only
    // bits do not prevent it.
    ASSERT_EQ(chmod(cfg.c_str(), 0400), 0);
    runscript("writecfg");
    EXPECT_NE(inode(cfg), changed);
    EXPECT_EQ(readfile(cfg), second);
    runscript("xcfgint 42");
}

TEST_F(cfgfixture, changedvarslistsoverriddenvariablesbyname)
{
    identflags = identoverridden;
    runscript("xcfgmapb 4; xcfgmapa 2");
    identflags = 0;
    consolecapture console;
    runscript("changedvars");
    std::vector<std::string> mine;
    // Keeps only the two variables of this test, as the engine may list others.
    for(const std::string &l : console.lines()) if(l.compare(0, 7, "xcfgmap") == 0) mine.push_back(l);
    EXPECT_EQ(mine, (std::vector<std::string>{"xcfgmapa = 2", "xcfgmapb = 4"}));
    // Puts the declared values back for tests that run later in this process.
    clearoverride(*lookupident("xcfgmapa"));
    clearoverride(*lookupident("xcfgmapb"));
    EXPECT_EQ(xcfgmapa, 1);
}
