// The master-server link as the engine server drives it.
//
// pending: the master-server link replaces this interim header and its
// placeholders; until then no master server is contacted.
#pragma once

// The master server's host name (empty: none) and whether the server lists
// itself there.
extern char *mastername;
extern int updatemaster;

// Registers the server with the master (when `updatemaster` is on).
void registerwithmaster();
// Whether a registration is due: none sent yet or the last one an hour ago.
bool masterregistrationdue();
// The link's per-frame upkeep: connect time-out, queued output, its socket.
void updatemasterlink();
