// pending: the networking subsystem replaces these placeholders (server
// options, the server's host and frame, the client connection). They are weak
// so that a real definition elsewhere in the library takes precedence; until
// then the game runs without a network host and reports unknown options.
#include "net/server.h"

#include <chrono>
#include <thread>

#include "script/script.h"
#include "shell/serverwindow.h"
#include "shell/startup.h"
#include "ui/console.h"

#define PENDING __attribute__((weak))

PENDING bool parseserveroption(const char *arg)
{
    switch(arg[1])
    {
        case 'c': case 'i': case 'j': case 'm': case 'u': return true;
        default: return false;
    }
}

PENDING void setupserver(bool listen, bool dedicated)
{
    (void)listen;
    if(!dedicated) return;
    // The dedicated loop and its console are real; only the host is missing.
    setupserverwindow();
    runscriptfile("server-init.cfg", false);
    runserverwindow();
}

PENDING void serverframe(bool dedicated, int waitmillis)
{
    (void)dedicated;
    // No host to wait on: sleep the wait so that the dedicated loop does not spin.
    if(waitmillis > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitmillis));
}
PENDING void tickservseconds() {}
PENDING bool isremotegame(bool complain) { (void)complain; return false; }
PENDING void saveserverlist() {}
PENDING void cancelconnectattempt() {}
PENDING void closeconnection(bool async, bool cleanup) { (void)async; (void)cleanup; }
PENDING void droplocalclients(int flag) { (void)flag; }
PENDING void shutdownserverhost() {}

namespace server
{
    PENDING void parsegameoptions()
    {
        for(char *arg : gameargs) conprintf(conmsgerror, "unknown command-line option: %s", arg);
    }
}
