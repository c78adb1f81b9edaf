// The frame clock: real time, game time and the frame-rate limit.
//
// Two clocks drive the program. Real time (`totalmillis`) is read once at the
// start of every frame and is what every subsystem means by "now". Game time
// (`gamemillis`) advances by each frame's step: the real time that passed,
// scaled by the game speed in percent, with the remainder of that division
// carried to the next frame, capped in local play and standing still while the
// game is paused. Inside, the clock counts in 64 bits; the int globals are
// derived from it and re-based long before they could overflow (see
// `addclockrebase`). Main thread only.
#pragma once

// `totalmillis` (real time in milliseconds at the start of the current frame)
// and `gamemillis` (game time) live in the foundation, which every layer
// reads; the clock here sets them.
#include "shared/runtime.h"

// Real milliseconds since the previous frame, and game milliseconds this frame.
extern int elapsedmillis, framestep;
// Remainder of the game-speed division carried to the next frame (-99..99).
extern int stepcarry;
// False while a frame is being drawn: loading screens draw only between frames.
extern bool betweenframes;
// Set after every drawn frame; the background screens clear it.
extern bool renderedframe;
// The window is minimised: the loop runs but draws nothing (set by the pump).
extern bool minimized;

// Settings of the clock and the limiter.
extern int maxfps, menufps, clockerror, clockfix;

// The clock now, in the int range of `totalmillis`; never less than
// `totalmillis` (the clock does not run backwards).
int clockmillis();
// The 64-bit clock behind it: milliseconds of run time, never re-based.
long long clockmillis64();

// Code that keeps `totalmillis` stamps across frames and must stay correct on
// a server that runs for weeks registers here: when the int clock nears its
// limit it is moved back by `shift` milliseconds and every hook subtracts the
// same shift from its stamps, so differences between stamps keep their value.
// Keepers register where they keep the stamps, during static start-up:
//     static bool rebased = addclockrebase(myhook);
typedef void (*clockrebasehook)(int shift);
bool addclockrebase(clockrebasehook hook);
// Re-bases now when the int clock is past its threshold; the main loop and the
// dedicated server's loop call it between frames. Returns the shift applied
// (0 when none).
int checkclockrebase();
// Threshold and shift of the re-basing (2^30 ms, about 12 days).
enum { clockrebaselimit = 1 << 30 };
// A stamp moved back by a shift, kept no lower than `floor`: stamps older
// than one re-base are long expired, and the floor keeps them from running
// below the int range after many re-bases (or below a keeper's "none" value).
inline int rebasedstamp(int stamp, int shift, int floor)
{
    return (long long)stamp - floor <= shift ? floor : stamp - shift;
}

// The frame-rate limit in force: `maxfps`, or the menu limit while the main
// menu is up or the window is minimised. 0 = none.
int framelimitrate(bool inmenu, bool isminimized);
// How long to wait so that a frame whose clock reading is `reading` keeps the
// given limit; carries the remainder of 1000 / limit in the limiter's state.
// 0 or less means no wait.
int framelimitdelay(int limit, int reading);
// Waits (whole milliseconds, never busy) so that the frame rate stays under
// the limit, and advances the frame's clock reading by the time waited.
void framelimit(int &reading);

// One game-time step: n = elapsed x speed + carry; the step is n / 100 and the
// carry what remains. The step is capped at 200 unless the game is remote and
// is 0 while paused (the carry is kept all the same).
int gametimestep(int elapsed, int speed, int &carry, bool remote, bool paused);

// The 60-frame history of frame times (each 1..1000 ms) for the frame-rate
// display.
enum { fpshistorysize = 60 };
extern int fpshistory[fpshistorysize], fpspos, framecount;
void resetfpshistory();
// Records one frame time (clamped to 1..1000) after the first frame.
void recordframetime(int millis);
// Average frame rate and the best and worst deviation from it.
void fpsstats(int &avg, int &bestdiff, int &worstdiff);
// The frame rate: 1000 / the latest frame time when `latest`, else the average.
int currentfps(bool latest);

// Sets `totalmillis` and the game clock to the start of a run (tests and
// start-up): everything 0, the history filled with 1.
void resetclocks();
