// The server browser: the client's list of known servers.
//
// Entries come from the master server's list, from "servers.cfg" (written at
// exit, run at start-up: `keepserver` and `addserver` lines), from every server
// the player connects to by name, and from LAN discovery. Each entry is pinged
// over UDP at its info port (game port + 1) with one packed int, a stamp; the
// server's info reply echoes the stamp first, then gives its player count,
// attributes (protocol version, mode, seconds left, slots, master mode ...),
// map and description. The round trips of the last three answered pings make
// the entry's ping. Host names are looked up by the resolver threads and
// collected without waiting. The list is sorted for display (this protocol
// first, kept ones, more players, lower ping, name, port) and drawn page by
// page through the game's columns; a click connects.
//
// Names from the master reach the list only as host-name characters with
// ports 1..65535 and without a password; "servers.cfg" quotes every name that
// holds anything else, so that no name becomes script when the file runs, and
// is readable by its owner alone while it holds a password.
//
// Main thread only.
#pragma once

#include <enet/enet.h>

#include "script/script.h"
#include "shared/containers.h"

struct g3d_gui;

// One known server.
struct browserentry
{
    enum { unresolved = 0, resolving, resolved };
    enum { waiting = 0x7FFFFFFF };  // ping and empty samples: no answer yet

    int stampoffset = 0;       // 1..16777215, added to totalmillis in this entry's stamps
    int sentstamps[2] = {0, 0}; // the two latest pings' stamps, newest first; 0 none or answered
    char name[260] = "";       // host name, or the IPv4 text of a LAN-found server
    char map[260] = "";
    char description[260] = "";
    int port = 0;              // game port
    int players = 0;
    int resolve = unresolved;
    int ping = waiting;        // average of the samples in ms
    int waitingsince = -1;     // totalmillis of the first unanswered ping; -1 none
    int nextsample = 0;
    int samples[3] = {waiting, waiting, waiting};
    growarray<int> attributes; // the reply's attributes; 0 is the protocol version
    ENetAddress address;       // host 0 while unknown; port the info port
    bool keep = false;         // survives `clearservers` and is saved as `keepserver`
    char *password = nullptr;  // owned; null for none

    ~browserentry() { deletearray(password); }
};

// The list in display order and the chosen entry (null none).
extern growarray<browserentry *> servers;
extern browserentry *selectedserver;

// Script settings (persistent).
extern int searchlan, servpingrate, servpingdecay, maxservpings, autosortservers, autoupdateservers;

// Builds and appends an entry for a name (null: the host's IPv4 text) and a
// game port (negative: the info port is 28786); host 0 when unknown. Null when
// there is neither a name nor a host.
browserentry *newbrowserentry(const char *name, int port, uint host);
// The work of `addserver` and `keepserver` (and of connecting by name): an
// entry of the same name and port takes a differing password and the keep
// flag; otherwise a new entry. A port below 1 is 28785; null password none.
void addserverentry(const char *name, int port, const char *password, bool keep);
// Drops queued lookups, then every entry (full) or those not kept.
void clearserverentries(bool full);
// Sorts the list for display.
void sortservers();
// Whether a comes before b in the display order.
bool browserentryorder(const browserentry *a, const browserentry *b);

// One step of the browser (at most one per millisecond): collect lookups and
// replies, send the pings that are due, sort. The list menu calls it every
// frame.
void refreshservers();
// Pings the next batch of entries (and the LAN when `searchlan` is on).
void sendserverpings();
// Reads every waiting reply to the pings without blocking.
void readpingreplies();
// One reply datagram from `from`: timed when its stamp is one the entry at
// that address still waits for (or, with `searchlan`, one of the LAN
// stamps: a new entry), then the server's state read from it.
void takepingreply(const ENetAddress &from, const uchar *data, int len);
// Queues lookups for unresolved names and takes the finished ones.
void checkresolvedservers();
// Closes the ping socket (exit).
void closepingsocket();

// Writes "servers.cfg" in the home folder (at exit).
void saveserverlist();
// Draws the list into the menu panel g: pages of rows from pagemin up to
// pagemax rows (INT_MAX: unlimited), each page on a tab with `header` run
// above it. Returns the command a click asks for ("connectselected"), or null.
const char *serverlistgui(g3d_gui &g, codeword *header, int pagemin, int pagemax);
