// The game server as the engine server calls it.
//
// pending: the game server's parser, info replies and demos replaces this interim header and its placeholders; they
// are weak so that the real definitions win.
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
    // Parses one packet from client `sender`: a connecting client's goes to
    // the connect stage, a joined one's to `parsegamepacket`.
    void parseclientpacket(int sender, int channel, bytebuf &p);
    // A joined client's packet.
    void parsegamepacket(servplayer *ci, int channel, bytebuf &p);
    // Whether a demo is being recorded.
    bool demorecording();
    // Answers an info query; the reply starts with the request echoed.
    void answerinfoquery(bytebuf &request, bytebuf &reply);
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
}
