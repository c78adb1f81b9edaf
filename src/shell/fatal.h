// Fatal errors and the crash report: the one way out for errors the program
// cannot continue from.
//
// `fatalerror` (shared/channel.h) logs the message (cut at 259 characters),
// and the shell's error window, one of the channel's sinks, gives the mouse
// and the display back to the desktop, shuts SDL down and shows the message in
// a box when a user can see one (it always goes to stderr); it exits with code
// 1. A fatal error raised while one is being reported is only logged; a third
// is not even logged; every call ends the process.
//
// The crash guard catches hardware faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) on the main thread: on an alternate stack it writes a report (the
// signal and the faulting address, then one "function - file [line]" line per
// stack frame that has a symbol) to the log and stderr and ends the process
// with status 1. The handler uses only async-signal-safe calls: it never
// allocates, formats through printf or calls SDL.
#pragma once

// `fatalerror` itself belongs to the message channel, so that code at any
// level can report; the shell's error window is its sink.
#include "shared/channel.h"

// Installs the crash guard for the rest of the run; call once, early in the
// program (later calls do nothing). Call it again after fork only in a child
// that should have its own.
void installcrashguard();
