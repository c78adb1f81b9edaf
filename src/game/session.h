// The game client's session: joining a server, the messages the server sends
// on the message channel, leaving again, and the per-frame game update.
//
// A session starts when the engine connects (`gameconnect`, remote or the own
// server's local slot). The server greets with `msgserverinfo`; the client
// answers with its intro (name, model, password answer, automatic
// authentication) outside the message queue; the welcome packet then marks
// the client connected, and only from then on does the queue take messages.
// `resetonleave` returns everything to the unconnected state. Every text a
// server sends is filtered here, at the border, before anything stores or
// prints it; every index it sends is checked against its table.
//
// Messages inside a `msgfromclient` block speak for the client it names
// (the sender); top-level messages have none. Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"

struct bytebuf;
struct gameplayer;

// Game speed in percent (100 normal); game time advances by it. The server
// sets it (`msggamespeed`), the disconnect reset puts it back to 100.
extern int gamespeed;

namespace game
{
    // Connection state: welcomed, connected to a remote server, the server's
    // session number, description and authentication domain (filtered, at
    // most 259 characters), master mode, paused, playing back a demo.
    bool isconnected();
    bool isremote();
    extern int sessionid;
    extern fixedstring servdesc, servauth;
    extern int curmastermode;
    extern bool ispaused;
    extern bool demoplayback;
    // Client numbers whose chat and renames are not shown.
    extern growarray<int> ignorelist;
    bool isignored(int cn);

    // The connect hook: the session is remote or local; edit mode is left.
    void gameconnect(bool remote);
    // The disconnect hook: back to the unconnected state; cleanup also
    // forgets the mode and the map name.
    void resetonleave(bool cleanup);
    // The password the next intro answers with (at most 259 characters);
    // zeroed once the answer is built or the attempt is given up.
    extern char connectpassword[260];
    void setconnectpassword(const char *password);
    void clearconnectpassword();
    // Builds and sends `msgconnect` on the message channel at once.
    void sendintro();

    // A packet from the server: 0 positions, 1 messages, 2 files; packets
    // ENet marked unsequenced are ignored.
    void receivepacket(int channel, bytebuf &p, int packetflags = 0);
    // Applies the messages of a channel-1 buffer for the sender (-1 and null
    // at the top level). An illegal type ends the buffer; at the top level it
    // also ends the connection.
    void handlemessages(int sender, gameplayer *d, bytebuf &p);
    // What one call of the handler knows besides its buffer: the sender, and
    // flags set for the rest of the call by a demo packet and a map change.
    struct messagecontext
    {
        int sender;
        gameplayer *d;
        bool demo, mapchanged;
    };
    // The mode that the next map change uses (an invalid number: none).
    extern int nextmode;

    // Match state of the current map: when its game started (game time and
    // real time; 0 until the first frame), when it ends (-1 none), the last
    // regeneration step, and the intermission.
    extern int maptime, maprealtime, maplimit, lastregen;
    extern bool inintermission;
    // Single player: the game speed follows the local player's health.
    extern int slowmosp;

    // After the configuration scripts: the song alias and "auth.cfg".
    void afterconfig();
    // While a map file is read.
    void loadingmap();
    // A new game begins on the current mode: scores, mode object, notices.
    void startgame();
    // Once a frame from the main loop: physics steps, network input, the
    // local player's moves and touches, the mode's rules, and the 33 ms send.
    void frameupdate();
}
