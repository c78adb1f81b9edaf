// Client slots: who is connected to the own server, and how clients leave.
#include <climits>

#include <enet/enet.h>

#include "game/session.h"
#include "net/gameserver.h"
#include "net/messages.h"
#include "net/peerlog.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "shared/packing.h"
#include "shared/strings.h"
#include "ui/menus.h"

// Indexed by client number. A slot is never taken out while the program runs, only marked free, so
// numbers and indices stay equal.
growarray<netclientslot *> netclientslots;
int localclientcount = 0, remoteclientcount = 0;

namespace
{
    // The slots live as long as the program: they go with the table at exit.
    struct slotsatexit
    {
        // The object is declared after netclientslots, so it is destroyed first and the table
        // still exists here.
        ~slotsatexit()
        {
            for(netclientslot *slot : netclientslots)
            {
                server::deleteservplayer(slot->record);
                delete slot;
            }
            netclientslots.shrink(0);
        }
    } freeslots;
}

namespace
{
    // Client numbers from 128 up belong to bots.
    enum { maxclientslots = 128 };

    // The order must follow the disconnect reason numbers. Null means no reason to give, and
    // callers then print the shorter line.
    const char *const reasontexts[numdisconnectreasons] = {
        nullptr, "end of packet", "server is in local mode", "kicked/banned", "message error", "ip is banned",
        "server is in private mode", "server FULL", "connection timed out", "overflow", "invalid password",
    };

    // A free slot is returned too, so callers that need a client must look at the kind.
    netclientslot *slotof(int n)
    {
        return n >= 0 && n < netclientslots.length ? netclientslots[n] : nullptr;
    }

    netclientslot *firstlocalslot()
    {
        for(netclientslot *slot : netclientslots) if(slot->kind == slotlocal) return slot;
        return nullptr;
    }

    // The common part of dropping one remote client. Only a player's drop
    // is told to the players: a peer that never joined is news to nobody,
    // and peers dropped over and over would flood them.
    void disconnectslot(netclientslot &slot, int reason)
    {
        // Both are read now because freeclientslot deletes the record and clears the peer.
        bool joined = slot.record && slot.record->joined;
        uint address = slot.peer->address.host;
        enet_peer_disconnect(slot.peer, enet_uint32(reason));
        server::onclientleft(slot.number);
        freeclientslot(slot);
        const char *why = disconnectreasontext(reason);
        fixedstring text;
        // The hostname is still there, as freeclientslot does not touch it.
        if(why) formatfixed(text, "client (%s) disconnected because: %s", slot.hostname, why);
        else formatfixed(text, "client (%s) disconnected", slot.hostname);
        logpeerline(address, "%s", text);
        if(joined) sendformatted(-1, channelmessages, "ris", msgservertext, text);
    }

    void parsefrom(netclientslot &slot, int channel, ENetPacket *packet)
    {
        bytebuf p(packet->data, int(minimum(packet->dataLength, size_t(INT_MAX))));
        server::parseclientpacket(slot.number, channel, p, packet->flags);
        // dropclient looks at the kind again, so a local client stays, and one that the parsing
        // already dropped is not dropped twice.
        if(p.overread()) dropclient(slot.number, disconnectendofpacket);
    }
}

const char *disconnectreasontext(int reason)
{
    return reason >= 0 && reason < numdisconnectreasons ? reasontexts[reason] : nullptr;
}

// Takes the lowest free number, or adds a slot while there are fewer than 128, giving numbers
// 0..127; null when all are taken. The caller fills in the hostname and, for a remote client, the
// peer.
netclientslot *addclientslot(int kind)
{
    netclientslot *slot = nullptr;
    for(netclientslot *s : netclientslots) if(s->kind == slotfree)
    {
        slot = s;
        break;
    }
    if(!slot)
    {
        if(netclientslots.length >= maxclientslots) return nullptr;
        slot = new netclientslot;
        slot->number = netclientslots.length;
        netclientslots.add(slot);
    }
    slot->record = server::newservplayer();
    slot->kind = kind;
    slot->peer = nullptr;
    if(kind == slotlocal) localclientcount++;
    else if(kind == slotremote) remoteclientcount++;
    return slot;
}

// Undoes addclientslot, so the counts stay equal to the slots of each kind; a slot already free is
// left alone, which keeps them from being lowered twice.
void freeclientslot(netclientslot &slot)
{
    if(slot.kind == slotfree) return;
    if(slot.kind == slotlocal) localclientcount--;
    else if(slot.kind == slotremote)
    {
        remoteclientcount--;
        // The peer lives on until ENet has finished the disconnect; without its data, later events
        // on it cannot lead to a slot that may hold a new client by then.
        if(slot.peer) slot.peer->data = nullptr;
    }
    slot.kind = slotfree;
    slot.peer = nullptr;
    server::deleteservplayer(slot.record);
    slot.record = nullptr;
}

void servreceivepacket(int n, int channel, ENetPacket *packet)
{
    if(netclientslot *slot = slotof(n)) parsefrom(*slot, channel, packet);
}

void dropclient(int n, int reason)
{
    netclientslot *slot = slotof(n);
    if(slot && slot->kind == slotremote) disconnectslot(*slot, reason);
}

void dropremoteclients(int reason)
{
    for(int i = 0; i < netclientslots.length; i++)
        if(netclientslots[i]->kind == slotremote) disconnectslot(*netclientslots[i], reason);
}

void addlocalclient()
{
    netclientslot *slot = addclientslot(slotlocal);
    if(!slot) return;
    copybounded(slot->hostname, "local", sizeof(slot->hostname));
    game::gameconnect(false);
    server::localconnect(slot->number);
}

void droplocalclients(bool cleanup)
{
    int dropped = 0;
    for(int i = 0; i < netclientslots.length; i++)
    {
        netclientslot &slot = *netclientslots[i];
        if(slot.kind != slotlocal) continue;
        // The server is told first, while the record still exists.
        server::clientdisconnect(slot.number);
        freeclientslot(slot);
        dropped++;
    }
    // Without a local client the game is not reset and the menu stays as it is.
    if(!dropped) return;
    game::resetonleave(cleanup);
    mainmenu = 1;
}

void localclienttoserver(int channel, ENetPacket *packet)
{
    if(netclientslot *slot = firstlocalslot()) parsefrom(*slot, channel, packet);
}

// 0 stands for a number out of range, a free slot, a local client or a remote one without a peer.
uint getclientip(int n)
{
    const netclientslot *slot = slotof(n);
    return slot && slot->kind == slotremote && slot->peer ? slot->peer->address.host : 0;
}

ENetPeer *getclientpeer(int n)
{
    const netclientslot *slot = slotof(n);
    return slot && slot->kind == slotremote ? slot->peer : nullptr;
}

server::servplayer *getclientrecord(int n)
{
    const netclientslot *slot = slotof(n);
    return slot && slot->kind != slotfree ? slot->record : nullptr;
}

// A free slot still gives the name of its last client; null comes only for a number out of range.
const char *getclienthostname(int n)
{
    const netclientslot *slot = slotof(n);
    return slot ? slot->hostname : nullptr;
}

bool hasremoteclients() { return remoteclientcount > 0; }
bool haslocalclients() { return localclientcount > 0; }
