// User-interface services the shell's start-up and input pump call.
//
// pending: the user interface (menus, the GUI text editors and cursor)
// replaces this interim header and its placeholders; only what the shell reads
// and calls is declared. Keys go to ui/keys.h, typed text to ui/commandline.h,
// fonts to ui/font.h.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"

// Once a frame: applies the value changes menus queued in the last GUI pass.
void menuprocess();

// A GUI text field; the last of `texteditors` has the text focus. While
// `fieldmode` is 3 or 4 typed text does not go to the focused editor.
struct texteditor
{
    // Inserts text in the game character set at the cursor, within the limits.
    void insert(const char *text, int len);
};
extern growarray<texteditor *> texteditors;
extern int fieldmode;

// The in-world GUIs: how many are queued this frame, whether they take the
// mouse, their cursor (0..1) and its sensitivity.
extern int worldguicount;
extern bool guimousefocus;
extern float guicursorx, guicursory, guisens;
