// The main loop and the end of a drawn frame.
//
// Once a frame: read the clock and keep the frame-rate limit, advance real and
// game time, pump input, then each subsystem's per-frame work in a fixed order
// (menus, blend painting, the game, sleep timers, the server, the frame-time
// history, camera, particles, sounds), and unless minimised draw the frame and
// swap. Main thread only.
#pragma once

// Advances `elapsedmillis`, `framestep`, `gamemillis` and `totalmillis` to a
// new clock reading by the game speed, the pause state and whether the game
// is remote.
void advanceclocks(int reading);
// Ends a drawn frame: hands it to the movie recorder, disables the
// immediate-mode layer's attribute arrays and swaps. The main loop passes the
// overlay flag set; loading and background screens pass it clear.
void swapframe(bool overlay);
// One frame of the main loop.
void runframe();
// Runs frames for ever; the program ends through `quit` or a fatal error.
[[noreturn]] void mainloop();
