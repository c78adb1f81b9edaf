// The game server as the engine server calls it, and the services of its
// parts not built yet.
//
// pending: the game server's demos, map store, copy buffers and
// authentication replace this interim header and its placeholders; they are
// weak so that the real definitions win. Until then no demo is recorded, no
// map is stored or sent, copy buffers stay with their owner and no
// authentication succeeds.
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
    // Whether a demo is being recorded.
    bool demorecording();
    // Records a broadcast packet while a demo is being recorded.
    void recorddemopacket(int channel, const unsigned char *data, int length);
    void stopdemoplayback();
    // Demo recording and playback as map changes and the frame step drive
    // them: a recording asked for the next match, its start and end, and
    // the playback's start and per-frame step.
    extern bool demonextmatch;
    void startdemorecord();
    void stopdemorecord();
    void startdemoplayback();
    void demoplaybackstep();
    // The demo requests of clients: the list, one demo sent (0: the newest),
    // recording the next match on or off, stopping, clearing (0: all).
    void listdemos(servplayer *ci);
    void senddemo(servplayer *ci, int n);
    void recordnextmatch(servplayer *ci, int value);
    void stopdemo();
    void cleardemos(int n);

    // A map file a client uploads in cooperative editing; a client asking
    // for it; the copy buffer of a paste sent to the others; the check of the
    // clients' map checksums (requester's number, -1 all).
    void receivemap(servplayer *ci, const unsigned char *data, int length);
    void sendmapfile(servplayer *ci);
    void relayclipboard(servplayer *ci);
    void checkmapcrcs(int requester);

    // Authentication: a request started for the user in the domain (true
    // while it runs), a client's answer, the local users' privileges (-1: an
    // unknown user).
    bool startauth(servplayer *ci, const char *user, const char *domain);
    bool onauthanswer(servplayer *ci, unsigned int id, const char *answer, const char *domain);
    int localuserprivilege(const char *user, const char *domain);
}
