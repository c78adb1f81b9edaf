// The window, its GL context and the display settings; the orderly exit.
//
// There is one SDL window with one GL context. It is created with fall-backs
// (depth buffer and multisampling given up one at a time, GL versions from 3.3
// down to 2.0) and replaced as a whole by `resetgl`, which releases every GL
// object of every subsystem first and rebuilds them afterwards. Display
// settings read from the command line and "init.cfg" shape the first window;
// later changes of resolution, depth bits or multisampling wait for the apply
// menu (a pending change), while full screen, gamma and vertical sync act at
// once. "init.cfg" is written at exit with the settings the next start needs.
// Main thread only.
#pragma once

#include "shared/runtime.h"

struct SDL_Window;

// The window (null before creation) and its GL context.
extern SDL_Window *screen;
extern void *glcontext;
// The drawable size in pixels (`screenw`, `screenh`, shared/runtime.h) is
// read back after creation and every resize.
// Desktop size, set at every window creation (read-only variables).
extern int desktopw, desktoph;

// Display settings (script variables).
// (`displaygamma` is the script variable "gamma"; the C name avoids libm's gamma().)
extern int scr_w, scr_h, depthbits, fsaa, fullscreen, fullscreendesktop, displaygamma, vsync, vsynctear;
// Gamma last applied (100 = none) and the swap interval last applied (-1
// unknown, after every window creation).
extern int curgamma, curvsync;

// Kinds of pending change the display and sound settings add.
enum { pendingdisplay = 1, pendingsound = 2 };

// While `initphase` is below `level` records a pending change with that
// description and kind for the apply menu and returns true; else false.
bool initwarning(const char *desc, int level, int type);

// Destroys any window and context and creates both anew. Fatal on failure.
void createwindow();
// Releases the GL context and the window.
void closewindow();
// The exit's form, after the last GL call: the window goes, the context is
// left to the process's end.
void closewindowatexit();
// Switches the window in or out of full-screen mode.
void setfullscreen(bool enable);
void resetfullscreen();

// Gamma: apply `curgamma`; apply the setting at start-up or after a reset;
// return the display to normal brightness (exit, fatal error).
void setgamma();
void restoregamma();
void cleargamma();
// Applies `vsync` and `vsynctear` when the phase allows and a context exists.
void restorevsync();

// Tears down and rebuilds every GL object with a new window and context.
void resetgl();
// Writes "init.cfg" with the display and sound settings.
void writeinitcfg();
// Orderly exit: "init.cfg", the server list, disconnect, "config.cfg",
// `cleanup`, exit code 0.
[[noreturn]] void quit();
// Releases everything the program holds, in order, and shuts SDL down.
void cleanup();
