// The scoreboard: a page of the 3D GUI listing the players of the current
// game by team with their frags, names, ping, packet jump and client
// numbers under a line with the server, mode, map, speed, clock and pause,
// and the spectators; shown while `showscores` is held or `scoreboard` is 1,
// at intermission and (with `deathscore`) at death, hidden at map start,
// respawn and edit mode. Beside it: the players grouped by team and sorted,
// which the on-HUD score shares, the client's table of team scores, the name
// colours by privilege, and the leaders at intermission.
//
// A group is one team (or, outside team modes and for players without a
// team, the group without team). Groups come from a pool that only grows,
// and the lists keep their capacity, so regrouping every frame allocates
// nothing once the largest game so far has been seen.
//
// Main thread only.
#pragma once

#include "game/modeinterface.h"
#include "shared/containers.h"
#include "ui/gui.h"

struct gameplayer;

namespace game
{
    struct scoregroup
    {
        const char *team = nullptr;   // a player record's team name; null for none
        int score = 0;
        growarray<gameplayer *> players;
    };
    // The pool: the first `groupplayers` entries are this pass's groups.
    extern growarray<scoregroup *> scoregroups;
    extern growarray<gameplayer *> spectatorlist;

    // Regroups `playerlist`: spectators to `spectatorlist`, every other
    // player to its team's group (players without a name only with
    // `showconnecting`); sorts players and groups. Returns the group count.
    int groupplayers();
    // a before b: players before spectators; spectators by name; else more
    // flags first (ctf and collect modes), more frags, then the name.
    bool playersort(const gameplayer *a, const gameplayer *b);
    // a before b: a team before none, higher score, more players, then name.
    bool scoregroupcmp(const scoregroup *a, const scoregroup *b);
    // Higher score first, then the team name.
    bool teamscorecmp(const teamscore &a, const teamscore &b);

    // One team's score as the server last announced it.
    struct teaminfo
    {
        const char *key = nullptr;  // points at name
        char name[5] = "";
        int score = 0;
    };
    extern chainedhash<teaminfo> teaminfos;
    // Stores a team's score, adding the team (its first 4 characters).
    void setteamscore(const char *team, int score);
    // Empties the table (map start).
    void clearteaminfos();

    // A name's colour: colour for no privilege (0x606060 while dead),
    // master 0x40FF80, auth 0xC040C0, admin 0xFF8000, halved while dead.
    int statuscolor(const gameplayer *d, int colour);

    // List players still connecting (without a name) too (setting).
    extern int showconnecting;

    // The page, one for the program's life, hidden at start.
    struct scoreboardgui : g3d_callback
    {
        bool showing = false;
        vec3f menupos = vec3f(0, 0, 0);  // where it floats when not on the HUD
        int menustart = 0;               // `totalmillis` when last opened

        void gui(g3d_gui &g, bool firstpass) override;
        // Shows or hides the page; opening it sets it up in front of the
        // camera at the local player's feet and restarts its opening.
        void show(bool on);
    };
    extern scoreboardgui scoreboardpage;
    // Once a frame from the GUI frame (outside the main menu): queues the
    // page while it is shown.
    void addscoreboardgui();
    // The page's items between the panel's start and end.
    void fillscoreboard(g3d_gui &g);
    // The game's own state changes show and hide the page.
    void showscoreboard();
    void hidescoreboard();

    // The leaders at intermission, refilled by the scene pass after it has
    // emptied both lists: the players with the best frags, or in team modes
    // the names of the best teams.
    extern growarray<gameplayer *> bestplayers;
    extern growarray<const char *> bestteams;
    void getbestplayers();
    void getbestteams();

    // Page settings read elsewhere: frags hidden where the mode keeps team
    // scores; the page always on the HUD.
    extern int hidefrags, scoreboard2d;
}
