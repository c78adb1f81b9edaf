// The game server as the engine server calls it, and the services of its
// parts not built yet.
//
// pending: the game server's copy buffers replace this interim header and
// its placeholders; they are weak so that the real definitions win. Until
// then copy buffers stay with their owner.
#pragma once

struct bytebuf;

namespace server
{
    struct servplayer;

    // A remote client connected in slot n: sets up its record and sends the
    // server info. Non-zero: the disconnect reason to drop it with.
    int clientconnect(int n);
    // The local client connected in slot n.
    void localconnect(int n);
    // A local client leaves.
    void clientdisconnect(int n);
    // A remote or local client has left (its slot is freed right after).
    void onclientleft(int n);
    // Sends the world state when it is due; true when the host should flush.
    bool sendworldstateifdue(bool force);

    // The copy buffer of a paste sent to the others; the check of the
    // clients' map checksums (requester's number, -1 all).
    void relayclipboard(servplayer *ci);
    void checkmapcrcs(int requester);
}
