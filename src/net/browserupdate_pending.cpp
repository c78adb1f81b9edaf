// pending: the server browser's `updatefrommaster`, which also clears the
// entries it does not keep before it adds the master's and refreshes them
// after; until the browser keeps a list the master's entries go straight to
// `addserverentry`.
#include "net/browser_pending.h"
#include "net/master.h"
#include "ui/console.h"

static void addmasterentry(const char *name, int port) { addserverentry(name, port, "", false); }

static void updatefrommaster()
{
    growarray<char> reply;
    fetchmasterlist(reply);
    if(reply.empty()) conprintf(conmsgerror, "master server not replying");
    else readmasterlist(reply.buf, addmasterentry);
}
COMMAND(updatefrommaster, "");
