#include "shared/serverlog.h"

#include <cstring>

#include "shared/channel.h"
#include "shared/charset.h"
#include "shared/containers.h"
#include "shared/files.h"
#include "shared/strings.h"

// Program-long state: the log file and the dedicated server's console ring.
static FILE *logfile = nullptr;
static char logfilebuffer[512]; // line buffer of the open file; outlives every open

static struct
{
    serverconsoleslot slots[serverconsolesize];
    int next;   // slot the next line goes to; the oldest kept line once full
    int count;  // lines kept, at most serverconsolesize
    bool active;
    void (*show)(const serverconsoleslot &);
} serverconsole; // zero-initialised: usable by lines logged during static start-up

FILE *getserverlogfile() { return logfile; }

void closeserverlog()
{
    if(!logfile) return;
    if(logfile != stdout) fclose(logfile);
    logfile = nullptr;
}

void logtostdout()
{
    closeserverlog();
    // Sharing the stream itself keeps log lines and printf output in one order;
    // a second handle on /dev/stdout would truncate and overwrite a redirected file.
    logfile = stdout;
}

void openserverlog(const char *name)
{
    closeserverlog();
    if(!name || !*name) return;
    // The name comes from the user's own command line, so an absolute path is
    // taken as given; a relative one lands in the home folder.
    const char *path = locatefile(name, "w");
    if(!path && name[0] == '/') path = name;
    if(!path) return;
    FILE *f = fopen(path, "w");
    if(!f) return;
    setvbuf(f, logfilebuffer, _IOLBF, sizeof(logfilebuffer));
    logfile = f;
}

void writeserverlog(FILE *file, const char *text)
{
    if(!file || !*text) return;
    // Converted in pieces so any length fits the one output buffer; the line
    // feed rides on the last piece.
    uchar out[512];
    const uchar *src = (const uchar *)text;
    size_t left = strlen(text);
    for(;;)
    {
        size_t used = 0;
        size_t n = charsettoutf8(out, sizeof(out) - 1, src, left, &used);
        src += used;
        left -= used;
        if(!left)
        {
            out[n++] = '\n';
            fwrite(out, 1, n, file);
            return;
        }
        if(n) fwrite(out, 1, n, file);
        else if(!used) return; // cannot happen with room for a whole character; never spin
    }
}

void writelogfilev(const char *fmt, va_list args)
{
    if(!logfile) return;
    static char buf[512];
    vformatbounded(buf, fmt, args, sizeof(buf));
    writeserverlog(logfile, buf);
}

void serverlog(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    if(serverconsole.active)
    {
        serverconsoleslot &slot = serverconsole.slots[serverconsole.next];
        serverconsole.next = (serverconsole.next + 1) % serverconsolesize;
        if(serverconsole.count < serverconsolesize) serverconsole.count++;
        vformatbounded(slot.text, fmt, args, sizeof(slot.text));
        if(logfile) writeserverlog(logfile, slot.text);
        int len = minimum(int(strlen(slot.text)), serverconsoletext - 2);
        slot.text[len++] = '\n';
        slot.text[len] = '\0';
        slot.length = len;
        if(serverconsole.show) serverconsole.show(slot);
    }
    else writelogfilev(fmt, args);
    va_end(args);
}

void startserverconsole(void (*show)(const serverconsoleslot &slot))
{
    serverconsole.active = true;
    serverconsole.show = show;
}

int serverconsolecount() { return serverconsole.count; }

const serverconsoleslot &serverconsoleline(int i)
{
    int oldest = serverconsole.count < serverconsolesize ? 0 : serverconsole.next;
    return serverconsole.slots[(oldest + i) % serverconsolesize];
}

// The log is one of the channel's sinks: every message but the secrets.
static void logsink(int, const char *text, int flags)
{
    if(!(flags & messagenolog)) serverlog("%s", text);
}
static bool logsinkregistered = addmessagesink(logsink);
