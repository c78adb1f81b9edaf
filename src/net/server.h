// The engine server: the ENet host, the client slots and the sends.
//
// A client slot is one connection to the own server: the local player (kind
// 1, packets are direct calls in the same frame) or a remote peer (kind 2,
// over ENet). A slot's index is its client number (0..127) for the slot's
// whole life; freed slots keep their number and are reused lowest first.
// Numbers from 128 up are the game server's bots, which have no slot. Each
// occupied slot owns the game server's record of its client.
//
// The same code serves three settings: local play without a host, a listen
// server inside the game, and the dedicated server. Beside the ENet host on
// the game port (`serverport`) there are two UDP sockets for info queries:
// `serverport` + 1 and the LAN port 28784. Replies to info queries are
// rate-limited per source and in total, so the server cannot be used to
// flood a third party.
//
// Every game message goes out through `sendformatted`, `sendpackettoclients`
// or `sendfilepacket`; every received packet reaches the game server's parser
// through `servreceivepacket`. A client that breaks the protocol is dropped
// with one of the numbered reasons below. Main thread only.
#pragma once

#include <cstdarg>

#include "shared/containers.h"

typedef struct _ENetPacket ENetPacket;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetHost ENetHost;
struct bytebuf;
struct stream;

namespace server
{
    struct servplayer;
}

// Why a client was dropped; travels to the client as ENet's disconnect data.
enum
{
    disconnectnone = 0,
    disconnectendofpacket,
    disconnectlocalmode,
    disconnectkicked,
    disconnectmessageerror,
    disconnectipbanned,
    disconnectprivate,
    disconnectfull,
    disconnecttimeout,
    disconnectoverflow,
    disconnectpassword,
    numdisconnectreasons
};

// The reason's text ("end of packet", ...); null for 0 and unknown reasons.
const char *disconnectreasontext(int reason);

enum { slotfree = 0, slotlocal = 1, slotremote = 2 };

struct netclientslot
{
    int kind = slotfree;
    int number = 0;               // index in netclientslots, fixed for life
    ENetPeer *peer = nullptr;     // remote slots; its user data points back here
    char hostname[260] = "";      // "local", the peer's IPv4 text or "unknown"
    server::servplayer *record = nullptr; // owned while the slot is in use
};

// Slots are never removed; at most 128 exist.
extern growarray<netclientslot *> netclientslots;
// Slots of kind 1 and kind 2; remote clients make the game multiplayer.
extern int localclientcount, remoteclientcount;
// The server's host, null in local play. Its info sockets live beside it.
extern ENetHost *serverhost;
// Whole seconds the server has run (the game server reports it as uptime).
extern int serverseconds;

// Settings read at host creation (`maxdupclients` also on a running host).
extern int maxclients, maxdupclients, serveruprate, serverport;
extern char *serverip;

// The largest packet a client may send (a map upload and its header): the
// host refuses bigger ones and the data a peer may have waiting.
enum { maxclientpacket = 4 * 1024 * 1024 + 64 * 1024 };

// Opens the host and both info sockets. On failure: fatal on the dedicated
// server, else an error line and false.
bool createserverhost(bool dedicated);
// Destroys the host and closes the info sockets; nothing without a host.
void shutdownserverhost();

// One server step: the game server's update, the master link, the info
// sockets, one ENet service waiting at most `waitmillis`, the world-state
// send. The main loop calls it with (false, 0), the dedicated loop with
// (true, 5); dedicated, the step also advances the clocks.
void serverframe(bool dedicated, int waitmillis);
// Sends the world state at once and flushes the host, so that what was
// queued leaves before what follows.
void flushserver();
// Adds the whole seconds of real time since the last call to `serverseconds`.
void tickservseconds();

// Hands a received packet to the game server's parser; a read past its end
// drops the sender with "end of packet". The packet is not consumed.
void servreceivepacket(int n, int channel, ENetPacket *packet);

// Takes the lowest free slot (or appends one) with a fresh record; null when
// all 128 slots are in use.
netclientslot *addclientslot(int kind);
// Frees an occupied slot: its record goes, its number and host name stay.
void freeclientslot(netclientslot &slot);

// Disconnects remote client n with the reason and tells every client why;
// nothing for local slots and numbers without a slot.
void dropclient(int n, int reason);
// The same for every remote client, in number order.
void dropremoteclients(int reason);

// The local player as a client of the own server.
void addlocalclient();
// Drops every local slot; when one was dropped the game resets and the main
// menu comes back.
void droplocalclients(bool cleanup);
// A packet from the local client: parsed as `servreceivepacket` does.
void localclienttoserver(int channel, ENetPacket *packet);

// Builds one packet from a format and sends it to client cn, or to every
// joined client when cn < 0. Format letters: leading "r" reliable; "i"/"iN"
// packed ints; "f"/"fN" floats; "s" a string; "v" (count, int *) packed ints;
// "m" (count, bytes) raw bytes; "x" (cn) the client a broadcast leaves out.
// Returns the packet while ENet still holds it, else null.
ENetPacket *sendformatted(int cn, int chan, const char *format, ...);
// Sends a finished packet to client cn (a local client gets it at once), or
// when cn < 0 to the demo recording and every joined client but `exclude`.
void sendpackettoclients(int cn, int chan, ENetPacket *packet, int exclude = -1);
// A file (1..16 MiB of the stream) behind a header of "i", "s" and "l" (its
// length) letters, to client cn, or to the server when cn < 0. Null when
// refused or when nobody holds the packet.
ENetPacket *sendfilepacket(int cn, int chan, stream *file, const char *format, ...);

// A file that many clients download (a map, a demo): one buffer of a message
// header and the file's bytes, shared by every transfer of it. A transfer's
// packet refers to the buffer without copying, so the memory is the file's
// whoever asks; the buffer lives while its holder keeps it or a transfer of
// it is on its way.
struct sharedfile
{
    uchar *data = nullptr; // the packed message type, then the file's bytes
    int length = 0;        // of all of it
    int headerlength = 0;
    int uses = 1;          // the holder's, and one per transfer on its way
};
// The file of message `type` with up to `maxlength` bytes of the stream,
// read from its start; null without a stream or for one of no bytes.
sharedfile *newsharedfile(int type, stream *file, int maxlength);
// The holder lets go; the buffer goes with the last transfer.
void releasesharedfile(sharedfile *file);
// A reliable transfer of the file to client cn; `ended` (may be null) is
// told when its packet is done with (delivered, or its peer gone). Null when
// refused or once nobody holds the packet (`ended` has then run).
ENetPacket *sendsharedfile(int cn, int chan, sharedfile *file, void (*ended)(ENetPacket *packet));

// The reply to the info query being answered: sent from the info socket to
// its sender, unless that sender's reply budget is spent.
void sendinforeply(bytebuf &reply);
// Reserves `count` reply datagrams for the query being answered; false (and
// nothing reserved) when the sender or the server is over its budget. A reply
// of several datagrams reserves them all first, so it goes out whole or not.
bool reserveinforeplies(int count);

// Queries by client number; numbers without a slot give 0 or null.
uint getclientip(int n);                   // network byte order
ENetPeer *getclientpeer(int n);
server::servplayer *getclientrecord(int n);
const char *getclienthostname(int n);
int getservermtu();                        // -1 without a host
bool hasremoteclients();
bool haslocalclients();

// A fresh session id (24 bits) from the system's random source.
int newsessionid();

// The server's own address when `serverip` named one (network byte order),
// else 0; the master link binds to it.
uint serverownaddress();

// True when the option (an argument beginning with "-") is a server option
// (c, i, j, m, u) and was taken.
bool parseserveroption(const char *arg);
// Runs "server-init.cfg", opens the host when listening, and when dedicated
// enters the dedicated loop, which never returns.
void setupserver(bool listen, bool dedicated);
