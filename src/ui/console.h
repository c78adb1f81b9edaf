// The console: the ring of lines that the message channel fills.
//
// Every subsystem reports through `conprintf` with a message type (the
// channel, shared/channel.h); the console is one of the channel's sinks. Each
// message becomes one console line (at most 511 characters of 8-bit text,
// colour codes kept) held in a ring of 1000 slots, of which at most `maxcon`
// are in use. Types are bit flags that the console itself never reads except
// through the filters of its views; a newline inside a message is a line break
// within the same console line.
//
// Main thread only: the ring and the scroll offsets take no lock.
#pragma once

#include "shared/channel.h"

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
// constructor), so it is usable whenever the channel first delivers.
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
