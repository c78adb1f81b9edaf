// pending: the game server replaces these placeholders. Until its parser
// exists a packet is read as a run of packed integers, so that a packet cut
// inside one is found and its sender dropped; info queries are answered with
// the bare echo of the request.
#include "net/gameserver_pending.h"

#include "game/tables.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "ui/console.h"

#define PENDING __attribute__((weak))

namespace server
{
    namespace
    {
        void setuprecord(int n)
        {
            servplayer *ci = getclientrecord(n);
            if(!ci) return;
            ci->clientnumber = ci->hostnumber = n;
            ci->connecttime = totalmillis;
            ci->sessionid = newsessionid();
        }
    }

    PENDING void advanceframe() {}

    PENDING int clientconnect(int n)
    {
        setuprecord(n);
        if(!validmode(gamemode) || modehas(gamemode, modeflaglocal)) return disconnectlocalmode;
        return 0;
    }

    PENDING void localconnect(int n)
    {
        setuprecord(n);
        if(servplayer *ci = getclientrecord(n)) ci->islocal = true;
    }

    PENDING void clientdisconnect(int n) { onclientleft(n); }
    PENDING void onclientleft(int n) { (void)n; }

    PENDING bool allowbroadcast(int n)
    {
        const servplayer *ci = getclientrecord(n);
        return ci && ci->joined;
    }

    PENDING int scaletime() { return 100; }
    PENDING bool ispaused() { return false; }
    PENDING bool sendworldstateifdue(bool force) { (void)force; return false; }

    PENDING void parseclientpacket(int sender, int channel, bytebuf &p)
    {
        (void)sender;
        (void)channel;
        while(p.remaining() > 0) p.unpackint();
    }

    PENDING void answerinfoquery(bytebuf &request, bytebuf &reply)
    {
        (void)request;
        sendinforeply(reply);
    }

    PENDING void recorddemopacket(int channel, const unsigned char *data, int length)
    {
        (void)channel;
        (void)data;
        (void)length;
    }
    PENDING void stopdemoplayback() {}
    PENDING void resetmapstate() {}

    PENDING void parsegameoptions()
    {
        for(char *arg : gameargs) conprintf(conmsgerror, "unknown command-line option: %s", arg);
    }
}
