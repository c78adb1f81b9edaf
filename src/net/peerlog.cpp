/*
 * Limits how often each address can write to the server log. An address's first line goes out at
 * once; later ones overwrite each other in its entry until a new line or a flush finds the
 * interval over. Without regular flushes, the last held line of an address that falls silent stays
 * unwritten.
 */
#include "net/peerlog.h"

#include <cstdarg>
#include <cstdio>

#include "net/serverlog.h"
#include "shell/clock.h"

namespace
{
    enum { interval = 1000, maxaddresses = 1024 };

    // Passed as an argument so that percent signs in the text aren't read as formats.
    void toserverlog(const char *text) { serverlog("%s", text); }

    peerlogger serverpeerlog(toserverlog);
}

void peerlogger::emit(entry &e, long long now)
{
    // With lines at 0, 300 and 600 and a flush at 1000, held is 2: the line from 600 is written
    // with "1 more".
    if(e.held > 1)
    {
        fixedstring text;
        formatfixed(text, "%s (%d more lines of this address left out)", e.text, e.held - 1);
        write(text);
    }
    else write(e.text);
    e.written = now;
    e.held = 0;
}

void peerlogger::line(uint address, long long now, const char *text)
{
    entry *found = nullptr;
    for(entry &e : addresses) if(e.address == address)
    {
        found = &e;
        break;
    }
    if(!found)
    {
        if(addresses.length >= maxaddresses) flush(now);
        if(addresses.length >= maxaddresses)
        {
            // Only a flood from more addresses than this within a second
            // gets here; its lines are the least worth keeping.
            return;
        }
        entry &e = addresses.add();
        e.address = address;
        e.held = 0;
        copybounded(e.text, text);
        emit(e, now);
        return;
    }
    copybounded(found->text, text);
    found->held++;
    if(now - found->written >= interval) emit(*found, now);
}

void peerlogger::flush(long long now)
{
    // Runs backwards because removal moves the last entry, already visited, into slot i.
    for(int i = addresses.length - 1; i >= 0; i--)
    {
        entry &e = addresses[i];
        if(now - e.written < interval) continue;
        // An entry written here stays, keeping its address limited for another interval.
        if(e.held) emit(e, now);
        else
        {
            addresses[i] = addresses.last();
            addresses.pop();
        }
    }
}

void logpeerline(uint address, const char *fmt, ...)
{
    fixedstring text;
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    serverpeerlog.line(address, clockmillis64(), text);
}

void flushpeerlog() { serverpeerlog.flush(clockmillis64()); }
