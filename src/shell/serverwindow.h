// The dedicated server in its terminal.
//
// A dedicated server (option "-d") runs without SDL, a window or sound. Its
// loop steps the server, waiting up to 5 milliseconds at a time for network
// events, until SIGINT, SIGTERM or SIGHUP asks it to stop; the process then
// ends with status 0. From the moment `setupserverwindow` runs, every log
// line also fills the console ring of the last 200 lines (net/serverlog.h)
// and is written to standard output as UTF-8, without colour codes and with
// control characters shown as blanks, so that player names and chat in the
// log cannot drive the terminal. Main thread only; the signal handler only
// sets a flag.
#pragma once

#include "net/serverlog.h"

// Set when the dedicated loop starts; the server asks it.
extern bool dedicatedserver;

// Called by the server's start-up when dedicated, before "server-init.cfg":
// starts the console ring and its output, installs the stop signals.
void setupserverwindow();

// The dedicated loop; ends the process with status 0 when a stop signal came.
[[noreturn]] void runserverwindow();

// Writes one ring line to standard output, converted as described above.
void writeserverconsole(const serverconsoleslot &slot);
