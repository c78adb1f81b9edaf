// Joining: the connect check, the welcome packet, saved scores, spawn states
// and spectators, and a client's leaving.
//
// A connected client waits in `connectingplayers` until its `msgconnect`
// passes `checkconnect`; it then moves to `servplayers` and gets one welcome
// packet with the whole game state. Failed password hashes are counted per
// address: after `maxpasswordfailures` within `passwordwindow` ms the
// address's connects are turned away for `passwordlockout` ms without being
// checked. Main thread only.
#pragma once

#include "shared/containers.h"

struct bytebuf;
struct packetwriter;

// Server description, message of the day, passwords and the server's own
// authentication domain; settings, empty by default.
extern char *serverdesc, *servermotd, *serverpass, *adminpass, *serverauth;

namespace server
{
    struct servplayer;

    // The current map; empty before the first map change.
    extern char mapname[260];

    enum { maxpasswordfailures = 5, passwordwindow = 60000, passwordlockout = 5 * 60000 };

    // The hash a client sends for a password: the Tiger hex digest of
    // "cn sessionid password" (at most 519 characters); empty when it fails.
    void passwordhash(int cn, int sessionid, const char *password, char out[49]);
    bool checkpassword(const servplayer *ci, const char *password, const char *hash);

    // 0 accept, else the drop reason: local-only mode, locked out by failed
    // passwords (wrong password), private mode, banned, full, wrong password.
    int checkconnect(servplayer *ci, const char *hash);
    // Whether the address's password attempts are being ignored now.
    bool passwordlocked(uint address);
    // Forgets every address's failed attempts.
    void clearpasswordfailures();
    // Counts a wrong password hash (`what`: "server", "admin") against ci's
    // address and logs it; enough of them lock the address out.
    void notepasswordfailure(const servplayer *ci, const char *what);

    // `msgserverinfo` to a new client.
    void sendserverinfo(const servplayer *ci);
    // A connecting client's packet: `msgconnect`, `msgauthanswer` and
    // `msgping` only; anything else drops it.
    void parseconnecting(servplayer *ci, int channel, bytebuf &p);
    // Drops every connecting client older than 15 s.
    void dropstaleconnects();

    void onclientjoined(servplayer *ci);
    const char *weakerteam(const servplayer *ci);
    bool hasusablemap(const servplayer *ci);
    // Writes the welcome packet for ci (null: a demo's); returns its channel.
    int buildwelcome(packetwriter &p, servplayer *ci);
    void sendwelcome(servplayer *ci);
    void writeclientinit(const servplayer *ci, packetwriter &p);
    void writeclientinits(packetwriter &p, int skip);
    void announceclient(const servplayer *ci);
    void broadcastplayerstate(const servplayer *ci);

    // A player's scores saved under its address and name when it left.
    struct savedscore
    {
        uint address = 0;
        char name[260] = "";
        int maxhealth = 0, frags = 0, flags = 0, deaths = 0, teamkills = 0, damagefired = 0, damagedealt = 0,
            playtime = 0;
        float fragrating = 0;

        // The player's score fields into the record, and back.
        void save(const servplayer &ci);
        void restore(servplayer &ci) const;
    };
    extern growarray<savedscore> savedscores;
    // Records kept per address; the oldest of the address goes first.
    enum { maxsavedperaddress = 16 };
    savedscore *findscore(servplayer *ci, bool create);
    void savescore(servplayer *ci);
    bool restorescore(servplayer *ci);

    // Spawning and spectators.
    void startnewlife(servplayer *ci);
    void sendspawnstate(servplayer *ci);
    // `msgtryspawn` and `msgspawn` for player q sent by client c.
    void trytospawn(servplayer *c, servplayer *q);
    void confirmspawn(servplayer *q, int lifeseq, int gun);
    void forcespectator(servplayer *ci);
    void leavespectator(servplayer *ci);
    // Appends the life fields to a message.
    void appendlifefields(growarray<uchar> &buf, const servplayer *ci);
}
