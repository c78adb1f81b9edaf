// Server options from the command line and the server's start-up.
#include <cstdlib>

#include "net/gameserver.h"
#include "net/master.h"
#include "net/server.h"
#include "script/script.h"
#include "shell/serverwindow.h"
#include "ui/console.h"

bool parseserveroption(const char *arg)
{
    // Refusing a bare "-" here ensures that value points at worst to the terminator, so an option
    // without a value reads as an empty string.
    if(arg[0] != '-' || !arg[1]) return false;
    const char *value = &arg[2];
    switch(arg[1])
    {
        case 'c': setvar("maxclients", atoi(value)); return true;
        case 'i': setsvar("serverip", value); return true;
        case 'j': setvar("serverport", atoi(value)); return true;
        case 'm':
            setsvar("mastername", value);
            // "-m" without a name clears the master server's name and switches the listing off as
            // well.
            setvar("updatemaster", *value ? 1 : 0);
            return true;
        case 'u': setvar("serveruprate", atoi(value)); return true;
        default: return false;
    }
}

void setupserver(bool listen, bool dedicated)
{
    if(dedicated) setupserverwindow();
    // Has to run before the host is created, which reads the port, address and client limit that
    // the script may set.
    runscriptfile("server-init.cfg", false);
    if(listen) createserverhost(dedicated);
    server::resetmapstate();
    if(!listen) return;
    dedicatedserver = dedicated;
    registerwithmaster();
    if(dedicated) runserverwindow();
    coninfo("listen server started");
}
