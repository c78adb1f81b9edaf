// The console: the program's one message channel.
//
// Every subsystem reports through `conprintf` with a message type. Each message
// becomes one console line (at most 511 characters of 8-bit text, colour codes
// kept) held in a ring of 1000 slots, of which at most `maxcon` are in use, and
// the same text is handed to the log. Types are bit flags that the console
// itself never reads except through the filters of its views; a newline inside
// a message is a line break within the same console line.
//
// Main thread only: the ring, the format buffer and the scroll offsets take no
// lock.
#pragma once

#include <cstdarg>

// Message types (bits 0..26 are usable; the filters are 27-bit masks).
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

// Prints a printf-style message of the given type as the newest console line
// and passes it to the log. Never fails; text past 511 characters is dropped.
void conprintf(int type, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// conprintf with type 1 (information).
void coninfo(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The common body, for callers that already hold an argument list.
void conprintv(int type, const char *fmt, va_list args);
// conprintf without the log: for a secret the user asked to see (a private
// key), which must not land in the log file.
void conprintnolog(int type, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// One console line; `text` is an owned 512-byte buffer.
struct conline
{
    char *text;
    int type;
    int time;   // totalmillis when the line was added
};

enum { conringsize = 1000, conlinesize = 512 };

// The ring of console lines. Line 0 is the newest, line count-1 the oldest.
// Only the console changes it; the views read it. Zero-initialised (no
// constructor), so messages printed during static start-up are kept.
struct conlinering
{
    conline slots[conringsize];
    int start;   // slot of the oldest line
    int end;     // slot the next line goes to
    int count;   // lines held

    const conline &line(int i) const { return slots[((end - 1 - i) % conringsize + conringsize) % conringsize]; }
};
extern conlinering conlines;

// How many lines the normal/full console and the mini console are scrolled
// back from the newest line.
extern int conscroll, miniconscroll;

// Settings: most lines kept (10..1000) and the type masks shown by the normal,
// full and mini console.
extern int maxcon, confilter, fullconfilter, miniconfilter;

// Moves a scroll offset by n lines that pass the filter (n > 0 towards older
// lines), stopping at either end of the ring.
void scrollconlines(int &offset, int filter, int n);

// Deletes every console line.
void clearconsole();
