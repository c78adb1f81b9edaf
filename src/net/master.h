// The master-server link: registration, the master's lines and the list.
//
// Servers announce themselves to a master server and check players' identities
// and global bans through it; clients fetch the list of servers from it. The
// link is plain TCP carrying text lines that end in a line feed. The server
// keeps one long-lived, non-blocking connection that its step drives; the
// client opens a short, blocking one (behind a progress screen) for one
// "list" request.
//
// Nothing authenticates the master, so what it sends is outside input: a
// line longer than `maxmasterline` bytes drops the link, received text never
// holds more than `maxmasterinput` bytes, and a list reply is cut at
// `maxmasterlist` bytes and `maxmasterservers` entries. Main thread only.
#pragma once

#include "shared/containers.h"

// The master server's host name (empty: no master is contacted), its TCP port,
// and whether the server lists itself there. A new name or port closes the link.
extern char *mastername;
extern int masterport, updatemaster;

enum
{
    maxmasterline = 4096,          // bytes before the line feed
    maxmasterinput = 64 * 1024,    // received text waiting to be read
    maxmasterlist = 1024 * 1024,   // the client's list reply
    maxmasterservers = 4096,       // entries taken from one list reply
    maxmasteroutput = 4096,        // queued request text that refuses more
};

// Queues one request line (the caller writes its line feed), opening the link
// when there is none. False when no link could be started or 4096 bytes are
// already queued. The formatted text is cut at 259 characters.
bool requestmasterf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
bool requestmaster(const char *text);

// Sends "regserv" when `mastername` is set and `updatemaster` is on; after a
// failed connect, nothing happens for 300000 ms.
void registerwithmaster();
// Whether a registration is due: none made yet or the last one an hour ago.
bool masterregistrationdue();
// The link's share of the server step: the 60000 ms connect time-out, sending
// queued output, completing the connect and reading the master's lines. Never
// waits.
void updatemasterlink();
// Closes the link (the game server cancels its authentication requests) and
// forgets the master's address, so the next connection looks it up again.
void disconnectmaster();
// Whether the link is open and its connect completed.
bool masterconnected();

// The client's "list" request: connects (waiting behind the progress screen,
// Escape aborts), sends it and reads until the master closes, 20000 ms at most.
// `reply` gets what arrived, with a terminating 0 byte when anything did.
void fetchmasterlist(growarray<char> &reply);
// Hands each "addserver" entry of a list reply (terminated text) to `add`:
// names of host-name characters with ports 1..65535, passwords dropped, at most
// `maxmasterservers` of them. Returns how many were handed on.
int readmasterlist(const char *reply, void (*add)(const char *name, int port));
