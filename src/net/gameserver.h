// The game server's match: the per-frame step, game speed and pause, teams,
// the server-wide texts, map changes, votes, the map rotation and the
// intermission.
//
// The game clock (`gametime`) advances only in frames that begin with a
// joined player and while the game is not paused. A timed match ends at its
// time limit with a 10-second intermission; then the players' map votes are
// counted, and the map with a majority (at least two votes at the end of an
// intermission) or else the rotation's next map is played. The rotation is a
// list of map names in groups, each entry naming the modes it serves by a
// mode mask (net/modemask.h); an entry of mask 0 ends a group.
//
// Main thread only.
#pragma once

#include "shared/containers.h"

struct bytebuf;

namespace server
{
    struct servplayer;

    // The engine server's calls --------------------------------------------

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

    // Frame step ----------------------------------------------------------

    // Set at the end of every frame when a player has joined (and by a
    // join): only such frames advance the game clock.
    extern bool shouldstep;
    // The bots must be looked at again (joins, team and spectator changes,
    // bot settings); the frame step does it and clears the flag.
    extern bool botrefresh;
    // No item list yet for the current map: the first client's list is taken.
    extern bool waitingforitems;

    // The game server's per-frame update, run before ENet is serviced: clock,
    // events, item respawns, bots, bans, connect time-outs, speed check, team
    // kills, match end.
    void advanceframe();

    // Game speed and pause ------------------------------------------------

    // Speed in percent, 10..1000, 100 normal.
    extern int gamespeed;
    extern bool gamepaused;
    // Clamps to 10..1000; a change goes to every client, naming the client
    // that asked (-1: the server).
    void setgamespeed(int speed, int by = -1);
    // A change goes to every client, naming the client that asked.
    void pausegame(bool paused, int by = -1);
    bool ispaused();
    // The factor (in percent) the clock applies to elapsed time.
    int scaletime();

    // Options and texts ---------------------------------------------------

    // Applies the game-server options the command line left over (-n, -o,
    // -p, -y); password arguments are blanked in place after reading, since
    // every local user can read a process's arguments.
    void parsegameoptions();
    // One option; true when it was a game-server option.
    bool parsegameoption(char *arg);
    // Formats into 260 bytes and sends it to every client as server text.
    void broadcasttext(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
    void sendservertext(const char *text);
    // How announcements name a player: its name, decorated with its number
    // ("(n)" for humans, "[n]" for bots) when it is empty, shared with
    // another joined player, or a bot's. Three buffers are used in turn, so
    // up to three names can stand in one message.
    const char *displayname(const servplayer *ci);
    // Whether another joined player bears the name (null: ci's own).
    bool duplicatename(const servplayer *ci, const char *name = nullptr);
    // The mode table's name for -3..22, else the fallback.
    const char *modename(int mode, const char *fallback = "unknown");
    // "auth", "open", "veto", "locked", "private", "password" for -1..4.
    const char *mastermodename(int mode, const char *fallback = "unknown");
    // Joined players other than `exclude`, without spectators (unless
    // `privspectators` and they are privileged or local) and bots when asked.
    int numclients(int exclude = -1, bool nospectators = true, bool nobots = true, bool privspectators = false);
    // Whether broadcasts reach client or bot n: it exists and has joined.
    bool allowbroadcast(int n);
    // The map state at start-up: no map, no checksum, no entities, no items.
    void resetmapstate();
    // The master-server link closed: running authentications end, and a
    // connecting client held only for one is dropped with its refusal.
    void masterdisconnected();
    // A master line the link does not handle itself ("succauth", "addgban",
    // ...): the line, the length of its first word and its arguments.
    void onmasterline(const char *line, int wordlength, const char *args);

    // Teams ---------------------------------------------------------------

    // Team assignment at a map change in team modes: the best-rated players
    // are dealt to "good" and "evil" so that the rating sums stay even.
    void autoteam();
    // The unassigned player with the highest rating (frag rating per ms
    // played; -1 for spectators), or null.
    servplayer *bestunassigned(float &rating);
    // Removes the zero-score records of teams nobody joined bears; true when
    // one went.
    bool purgeteamscores();
    bool teamhasplayers(const char *team);

    // Client packets --------------------------------------------------------

    // Bytes a client may send per world-state interval (edit modes: the
    // larger), and the most of its messages waiting to be relayed; beyond
    // either it is dropped with "overflow".
    enum { bytebudget = 16 * 1024, editbytebudget = 256 * 1024, maxrelaybuffer = 512 * 1024 };
    // One packet from client `sender` (ENet's packet flags): a connecting
    // client's goes to the connect stage, a joined one's to `parsegamepacket`.
    void parseclientpacket(int sender, int channel, bytebuf &p, uint flags = 0);
    // A joined client's packet (null: a slot without a record).
    void parsegamepacket(servplayer *ci, int channel, bytebuf &p, uint flags = 0);

    // Map change, votes and rotation --------------------------------------

    struct rotationentry
    {
        int modemask = 0;    // bit mode + 3; the wildcard bit for "*" entries; 0 ends a group
        char map[260] = "";
    };
    extern growarray<rotationentry> maprotationlist;
    // Index of the current entry; the modes named by non-"*" entries.
    extern int rotationpos, rotationmodes;
    // 1: only masters and above may vote maps outside the rotation; 2: only admins.
    extern int lockmaprotation;

    // An entry's mask as it applies: a "*" entry skips the modes others name.
    int effectivemask(const rotationentry &e);
    // The entry that serves mode m with map s (empty: any), searched from the
    // current position; -1 for none.
    int findrotationentry(int mode, const char *map);
    // Steps to the next entry of the current group, wrapping to its start.
    void nextrotationentry();
    // Appends an entry; an empty map name keeps only the edit modes. False
    // when no mode is left.
    bool addrotationentry(int mask, const char *map);

    // Starts the intermission when the time limit is reached.
    void checkmatchend();
    // The time limit becomes the game time and the match ends now.
    void forceintermission();
    // A player's vote for a map and mode (client or bot number `voter`).
    void onmapvote(const char *map, int mode, int voter);
    // Counts the votes; `force` at the end of an intermission.
    void tallyvotes(bool force);
    // Changes to the rotation's next map (`next`) or its current one.
    void rotatemap(bool next);
    // Starts a new match of the mode on the map.
    void changemap(const char *map, int mode);
    // Rebuilds the item list from the map file's entities.
    void loadmapitems();
    // Item indices stop here: map entity indices lie below it.
    enum { maxserveritems = 10000 };
    // Whether the current mode has items of the entity type.
    bool itemallowed(int type);
    // Makes item `index` (the list grows to it) of the type: an allowed item
    // is spawned, or waits its respawn delay when it is one of the big ones
    // (and the mode is played with remote clients).
    void prepareitem(int index, int type);
    // The local player's direct map change.
    void forcemap(const char *map, int mode);

    // Info replies ----------------------------------------------------------

    // Info queries come as single datagrams of at most 32 packed-int bytes on
    // the info and LAN sockets; every reply datagram starts with the request
    // echoed (a browser's ping stamp comes back first) and leaves through the
    // info socket within the sender's reply budget. A request whose first int
    // is 0 asks for the extended info (uptime, player records, team scores),
    // anything else for the ordinary reply: players, attributes (protocol,
    // mode, seconds left, slots, master mode, and paused and speed when they
    // differ from normal), map and description.

    // Player records carry the first three bytes of a remote player's IPv4
    // address when set (script setting, default 0).
    extern int extinfoip;
    // Answers one query; `reply` writes after the request's bytes.
    void answerinfoquery(bytebuf &request, bytebuf &reply);
    // The extended info (request read past its leading 0); sends its own
    // datagrams: a player listing reserves all of them first.
    void answerextinfo(bytebuf &request, bytebuf &reply);
    // The team list of the extended info, and one team record.
    void writeextteams(bytebuf &reply);
    void writeextteam(bytebuf &reply, const char *team, int score);
    // Builds and sends one player record datagram from a copy of the reply.
    void sendextplayer(bytebuf &reply, servplayer &ci);
    // Whether a reply's attributes come from this protocol version.
    bool replycompatible(int count, const int *attributes);
}
