// Capture and regenerating capture, client half: the view of the server's
// bases. It reads the bases from the map and tells the server about them,
// mirrors what the server announces (owners, conversions, ammunition, team
// scores), draws the bases with their labels and conversion meters in the
// world and on the radar, prints the capture events and asks for
// ammunition at own bases. The rules are the server's alone.
//
// Each player's `lastbase` is the base it stood at in the last drawn frame
// (for the tether) and `lastrepammo` the base of its last ammunition request.
//
// Main thread only.
#pragma once

#include "game/capturescores.h"
#include "game/modeinterface.h"
#include "physics/dynent.h"
#include "shared/strings.h"

struct bytebuf;

namespace game
{
    struct clientbase
    {
        vec3f o;
        fixedstring owner = "", enemy = "";
        vec3f ammopos;            // above the base model: packs, label and meter
        fixedstring name = "";    // the alias "base_<n>", empty without one
        fixedstring label = "";   // shown above the base this frame
        entitylight light;
        int ammotype = 0, ammo = 0, owners = 0, enemies = 0, converted = 0, capturetime = -1;

        bool valid() const { return ammotype >= 1 && ammotype <= 6; }
        // Feet within 64 units across and 24 up or down.
        bool inside(const vec3f &feet) const;
    };

    struct captureclientmode : clientmode
    {
        enum { respawnwait = 5000, winscore = 10000 };

        growarray<clientbase> bases;
        growarray<capturescore> scores;

        void loadmodemedia(int mode) override;
        int hudconsolemargin(int w, int h) override { (void)w; return h * 12 / 40; }
        void drawmodehud(gameplayer *d, int w, int h) override;
        void rendermodeobjects() override;
        void setupmapspots() override;
        void checkplayertouch(gameplayer *d) override;
        int respawnwaitseconds(gameplayer *d, int extra) override;
        float spawnweight(gameplayer *d, const worldent &e) override;
        void writemapspots(packetwriter &p) override;
        bool hasteamscores() const override { return true; }
        int teamscoreof(const char *team) const override { return capturescoreof(scores, team); }
        void listteamscores(growarray<teamscore> &list) const override { listcapturescores(scores, list); }
        void botaddinterests(gameplayer *d, growarray<botinterest> &interests) override;
        bool botdefend(gameplayer *d, botstate &b) override;
        bool botpursue(gameplayer *d, botstate &b) override;

        // The server's announcements; an unknown base changes nothing (a
        // score still sets the team's score).
        void onbaseinfo(int i, const char *owner, const char *enemy, int converted, int ammo);
        void onbasescore(int i, const char *team, int score);
        // The server's base list: fills the bases that exist here.
        void readbases(bytebuf &p);
        // The numbers (1-based) of the valid bases d stands at, blank-separated.
        void insidebasenumbers(const gameplayer *d, char *out, size_t len) const;

    private:
        bool validbase(int i) const { return i >= 0 && i < bases.length; }
        void tether(gameplayer *d);
        void drawblips(const gameplayer *d, float x0);
    };

    // The one capture object of the client.
    extern captureclientmode captureclient;

    // One of the server's base messages (list, info, score, ammunition,
    // regeneration), read whole; applied only in a capture mode (the list
    // always, to the bases that exist). Unknown players change nothing.
    void readbasemessage(int type, bytebuf &p);
    // Capture: asks the base under the player for ammunition.
    void repammo();
    // Capture: the numbers of the bases the player stands at.
    void insidebases();
}
