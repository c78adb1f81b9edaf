// The engine server's client slots and sends as the game server calls them.
//
// pending: the engine server (its ENet host, slots and formatted sends)
// replaces this interim header and its placeholders; until then nobody is
// connected: no slot holds a record, sends and drops go nowhere.
#pragma once

#include "shared/containers.h"

typedef struct _ENetPacket ENetPacket;
typedef struct _ENetPeer ENetPeer;

namespace server { struct servplayer; }

// Builds a packet from the format letters (a leading "r" makes it reliable;
// i, iN, f, fN, s, v, m; x names a client left out of a broadcast) and sends
// it to client cn, or to every joined client when cn < 0. Returns the packet
// while ENet still holds it, else null.
ENetPacket *sendformatted(int cn, int channel, const char *format, ...);
// Sends a finished packet to cn, or to all joined clients but `exclude`.
void sendpackettoclients(int cn, int channel, ENetPacket *packet, int exclude);
// Disconnects a remote client with a numbered reason; local slots stay.
void dropclient(int n, int reason);
// The remote peer's IPv4 host (network order), 0 for a local or free slot.
uint getclientip(int n);
// The remote peer of slot n, or null.
ENetPeer *getclientpeer(int n);
// The record of an occupied slot, or null (also outside the slot table).
server::servplayer *getclientrecord(int n);
