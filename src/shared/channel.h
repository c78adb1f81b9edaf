// The message channel: how every subsystem reports to the user and the log.
//
// A message is one printf-style line (at most 511 characters of 8-bit text,
// colour codes kept) with a message type. The channel formats it once and hands
// it to every registered sink: the console keeps it in its ring, the log writes
// it to the log file, the shell shows a fatal error in its error window. The
// channel knows no sink by name; sinks register themselves, so code at any
// level can report without depending on the console, the log or the window.
//
// Nothing printed at start-up is lost: the first messages of the run are kept
// (up to `messagebacklogsize`) and delivered, in the order printed, to every
// sink that registers later. Main thread only.
#pragma once

#include <cstdarg>

// Message types (bits 0..26 are usable; the console's filters are 27-bit masks).
enum conmsgtype
{
    conmsginfo = 1,
    conmsgwarning = 2,
    conmsgerror = 4,
    conmsgdebug = 8,
    conmsginit = 16,
    conmsgecho = 32,
    conmsgchat = 256,
    conmsgteamchat = 512,
    conmsggameinfo = 1024,
    conmsgselffrag = 2048,     // frags that involve the local or followed player
    conmsgotherfrag = 4096,    // every other frag
    conmsgteamkill = 8192      // added to a frag message when a team mate was fragged
};

// Prints a printf-style message of the given type to every sink. Never fails;
// text past 511 characters is dropped.
void conprintf(int type, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// conprintf with type 1 (information).
void coninfo(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The common body, for callers that already hold an argument list.
void conprintv(int type, const char *fmt, va_list args);
// conprintf kept out of the log: for a secret the user asked to see (a private
// key), which must not land in the log file.
void conprintnolog(int type, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Reports an error the program cannot continue from: the message (cut at 259
// characters) goes to stderr, then to every sink as a fatal one (the log
// writes it), then to the error window, and the process exits with code 1. A fatal error raised while one is being reported is only
// reported again; a third is not reported at all; every call ends the process.
[[noreturn]] void fatalerror(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// How a message reaches a sink: its type, its text (terminated, at most 511
// characters) and flags saying which sinks should leave it alone.
enum
{
    messagenolog = 1,   // not for the log file (conprintnolog)
    messagefatal = 2    // a fatal error: for the log only; never kept for late sinks
};
typedef void (*messagesink)(int type, const char *text, int flags);

// Registers a sink; it first receives the kept start-up messages, in order,
// then every new one. Call during static start-up, beside the sink's state:
//     static bool registered = addmessagesink(mysink);
bool addmessagesink(messagesink sink);

// The error window: shown for a fatal error after every sink has it (so the
// log holds the message while the window waits for the user). One window; the
// shell registers it during static start-up. Null shows none.
typedef void (*fatalwindow)(const char *text);
bool setfatalwindow(fatalwindow window);

// Messages kept for sinks that register late. Past this count the channel
// stops keeping (the console and the log are in place long before).
enum { messagebacklogsize = 1000 };
