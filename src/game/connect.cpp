// Joining and leaving a server: the connect hook, the intro answering the
// server's greeting, and the reset when the connection ends.
#include "game/session.h"

#include <climits>
#include <cstring>

#include <enet/enet.h>

#include "edit/editmode.h"
#include "game/authkeys.h"
#include "game/mapchange.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "net/client.h"
#include "net/joining.h"
#include "net/messages.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "ui/console.h"

// Opens and closes a session with a server and holds the state the two ends share. gameconnect
// notes whether the server is remote, sendintro answers it with the player's name, model, password
// hash and account, and resetonleave puts that state back to its defaults. sessionid must be set
// before sendintro runs, because the hash is made from it and the client number.
int gamespeed = 100;

namespace game
{
    int sessionid = 0;
    fixedstring servdesc = "", servauth = "";
    int curmastermode = 0;
    bool ispaused = false;
    bool demoplayback = false;
    growarray<int> ignorelist;
    int nextmode = INT_MAX;
    char connectpassword[260] = "";

    namespace
    {
        // Welcomed by the server; the session is with a remote server.
        bool connected = false, remote = false;
        // Disconnect resets so far.
        int leaves = 0;
    }

    int leavecount() { return leaves; }

    bool isconnected() { return connected; }
    bool isremote() { return remote; }
    void setconnected() { connected = true; }

    bool isignored(int cn)
    {
        for(int i : ignorelist)
            if(i == cn) return true;
        return false;
    }

    void setconnectpassword(const char *password) { copybounded(connectpassword, password ? password : "", sizeof(connectpassword)); }

    void clearconnectpassword()
    {
        // Volatile, so that the compiler does not drop the wipe of a buffer it
        // may see as dead.
        volatile char *p = connectpassword;
        for(size_t i = 0; i < sizeof(connectpassword); i++) p[i] = 0;
    }

    void gameconnect(bool remoteserver)
    {
        remote = remoteserver;
        if(editmode) switcheditmode(true);
    }

    void sendintro()
    {
        if(!localgameplayer) return;
        packetwriter p(messagebufsize, ENET_PACKET_FLAG_RELIABLE);
        if(!p.packet) return;
        p.packint(msgconnect);
        p.packstring(localgameplayer->name);
        p.packint(localgameplayer->playermodelindex);
        char answer[49] = "";
        if(connectpassword[0]) server::passwordhash(localgameplayer->clientnum, sessionid, connectpassword, answer);
        // Wiped whether or not a hash was made, so another intro sends an empty answer unless
        // setconnectpassword is called again.
        clearconnectpassword();
        p.packstring(answer);
        // An account is offered only if the server gave a domain and autoauth is on. Otherwise two
        // empty strings take its place, so the packet has the same fields either way.
        authkey *key = servauth[0] && autoauth ? findauthkey(servauth) : nullptr;
        if(key)
        {
            // At least 1, so that a key used while gamemillis is 0 does not store 0.
            key->lastauth = maximum(gamemillis, 1);
            p.packstring(key->domain);
            p.packstring(key->name);
        }
        else
        {
            p.packstring("");
            p.packstring("");
        }
        sendpackettoserver(p.finishpacket(), channelmessages);
    }

    void resetonleave(bool cleanup)
    {
        // Has to come before remote is cleared below, since the test reads it.
        if(remote && following >= 0)
        {
            following = -1;
            coninfo("follow off");
        }
        leaves++;
        ignorelist.shrink(0);
        remote = connected = false;
        gameplayer *d = localgameplayer;
        if(d) d->clientnum = -1;
        sessionid = 0;
        curmastermode = 0;
        resetmessagequeue();
        if(d) d->reset();
        senditemspending = sendcrcpending = false;
        demoplayback = false;
        ispaused = false;
        gamespeed = 100;
        if(d)
        {
            d->lifesequence = 0;
            d->state = statealive;
            d->privilege = 0;
        }
        clearclients(false);
        if(cleanup)
        {
            // INT_MAX is also the starting value of nextmode, so after a cleanup no mode is
            // chosen.
            activemode = nextmode = INT_MAX;
            curmapname[0] = '\0';
        }
    }
}
