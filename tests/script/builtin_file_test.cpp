/*
 * Tests the script timers and the commands that look up files on disk and in mounted archives. The
 * timer tests share a fixture that empties the timer list and sets both clocks to 1000; scripts
 * append to the alias fired as their timers go off, so its text shows which ran and in what order.
 * The file test builds a scratch home folder and a zip with overlapping names, then checks lookups
 * while the archive is mounted and after it is removed. Both parts switch identoverridden on in
 * identflags to act as a map's settings and off again to act as the user.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "builtintest.h"
#include "shared/files.h"
#include "shared/zip.h"
#include "shell/clock.h"
#include "testfiles.h"

namespace
{
    // identflags as each command saw it.
    std::vector<int> flagsseen;

    // The process id keeps test runs going on at the same time out of each other's files.
    std::string scratch(const std::string &name) { return testing::TempDir() + "builtins_" + std::to_string(getpid()) + "_" + name; }

    // A clean timer list and game clock for each test.
    struct timerfixture : testing::Test
    {
        void SetUp() override
        {
            scriptready();
            clearsleep(false);
            gamemillis = totalmillis = 1000;
            flagsseen.clear();
            runscript("fired = []");
        }
        void TearDown() override
        {
            clearsleep(false);
            // Keeps override mode from leaking into the tests that follow.
            identflags = 0;
        }
        std::string fired() { return runtext("result $fired"); }
        // The step moves game time alone; real time gains 16 whatever the step, so the two clocks
        // can be told apart.
        void frame(int step)
        {
            gamemillis += step;
            totalmillis += 16;
            runsleeps();
        }
    };

    // Puts the home folder back when a test is done.
    struct homeguard
    {
        // Read when the guard is created, so the guard has to be declared before the home folder
        // is changed. The destructor also runs when a failed ASSERT leaves the test early.
        std::string old = homefolder();
        ~homeguard() { if(!old.empty()) assignhomefolder(old.c_str()); }
    };
}

// Called from a timer's body, this shows the mode the body runs in.
ICOMMAND(xflags, "", (), flagsseen.push_back(identflags));

TEST_F(timerfixture, shortdelayswaitforgametimetoadvance)
{
    // Set at game time 1000. The delays 0 and -5 are not due in the same instant but go off at
    // 1001, in the order they were set; the third is due at 1030.
    runscript("sleep 0 [fired = (concat $fired zero)]; sleep -5 [fired = (concat $fired neg)]; sleep 30 [fired = (concat $fired late)]");
    runsleeps();
    EXPECT_EQ(fired(), "");
    frame(0);   // paused: game time stands still, real time goes on
    frame(0);
    EXPECT_EQ(fired(), "");
    // Two frames of 16 on top of 1000; the game clock has not moved.
    EXPECT_EQ(runtext("getmillis 1"), "1032");
    EXPECT_EQ(runtext("getmillis"), "1000");
    frame(1);
    EXPECT_EQ(fired(), " zero neg");
    // Game time is now 1029, one short of the third timer.
    frame(28);
    EXPECT_EQ(fired(), " zero neg");
    frame(1);
    EXPECT_EQ(fired(), " zero neg late");
    frame(100);
    EXPECT_EQ(fired(), " zero neg late");
}

TEST_F(timerfixture, arearmingtimerfiresonceperpass)
{
    // The body sets a new timer while the list is being run. That one has to wait for game time to
    // move on, so five frames give five x and a frame of step 0 adds none.
    runscript("rearm = [sleep 0 [fired = (concatword $fired x); rearm]]; rearm");
    for(int i = 0; i < 5; i++) frame(5);
    EXPECT_EQ(fired(), "xxxxx");
    frame(0);
    EXPECT_EQ(fired(), "xxxxx");
}

TEST_F(timerfixture, clearsleepinsideatimer)
{
    // The first timer clears all: the others never run and nothing is read
    // past the emptied list.
    runscript("sleep 1 [fired = a; clearsleep]; sleep 1 [fired = b]; sleep 1 [fired = c]");
    frame(1);
    EXPECT_EQ(fired(), "a");
    frame(10);
    EXPECT_EQ(fired(), "a");

    // A later timer clears the list while an earlier one was removed already.
    runscript("fired = []; sleep 1 [fired = (concat $fired 1)]; sleep 1 [fired = (concat $fired 2); clearsleep]; sleep 5 [fired = never]");
    frame(1);
    EXPECT_EQ(fired(), " 1 2");
    // Game time is now 11 past the point where the timers were set, so the one with delay 5 would
    // have gone off had it survived.
    frame(10);
    EXPECT_EQ(fired(), " 1 2");
}

TEST_F(timerfixture, maptimersrunandclearinoverridemode)
{
    runscript("sleep 1 [xflags; fired = (concat $fired user)]");
    identflags |= identoverridden;
    runscript("sleep 1 [xflags; fired = (concat $fired map)]; sleep 50 [fired = (concat $fired maplate)]");
    identflags &= ~identoverridden;
    runscript("sleep 50 [fired = (concat $fired userlate)]");
    frame(1);
    EXPECT_EQ(fired(), " user map");
    // The mode was switched off before the frame, so the second value shows that a timer runs in
    // the mode it was set in.
    EXPECT_EQ(flagsseen, (std::vector<int>{0, identoverridden}));
    runscript("clearsleep 1");   // the map's timers only
    frame(60);
    EXPECT_EQ(fired(), " user map userlate");

    // In override mode a plain clearsleep also keeps the user's timers.
    runscript("fired = []; sleep 5 [fired = u]");
    identflags |= identoverridden;
    runscript("sleep 5 [fired = m]; clearsleep");
    identflags &= ~identoverridden;
    frame(5);
    EXPECT_EQ(fired(), "u");
    // Outside override mode the plain command does remove the user's timer.
    runscript("fired = []; sleep 5 [fired = u]; clearsleep");
    frame(5);
    EXPECT_EQ(fired(), "");
}

TEST(filebuiltins, findfileandloopfilesacrossdiskandarchives)
{
    scriptready();
    if(!havetool("zip")) SKIP_MISSING("zip is not installed");
    homeguard guard;
    std::string home = scratch("home/");
    ASSERT_EQ(system(("rm -rf " + home + " && mkdir -p " + home + "lfdir/sub").c_str()), 0);
    ASSERT_NE(assignhomefolder(home.c_str()), nullptr);
    for(const char *name : {"lfdir/a.txt", "lfdir/b.txt", "lfdir/notes.md"}) std::ofstream(home + name) << "x";

    // The archive holds lfdir/a.txt (also on disk), lfdir/c.txt and a deeper file.
    std::string zipsrc = scratch("zipsrc/"), archive = scratch("lf.zip");
    // Zipping from inside the source folder stores relative names such as lfdir/c.txt, which is
    // how the lookups ask for them. An old archive is deleted first because zip would add to it.
    std::string cmd = "rm -rf " + zipsrc + " " + archive + " && mkdir -p " + zipsrc + "lfdir/deep && cd " + zipsrc +
                      " && echo 1 > lfdir/a.txt && echo 2 > lfdir/c.txt && echo 3 > lfdir/deep/d.txt && echo 4 > onlyzip.cfg" +
                      " && zip -q -r " + archive + " lfdir onlyzip.cfg";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::string add = std::string("addzip ") + escapestring(archive.c_str());
    runscript(add.c_str());
    ASSERT_TRUE(findzipfile("lfdir/c.txt"));

    // The backslash and the ./ have to be normalised before the lookup; c.txt exists in the
    // archive alone, so that case covers archive names too.
    const snippetcase cases[] = {
        {"findfile onlyzip.cfg", "i:1"},
        {"findfile lfdir/b.txt", "i:1"},
        {"findfile lfdir\\b.txt", "i:1"},
        {"findfile lfdir/./c.txt", "i:1"},
        {"findfile lfdir/missing.txt", "i:0"},
        {"findfile \"\"", "i:1"},   // the working folder
    };
    for(const snippetcase &c : cases) EXPECT_EQ(runtyped(c.script), c.expected) << c.script;

    // The names come without their extension. The a found both on disk and in the archive is
    // listed once, and d.txt stays out because it lies a folder deeper.
    runscript("names = []; loopfiles f lfdir txt [names = (concat $names $f)]");
    std::vector<std::string> names;
    growarray<char *> found;
    explodelist(runtext("result $names").c_str(), found);
    // The strings made by explodelist belong to the caller, so they are copied and then freed
    // here.
    for(char *n : found) { names.push_back(n); delete[] n; }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));

    runscript("names = []; loopfiles f lfdir \"\" [names = (concat $names $f)]");
    // These pointers were freed in the loop above; the list is emptied so that they are not used
    // or freed again.
    found.setlength(0);
    names.clear();
    explodelist(runtext("result $names").c_str(), found);
    for(char *n : found) { names.push_back(n); delete[] n; }
    std::sort(names.begin(), names.end());
    // Without an extension every entry counts, "." and ".." among them.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt", "b.txt", "c.txt", "notes.md", "sub"}));

    // No names: the variable is left alone.
    EXPECT_EQ(runtext("f = kept; loopfiles f nosuchfolder txt [f = changed]; result $f"), "kept");

    // Map settings may neither unmount nor mount archives.
    std::string remove = std::string("removezip ") + escapestring(archive.c_str());
    identflags |= identoverridden;
    runscript(remove.c_str());
    identflags &= ~identoverridden;
    EXPECT_TRUE(findzipfile("lfdir/c.txt"));

    // The same command as the user does unmount it, and onlyzip.cfg, which was never on disk, is
    // gone as well.
    runscript(remove.c_str());
    EXPECT_FALSE(findzipfile("lfdir/c.txt"));
    EXPECT_EQ(runtyped("findfile onlyzip.cfg"), "i:0");

    identflags |= identoverridden;
    runscript(add.c_str());
    identflags &= ~identoverridden;
    EXPECT_FALSE(findzipfile("lfdir/c.txt"));
    if(system(("rm -rf " + home + " " + zipsrc + " " + archive).c_str())) {}
}
