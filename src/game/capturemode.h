// Capture and regenerating capture, server half: the authority over the
// bases. A team takes a neutral base by standing at it and an enemy base by
// first making it neutral; every 10 seconds a held base is worth a point, and
// a team that holds every base wins outright. Held bases store ammunition
// that their team draws on request (capture) or regenerate the team members
// standing at them (regenerating capture, mode flags 0xc0).
//
// Who stands where comes from the position stream (`updatebasepresence`);
// conversions advance once a second on the game clock, and every change is
// announced to every client. Requests that do not fit are ignored. Main
// thread only.
#pragma once

#include "game/capturescores.h"
#include "game/modeinterface.h"
#include "shared/strings.h"

struct bytebuf;

namespace server
{
    struct servbase
    {
        vec3f o;
        fixedstring owner = "";   // empty: neutral
        fixedstring enemy = "";   // the team converting it; empty none
        int ammogroup = 0;        // bases of one negative group share an ammo type
        int ammotype = 0;         // 1..6; any other value leaves the base inert
        int ammo = 0;             // packs stored, 0..5
        int owners = 0;           // owning team's members standing at it
        int enemies = 0;          // converting team's members standing at it
        int converted = 0;        // the enemy's conversion points
        int capturetime = -1;     // seconds held; -1 never taken

        bool valid() const { return ammotype >= 1 && ammotype <= 6; }
        // Feet within 64 units across and 24 up or down.
        bool inside(const vec3f &feet) const;
        // A member of the team arrives; true when the base must be announced.
        bool enter(const char *team);
    };

    struct captureservmode : servmode
    {
        enum
        {
            maxbases = 100, maxammo = 5, winscore = 10000, respawnwait = 5000,
            ownedlimit = 28, neutrallimit = 14, scoreseconds = 10, ammoseconds = 15
        };

        growarray<servbase> bases;
        growarray<capturescore> scores;
        bool awaitingbases = false;

        void enterplay(servplayer *ci) override;
        void leaveplay(servplayer *ci, bool disconnecting) override;
        void onmoved(servplayer *ci, const vec3f &oldpos, bool oldclip, const vec3f &newpos, bool newclip) override;
        bool mayspawn(servplayer *ci, bool connecting) override;
        void onspawned(servplayer *ci) override;
        void ondied(servplayer *victim, servplayer *actor) override;
        void onteamswitch(servplayer *ci, const char *oldteam, const char *newteam) override;
        void writewelcomestate(servplayer *ci, packetwriter &p, bool connecting) override;
        void updatemode() override;
        void resetmodestate() override;
        void loadmapspots() override;
        void clearmapspots() override;
        bool hasteamscores() const override { return true; }
        int teamscoreof(const char *team) const override { return capturescoreof(scores, team); }
        void listteamscores(growarray<teamscore> &list) const override { listcapturescores(scores, list); }
        bool writeextteaminfo(const char *team, packetwriter &p) override;

        // Appends a base unless 100 stand already; a type below 1 is chosen
        // at random, the same for every base of one negative group.
        bool addbase(int ammotype, const vec3f &o);
        // A member of the team arrives at base i; true when announced.
        bool enterbase(int i, const char *team);
        // A team member moves from old to new (outside: gameclip set, or
        // no position at all).
        void updatebasepresence(const char *team, const vec3f &oldpos, bool oldoutside, const vec3f &newpos,
                                bool newoutside);
        void sendbaseinfo(int i);
        // The base list to every client.
        void broadcastbases();
        capturescore &findcapturescore(const char *team) { return addcapturescore(scores, team); }
        // Regenerating capture: s seconds of regeneration for the owners
        // standing at base i.
        void regenbaseowners(int i, int seconds);
        // A client's base list; used only when `accept` and bases are awaited.
        void readbaselist(bytebuf &p, bool accept);
        // A client's ammunition request at the base it stands at.
        void repammo(servplayer *ci);

    private:
        void clearbases();
        // Enters every living client with a team into the bases it stands at.
        void enterliving(bool testclip);
    };

    // The one capture object of the server.
    extern captureservmode capturemode;

    // The mode's messages from a client: `act` when the client may act and
    // this mode is the active one; the message is read whole either way.
    void readcapturemessage(servplayer *ci, int type, bytebuf &p, bool act);
}
