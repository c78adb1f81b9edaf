/*
 * Runs the client's side of one ENet connection. connectserver starts an attempt on
 * connectingpeer, and serviceclientconnection turns the host's events into a connected server, a
 * failed attempt or packets for the game. On success the peer moves to serverpeer, and a server
 * connected before is left only then. Both peers belong to clientnethost, so it is destroyed only
 * when neither is in use. disconnectmillis marks a disconnect that was asked for and not yet
 * answered; until the answer, arriving packets are dropped.
 */
#include "net/client.h"

#include <climits>
#include <cstring>

#include <enet/enet.h>

#include "game/session.h"
#include "net/browser.h"
#include "net/messages.h"
#include "net/resolver.h"
#include "net/server.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "ui/menus.h"

ENetHost *clientnethost = nullptr;
ENetPeer *serverpeer = nullptr, *connectingpeer = nullptr;

namespace
{
    enum { defaultport = 28785, attemptinterval = 3000, maxattempts = 3 };

    // The pending attempt's last tick and tick count; when this client asked
    // the server to disconnect (0: not disconnecting).
    int connectmillis = 0, connectattempts = 0, disconnectmillis = 0;

    // Frees the host's peers with it, so callers clear serverpeer and connectingpeer first.
    void destroyclienthost()
    {
        if(!clientnethost) return;
        enet_host_destroy(clientnethost);
        clientnethost = nullptr;
    }

    void rebasetimers(int shift)
    {
        connectmillis = rebasedstamp(connectmillis, shift, INT_MIN);
        if(disconnectmillis) disconnectmillis = rebasedstamp(disconnectmillis, shift, 1);
    }
    bool rebased = addclockrebase(rebasetimers);
}

static void setclientrate();
static void setclientthrottle();
VARF(rate, 0, 0, 1024, setclientrate());
VARF(throttle_interval, 0, 5, 30, setclientthrottle());
VARF(throttle_accel, 0, 2, 32, setclientthrottle());
VARF(throttle_decel, 0, 2, 32, setclientthrottle());
SVARP(connectname, "");
VARP(connectport, 0, 0, 0xFFFF);

// ENet takes bytes per second, so a rate of 8 gives 8 * 1024 = 8192 each way, and 0 sets no limit.
static void setclientrate()
{
    if(clientnethost && serverpeer) enet_host_bandwidth_limit(clientnethost, enet_uint32(rate) * 1024, enet_uint32(rate) * 1024);
}

// The interval is set in seconds and ENet takes milliseconds: 5 becomes 5000. Without a server
// there is nothing to set, so the connect event calls this again.
static void setclientthrottle()
{
    if(serverpeer)
        enet_peer_throttle_configure(serverpeer, enet_uint32(throttle_interval) * 1000, enet_uint32(throttle_accel),
                                     enet_uint32(throttle_decel));
}

// The foundation's one answer to "is this multiplayer?" (isremotegame).
static bool remotegamenow() { return serverpeer || remoteclientcount > 0; }
static bool remotegamehookset = setremotegamehook(remotegamenow);

bool checkconnected(bool attempt, bool local)
{
    return serverpeer || (attempt && connectingpeer) || (local && haslocalclients());
}

const ENetAddress *connectedaddress() { return serverpeer ? &serverpeer->address : nullptr; }

void cancelconnectattempt()
{
    if(!connectingpeer) return;
    game::clearconnectpassword();
    // After a disconnect event ENet has already reset the peer; otherwise the reset drops it
    // without telling the server.
    if(connectingpeer->state != ENET_PEER_STATE_DISCONNECTED) enet_peer_reset(connectingpeer);
    connectingpeer = nullptr;
    // The host may still carry the server that is connected while another is tried.
    if(!serverpeer) destroyclienthost();
}

void connectserver(const char *name, int port, const char *password)
{
    if(connectingpeer)
    {
        coninfo("aborting connection attempt");
        cancelconnectattempt();
    }
    if(port <= 0) port = defaultport;
    ENetAddress address;
    address.port = enet_uint16(port);
    if(name)
    {
        // reconnect passes connectname itself, and this test keeps setsvar from replacing the
        // string that name points to.
        if(strcmp(connectname, name)) setsvar("connectname", name);
        if(connectport != port) setvar("connectport", port);
        addserverentry(name, port, password && *password ? password : nullptr, false);
        coninfo("attempting to connect to %s:%d", name, port);
        if(!resolvehostwait(name, address))
        {
            conprintf(conmsgerror, "\f3could not resolve server %s", name);
            return;
        }
    }
    else
    {
        // With the name emptied, reconnect reports no previous connection after a LAN attempt.
        setsvar("connectname", "");
        setvar("connectport", 0);
        coninfo("attempting to connect over LAN");
        address.host = ENET_HOST_BROADCAST;
    }
    if(!clientnethost)
    {
        // Two peers allow a new attempt while a server is still connected.
        clientnethost = enet_host_create(nullptr, 2, numchannels, enet_uint32(rate) * 1024, enet_uint32(rate) * 1024);
        if(!clientnethost)
        {
            conprintf(conmsgerror, "\f3could not connect to server");
            return;
        }
        // With 0 ENet refuses every incoming connection request.
        clientnethost->duplicatePeers = 0;
    }
    connectingpeer = enet_host_connect(clientnethost, &address, numchannels, 0);
    enet_host_flush(clientnethost);
    connectmillis = totalmillis;
    connectattempts = 0;
    game::setconnectpassword(password ? password : "");
}

// An async call sends the disconnect and returns; the server's answer arrives as a disconnect
// event, whose handler calls again without async and finishes. Without async the peer is reset at
// once.
void closeconnection(bool async, bool cleanup)
{
    if(serverpeer)
    {
        if(!disconnectmillis)
        {
            enet_peer_disconnect(serverpeer, disconnectnone);
            enet_host_flush(clientnethost);
            // At least 1, since 0 would read as not disconnecting.
            disconnectmillis = maximum(totalmillis, 1);
        }
        if(serverpeer->state != ENET_PEER_STATE_DISCONNECTED)
        {
            if(async) return;
            enet_peer_reset(serverpeer);
        }
        serverpeer = nullptr;
        disconnectmillis = 0;
        coninfo("disconnected");
        game::resetonleave(cleanup);
        mainmenu = 1;
    }
    // The connect event comes here with connectingpeer still set, which keeps the host alive for
    // the new server.
    if(!connectingpeer) destroyclienthost();
}

void trydisconnect(bool local)
{
    if(connectingpeer)
    {
        coninfo("aborting connection attempt");
        cancelconnectattempt();
    }
    else if(serverpeer)
    {
        coninfo("attempting to disconnect...");
        // The first request waits for the server's answer; a second one while waiting ends the
        // connection at once.
        closeconnection(!disconnectmillis, true);
    }
    else if(local && haslocalclients()) droplocalclients(true);
    else coninfo("not connected");
}

void sendpackettoserver(ENetPacket *packet, int channel)
{
    if(serverpeer) enet_peer_send(serverpeer, enet_uint8(channel), packet);
    else localclienttoserver(channel, packet);
}

void clientreceivepacket(int channel, ENetPacket *packet)
{
    bytebuf p(packet->data, int(minimum(packet->dataLength, size_t(INT_MAX))));
    game::receivepacket(channel, p, int(packet->flags));
}

void illegalnetmessage(const char *text, bool disconnect)
{
    conprintf(conmsgerror, "\f3illegal network message (%s)", text);
    if(disconnect) closeconnection(false, true);
}

void clientkeepalive()
{
    if(clientnethost) enet_host_service(clientnethost, nullptr, 0);
}

void flushclient()
{
    if(clientnethost) enet_host_flush(clientnethost);
}

void serviceclientconnection()
{
    if(!clientnethost) return;
    // Whole multiples of 3000 are counted, so an attempt begun at 2900 ticks at 3000, 6000 and
    // 9000 and is given up at 12000.
    if(connectingpeer && totalmillis / attemptinterval > connectmillis / attemptinterval)
    {
        coninfo("attempting to connect...");
        connectmillis = totalmillis;
        if(++connectattempts > maxattempts)
        {
            conprintf(conmsgerror, "\f3could not connect to server");
            cancelconnectattempt();
            return;
        }
    }
    ENetEvent event;
    // Handling a packet can close the connection and destroy the host, so the pointer is looked at
    // again before each service.
    while(clientnethost && enet_host_service(clientnethost, &event, 0) > 0) switch(event.type)
    {
        case ENET_EVENT_TYPE_CONNECT:
            // The old server is left before serverpeer takes the new peer, or closeconnection
            // would end the new connection.
            closeconnection(false, false);
            droplocalclients(false);
            serverpeer = connectingpeer;
            connectingpeer = nullptr;
            coninfo("connected to server");
            setclientthrottle();
            if(rate) setclientrate();
            game::gameconnect(true);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
        {
            int reason = event.data < numdisconnectreasons ? int(event.data) : disconnectnone;
            if(event.peer == connectingpeer)
            {
                conprintf(conmsgerror, "\f3could not connect to server");
                cancelconnectattempt();
                return;
            }
            // A disconnect that was asked for and is answered without a reason is no error.
            if(!disconnectmillis || reason)
            {
                if(const char *why = disconnectreasontext(reason))
                    conprintf(conmsgerror, "\f3server network error, disconnecting (%s) ...", why);
                else conprintf(conmsgerror, "\f3server network error, disconnecting...");
            }
            closeconnection(false, true);
            return;
        }
        case ENET_EVENT_TYPE_RECEIVE:
            if(disconnectmillis) coninfo("attempting to disconnect...");
            else clientreceivepacket(event.channelID, event.packet);
            // ENet hands a received packet over to the receiver, so it is freed here whether it
            // was read or dropped.
            enet_packet_destroy(event.packet);
            break;
        default: break;
    }
}

ICOMMAND(connect, "sis", (char *name, int *port, char *password), connectserver(name, *port, password));
ICOMMAND(lanconnect, "is", (int *port, char *password), connectserver(nullptr, *port, password));
ICOMMAND(reconnect, "s", (char *password), {
    if(connectname[0] && connectport > 0) connectserver(connectname, connectport, password);
    else conprintf(conmsgerror, "no previous connection");
});
ICOMMAND(disconnect, "b", (int *local), trydisconnect(*local != 0));
ICOMMAND(localconnect, "", (), {
    if(!serverpeer && !haslocalclients()) addlocalclient();
});
ICOMMAND(localdisconnect, "", (), {
    if(haslocalclients()) droplocalclients(true);
});
ICOMMAND(isconnected, "bb", (int *attempt, int *local), returnint(checkconnected(*attempt > 0, *local != 0) ? 1 : 0));
// An unconnected client or a failed conversion gives an empty string.
ICOMMAND(connectedip, "", (), {
    const ENetAddress *address = connectedaddress();
    char text[260];
    if(!address || enet_address_get_host_ip(address, text, sizeof(text)) < 0) text[0] = '\0';
    returncopy(text);
});
ICOMMAND(connectedport, "", (), {
    const ENetAddress *address = connectedaddress();
    returnint(address ? int(address->port) : -1);
});
