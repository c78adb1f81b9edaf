// pending: the game client replaces these placeholders (frame update, map
// start). They are weak so that a real definition takes precedence; until
// then nothing moves, and a start map is only read into the world, without a
// game mode or a server.
#include "game/game_pending.h"

#include "game/messagequeue.h"
#include "game/players.h"
#include "net/client.h"
#include "world/mapfile.h"

#define PENDING __attribute__((weak))

PENDING int gamespeed = 100;

namespace game
{
    PENDING bool ispaused = false;

    PENDING void afterconfig() {}
    PENDING void loadstartmap(const char *name) { readmapfile(name); }
    // The network is still served each frame: received, and sent once the
    // local player has a client number.
    PENDING void frameupdate()
    {
        serviceclientconnection();
        if(localgameplayer && localgameplayer->clientnum >= 0) networktick(false);
    }
    PENDING bool mayedit() { return true; }
    PENDING void sendmapvar(ident *id) { (void)id; }
    PENDING void gameconnect(bool remote) { (void)remote; }
    PENDING void resetonleave(bool cleanup) { (void)cleanup; }
    PENDING void receivepacket(int channel, bytebuf &p)
    {
        (void)channel;
        (void)p;
    }
    PENDING void setconnectpassword(const char *password) { (void)password; }
    PENDING void teleporteffects(gameplayer *d, int teleport, int destination, bool local)
    {
        (void)d;
        (void)teleport;
        (void)destination;
        (void)local;
    }
    PENDING void jumppadeffects(gameplayer *d, int pad, bool local)
    {
        (void)d;
        (void)pad;
        (void)local;
    }
    PENDING int smoothmove = 75, smoothdist = 32;
    PENDING void clearconnectpassword() {}
}
