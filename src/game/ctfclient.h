// Capture-the-flag and its protect and hold variants, client half: the view
// of the server's flags. It reads the flag spots from the map and tells the
// server about them, asks the server to take a flag when the local player or
// a local bot touches one, applies every flag message, draws the flags in
// the world and on the radar and prints the flag events. The rules are the
// server's alone; nothing here changes a flag but an announcement.
//
// Each player's `modefield1` is the bit mask of the flags it already touches
// (a touch is sent once on arrival) and `modefield2` (protect) the flag whose
// spawn zone it stands in, -1 none.
//
// Main thread only.
#pragma once

#include "game/modeinterface.h"
#include "physics/dynent.h"

struct bytebuf;

namespace game
{
    struct holdspawn
    {
        vec3f o;
        entitylight light;
    };

    struct clientflag
    {
        int index = 0;
        int version = 0;          // as last announced
        int spawnindex = -1;      // hold: the hold spawn the flag sits at
        vec3f droploc = vec3f(-1, -1, -1);  // x < 0: dropped where no floor was found
        vec3f spawnloc;
        int team = 0;             // 1 good, 2 evil; 0 the hold flag
        int dropped = 0;
        int owntime = 0;          // game time when taken
        gameplayer *carrier = nullptr;
        float dropyaw = 0, spawnyaw = 0;
        entitylight light;
        // The shown place eases from here to the true one over 500 ms.
        vec3f interploc = vec3f(-1, -1, -1);
        float interpyaw = 0;
        int interptime = 0;       // 0: no easing
        int vistime = -1000;      // 0 hidden; -1000 visible long since; else when it became visible
    };

    struct ctfclientmode : clientmode
    {
        enum { maxflags = 20, maxholdspawns = 100, touchradius = 16, holdtime = 20000, respawnwait = 5000 };

        growarray<holdspawn> holdspawns;
        growarray<clientflag> flags;
        int scores[2] = {0, 0};   // "good", "evil", as last announced

        void loadmodemedia(int mode) override;
        int hudconsolemargin(int w, int h) override { (void)w; return h * 12 / 40; }
        void drawmodehud(gameplayer *d, int w, int h) override;
        void rendermodeobjects() override;
        void onplayerspawned(gameplayer *d) override;
        void setupmapspots() override;
        void checkplayertouch(gameplayer *d) override;
        int respawnwaitseconds(gameplayer *d, int extra) override;
        int spawntag(gameplayer *d) override;
        float spawnweight(gameplayer *d, const worldent &e) override;
        void writemapspots(packetwriter &p) override;
        void onplayerremoved(gameplayer *d) override;
        bool hasteamscores() const override { return true; }
        int teamscoreof(const char *team) const override;
        void listteamscores(growarray<teamscore> &list) const override;
        void botaddinterests(gameplayer *d, growarray<botinterest> &interests) override;
        bool botcheckstate(gameplayer *d, botstate &b) override;
        bool botdefend(gameplayer *d, botstate &b) override;
        bool botpursue(gameplayer *d, botstate &b) override;

        // Where the bots see a flag: its carrier's feet, else where it lies.
        vec3f botflagplace(const clientflag &f) const;

        // The flag at home again: not dropped, no carrier, nobody touching.
        void resetflagstate(clientflag &f, int vistime);
        // Where the flag shows now and which way it faces.
        vec3f flagviewpos(const clientflag &f, float *yaw = nullptr) const;
        // The server's flag list; `apply` only in a flag mode, else read and
        // dropped. Entries beyond the local flags are read and dropped.
        void readflags(bytebuf &p, bool apply);
        // "your flag", "the enemy flag" or "the flag", team-coloured when set.
        const char *flagnoun(const clientflag &f) const;
        // Bursts at both ends of a flag's jump and a line between them.
        void flagtraileffect(int team, const vec3f &from, const vec3f &to);

        // The server's announcements; unknown flags change nothing (a reset
        // or score still sets the team score it carries).
        void ontakeflag(gameplayer *d, int i, int version);
        void onreturnflag(gameplayer *d, int i, int version);
        void onflagreset(int i, int version, int spawnindex, int team, int score);
        void onflagvisibility(int i, int hidden);
        void onflagdropped(gameplayer *d, int i, int version, const vec3f &droploc);
        void onflagscore(gameplayer *d, int relay, int relayversion, int goal, int goalversion, int goalspawn,
                         int team, int score, int dflags);

    private:
        bool inplay(const clientflag &f) const;
        bool ownflag(const clientflag &f) const;
        // The place a touch or bot sees: drop location when dropped, else spawn.
        const vec3f &restingplace(const clientflag &f) const { return f.dropped ? f.droploc : f.spawnloc; }
        bool validflag(int i) const { return i >= 0 && i < flags.length; }
        void sethold(clientflag &f, int spawnindex);
        void cleartouches(int i);
        void drawblips(const gameplayer *d, float x0);
        // A bot carrying a flag heads for a team-mate or home.
        bool botcarrierstep(gameplayer *d, botstate &b);
        bool botcarries(const gameplayer *d) const;
        bool botownflag(const gameplayer *d, const clientflag &f) const;
    };

    // The one capture-the-flag object of the client.
    extern ctfclientmode ctfclient;

    // One of the server's flag messages (take, return, reset, visibility,
    // drop, score, list), read whole; applied only in a flag mode. Client
    // numbers of no player and flag indexes beyond the list change nothing.
    void readflagmessage(int type, bytebuf &p);
    // Asks the server to drop what the local player carries (flag modes).
    void dropflag();
}
