// Capture-the-flag and its protect and hold variants, server half: the
// authority over the flags. It keeps the flags (at most 20) and, in hold,
// the spots the neutral flag moves between (at most 100); it decides every
// take, return, drop, reset and score, counts the scores of "good" and
// "evil", ends the match at ten points and announces each change to every
// client. Each announced change raises the flag's version, and a take
// request must carry the current one, so two touches of one flag in the same
// moment give one take. Requests that do not fit are ignored: the next
// announcement corrects the client.
//
// The variants by mode flags: capture-the-flag 0x100 alone, protect 0x300,
// hold 0x500. Times are on the server's game clock. Main thread only.
#pragma once

#include "game/modeinterface.h"

struct bytebuf;

namespace server
{
    struct servflag
    {
        int index = 0;
        int version = 0;       // raised by every announced change
        int spawnindex = -1;   // hold: the hold spot the flag sits at
        vec3f droploc, spawnloc;
        int team = 0;          // 1 good, 2 evil; 0 the hold flag
        int droptime = 0;      // game time when dropped; 0 not lying dropped
        int owntime = 0;       // game time when last taken
        int owner = -1;        // carrier's client number
        int dropcount = 0;     // takes back by the dropper; teamkilldrop after a team kill
        int dropper = -1;      // may be barred from taking it back
        int hiddensince = 0;   // protect: hidden from then on; 0 visible
    };

    struct ctfservmode : servmode
    {
        enum
        {
            maxflags = 20, maxholdspots = 100, scorelimit = 10,
            resetdelay = 10000, hidetime = 20000, holdtime = 20000, respawnwait = 5000,
            teamkilldrop = 2147483647
        };

        growarray<vec3f> holdspots;
        growarray<servflag> flags;
        int scores[2] = {0, 0};   // "good", "evil"
        bool awaitingspots = false;

        void leaveplay(servplayer *ci, bool disconnecting) override;
        bool mayspawn(servplayer *ci, bool connecting) override;
        void ondied(servplayer *victim, servplayer *actor) override;
        bool mayswitchteam(servplayer *ci, const char *oldteam, const char *newteam) override;
        void onteamswitch(servplayer *ci, const char *oldteam, const char *newteam) override;
        void writewelcomestate(servplayer *ci, packetwriter &p, bool connecting) override;
        void updatemode() override;
        void resetmodestate() override;
        void loadmapspots() override;
        void clearmapspots() override;
        bool hasteamscores() const override { return true; }
        int teamscoreof(const char *team) const override;
        void listteamscores(growarray<teamscore> &list) const override;

        // Drops (or, in protect near the flag's spawn, returns) every flag
        // the client carries; the killer, when given, becomes the dropper.
        void dropcarriedflags(servplayer *ci, servplayer *killer);
        // A client's touch of flag i, as it saw version `version`.
        void claimflag(servplayer *ci, int i, int version);
        // One point for the client's team: `goal` the flag touched, `relay`
        // the flag carried home (-1 none).
        void awardflagscore(servplayer *ci, int goal, int relay);
        // A client's spot list; used only when `accept` and spots are awaited.
        void readflagspots(bytebuf &p, bool accept);
        // Flag i cleared at a new spawn; false for an index outside 0..19.
        bool putflag(int i, const vec3f &o, int team, int hiddensince);
        bool addholdspot(const vec3f &o);
        void makeholdflag();
        void moveholdflag(servflag &f);

    private:
        void clearflags();
        void forgetdropper(const servplayer *ci);
        int *scoreof(int team) { return team == 1 || team == 2 ? &scores[team - 1] : nullptr; }
    };

    // The one capture-the-flag object of the server.
    extern ctfservmode ctfmode;

    // The mode's messages from a client: `act` when the client may act and
    // this mode is the active one; the message is read whole either way.
    void readctfmessage(servplayer *ci, int type, bytebuf &p, bool act);
}
