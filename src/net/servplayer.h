// The game server's record of a player, the lists that hold the records, the
// match clock and the server's item list.
//
// Every connected client (local or remote) and every bot has one `servplayer`:
// who it is, the state of its current life and match (the shared `lifestate`
// and the server's own counters), the game events it reported and the server
// has not run yet (net/gameevents.h), the bytes waiting for the next world
// state, and the state of a running authentication, download or copy-buffer
// transfer. The engine server creates a record with each slot it fills and
// destroys it when the slot is freed; the bot manager does the same for bots.
//
// Speed check: a living remote player that moves faster than running allows
// must have been pushed (hit, own explosion, jump pad, own shot) within a
// window of a few seconds around the movement; `notepush` records pushes,
// `checkmovespeed` marks unexplained movements and `runspeedcheck` drops the
// clients whose movement stayed unexplained past the window.
//
// Main thread only, all of it.
#pragma once

#include "game/lifestate.h"
#include "shared/containers.h"
#include "shared/strings.h"
#include "shared/vec.h"

typedef struct _ENetPacket ENetPacket;
struct bignum;

namespace server
{
    struct gameevent;

    // Client numbers from here up name bots (number - botnumberbase indexes
    // the bot list); lower numbers are the engine server's slots.
    enum { botnumberbase = 128 };
    // Privileges.
    enum { privnone = 0, privmaster, privauth, privadmin };
    // The "no vote" mode.
    enum { novotedmode = 2147483647 };

    // Ids of a player's rockets or grenades in flight; at most 8.
    struct projectileids
    {
        enum { maxids = 8 };
        int ids[maxids];
        int count = 0;

        // A full list is emptied first, so it then holds only the new id.
        void add(int id)
        {
            if(count >= maxids) count = 0;
            ids[count++] = id;
        }
        // Removes the id (the last one moves into its place); false when absent.
        bool remove(int id)
        {
            for(int i = 0; i < count; i++)
                if(ids[i] == id)
                {
                    ids[i] = ids[--count];
                    return true;
                }
            return false;
        }
    };

    struct servplayer
    {
        int clientnumber = -1;     // slot index 0..127, or botnumberbase + bot index
        int hostnumber = -1;       // client whose connection carries this player; -1 a bot without host
        int connecttime = 0;       // totalmillis at connect
        uint sessionid = 0;        // 24 bits, given at connect
        int floodcount = 0;        // counted messages since the last world-state gathering
        int bytesreceived = 0;     // packet bytes since the last world-state gathering
        fixedstring name;          // at most 15 characters
        fixedstring team;          // at most 4 characters
        fixedstring votedmap;      // empty: no vote
        int modelindex = -1;
        int votedmode = novotedmode;
        int privilege = privnone;
        bool joined = false;       // in `servplayers`
        bool islocal = false;      // the in-process local client
        bool clocksynced = false;  // `clockoffset` is valid
        int clockoffset = 0;       // server game time minus the client's time stamp
        int lastrunevent = 0;      // time of the last timed event that was run
        int pushtime = 0;          // latest gametime of a legitimate push
        int overspeedtime = 0;     // gametime of an unexplained fast movement; 0 none
        lifestate life;
        int bottype = 0;           // 0 for a human
        int skill = 0;
        vec3f lastpos;             // (-1e10, -1e10, -1e10) when unknown
        int playstate = 1;         // presence state: alive, dead, editing or spectator
        int editprevstate = 1;     // play state saved on entering edit mode
        int deathtime = 0;
        int flushuntil = 0;        // gametime up to which the last life's events may run; 0 none
        int spawnsent = -1;        // gametime of a spawn state not yet confirmed; -1 none
        int lifeseq = 0;           // 0..127, advanced by each spawn state
        int lastshottime = 0;      // event time of the last accepted shot
        projectileids rocketids, grenadeids;
        int frags = 0, flags = 0, deaths = 0, teamkills = 0;
        int damagefired = 0;       // damage potential of all accepted shots
        int damagedealt = 0;       // damage dealt to players of other teams
        int tokens = 0;            // collect mode
        int playstart = 0;         // game clock when play time was last added
        int playtime = 0;          // ms played in this match
        float fragrating = 0;      // weighted frag sum that ranks teams
        growarray<gameevent *> events;  // queued, oldest first; owned
        growarray<uchar> posbuffer;     // the latest position record, for the world state
        growarray<uchar> msgbuffer;     // messages waiting for the world state
        uchar *wschunk = nullptr;       // own bytes inside the world-state chunk being built
        int wschunklen = 0;
        growarray<servplayer *> bots;   // bots this client hosts; not owned
        int ping = 0;
        int botrefresh = 0;
        fixedstring reportedmap;   // map of the last checksum report
        int reportedcrc = 0;       // 0 not sent, -1 lacks the map, 1 empty map name
        bool mapwarned = false;
        bool clipflag = false;     // flag bit of the last position record
        ENetPacket *demodownload = nullptr;
        ENetPacket *mapdownload = nullptr;
        ENetPacket *clipboardpacket = nullptr; // reference-counted
        int clipboardtime = 0;     // totalmillis of the last copy; 0 none
        int clipboardwanted = 0;   // totalmillis since which other copy buffers are taken
        int pendingrefusal = 0;    // refusal held while an authentication at connect runs
        uint authrequest = 0;      // running authentication request; 0 none
        fixedstring authuser;      // at most 100 characters
        fixedstring authdomain;    // empty: the master server
        bignum *authexpected = nullptr; // expected answer of a local challenge; owned
        int authkicktarget = -1;   // client to kick when the authentication succeeds
        char *authkickreason = nullptr; // owned

        servplayer();
        ~servplayer();
        servplayer(const servplayer &) = delete;
        servplayer &operator=(const servplayer &) = delete;

        bool isbot() const { return clientnumber >= botnumberbase; }

        // Per-match reset, at every map change: votes, scores and the life are
        // reset and the queued events deleted; a spectator stays one.
        void resetgame();
        // The values of a fresh life: `lifestate::reset`, position unknown,
        // no events of an old life to flush, no spawn state sent, no shot.
        void freshlife();
        // Ends a running authentication; `full` also forgets a held kick.
        void clearauth(bool full);

        // Appends an event unless the player is a spectator or already holds
        // more than 100; a refused event is deleted at once.
        void queueevent(gameevent *e);
        // Removes and deletes the first queued event.
        void dropfirstevent();
        // Keeps only the events that outlive a death (explosions) and forgets
        // the clock offset; run when a dead player is given a new life.
        void dropstaleevents();

        // ms around a push in which a fast movement counts as explained: 3000
        // plus the ENet round trip and its variance of the host's peer; 3500
        // without a remote peer (local client, bot without host).
        int pushwindow() const;
        // The player was pushed now; clears a fast movement that lies within
        // the window around the push.
        void notepush();

        // Applies damage from `actor` (see net/damage.h).
        void takedamage(servplayer *actor, int damage, int gun, const vec3f &pushdir);
    };

    // Joined players (clients and active bots) in join order; connected
    // clients that have not joined yet. Neither owns its records.
    extern growarray<servplayer *> servplayers, connectingplayers;

    // The record of a client or bot number, or null.
    servplayer *playerbynumber(int number);
    // A new record (allocation failure ends the program) and its destruction;
    // null is allowed.
    servplayer *newservplayer();
    void deleteservplayer(servplayer *ci);

    // The match: mode, game clock in ms, the time limit, and the intermission
    // (0 none, > 0 the gametime at which it ends, -1 ended and handled).
    extern int gamemode, gametime, timelimit, intermission;
    // Mode flags without which a match is timed.
    enum { untimedmodeflags = 0x7000 };
    inline bool timedmatch() { return !(modeflags(gamemode) & untimedmodeflags); }
    // The match runs: a mode outside the table, an untimed one, or before the
    // time limit.
    inline bool matchrunning() { return !validmode(gamemode) || !timedmatch() || gametime < timelimit; }

    // One entry of the server's item list, by map entity index.
    struct serveritem
    {
        int type = 0;        // entity type; 8..18 for items
        bool spawned = false;
        int respawntime = 0; // ms until the item returns; 0 none
    };
    extern growarray<serveritem> serveritems;

    // Speed check. `speedcheckdue` is the gametime of the next check; 0 none.
    extern int speedcheckdue;
    // A position record of a remote sender outside edit modes: a living player
    // moving at 180 or more horizontally or vertically without a push in its
    // window is marked, and the next check is set.
    void checkmovespeed(servplayer *ci, const vec3f &velocity);
    // The frame step's check: when due and the match runs, drops (reason 4)
    // every client whose marked movement lies more than its window in the
    // past, and sets the next check for the others.
    void runspeedcheck();
}
