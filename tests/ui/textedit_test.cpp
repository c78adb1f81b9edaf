#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "shared/charset.h"
#include "shared/files.h"
#include "testfiles.h"
#include "ui/commandline.h"
#include "ui/gui.h"
#include "ui/textedit.h"
#include "uitest.h"

namespace
{
    // The lines joined by "|".
    std::string linesof(const texteditor &e)
    {
        std::string out;
        for(int i = 0; i < e.lines.length; i++) out += (i ? "|" : "") + std::string(e.lines[i].text);
        return out;
    }

    // An editor holding the lines given joined by "|".
    void setlines(texteditor &e, const std::string &text)
    {
        e.clear(nullptr);
        size_t start = 0;
        for(;;)
        {
            size_t bar = text.find('|', start);
            e.lines.add().set(text.substr(start, bar - start).c_str());
            if(bar == std::string::npos) break;
            start = bar + 1;
        }
    }

    std::string scriptresult(const char *script)
    {
        char *s = runscriptstr(script);
        std::string out = s ? s : "";
        delete[] s;
        return out;
    }

    struct textedit : testing::Test
    {
        std::string oldhome, home;
        void SetUp() override
        {
            initargidents();
            freeeditors();
            clearconsole();
            uitestlog.clear();
            identflags &= ~identoverridden;
            oldhome = homefolder();
            home = std::string(testing::TempDir()) + "textedit_" + std::to_string(getpid()) + "/home";
            ASSERT_EQ(system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
            ASSERT_TRUE(assignhomefolder(home.c_str()));
        }
        void TearDown() override
        {
            identflags &= ~identoverridden;
            fieldmode = 3;
            freeeditors();
            if(!oldhome.empty()) assignhomefolder(oldhome.c_str());
        }
        static texteditor &editor(const char *name, const std::string &text)
        {
            texteditor &e = *useeditor(name, editorforever, true);
            setlines(e, text);
            return e;
        }
    };
}

TEST_F(textedit, typingkeepsthelimits)
{
    // Each case: the line limits, the text and cursor, the mark, what is
    // typed, the text and cursor after it.
    struct { int maxx, maxy; const char *text; int cx, cy, mx, my; const char *typed; const char *expect; int ecx, ecy; } cases[] = {
        { 12, 1, "", 0, 0, -1, 0, "abcdefghijklmno", "abcdefghijkl", 12, 0 },
        // A full line still takes text typed in its middle.
        { 12, 1, "abcdefghijkl", 3, 0, -1, 0, "X", "abcXdefghijkl", 4, 0 },
        { 12, 1, "abcdefghijkl", INT_MAX, 0, -1, 0, "Z", "abcdefghijkl", 12, 0 },
        { 0, -1, "", 0, 0, -1, 0, "abc", "", 0, 0 },
        // With one line allowed a newline cuts the line at the cursor.
        { -1, 1, "hello world", 5, 0, -1, 0, "\n", "hello", 0, 0 },
        { -1, -1, "hello world", 5, 0, -1, 0, "\n", "hello| world", 0, 1 },
        { -1, 2, "a|b", 1, 1, -1, 0, "\nc", "a|cb", 1, 1 },
        { -1, -1, "a|b", 1, 0, -1, 0, "\n\n", "a|||b", 0, 2 },
        // Typing replaces the selection.
        { -1, -1, "hello", 4, 0, 1, 0, "X", "hXo", 2, 0 },
        { -1, -1, "one|two|three", 1, 0, 2, 2, "X\nY", "oX|Yree", 1, 1 },
    };
    for(auto &c : cases)
    {
        texteditor &e = editor("t", c.text);
        e.maxx = c.maxx;
        e.maxy = c.maxy;
        e.cx = c.cx;
        e.cy = c.cy;
        e.mx = c.mx;
        e.my = c.my;
        e.insert(c.typed);
        e.clamp();
        EXPECT_EQ(linesof(e), c.expect) << c.text << " + " << c.typed;
        EXPECT_EQ(e.cx, c.ecx) << c.text << " + " << c.typed;
        EXPECT_EQ(e.cy, c.ecy) << c.text << " + " << c.typed;
    }

    // Typed text reaches the focused editor while a field is being edited,
    // and the command line otherwise.
    texteditor &e = editor("field", "");
    opencommandline("", nullptr, nullptr, nullptr);
    fieldmode = 2;
    consoletextinput("abc", 3);
    fieldmode = 3;
    consoletextinput("de", 2);
    EXPECT_EQ(linesof(e), "abc");
    EXPECT_STREQ(commandtext, "de");
    opencommandline(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(textedit, editingkeys)
{
    // Each case: text, cursor, mark, keys, then the text and cursor.
    struct { const char *text; int cx, cy, mx, my; std::vector<int> keys; const char *expect; int ecx, ecy; } cases[] = {
        { "ab|cd", 0, 0, -1, 0, { SDLK_BACKSPACE }, "ab|cd", 0, 0 },
        { "ab|cd", 2, 1, -1, 0, { SDLK_DELETE }, "ab|cd", 2, 1 },
        { "ab|cd", 0, 1, -1, 0, { SDLK_BACKSPACE }, "abcd", 2, 0 },
        { "ab|cd", 2, 0, -1, 0, { SDLK_DELETE }, "abcd", 2, 0 },
        { "ab|cd", 1, 0, -1, 0, { SDLK_BACKSPACE, SDLK_DELETE }, "|cd", 0, 0 },
        // Deleting the selected end of a line joins the next line to it.
        { "abc|def", 3, 0, 1, 0, { SDLK_DELETE }, "adef", 1, 0 },
        { "abc|def|ghi", 2, 2, 1, 0, { SDLK_BACKSPACE }, "ai", 1, 0 },
        { "abc|def", 3, 0, 0, 0, { SDLK_DELETE }, "def", 0, 0 },
        { "abc|def|ghi", INT_MAX, INT_MAX, 0, 0, { SDLK_BACKSPACE }, "", 0, 0 },
        // Movement stays on the line and inside the text.
        { "abc|de", 1, 0, -1, 0, { SDLK_RIGHT, SDLK_RIGHT, SDLK_RIGHT }, "abc|de", 3, 0 },
        { "abc|de", 1, 0, -1, 0, { SDLK_LEFT, SDLK_LEFT }, "abc|de", 0, 0 },
        { "abc|de", 1, 0, -1, 0, { SDLK_END }, "abc|de", 2, 1 },
        { "abc|de", 1, 1, -1, 0, { SDLK_HOME }, "abc|de", 0, 0 },
        { "abc|de", 1, 0, -1, 0, { SDLK_END, SDLK_RIGHT, SDLK_DOWN, -5 }, "abc|de", 2, 1 },
        { "abc|de", 1, 0, -1, 0, { SDLK_DOWN }, "abc|de", 1, 1 },
        { "abc|de", 1, 1, -1, 0, { -4, SDLK_UP }, "abc|de", 1, 0 },
        { "abc|de", 1, 1, -1, 0, { SDLK_PAGEUP, SDLK_PAGEDOWN }, "abc|de", 1, 1 },
        { "abc", 1, 0, -1, 0, { SDLK_TAB, SDLK_RETURN }, "a\t|bc", 0, 1 },
        { "abc", 1, 0, -1, 0, { SDLK_F1, 'x' }, "abc", 1, 0 },
    };
    for(auto &c : cases)
    {
        texteditor &e = editor("k", c.text);
        e.cx = c.cx;
        e.cy = c.cy;
        e.mx = c.mx;
        e.my = c.my;
        for(int k : c.keys) e.key(k);
        e.clamp();
        EXPECT_EQ(linesof(e), c.expect) << c.text << " key " << c.keys[0];
        EXPECT_EQ(e.cx, c.ecx) << c.text << " key " << c.keys[0];
        EXPECT_EQ(e.cy, c.ecy) << c.text << " key " << c.keys[0];
    }
}

TEST_F(textedit, copypasteandselection)
{
    runscript("textfocus a");
    EXPECT_EQ(scriptresult("textfocus \"\""), "a");
    texteditor &a = *findeditor("a");
    setlines(a, "one|two|three");
    EXPECT_EQ(scriptresult("textmark 0"), "2");
    runscript("textselectall");
    EXPECT_EQ(scriptresult("textmark 0"), "1");
    runscript("textcopy");
    texteditor *paste = findeditor("#pastebuffer");
    ASSERT_TRUE(paste);
    EXPECT_EQ(linesof(*paste), "one|two|three");

    // A paste into a second editor gives the text line by line.
    runscript("textfocus b; textpaste");
    EXPECT_EQ(scriptresult("textshow"), "one\ntwo\nthree");
    EXPECT_EQ(scriptresult("textlist"), "#pastebuffer, a, b");

    // A copy from the middle of a line takes the rest of that line; a single
    // line pastes in at the cursor, within the line limit.
    runscript("textprev");
    EXPECT_EQ(scriptresult("textlist"), "b, #pastebuffer, a");
    a.cx = 1;
    a.cy = 1;
    a.mx = 2;
    a.my = 2;
    runscript("textcopy");
    EXPECT_EQ(linesof(*paste), "wo|th");
    a.cx = 2;
    a.cy = 0;
    a.mx = 0;
    a.my = 0;
    runscript("textcopy");
    EXPECT_EQ(linesof(*paste), "on");
    texteditor &c = editor("c", "abcdef");
    c.maxx = 4;
    c.cx = 3;
    runscript("textpaste");
    EXPECT_EQ(linesof(c), "abcodef");
    EXPECT_EQ(c.cx, 4);
    // A line limit of 1 keeps only the first line of a longer paste.
    setlines(*paste, "x|y");
    texteditor &d = editor("d", "ab");
    d.maxy = 1;
    d.cx = 1;
    runscript("textpaste");
    EXPECT_EQ(linesof(d), "axb");

    // The selection as text has a newline after each line; empty is "\n".
    a.cx = 1;
    a.cy = 0;
    a.mx = 2;
    a.my = 1;
    char *s = a.selectiontostring();
    EXPECT_STREQ(s, "ne\ntw\n");
    delete[] s;
    a.mark(false);
    s = a.selectiontostring();
    EXPECT_STREQ(s, "\n");
    delete[] s;
    runscript("textfocus a; textmark 1");
    EXPECT_EQ(a.mx, a.cx);
    runscript("textmark 5");
    EXPECT_EQ(a.mx, -1);

    EXPECT_EQ(scriptresult("textmode 0"), "3");
    runscript("textmode 2");
    EXPECT_EQ(a.mode, editorused);
    a.cy = 2;
    EXPECT_EQ(scriptresult("textcurrentline"), "three");
    runscript("textclear");
    EXPECT_EQ(linesof(a), "");
    EXPECT_EQ(a.lines.length, 1);

    // Without an editor nothing is done.
    freeeditors();
    EXPECT_EQ(scriptresult("textshow"), "");
    EXPECT_EQ(scriptresult("textfocus \"\""), "");
    runscript("textcopy; textpaste; textselectall; textexec 0");
    EXPECT_TRUE(editors.empty());
}

TEST_F(textedit, execruns)
{
    // The whole text runs with a newline after every line: a block may span
    // lines, and the last line counts without one of its own.
    texteditor &e = editor("x", "uitestlog one|uitestlog [two|three]|uitestlog four");
    runscript("textexec 0");
    EXPECT_EQ(uitestlog, "one;two\nthree;four;");
    uitestlog.clear();
    e.cx = 0;
    e.cy = 3;
    e.mx = INT_MAX;
    e.my = 3;
    runscript("textexec 1");
    EXPECT_EQ(uitestlog, "four;");
}

TEST_F(textedit, filesloadandsave)
{
    ASSERT_TRUE(havetool("cmp"));
    // A UTF-8 file with a byte-order mark, a blank line and a letter outside
    // ASCII, made with printf; saving gives the same bytes without the mark.
    std::string in = home + "/notes/in.txt", nomark = home + "/nomark.txt";
    ASSERT_EQ(system(("mkdir -p '" + home + "/notes' && printf '\\357\\273\\277first line\\n\\nzw\\303\\266lf\\nlast\\n' > '" + in + "'").c_str()), 0);
    ASSERT_EQ(system(("tail -c +4 '" + in + "' > '" + nomark + "'").c_str()), 0);
    runscript("textfocus f; textload notes/in.txt; textsave out.txt");
    texteditor &f = *findeditor("f");
    EXPECT_EQ(f.lines.length, 4);
    EXPECT_EQ(std::string(f.lines[2].text), std::string("zw") + char(unitocharset(0xF6)) + "lf");
    EXPECT_EQ(system(("cmp -s '" + nomark + "' '" + home + "/out.txt'").c_str()), 0);
    EXPECT_EQ(scriptresult("textload \"\""), "out.txt");
    // A save keeps the name: the next save without one writes there again.
    f.insert("X");
    runscript("textsave \"\"");
    EXPECT_EQ(readfile(home + "/out.txt").substr(0, 11), "Xfirst line");

    // Line limits when loading; the last line needs no newline, and a
    // missing or empty file leaves one empty line.
    ASSERT_EQ(system(("printf 'abcdefgh\\nabcde\\nab\\n\\nabcdef\\nlast' > '" + home + "/five.txt'; : > '" + home + "/empty.txt'").c_str()), 0);
    struct { int maxx, maxy; const char *file; const char *expect; } cases[] = {
        { -1, -1, "five.txt", "abcdefgh|abcde|ab||abcdef|last" },
        { -1, 3, "five.txt", "abcdefgh|abcde|ab" },
        { 5, -1, "five.txt", "abcde|abcde|ab||abcde|last" },
        { 0, 2, "five.txt", "|" },
        { -1, 0, "five.txt", "" },
        { -1, -1, "missing.txt", "" },
        { -1, -1, "empty.txt", "" },
    };
    for(auto &c : cases)
    {
        texteditor &e = editor("l", "old|text");
        e.maxx = c.maxx;
        e.maxy = c.maxy;
        e.cx = 3;
        e.cy = 1;
        runscript((std::string("textload ") + c.file).c_str());
        EXPECT_EQ(linesof(e), c.expect) << c.file << " " << c.maxx << " " << c.maxy;
        EXPECT_EQ(e.lines.length, std::max(1, int(std::count(c.expect, c.expect + strlen(c.expect), '|')) + 1));
        EXPECT_EQ(e.cx, 0);
        EXPECT_EQ(e.cy, 0);
    }

    // textinit loads into a shown field's editor that holds only its initial
    // value and has no file yet.
    texteditor &g = *useeditor("g", editorused, false, "init");
    runscript("textinit g five.txt init");
    EXPECT_EQ(linesof(g), "init");
    g.rendered = true;
    runscript("textinit g five.txt other");
    EXPECT_EQ(linesof(g), "init");
    runscript("textinit g five.txt init");
    EXPECT_EQ(linesof(g), "abcdefgh|abcde|ab||abcdef|last");
    runscript("textinit g in.txt \"\"");
    EXPECT_STREQ(g.filename, "five.txt");
}

TEST_F(textedit, controlcharactersandcolourcodessavebackorareflagged)
{
    // Tabs, carriage returns and colour codes (a form feed and its colour)
    // load and save as the same bytes; a save once dropped the colour codes
    // and the character after each. Control characters the game's set keeps
    // letters at, and bytes that are no UTF-8, cannot come back: the load
    // says so.
    const char *flagged = "holds control characters or bytes that are no UTF-8";
    struct { const char *name; std::string bytes; bool said; std::string saved; } cases[] = {
        { "plain", std::string("tab\there\r\ncolour \f3red\f7 back\f\n"), false, "" },
        { "control", std::string("a\x01z\x7f\n"), true, "a\xc3\x80z\xc3\x9c\n" },
        { "not utf-8", std::string("a\xffz\xc3\n"), true, "az\n" },
    };
    for(const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(home + "/ctl.txt", std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        clearconsole();
        texteditor &e = editor("c", "");
        runscript("textload ctl.txt");
        EXPECT_EQ(conlinesoftype(conmsgwarning).find(flagged) != std::string::npos, c.said) << conlinesoftype(conmsgwarning);
        std::string loaded = linesof(e);
        runscript("textsave ctl.txt");
        EXPECT_EQ(readfile(home + "/ctl.txt"), c.said ? c.saved : c.bytes);
        runscript("textload ctl.txt");
        EXPECT_EQ(linesof(e), loaded);
    }
}

TEST_F(textedit, loadsarebounded)
{
    // An endless device, NUL bytes, a file past 4 MB (also one whose bytes
    // all fail to decode) and one of too many lines: each load ends with
    // what came before the bound and says why.
    ASSERT_EQ(system(("cd '" + home + "' && { printf 'one\\ntwo'; head -c 100000 /dev/zero; printf 'after\\n'; } > nul.txt"
                      " && head -c 5000000 /dev/zero | tr '\\0' 'x' > long.txt"
                      " && head -c 5000000 /dev/zero | tr '\\0' '\\377' > junk.txt"
                      " && yes | head -n 70000 > many.txt").c_str()), 0);
    struct { const char *file; int lines; size_t firstlen; const char *said; } cases[] = {
        { "/dev/zero", 1, 0, "is not a text file" },
        { "nul.txt", 2, 3, "is not a text file" },
        { "long.txt", 1, 4 << 20, "is larger than 4 MB" },
        { "junk.txt", 1, 0, "is larger than 4 MB" },
        { "many.txt", 65536, 1, "has more than 65536 lines" },
    };
    for(auto &c : cases)
    {
        clearconsole();
        texteditor &e = editor("b", "old");
        runscript((std::string("textload ") + c.file).c_str());
        EXPECT_EQ(e.lines.length, c.lines) << c.file;
        EXPECT_EQ(strlen(e.lines[0].text), c.firstlen) << c.file;
        EXPECT_NE(conlinesoftype(conmsgwarning).find(c.said), std::string::npos) << c.file << ": " << conlinesoftype(conmsgwarning);
    }
    EXPECT_EQ(linesof(*findeditor("b")).substr(0, 4), "y|y|");
    setlines(*findeditor("b"), "");
    runscript("textload nul.txt");
    EXPECT_EQ(linesof(*findeditor("b")), "one|two");

    // Within the bounds nothing is said; the editor's own limits cut silently.
    clearconsole();
    texteditor &e = editor("b", "");
    e.maxy = 10;
    runscript("textload many.txt");
    EXPECT_EQ(e.lines.length, 10);
    EXPECT_EQ(conlinesoftype(conmsgwarning), "");
}

TEST_F(textedit, writesrefused)
{
    std::string outside = std::string(testing::TempDir()) + "textedit_" + std::to_string(getpid());
    editor("w", "secret");
    // Map settings may not write files or run the editor's text; they still
    // list and focus editors.
    identflags |= identoverridden;
    runscript("textsave mapwrite.txt; textexec 0");
    runscript("textfocus fromthemap");
    EXPECT_EQ(scriptresult("textlist"), "w, fromthemap");
    identflags &= ~identoverridden;
    EXPECT_FALSE(platform::exists((home + "/mapwrite.txt").c_str()));
    EXPECT_FALSE(findeditor("w")->filename);

    // Paths that leave the home folder are refused with an error.
    runscript("textfocus w");
    for(std::string bad : { std::string("../up.txt"), std::string("a/../../up2.txt"), outside + "/abs.txt", std::string("..\\up3.txt") })
    {
        clearconsole();
        runscript(("textsave " + std::string(escapestring(bad.c_str()))).c_str());
        EXPECT_NE(conlinesoftype(conmsgerror).find("cannot write text to"), std::string::npos) << bad;
    }
    for(const char *name : { "/up.txt", "/up2.txt", "/abs.txt", "/up3.txt" })
        EXPECT_FALSE(platform::exists((outside + name).c_str())) << name;

    // Inside the home folder, missing folders are made.
    runscript("textsave deep/er/ok.txt");
    EXPECT_EQ(readfile(home + "/deep/er/ok.txt"), "secret\n");
}

TEST_F(textedit, editorlifetimes)
{
    useeditor("used", editorused, false);
    useeditor("focused", editorfocused, true);
    useeditor("forever", editorforever, false);
    // Without focus a new editor goes to the front; with focus to the end.
    EXPECT_EQ(scriptresult("textlist"), "forever, used, focused");
    useeditor("used", editorused, true);
    EXPECT_EQ(currentfocus()->name, std::string("used"));

    // A frame that uses only "used": the others go, except "forever".
    readyeditors();
    useeditor("used", editorforever, false);
    flusheditors();
    EXPECT_EQ(scriptresult("textlist"), "forever, used");
    EXPECT_EQ(findeditor("used")->mode, editorused);
    readyeditors();
    flusheditors();
    EXPECT_EQ(scriptresult("textlist"), "forever");
    // Copy and paste keep their buffer.
    runscript("textfocus forever; textcopy");
    readyeditors();
    flusheditors();
    EXPECT_EQ(scriptresult("textlist"), "#pastebuffer, forever");
}
