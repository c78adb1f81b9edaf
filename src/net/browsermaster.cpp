// The master server's list in the server browser, and opening the browser.
#include "net/browser.h"
#include "net/master.h"
#include "ui/console.h"

namespace
{
    // Updated from the master in this run: opening the browser asks once.
    bool updatedfrommaster = false;

    // Entries the master list names reach the browser without a password.
    void addmasterentry(const char *name, int port) { addserverentry(name, port, nullptr, false); }
}

static void updatefrommaster()
{
    growarray<char> reply;
    fetchmasterlist(reply);
    if(reply.empty())
    {
        conprintf(conmsgerror, "master server not replying");
        return;
    }
    clearserverentries(false);
    readmasterlist(reply.buf, addmasterentry);
    refreshservers();
    updatedfrommaster = true;
}
COMMAND(updatefrommaster, "");

ICOMMAND(initservers, "", (), {
    selectedserver = nullptr;
    if(autoupdateservers && !updatedfrommaster) updatefrommaster();
});
