// The GUI's keys while a text field or a key field is being edited: which
// keys end the edit, which go to the field's editor, and that every one of
// them is taken from the console and the binds.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "script/script.h"
#include "ui/gui_local.h"
#include "ui/keys.h"
#include "ui/textedit.h"

namespace
{
    std::string linesof(const texteditor &e)
    {
        std::string s;
        for(int i = 0; i < e.lines.length; i++) s += std::string(i ? "|" : "") + (e.lines[i].text ? e.lines[i].text : "");
        return s;
    }

    struct guikeys : testing::Test
    {
        void SetUp() override
        {
            initargidents();
            freeeditors();
            runscript("keymap 97 A; keymap 98 B; keymap 13 RETURN");
            fieldmode = fieldshow;
            focusedgui = nullptr;
        }
        void TearDown() override
        {
            fieldmode = fieldshow;
            freeeditors();
        }
        texteditor &field(int maxy)
        {
            texteditor &e = *useeditor("guikeysfield", editorfocused, true, "");
            e.maxy = maxy;
            return e;
        }
    };
}

TEST_F(guikeys, fieldeditkeys)
{
    struct keycase
    {
        int mode, maxy, code;
        bool down;
        int newmode;           // fieldmode afterwards
        const char *lines;     // the editor's text afterwards
    } cases[] = {
        {fieldedit, 1, SDLK_RETURN, true, fieldcommit, "ab"},    // single line: Return commits
        {fieldedit, 1, SDLK_TAB, true, fieldcommit, "ab"},
        {fieldedit, 1, SDLK_RETURN, false, fieldedit, "ab"},     // releases change nothing
        {fieldedit, -1, SDLK_RETURN, true, fieldedit, "ab|"},    // many lines: Return is a newline
        {fieldedit, -1, SDLK_KP_ENTER, true, fieldcommit, "ab"}, // keypad Enter always commits
        {fieldedit, 1, SDLK_ESCAPE, true, fieldabort, "ab"},
        {fieldedit, 1, SDLK_BACKSPACE, true, fieldedit, "a"},    // other keys edit
        {fieldedit, 1, SDLK_BACKSPACE, false, fieldedit, "ab"},
        {fieldkey, 1, 'a', true, fieldkey, "ab A"},              // key capture: the key's name
        {fieldkey, 1, 'a', false, fieldkey, "ab"},
        {fieldkey, 1, 'z', true, fieldkey, "ab"},                // no name: nothing
        {fieldkey, 1, SDLK_ESCAPE, true, fieldcommit, "ab"},     // Escape ends the capture
    };
    for(const keycase &c : cases)
    {
        texteditor &e = field(c.maxy);
        e.clear("ab");
        e.cx = 2;
        fieldmode = c.mode;
        EXPECT_TRUE(g3d_key(c.code, c.down)) << "every key is taken while a field is edited";
        EXPECT_EQ(fieldmode, c.newmode) << "code " << c.code << " down " << c.down;
        EXPECT_EQ(linesof(e), c.lines) << "code " << c.code << " down " << c.down;
    }

    // Into an empty key field the first name goes without a blank.
    texteditor &e = field(1);
    e.clear("");
    fieldmode = fieldkey;
    g3d_key('b', true);
    g3d_key('a', true);
    EXPECT_EQ(linesof(e), "B A");

    // Typed text goes to the editor only while a text field is edited.
    e.clear("");
    fieldmode = fieldkey;
    EXPECT_FALSE(g3d_input("xy", 2));
    fieldmode = fieldedit;
    EXPECT_TRUE(g3d_input("xy", 2));
    fieldmode = fieldshow;
    EXPECT_FALSE(g3d_input("zz", 2));
    EXPECT_EQ(linesof(e), "xy");

    // No field edited and no panel: keys go on to the console and binds.
    EXPECT_FALSE(g3d_key('a', true));
    EXPECT_FALSE(g3d_key(-4, true));
}
