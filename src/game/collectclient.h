// Collect, client half: the view of the server's skulls and bases. It reads
// the bases (the map's team flags) and tells the server about them, asks the
// server to take a skull or to deliver or steal at a base when the local
// player or a local bot touches one, places every announced skull on the
// ground, applies the mode's messages, draws bases, skulls and carried
// skulls in the world and on the radar and prints the collect events. The
// rules are the server's alone.
//
// Each player's `carriedtokens` is its carried count as last announced
// (0..5; a delivery request zeroes it at once) and `lastcollectpos` its feet
// at the previous touch test.
//
// Main thread only.
#pragma once

#include "game/modeinterface.h"
#include "physics/dynent.h"
#include "shared/strings.h"

struct bytebuf;

namespace game
{
    struct collectbase
    {
        int index = 0;
        int team = 0;             // 1 good, 2 evil
        vec3f o;
        int lastactivity = 0;     // game time of the last delivery or steal here
        vec3f tokenpos;           // where the base's skull hovers
        fixedstring scoretext = "";
        entitylight light;
    };

    struct collecttoken
    {
        int id = 0;
        int team = 0;             // +t a team-t player's skull, -t one a team-t player carried
        int droptime = 0;
        vec3f o;                  // resting place
        entitylight light;
    };

    struct collectclientmode : clientmode
    {
        enum { maxbases = 20, maxcarried = 5, scorelimit = 50, respawnwait = 5000, stealwait = 5000 };
        // Each skull is placed by a short fall through the world, so what a
        // message may place is bounded by what a server sends: a death drops
        // the own skull and at most the five carried, and a server keeps at
        // most ten lying skulls of each of 128 players, thirty of players
        // gone and five stolen at each base. Skulls past these are read and
        // not placed.
        enum { maxdropped = maxcarried + 1, maxlying = 10 * 128 + 30 + 5 * maxbases };

        growarray<collectbase> bases;
        growarray<collecttoken> tokens;
        int scores[2] = {0, 0};   // "good", "evil", as last announced

        void loadmodemedia(int mode) override;
        int hudconsolemargin(int w, int h) override { (void)w; return h * 12 / 40; }
        void drawmodehud(gameplayer *d, int w, int h) override;
        void rendermodeobjects() override;
        void setupmapspots() override;
        void checkplayertouch(gameplayer *d) override;
        int respawnwaitseconds(gameplayer *d, int extra) override;
        int spawntag(gameplayer *d) override;
        void writemapspots(packetwriter &p) override;
        bool hasteamscores() const override { return true; }
        int teamscoreof(const char *team) const override;
        void listteamscores(growarray<teamscore> &list) const override;
        void botaddinterests(gameplayer *d, growarray<botinterest> &interests) override;
        bool botcheckstate(gameplayer *d, botstate &b) override;
        bool botpursue(gameplayer *d, botstate &b) override;

        // Base i (0..19); false beyond.
        bool addbase(int i, const vec3f &o, int team, const entitylight &light);
        collecttoken &addtoken(int id, const vec3f &o, int team);
        // False when no skull has the id.
        bool removetoken(int id);
        // Where a skull dropped at o rolling towards yaw comes to rest;
        // (-1, -1, -1) when no floor is found.
        vec3f placetoken(const vec3f &o, float yaw);
        // The server's skull list; scores and carriers only when `apply`.
        // At most `maxlying` skulls lie in the view.
        void readtokens(bytebuf &p, bool apply);
        // One announced skull: placed, lit and shown with its effects.
        void droptokenat(gameplayer *dropper, int id, const vec3f &o, int team, int yaw, int j);
        void ontokendeposit(gameplayer *d, int i, int count, int team, int score, int flags);
        void ontokensteal(gameplayer *d, int id, const vec3f &o, int team, int yaw, int j, int i, int baseteam,
                          int score);
        void baseeffect(int team, const vec3f &o);

        // The index of the skull of that id, or -1.
        int findtoken(int id) const;

    private:
        void drawblip(const gameplayer *d, float x0, const vec3f &p, bool carrier, const char *image);
    };

    // The one collect object of the client.
    extern collectclientmode collectclient;

    // One of the server's skull messages (list, take, expiry, drop, delivery,
    // steal), read whole; applied only in collect. Carried counts are kept
    // to 0..5 whatever a server says.
    void readtokenmessage(int type, bytebuf &p);
}
