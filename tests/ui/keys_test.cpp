/*
 * Drives the key table from script text to logged action. Keys are named with keymap, given
 * actions with bind, editbind and specbind, then pressed through processkey; the actions call the
 * uitestlog command, which appends to a string the tests compare. The table, the console and the
 * mode flags are globals, so the fixture resets them around its tests, and a key must be in the
 * table before it can be bound. The last test uses no fixture and checks the shipped keymap file
 * against SDL's keycodes.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <set>
#include <sstream>

#include "edit/editmode.h"
#include "ui/commandline.h"
#include "ui/keys.h"
#include "ui/menus.h"
#include "uitest.h"

std::string uitestlog;
// The ";" after each text makes the order and number of runs visible in one comparison. The menu
// tests use this command and string too.
ICOMMAND(uitestlog, "s", (char *text), { uitestlog += text; uitestlog += ";"; });

namespace
{
    struct keys : testing::Test
    {
        void SetUp() override
        {
            initargidents();
            freekeynodes();
            clearconsole();
            uitestlog.clear();
            mainmenu = 0;
            editmode = false;
            runscript("keymap 97 A; keymap 98 B; keymap 99 C; keymap -1 MOUSELEFT");
        }
        void TearDown() override
        {
            // A test may end with the command line open, as the held key test does, and an open
            // line would take the next test's keys.
            opencommandline(nullptr, nullptr, nullptr, nullptr);
            identflags &= ~identoverridden;
            freekeynodes();
            mainmenu = 1;
            editmode = false;
        }
        static std::string getbind(const char *key, const char *command = "getbind")
        {
            scriptvalue v;
            // Null to begin with, so that valuetext and freevalue have a defined value even if the
            // command sets no result. The text is copied out before freevalue.
            v.setnull();
            runscriptvalue((std::string(command) + " " + key).c_str(), v);
            std::string out = valuetext(v) ? valuetext(v) : "";
            freevalue(v);
            return out;
        }
    };
}

TEST_F(keys, bindstrimsmatchescaseandrefuses)
{
    bindkey("a", "  uitestlog x \t", bindnormal, "bind");
    EXPECT_EQ(getbind("A"), "uitestlog x");
    EXPECT_EQ(getbind("nosuch"), "");

    runscript("bind NOSUCHKEY [uitestlog y]");
    EXPECT_EQ(conlinesoftype(conmsgerror), "unknown key \"NOSUCHKEY\"\n");

    // Map settings may not touch the key table.
    clearconsole();
    identflags |= identoverridden;
    runscript("bind A [uitestlog z]; editbind B foo; keymap 100 D");
    identflags &= ~identoverridden;
    EXPECT_EQ(conlinesoftype(conmsgerror), "cannot override bind \"A\"\ncannot override editbind \"B\"\ncannot override keymap 100\n");
    EXPECT_EQ(getbind("A"), "uitestlog x");
    EXPECT_EQ(keynameofcode(100), nullptr);
    EXPECT_STREQ(keynameofcode(-1), "MOUSELEFT");
}

TEST_F(keys, pressandreleaseactions)
{
    runscript("bind A [uitestlog down; onrelease [uitestlog up]]");
    processkey(97, true);
    processkey(97, false);
    EXPECT_EQ(uitestlog, "down;up;");

    // A second press before the release drops the queued action unrun.
    uitestlog.clear();
    processkey(97, true);
    processkey(97, true);
    processkey(97, false);
    EXPECT_EQ(uitestlog, "down;down;up;");

    // Outside a key's action onrelease does nothing.
    uitestlog.clear();
    // Run from the script and not from a key, so nothing may be left waiting for a release; B
    // itself has no bind.
    runscript("onrelease [uitestlog never]");
    processkey(98, true);
    processkey(98, false);
    EXPECT_EQ(uitestlog, "");

    // An unknown code reaches nothing.
    processkey(12345, true);
    processkey(12345, false);
    EXPECT_EQ(uitestlog, "");
}

TEST_F(keys, rebindingwhilerunning)
{
    // A's action replaces itself while it runs. The old text must stay valid to its end: the first
    // press still logs "first" after the rebind, and the second press runs the new action.
    runscript("bind A [bind A [uitestlog second]; uitestlog first]");
    processkey(97, true);
    processkey(97, false);
    processkey(97, true);
    processkey(97, false);
    EXPECT_EQ(uitestlog, "first;second;");
    EXPECT_EQ(getbind("A"), "uitestlog second");
}

TEST_F(keys, actionkinds)
{
    runscript("bind A [uitestlog normal]; editbind A [uitestlog edit]; specbind A [uitestlog spec]; bind B [uitestlog bnormal]");
    // The two flags choose the action kind at each press, the main menu ahead of edit mode: the
    // third row sets both and expects "normal;". No row expects "spec;", as the spectator bind is
    // only read back below.
    struct { int mainmenu; bool editmode; int code; const char *expect; } cases[] = {
        { 0, false, 97, "normal;" },
        { 0, true, 97, "edit;" },
        { 1, true, 97, "normal;" },    // the main menu uses the normal binds
        { 0, true, 98, "bnormal;" },   // an empty edit bind falls back to the normal one
    };
    for(auto &c : cases)
    {
        uitestlog.clear();
        mainmenu = c.mainmenu;
        editmode = c.editmode;
        processkey(c.code, true);
        processkey(c.code, false);
        EXPECT_EQ(uitestlog, c.expect) << c.code << " " << c.mainmenu << c.editmode;
    }
    EXPECT_EQ(getbind("A", "geteditbind"), "uitestlog edit");
    EXPECT_EQ(getbind("A", "getspecbind"), "uitestlog spec");
}

TEST_F(keys, heldkeykeepsitsbindwhilecommandlineisopen)
{
    // saycommand opens the command line while A is still down, so A's release arrives with the
    // line already open.
    runscript("bind A [saycommand; onrelease [uitestlog released]]; bind B [uitestlog b]");
    processkey(97, true);
    ASSERT_GE(commandmillis, 0);
    processkey(98, true);       // the open line takes new keys
    processkey(98, false);
    EXPECT_EQ(uitestlog, "");
    processkey(97, false);      // but the held key's release still reaches its bind
    EXPECT_EQ(uitestlog, "released;");
}

TEST_F(keys, searchbindsinbucketorder)
{
    // Codes 2 and 130 share bucket 2, the newer at its head; code 1 is bucket 1.
    runscript("keymap 2 ZZ; keymap 130 AA; keymap 1 MM");
    // Results follow the buckets, not the order of binding: MM is bound after ZZ and AA but comes
    // first. A holds "same" only as a spectator bind, so searchbinds leaves it out.
    runscript("bind ZZ same; bind AA same; bind MM same; bind A other; specbind A same");
    struct { const char *command, *expect; } cases[] = {
        { "searchbinds same", "MM AA ZZ" },
        { "searchbinds other", "A" },
        { "searchspecbinds same", "A" },
        { "searcheditbinds same", "" },
    };
    for(auto &c : cases)
    {
        scriptvalue v;
        v.setnull();
        runscriptvalue(c.command, v);
        EXPECT_STREQ(valuetext(v) ? valuetext(v) : "", c.expect) << c.command;
        freevalue(v);
    }
}

TEST_F(keys, writtenbindsreadback)
{
    runscript("keymap 59 SEMICOLON; keymap 1073741882 F1");
    struct { const char *key; int kind; const char *action; } binds[] = {
        { "A", bindnormal, "uitestlog plain" },
        { "B", bindnormal, "uitestlog \"quoted\"" },
        { "C", bindnormal, "uitestlog ^caret\nsecond line" },
        { "SEMICOLON", bindnormal, "uitestlog ]" },
        { "F1", bindedit, "uitestlog @x" },
        { "A", bindspectator, "uitestlog spec" },
    };
    for(auto &b : binds) bindkey(b.key, b.action, b.kind, "bind");
    memorystream out;
    writebinds(&out);
    // Lines are grouped by kind: normal, spectator, then edit, though F1's edit bind was made
    // before A's spectator one. Actions go in brackets with quotes and line breaks unchanged;
    // those holding ] or @ are quoted instead.
    EXPECT_EQ(out.data,
        "bind \"A\" [uitestlog plain]\n"
        "bind \"B\" [uitestlog \"quoted\"]\n"
        "bind \"C\" [uitestlog ^caret\nsecond line]\n"
        "bind \"SEMICOLON\" \"uitestlog ]\"\n"
        "specbind \"A\" [uitestlog spec]\n"
        "editbind \"F1\" \"uitestlog @x\"\n");

    // A fresh table that runs the written lines holds the same actions.
    freekeynodes();
    // The key names must come back first: the written lines only bind, and an unknown key is
    // refused.
    runscript("keymap 97 A; keymap 98 B; keymap 99 C; keymap 59 SEMICOLON; keymap 1073741882 F1");
    runscript(out.data.c_str());
    for(auto &b : binds)
    {
        keybind *k = findkey(b.key);
        ASSERT_NE(k, nullptr);
        EXPECT_STREQ(k->actions[b.kind], b.action) << b.key;
    }
}

TEST(keymapfile, coverssdlkeycodes)
{
    char *text = loadutf8text(GLIMMERHAVN_SOURCE "/data/keymap.cfg");
    ASSERT_NE(text, nullptr);
    std::istringstream in(text);
    deletearray(text);
    std::set<int> codes;
    std::set<std::string> names;
    std::string line;
    while(std::getline(in, line))
    {
        if(line.empty() || !line.compare(0, 2, "//")) continue;
        std::istringstream words(line);
        std::string command, name;
        int code;
        ASSERT_TRUE(words >> command >> code >> name) << line;
        EXPECT_EQ(command, "keymap");
        EXPECT_TRUE(codes.insert(code).second) << "code twice: " << line;
        EXPECT_TRUE(names.insert(name).second) << "name twice: " << line;
    }
    // Negative codes are not SDL keycodes, so the scancode loop below would not notice one
    // missing.
    for(int code = -7; code <= -1; code++) EXPECT_TRUE(codes.count(code)) << code;
    for(int sc = 0; sc < SDL_NUM_SCANCODES; sc++)
    {
        SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(sc));
        // Many scancodes have no key in the current layout.
        if(key == SDLK_UNKNOWN) continue;
        EXPECT_TRUE(codes.count(key)) << "scancode " << sc << " key " << key;
    }
}
