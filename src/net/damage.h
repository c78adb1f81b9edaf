// Damage, deaths, frags, team scores and team kills on the server.
//
// Every change of health from a shot or explosion goes through
// `servplayer::takedamage`, every suicide through `killself`: they apply the
// armour rule, announce damage, pushes and deaths to the clients, count frags,
// deaths, team totals and team kills, and hand deaths to the active mode
// object. Team kills are also counted per network address, and the rules of
// the `teamkillkick` command kick (and ban) addresses that team-kill too often.
//
// Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"

namespace server
{
    struct servplayer;

    // A team's frag total for the current map.
    struct teamscoreentry
    {
        const char *key = nullptr; // points at `team`
        char team[5] = "";         // at most 4 characters
        int score = 0;
    };
    // Team totals by team name; emptied at every map change. Entries come
    // from team assignment, never from a death.
    extern chainedhash<teamscoreentry> teamscores;
    enum { maxteamscores = 128 };
    // The entry of the team, made when absent; null for an empty name or when
    // `maxteamscores` entries exist and none of them can be purged.
    teamscoreentry *addteamscore(const char *team);
    void clearteamscores();

    // A suicide (also the forced spectator of a living player): -1 frag, a
    // death and a fresh life.
    void killself(servplayer *ci);

    // Team kills per IPv4 address (network order) since the map began.
    struct teamkillrecord
    {
        uint address;
        int count;
    };
    extern growarray<teamkillrecord> teamkillrecords;
    // A `teamkillkick` rule: modes by bit (mode + 3), kill limit, ban in ms.
    struct teamkillrule
    {
        int modemask, limit, bantime;
    };
    extern growarray<teamkillrule> teamkillrules;
    // Set when a team kill was counted; the frame step then runs
    // `checkteamkills`.
    extern bool teamkillcheckdue;
    // When 1, the capture-the-flag mode hands a team-killed carrier's killer
    // to its flag drop.
    extern int ctftkpenalty;

    // Counts a team kill against the actor's address (timed matches, human
    // remote actors without privilege, human victims only).
    void countteamkill(servplayer *actor, servplayer *victim);
    // Applies the most specific rule of the current mode: addresses at its
    // limit are banned (when the rule bans) and their clients kicked.
    void checkteamkills();
    // The team-kill state a map change clears (the rules stay).
    void clearteamkills();
}
