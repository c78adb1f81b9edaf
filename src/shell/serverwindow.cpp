// The dedicated server's loop and its console on standard output.
#include "shell/serverwindow.h"

#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "net/server.h"
#include "shared/charset.h"
#include "shell/clock.h"
#include "shell/quitsignal.h"

bool dedicatedserver = false;

namespace
{
    // Writes all of it, going on after interruptions; gives up on other errors.
    void writeall(const uchar *data, size_t len)
    {
        while(len)
        {
            ssize_t n = write(STDOUT_FILENO, data, len);
            if(n < 0)
            {
                if(errno == EINTR) continue;
                return;
            }
            data += n;
            len -= size_t(n);
        }
    }
}

void writeserverconsole(const serverconsoleslot &slot)
{
    // The slot ends with its own line feed; every other control character
    // left after the conversion becomes a blank (tabs stay).
    const uchar *src = (const uchar *)slot.text;
    size_t left = strnlen(slot.text, sizeof(slot.text));
    if(left && src[left - 1] == '\n') left--;
    uchar out[512];
    while(left)
    {
        size_t used = 0;
        size_t n = charsettoutf8(out, sizeof(out), src, left, &used);
        if(!used) break; // cannot happen with room for a whole character; never spin
        src += used;
        left -= used;
        for(size_t i = 0; i < n; i++) if(out[i] < 0x20 && out[i] != '\t') out[i] = ' ';
        writeall(out, n);
    }
    writeall((const uchar *)"\n", 1);
}

void setupserverwindow()
{
    // A closed terminal stops the server as Ctrl+C does.
    for(int sig : { SIGINT, SIGTERM, SIGHUP }) addquitsignal(sig);
    startserverconsole(writeserverconsole);
}

void runserverwindow()
{
    dedicatedserver = true;
    serverlog("dedicated server started, waiting for clients...");
    // A higher priority needs privileges the server usually lacks; it runs
    // all the same.
    setpriority(PRIO_PROCESS, 0, -10);
    for(;;)
    {
        // The server has no configuration to write: a stop signal ends it.
        passonscriptinterrupt();
        if(quitsignalled) exit(EXIT_SUCCESS);
        checkclockrebase();
        serverframe(true, 5);
    }
}
