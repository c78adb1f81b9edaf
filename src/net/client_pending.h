// The client's connection as the loading screens see it.
//
// pending: the networking subsystem's client connection (connect, disconnect,
// its ENet host and peer) replaces this interim header and its placeholder.
#pragma once

typedef struct _ENetHost ENetHost;

// The client's ENet host, null when not connected. Long operations service it
// without waiting (the loading screens) so that the connection does not time
// out while the main loop is not running.
extern ENetHost *clientnethost;
