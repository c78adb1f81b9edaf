// Stop signals: SIGTERM and SIGINT ask the program to end (SIGINT ends a
// running script instead, below).
//
// The first one only raises a flag; the program quits in order (`quit`, so
// "init.cfg" and the configuration are written) at its next poll: the start
// of a frame, a loading screen or a step of a script, so a client busy in an
// endless script loop or a long load ends too. Polls are not honoured before
// the user's configuration has been read in full (`allowquitsignal`): writing
// it back earlier would lose settings. A second signal within
// `quitsignalgrace` seconds of the first ends the program at once, from the
// handler: the terminal settings seen at start-up and normal brightness come
// back, nothing is written, and the process ends by that signal. The handler
// itself only sets flags or, on that second signal, restores and exits.
#pragma once

#include <csignal>

// The flag and the poll are in the foundation, so that scripts and loaders
// below the shell can poll; the shell registers what a poll does.
#include "shared/runtime.h"

enum { quitsignalgrace = 5 };

// Installs the handler for SIGTERM and SIGINT and notes the terminal's
// settings when standard input is one. Call once, before SDL starts (SDL then
// keeps its own handlers out). Main thread.
void installquitsignals();
// Sends one more signal to the same handler (the dedicated server adds
// SIGHUP).
void addquitsignal(int sig);
// From now on a poll may quit: start-up calls it once the configuration ran.
void allowquitsignal();
// Quits in order when a stop signal came and quitting is allowed; else
// returns at once. Cheap: loops that may run long call it often.
void handlequitsignal();
