// The game client as the shell drives it.
//
// pending: the game client (the per-frame update, map start) replaces this
// interim header and its placeholders; only the calls the shell makes at
// start-up and once a frame are declared.
#pragma once

struct bytebuf;

// Game speed in percent (100 normal); game time advances by it.
extern int gamespeed;

namespace game
{
    // The server paused the game: game time stands still.
    extern bool ispaused;
    // Runs after the configuration files at start-up.
    void afterconfig();
    // Starts the map locally.
    void loadstartmap(const char *name);
    // The game's per-frame update.
    void frameupdate();
    // Whether a script or menu may change a map variable now (prints its own
    // refusal).
    bool mayedit();
    // The game joins a server (remote: over the network) and leaves it
    // (cleanup: at quit, nothing is redrawn).
    void gameconnect(bool remote);
    void resetonleave(bool cleanup);
    // A packet from the server: 0 positions, 1 messages, 2 files.
    void receivepacket(int channel, bytebuf &p);
    // The password the next connect message carries; emptied when an
    // attempt is given up.
    void setconnectpassword(const char *password);
    void clearconnectpassword();
}
struct gameplayer;
namespace game
{
    // The effects of another player's teleport and jump pad (local: the
    // player is this client's own and the server is told).
    void teleporteffects(gameplayer *d, int teleport, int destination, bool local);
    void jumppadeffects(gameplayer *d, int pad, bool local);
    // Remote players' movement smoothing: its strength (0 off) and the
    // largest jump it smooths.
    extern int smoothmove, smoothdist;
}
struct ident;
namespace game
{
    // Mirrors a changed map variable to the other players.
    void sendmapvar(ident *id);
}
