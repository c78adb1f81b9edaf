// Edit mode as other subsystems read it.
//
// pending: the editing subsystem (`switcheditmode` and its permission checks)
// replaces this interim header.
#pragma once

// True while the local player edits (key binds then use their edit actions).
extern bool editmode;

// Enters or leaves edit mode (leaving is always allowed).
void switcheditmode(bool on);
// The "edittoggle" command: enters or leaves edit mode when the game allows.
void toggleeditmode();
