// The players of the current game as the scoreboard and the on-HUD score
// see them: grouped by team and sorted, the spectators apart; the client's
// table of team scores; the name colours by privilege.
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
}
