#include "ui/console.h"

#include "script/script.h"
#include "shared/containers.h"
#include "shared/strings.h"
#include "shell/clock.h"
#include "ui/consoleviews.h"

// Program-long state: the ring of lines and the views' scroll offsets.
conlinering conlines;
int conscroll = 0, miniconscroll = 0;

// Lowering the limit drops the oldest lines, the same ones a new message would
// push out: the lines just printed (often the reason for looking) stay.
static void trimconlines(int keep)
{
    while(conlines.count > keep)
    {
        conline &l = conlines.slots[conlines.start];
        deletearray(l.text);
        conlines.start = (conlines.start + 1) % conringsize;
        conlines.count--;
    }
}

VARFP(maxcon, 10, 200, 1000, trimconlines(maxcon));
HVARP(confilter, 0, 0x7FFFFFF, 0x7FFFFFF);
HVARP(fullconfilter, 0, 0x7FFFFFF, 0x7FFFFFF);
HVARP(miniconfilter, 0, 0, 0x7FFFFFF);

// Line times are `totalmillis` stamps. The floor keeps a line's age within
// the int range however many re-bases it lives through; it is long faded.
static void rebaseconlines(int shift)
{
    for(conline &l : conlines.slots) l.time = rebasedstamp(l.time, shift, -clockrebaselimit / 2);
}
static bool conlinesrebased = addclockrebase(rebaseconlines);

void clearconsole() { trimconlines(0); }
COMMAND(clearconsole, "");

// The console's ring is a sink of the message channel: every message but a
// fatal one (the program is gone before it could be read) becomes a line.
static void consolesink(int type, const char *text, int flags)
{
    if(flags & messagefatal) return;

    // Under the limit a line gets a fresh buffer; at the limit the oldest
    // line's buffer is reused, so a full ring allocates nothing. (maxcon is
    // still 0 for a message delivered before its registration ran.)
    char *line;
    if(conlines.count < maxcon || !conlines.count)
    {
        line = new char[conlinesize];
        line[0] = '\0';
    }
    else
    {
        conline &oldest = conlines.slots[conlines.start];
        line = oldest.text;
        oldest.text = nullptr;
        conlines.start = (conlines.start + 1) % conringsize;
        conlines.count--;
    }
    conline &l = conlines.slots[conlines.end];
    conlines.end = (conlines.end + 1) % conringsize;
    if(conlines.count < conringsize) conlines.count++;
    l.text = line;
    l.type = type;
    l.time = totalmillis;
    copybounded(l.text, text, conlinesize);
}
static bool consoleregistered = addmessagesink(consolesink);

void scrollconlines(int &offset, int filter, int n)
{
    int last = conlines.count - 1;
    offset = last < 0 ? 0 : clampvalue(offset, 0, last);
    int dir = n > 0 ? 1 : -1, steps = n > 0 ? n : -n;
    for(int counted = 0; counted < steps;)
    {
        offset += dir;
        if(offset < 0 || offset > last)
        {
            offset = last < 0 ? 0 : clampvalue(offset, 0, last);
            break;
        }
        if(conlines.line(offset).type & filter) counted++;
    }
}

ICOMMAND(conskip, "i", (int *n), scrollconlines(conscroll, fullconsole ? fullconfilter : confilter, *n));
ICOMMAND(miniconskip, "i", (int *n), scrollconlines(miniconscroll, miniconfilter, *n));
