// The game server as the engine server calls it.
//
// pending: the game server (its frame, connects, parser, world state, info
// replies and demos) replaces this interim header and its placeholders; they
// are weak so that the real definitions win.
#pragma once

struct bytebuf;

namespace server
{
    struct servplayer;

    // The game server's per-frame update.
    void advanceframe();
    // A remote client connected in slot n: sets up its record and sends the
    // server info. Non-zero: the disconnect reason to drop it with.
    int clientconnect(int n);
    // The local client connected in slot n.
    void localconnect(int n);
    // A local client leaves.
    void clientdisconnect(int n);
    // A remote or local client has left (its slot is freed right after).
    void onclientleft(int n);
    // Whether broadcasts reach client n (it has joined).
    bool allowbroadcast(int n);
    // Game speed in percent and the pause, for the dedicated server's clock.
    int scaletime();
    bool ispaused();
    // Sends the world state when it is due; true when the host should flush.
    bool sendworldstateifdue(bool force);
    // Parses one packet from client `sender`: a connecting client's goes to
    // the connect stage, a joined one's to `parsegamepacket`.
    void parseclientpacket(int sender, int channel, bytebuf &p);
    // A joined client's packet.
    void parsegamepacket(servplayer *ci, int channel, bytebuf &p);
    // Starts the next map of the rotation (`next`) or the current rotation entry.
    void rotatemap(bool next);
    // Whether a demo is being recorded.
    bool demorecording();
    // Answers an info query; the reply starts with the request echoed.
    void answerinfoquery(bytebuf &request, bytebuf &reply);
    // Records a broadcast packet while a demo is being recorded.
    void recorddemopacket(int channel, const unsigned char *data, int length);
    void stopdemoplayback();
    // Clears the map state at server start-up.
    void resetmapstate();
    // Reads the game server's options from `gameargs`.
    void parsegameoptions();
    // The game speed in percent; setting another tells every client.
    extern int gamespeed;
    void setgamespeed(int speed);
    // Starts the map in the mode (an empty name: a new empty map).
    void changemap(const char *name, int mode);
}
