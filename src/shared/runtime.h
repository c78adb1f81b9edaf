// The running program as every layer sees it: the clocks, the loading bar,
// the stop signal and whether the game is multiplayer.
//
// These belong to the shell and the network, which sit above most of the
// code that needs them; the foundation holds the answer and the layer that
// knows fills it in (the shell's frame clock sets the clocks, the shell draws
// the progress bar and takes the stop signal, the network says whether other
// players are present). Without a registered hook the answer is the quiet one:
// no bar, no stop, not multiplayer. Main thread only.
#pragma once

#include <atomic>
#include <csignal>

// Real time in milliseconds at the start of the current frame: what every
// subsystem means by "now". Set by the shell's frame clock (shell/clock.h).
extern int totalmillis;
// Game time: starts at 0, grows by each frame's game step.
extern int gamemillis;

// The window's drawable size in pixels (0 x 0 without a window). The shell
// sets it after creating the window and at every resize; GL code reads it.
extern int screenw, screenh;

// The loading bar at `fraction` (0..1) with a caption (may be null) and a map
// shot (a GL texture name, 0 for none); `forcebackground` draws the
// remembered background under it. Long work outside the main loop calls it to
// keep the window alive; the shell draws it (shell/loading.h says when).
void showprogress(float fraction, const char *caption = nullptr, unsigned int mapshot = 0,
                  bool forcebackground = false);
typedef void (*progresshook)(float fraction, const char *caption, unsigned int mapshot, bool forcebackground);
bool setprogresshook(progresshook hook);

// The stop signals' flags: lock-free atomics, since the handler may run on any
// of the program's threads and must be seen in order by the main thread.
static_assert(std::atomic<int>::is_always_lock_free, "stop signal flags must be lock-free");

// Set by the stop signals' handler when one asks for the orderly quit.
extern std::atomic<int> quitsignalled;
// What a poll does when the flag is up; the shell registers it.
typedef void (*quithook)();
bool setquitsignalhook(quithook hook);
extern quithook quitsignalhandler;
// Cheap: loops that may run long (scripts, loading) call it often.
// While a script runs (the script engine sets `scriptrunning`), SIGINT sets
// `scriptinterrupted` in place of `quitsignalled`: one flag, so no poll can
// see the quit without the interrupt. The engine takes it at the script's
// next step (`takescriptinterrupt`): the script stops and the program goes
// on, as if no signal had come. A script that ends first leaves the quit to
// go ahead (`passonscriptinterrupt`).
extern std::atomic<int> scriptrunning, scriptinterrupted;
bool takescriptinterrupt();
// Outside scripts, an interrupt no script took becomes the quit it asked for.
// Called when the outermost script ends and by every quit poll (the handler
// may have seen a script that ended meanwhile).
void passonscriptinterrupt();

inline void pollquitsignal()
{
    if(scriptinterrupted) passonscriptinterrupt();
    if(quitsignalled && quitsignalhandler) quitsignalhandler();
}

// True when the game is multiplayer: a remote server is connected or remote
// clients are on the own server. With `complain` it prints "operation not
// available in multiplayer": every command that refuses in multiplayer says
// it through here. The network registers the test.
bool isremotegame(bool complain = false);
typedef bool (*remotegamehook)();
bool setremotegamehook(remotegamehook hook);
