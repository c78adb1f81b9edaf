/*
 * Drives the command line through key events and script commands, then compares the text, the
 * cursor, the console lines and the log that test commands write to. The command line lives in
 * globals shared by the whole program, so the fixture resets them before each test and closes the
 * line afterwards. Editing keys, history and Tab are sent as presses, while Return and Escape are
 * sent as releases, because that is the half of the keystroke on which the line acts. The script
 * commands that run on Return report through the log, which shows what ran and in what order.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "shared/charset.h"
#include "shared/files.h"
#include "shell/clock.h"
#include "ui/commandline.h"
#include "ui/keys.h"
#include "uitest.h"

// Names for Tab to find. The prefix zqtestb fits two of them and leaves out zqtestalpha, so the
// completion test can tell a filtered list from a full one.
ICOMMAND(zqtestalpha, "", (), {});
ICOMMAND(zqtestbeta, "", (), {});
ICOMMAND(zqtestbravo, "", (), {});

namespace
{
    struct commandline : testing::Test
    {
        void SetUp() override
        {
            initargidents();
            clearcommandline();
            clearconsole();
            uitestlog.clear();
            // A fixed start time, which the file completion test later moves on before it opens
            // the line again.
            totalmillis = 1000;
        }
        void TearDown() override
        {
            // A null text closes the line, whatever state the test left it in.
            opencommandline(nullptr, nullptr, nullptr, nullptr);
            identflags &= ~identoverridden;
            // The history test lowers this limit to 3, and later tests must not inherit that.
            runscript("maxhistory 1000");
            clearcommandline();
        }
        static void press(int code)
        {
            processkey(code, true);
            processkey(code, false);
        }
        static void type(const char *text)
        {
            // Opened with these flags, the line runs its text as a command on Return and completes
            // on Tab.
            opencommandline(text, nullptr, nullptr, "s");
        }
    };
}

// A cursor of -1 means the end of the text. Moving right from 4 in "hello" therefore gives -1 and
// not 5, and deleting the last letter also leaves the cursor at -1.
TEST_F(commandline, editingkeys)
{
    // Each case: the starting text and cursor, the keys pressed, the result.
    struct { const char *text; int pos; std::vector<int> keys; const char *expect; int expectpos; } cases[] = {
        { "hello", -1, { SDLK_BACKSPACE }, "hell", -1 },
        { "hello", 2, { SDLK_BACKSPACE }, "hllo", 1 },
        { "hello", 0, { SDLK_BACKSPACE }, "hello", 0 },
        { "hello", 1, { SDLK_DELETE }, "hllo", 1 },
        { "hello", 4, { SDLK_DELETE }, "hell", -1 },
        { "hello", -1, { SDLK_DELETE }, "hello", -1 },
        { "hello", -1, { SDLK_LEFT }, "hello", 4 },
        { "hello", 0, { SDLK_LEFT }, "hello", 0 },
        { "hello", 3, { SDLK_RIGHT }, "hello", 4 },
        { "hello", 4, { SDLK_RIGHT }, "hello", -1 },
        { "hello", -1, { SDLK_RIGHT }, "hello", -1 },
        { "hello", -1, { SDLK_HOME }, "hello", 0 },
        { "", -1, { SDLK_HOME }, "", -1 },
        { "hello", 2, { SDLK_END }, "hello", -1 },
        { "hello", -1, { SDLK_HOME, SDLK_DELETE, SDLK_RIGHT, SDLK_BACKSPACE }, "llo", 0 },
    };
    for(auto &c : cases)
    {
        type(c.text);
        commandcursor = c.pos;
        // The last case step by step: Home puts the cursor at 0, Delete leaves "ello", Right moves
        // to 1, and Backspace removes the "e", giving "llo" with the cursor at 0.
        for(int key : c.keys) processkey(key, true);
        EXPECT_STREQ(commandtext, c.expect) << c.text << " at " << c.pos;
        EXPECT_EQ(commandcursor, c.expectpos) << c.text << " at " << c.pos;
    }
    // A closed line takes no keys.
    opencommandline(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(consolekey(SDLK_BACKSPACE, true));
}

TEST_F(commandline, returnrunscommandsactionsandchat)
{
    type("/uitestlog hello");
    processkey(SDLK_RETURN, false);
    EXPECT_EQ(uitestlog, "hello;");
    // A negative time means that the line is closed; an open one has zero or more.
    EXPECT_LT(commandmillis, 0);
    EXPECT_STREQ(commandtext, "");

    // The line's own action sees the text as the alias commandbuf.
    uitestlog.clear();
    runscript("inputcommand \"\" [uitestlog $commandbuf]");
    ASSERT_GE(commandmillis, 0);
    copybounded(commandtext, "typed");
    processkey(SDLK_KP_ENTER, false);
    EXPECT_EQ(uitestlog, "typed;");

    // Without slash flag or action the line is chat, slash included.
    uitestlog.clear();
    clearconsole();
    runscript("inputcommand \"/uitestlog x\"");
    processkey(SDLK_RETURN, false);
    EXPECT_EQ(uitestlog, "");
    // The part before the first colon is skipped, so the check does not depend on what the chat
    // line starts with. With no colon at all, substr throws and the test fails.
    EXPECT_EQ(conlinesoftype(conmsgchat).substr(conlinesoftype(conmsgchat).find(':')), ":\f0 /uitestlog x\n");

    // Escape closes without running; an empty line only closes.
    type("/uitestlog no");
    processkey(SDLK_ESCAPE, false);
    type("");
    processkey(SDLK_RETURN, false);
    EXPECT_EQ(uitestlog, "");
    EXPECT_LT(commandmillis, 0);
}

TEST_F(commandline, history)
{
    runscript("maxhistory 3");
    for(const char *line : { "/uitestlog 1", "/uitestlog 2", "/uitestlog 2", "/uitestlog 3", "/uitestlog 4" })
    {
        type(line);
        processkey(SDLK_RETURN, false);
    }
    EXPECT_EQ(uitestlog, "1;2;2;3;4;");

    // Up walks back from the newest of the three kept lines and stops at the oldest.
    type("");
    std::string recalled;
    for(int i = 0; i < 4; i++)
    {
        processkey(SDLK_UP, true);
        recalled += std::string(commandtext) + "|";
    }
    // Five lines were entered with a limit of 3, so "/uitestlog 1" can no longer be reached and
    // the fourth Up repeats the oldest.
    EXPECT_EQ(recalled, "/uitestlog 4|/uitestlog 3|/uitestlog 2|/uitestlog 2|");
    processkey(SDLK_DOWN, true);
    EXPECT_STREQ(commandtext, "/uitestlog 3");
    opencommandline(nullptr, nullptr, nullptr, nullptr);

    uitestlog.clear();
    runscript("history 0; history 2; history 3; history -1");
    // Index 0 is the newest entry. With three kept, 3 and -1 are out of range and run nothing.
    EXPECT_EQ(uitestlog, "4;2;");

    // A history entry that runs history runs once more, not forever.
    uitestlog.clear();
    // The line is already in the history when it runs, so its own "history 0" finds the line
    // itself.
    type("/uitestlog again; history 0");
    processkey(SDLK_RETURN, false);
    EXPECT_EQ(uitestlog, "again;again;");
}

TEST_F(commandline, tabcyclesidentifiers)
{
    type("zqtestb");
    std::string seen;
    for(int i = 0; i < 4; i++)
    {
        processkey(SDLK_TAB, true);
        seen += std::string(commandtext) + "|";
    }
    // The third Tab finds no name after the last one and leaves the text alone; the fourth starts
    // again from the first.
    EXPECT_EQ(seen, "/zqtestbeta|/zqtestbravo|/zqtestbravo|/zqtestbeta|");

    // An edit starts a new run from what is typed now.
    processkey(SDLK_BACKSPACE, true);
    processkey(SDLK_BACKSPACE, true);
    processkey(SDLK_BACKSPACE, true);
    processkey(SDLK_TAB, true);
    // Three Backspaces leave "/zqtestb". Had the old run gone on, the next name would have been
    // zqtestbravo.
    EXPECT_STREQ(commandtext, "/zqtestbeta");

    // Without the completion flag Tab does nothing.
    runscript("inputcommand zqtest");
    processkey(SDLK_TAB, true);
    EXPECT_STREQ(commandtext, "zqtest");
}

TEST_F(commandline, pasteappendsattheend)
{
    char e = char(unitocharset(0xE9));
    type("ab");
    commandcursor = 1;
    pastecommandtext("h\xc3\xa9llo");
    // The two UTF-8 bytes become one character of the game's own set, and the text goes at the end
    // although the cursor is at 1.
    EXPECT_EQ(std::string(commandtext), std::string("abh") + e + "llo");
    EXPECT_EQ(commandcursor, 1);

    std::string longtext(300, 'x');
    pastecommandtext(longtext.c_str());
    // Seven characters were there already, so 252 of the 300 fit and the rest are dropped.
    EXPECT_EQ(strlen(commandtext), 259u);

    // Control+V takes the clipboard; without a display there is none, and
    // nothing changes.
    type("ab");
    processkey(SDLK_LCTRL, true);
    processkey(SDLK_v, true);
    processkey(SDLK_LCTRL, false);
    EXPECT_STREQ(commandtext, "ab");
}

TEST_F(commandline, completionsrefusedandwritten)
{
    identflags |= identoverridden;
    runscript("complete map packages/base ogz");
    identflags &= ~identoverridden;
    EXPECT_EQ(conlinesoftype(conmsgerror), "cannot override complete map\n");

    runscript("complete map packages/base/ ogz; complete loadmap packages/base ogz; complete exec data *");
    // The empty list takes "gone" out again, so it must be absent from the output below.
    runscript("listcomplete gamemode [ffa ctf]; listcomplete \"odd name\" \"a [b\"; listcomplete gone [x]; listcomplete gone \"\"");
    memorystream out;
    writecompletions(&out);
    // Entries come out sorted by command name, whatever their order of entry, and the folder's
    // trailing slash is gone. The value "a [b" is written in quotes, since its bracket has no
    // partner.
    EXPECT_EQ(out.data,
        "complete exec \"data\" *\n"
        "listcomplete gamemode [ffa ctf]\n"
        "complete loadmap \"packages/base\" \"ogz\"\n"
        "complete map \"packages/base\" \"ogz\"\n"
        "listcomplete \"odd name\" \"a [b\"\n");

    type("gamemode ");
    processkey(SDLK_TAB, true);
    // Candidates are offered in sorted order, so ctf comes before ffa although the list names ffa
    // first.
    EXPECT_STREQ(commandtext, "/gamemode ctf");
    processkey(SDLK_TAB, true);
    EXPECT_STREQ(commandtext, "/gamemode ffa");
}

namespace
{
    // An independent listing to compare with: names without their ending, in byte order, which
    // puts capitals first and the underscore before small letters.
    std::string cordered(const std::string &folder)
    {
        std::string out;
        FILE *p = popen(("cd '" + folder + "' && ls *.ogz | sed 's/\\.ogz$//' | LC_ALL=C sort").c_str(), "r");
        if(!p) return out;
        char buf[256];
        while(fgets(buf, sizeof(buf), p)) out += std::string(buf, strcspn(buf, "\n")) + "|";
        pclose(p);
        return out;
    }
}

// Sets the home folder for the rest of this program.
TEST_F(commandline, filecompletion)
{
    std::string home = testing::TempDir() + "commandline_home_" + std::to_string(getpid());
    std::string folder = home + "/packages/base";
    // The text file must never be offered, as its ending does not match.
    ASSERT_EQ(system(("mkdir -p '" + folder + "' && cd '" + folder + "' && touch b.ogz a.ogz c.ogz B.ogz _c.ogz notes.txt").c_str()), 0);
    ASSERT_NE(assignhomefolder(home.c_str()), nullptr);
    runscript("complete map packages/base/ ogz; complete loadmap packages/base ogz");

    type("map ");
    std::string seen;
    for(int i = 0; i < 7; i++)
    {
        processkey(SDLK_TAB, true);
        // Skips the five characters of "/map ".
        seen += std::string(commandtext + 5) + "|";
    }
    std::string order = cordered(folder);
    EXPECT_EQ(order, "B|_c|a|b|c|");
    // Five names, then one Tab that changes nothing, then the first name again.
    EXPECT_EQ(seen, order + "c|B|");

    // The typed start limits the candidates.
    opencommandline(nullptr, nullptr, nullptr, nullptr);
    type("map _");
    processkey(SDLK_TAB, true);
    EXPECT_STREQ(commandtext, "/map _c");

    // The folder is read once per opening of the line, for both commands.
    ASSERT_EQ(system(("touch '" + folder + "/dd.ogz'").c_str()), 0);
    processkey(SDLK_BACKSPACE, true);
    copybounded(commandtext, "/loadmap d");
    processkey(SDLK_TAB, true);
    EXPECT_STREQ(commandtext, "/loadmap d");
    // The new opening reads the folder afresh, so dd is now found.
    totalmillis += 100;
    type("loadmap d");
    processkey(SDLK_TAB, true);
    EXPECT_STREQ(commandtext, "/loadmap dd");
}
