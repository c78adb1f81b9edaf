// The client's connection to a server.
//
// One ENet client host exists while a connection attempt is pending or a
// server is connected; it carries at most one attempt (`connectingpeer`)
// and at most one connected server (`serverpeer`). An attempt ticks at whole
// multiples of 3000 ms of `totalmillis` and is given up at the fourth tick.
// Local play needs no host: the local player is a client slot of the own
// server (net/server.h) and packets are direct calls in the same frame.
//
// The game client builds and parses the messages; this only moves packets:
// `sendpackettoserver` out, `clientreceivepacket` in (channel 0 positions,
// 1 messages, 2 files). Main thread only; named servers are looked up by the
// resolver threads (net/resolver.h) while the main thread waits.
#pragma once

#include "shared/runtime.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetPacket ENetPacket;
typedef struct _ENetAddress ENetAddress;

// The client host, null while idle. Long operations keep it alive with
// `clientkeepalive` so that the connection does not time out.
extern ENetHost *clientnethost;
// The connected server and the pending attempt's peer, or null.
extern ENetPeer *serverpeer, *connectingpeer;

// Once a frame: the attempt's ticks and the host's events.
void serviceclientconnection();
// Starts an attempt: to the named server (looked up first), or with a null
// name by LAN broadcast. A port of 0 or less means 28785.
void connectserver(const char *name, int port, const char *password);
// Ends a pending attempt (nothing without one).
void cancelconnectattempt();
// Ends the server connection: with `async` the disconnect is finished by the
// server's answer, else at once; `cleanup` is passed to the game's reset.
void closeconnection(bool async, bool cleanup);
// The `disconnect` command: an attempt, the connection, or (with `local`)
// local play.
void trydisconnect(bool local);

// The game client's only way to send: to the server, or straight into the
// own server for local play; dropped when neither exists. Not consumed.
void sendpackettoserver(ENetPacket *packet, int channel);
// A packet from the server (remote or the own server) for the game client;
// the caller keeps it.
void clientreceivepacket(int channel, ENetPacket *packet);

// `isremotegame` (shared/runtime.h) is true when a remote server is connected
// or remote clients are on the own server; the client registers the test.
// True when connected, or `attempt` and an attempt is pending, or `local`
// and local clients exist.
bool checkconnected(bool attempt, bool local);
// The connected server's address, null when not connected.
const ENetAddress *connectedaddress();
// Reports a message the client cannot take; `disconnect` also ends the
// connection.
void illegalnetmessage(const char *text, bool disconnect);
// Acknowledges and pings without taking events (long loading screens).
void clientkeepalive();
void flushclient();
