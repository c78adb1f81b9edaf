// The client's connection as the engine server and the shell see it.
//
// pending: the networking subsystem's client connection (connect, disconnect,
// its ENet host and peer) replaces this interim header and its placeholders.
#pragma once

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetPacket ENetPacket;

// The client's ENet host, null when not connected. Long operations service it
// without waiting (the loading screens) so that the connection does not time
// out while the main loop is not running.
extern ENetHost *clientnethost;
// The client's peer to a remote server, null when not connected remotely.
extern ENetPeer *serverpeer;

// True when connected to a remote server or remote clients are on the own
// server; with `complain` prints "operation not available in multiplayer".
bool isremotegame(bool complain = false);
// A packet from the server for the game client; not consumed.
void clientreceivepacket(int channel, ENetPacket *packet);
// Exit path: abort a pending connection and disconnect.
void cancelconnectattempt();
void closeconnection(bool async, bool cleanup);
