// User-interface services the shell's main loop calls.
//
// pending: the menus replace this interim header and its placeholder; only
// what the main loop calls is declared. Keys go to ui/keys.h, typed text to
// ui/commandline.h, fonts to ui/font.h, the GUI to ui/gui.h.
#pragma once

// Once a frame: applies the value changes menus queued in the last GUI pass.
void menuprocess();
