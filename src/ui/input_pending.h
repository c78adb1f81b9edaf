// User-interface services the shell's start-up and input pump call.
//
// pending: the user interface (menus, the GUI fields and cursor)
// replaces this interim header and its placeholders; only what the shell reads
// and calls is declared. Keys go to ui/keys.h, typed text to ui/commandline.h,
// fonts to ui/font.h.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"

// Once a frame: applies the value changes menus queued in the last GUI pass.
void menuprocess();

// The GUI's field editing state: while it is 3 (no field edited) or 4 (a key
// field captures keys) typed text does not go to the focused text editor.
extern int fieldmode;

// The in-world GUIs: how many are queued this frame, whether they take the
// mouse, their cursor (0..1) and its sensitivity.
extern int worldguicount;
extern bool guimousefocus;
extern float guicursorx, guicursory, guisens;
