// Who the game is connected with, as the world's map operations ask.
//
// pending: the networking subsystem (client peer, the own server's client
// slots) replaces this interim header and its placeholders.
#pragma once

typedef struct _ENetPeer ENetPeer;

// The client's peer to a remote server, null when not connected remotely.
extern ENetPeer *serverpeer;
// Local and remote clients of the own server; remote ones make the game
// multiplayer.
extern int localclientcount, remoteclientcount;
