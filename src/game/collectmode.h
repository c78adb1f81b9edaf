// Collect, server half: the authority over bases, skulls, carried counts and
// scores. Every player who dies drops a skull, and, killed by an enemy, the
// skulls it carried; players pick skulls up (five at most) and deliver them
// at a base of the other team for a point each; one who carries nothing can
// steal at the other team's base, which costs that team a point and puts a
// skull of the stealer's team there. 50 points end the match.
//
// A skull's team is +t for a skull of a team-t player and -t for one that a
// team-t player carried and dropped. A skull leaves the list at its first
// accepted touch, so one skull is never carried twice; a later touch of that
// id is still answered, so its toucher's view is corrected. Requests that do
// not fit are ignored. Main thread only.
#pragma once

#include "game/modeinterface.h"

struct bytebuf;

namespace server
{
    struct servcollectbase
    {
        int index = 0;
        int team = 0;          // 1 good, 2 evil; a client's list keeps what it sent
        vec3f o;
        int lastactivity = 0;  // match time of the last delivery or steal
    };

    struct servcollecttoken
    {
        int id = 0;
        int team = 0;          // +t a team-t player's skull, -t one a team-t player carried
        int droptime = 0;      // game time when it appeared
        vec3f o;
        int yaw = 0;           // whole degrees it rolls away to
        int dropper = 0;       // client number; INT_MIN once gone; ~base for a stolen skull
    };

    struct collectservmode : servmode
    {
        enum
        {
            maxbases = 20, maxcarried = 5, maxlying = 5, maxorphans = 15, stolenlimit = 5,
            scorelimit = 50, stealwait = 5000, expiretime = 10000, respawnwait = 5000, maxtakenids = 64
        };

        growarray<servcollectbase> bases;
        growarray<servcollecttoken> tokens;
        growarray<int> takenids;   // the latest skulls taken, to answer late touches
        int scores[2] = {0, 0};    // "good", "evil"
        int nextid = 0;
        bool awaitingbases = false;

        void leaveplay(servplayer *ci, bool disconnecting) override;
        bool mayspawn(servplayer *ci, bool connecting) override;
        void ondied(servplayer *victim, servplayer *actor) override;
        bool mayswitchteam(servplayer *ci, const char *oldteam, const char *newteam) override;
        void writewelcomestate(servplayer *ci, packetwriter &p, bool connecting) override;
        void updatemode() override;
        void resetmodestate() override;
        void loadmapspots() override;
        void clearmapspots() override;
        bool hasteamscores() const override { return true; }
        int teamscoreof(const char *team) const override;
        void listteamscores(growarray<teamscore> &list) const override;

        // Base i (0..19) at o for a team; false outside that range.
        bool addbase(int i, const vec3f &o, int team);
        servcollecttoken &addtoken(const vec3f &o, int yaw, int team, int dropper);
        // A death's skulls: the client's own, and with `onlyown` false the
        // ones it carried.
        void droptokens(servplayer *ci, bool onlyown);
        // A client's touch of base i: a delivery, or a steal when it carries
        // nothing.
        void deposittokens(servplayer *ci, int i);
        // A client's touch of a skull.
        void taketoken(servplayer *ci, int id);
        // A client's base list; used only when `accept` and bases are awaited.
        void readbasespots(bytebuf &p, bool accept);

    private:
        void clearall();
        int findtoken(int id) const;
        // Removes the skull at index i; the last one takes its place.
        void removetoken(int i);
        int *scoreof(int team) { return team == 1 || team == 2 ? &scores[team - 1] : nullptr; }
    };

    // The one collect object of the server.
    extern collectservmode collectmode;

    // The mode's messages from a client: `act` when the client may act and
    // this mode is the active one; the message is read whole either way.
    void readcollectmessage(servplayer *ci, int type, bytebuf &p, bool act);
}
