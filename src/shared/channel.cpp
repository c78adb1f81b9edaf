#include "shared/channel.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "shared/strings.h"

namespace
{
    struct keptmessage
    {
        int type, flags;
        std::string text;
    };

    // Program-long state. Reached through functions so that messages printed
    // during static start-up, before this file's own statics exist, are kept.
    std::vector<messagesink> &sinks()
    {
        static std::vector<messagesink> list;
        return list;
    }
    std::vector<keptmessage> &backlog()
    {
        static std::vector<keptmessage> kept;
        return kept;
    }

    void deliver(int type, const char *text, int flags)
    {
        std::vector<keptmessage> &kept = backlog();
        if(!(flags & messagefatal) && kept.size() < messagebacklogsize) kept.push_back({type, flags, text});
        // A sink may print in turn; index so that a registration cannot
        // invalidate the walk.
        std::vector<messagesink> &list = sinks();
        for(size_t i = 0; i < list.size(); i++) list[i](type, text, flags);
    }

    void printv(int type, int flags, const char *fmt, va_list args)
    {
        char buf[512];
        vformatbounded(buf, fmt, args, sizeof(buf));
        buf[sizeof(buf) - 1] = '\0';
        deliver(type, buf, flags);
    }
}

bool addmessagesink(messagesink sink)
{
    // Copied first: the sink may print while the kept lines are handed over.
    std::vector<keptmessage> kept = backlog();
    for(const keptmessage &m : kept) sink(m.type, m.text.c_str(), m.flags);
    sinks().push_back(sink);
    return true;
}

void conprintv(int type, const char *fmt, va_list args) { printv(type, 0, fmt, args); }

void conprintf(int type, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    printv(type, 0, fmt, args);
    va_end(args);
}

void coninfo(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    printv(conmsginfo, 0, fmt, args);
    va_end(args);
}

void conprintnolog(int type, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    printv(type, messagenolog, fmt, args);
    va_end(args);
}

// How often `fatalerror` was entered; it only grows, so a fatal error inside
// the fatal path cannot recurse without end.
static int fatalcount = 0;
static fatalwindow fatalwindowhook = nullptr;

bool setfatalwindow(fatalwindow window)
{
    fatalwindowhook = window;
    return true;
}

void fatalerror(const char *fmt, ...)
{
    fatalcount++;
    if(fatalcount <= 2)
    {
        fixedstring msg;
        va_list args;
        va_start(args, fmt);
        vformatbounded(msg, fmt, args, sizeof(msg));
        va_end(args);
        // stderr first: the error window that a sink may show waits for the user.
        fprintf(stderr, "%s\n", msg);
        fflush(stderr);
        deliver(conmsgerror, msg, messagefatal);
        // The window only the first time: a second fatal error may come
        // from the window itself.
        if(fatalcount == 1 && fatalwindowhook) fatalwindowhook(msg);
    }
    // A fatal error raised from inside exit's own clean-up must not run it again.
    if(fatalcount > 1) _exit(1);
    exit(1);
}
