// pending: the client connection creates this host when it connects and
// destroys it when it disconnects. Weak so that the real definition wins.
#include "net/client_pending.h"

#include "net/server.h"
#include "ui/console.h"

#define PENDING __attribute__((weak))

PENDING ENetHost *clientnethost = nullptr;
PENDING ENetPeer *serverpeer = nullptr;

PENDING bool isremotegame(bool complain)
{
    bool remote = serverpeer || remoteclientcount > 0;
    if(remote && complain) conprintf(conmsgerror, "operation not available in multiplayer");
    return remote;
}

PENDING void clientreceivepacket(int channel, ENetPacket *packet)
{
    (void)channel;
    (void)packet;
}

PENDING void cancelconnectattempt() {}
PENDING void closeconnection(bool async, bool cleanup)
{
    (void)async;
    (void)cleanup;
}
