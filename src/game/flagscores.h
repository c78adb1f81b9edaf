// The team scores of the flag modes, kept alike by the server's rule keeper
// and the client's view of it: "good" is team 1, "evil" team 2, any other
// name team 0, which never scores. One body serves both halves.
#pragma once

#include <cstring>

#include "game/modeinterface.h"

inline int flagteamindex(const char *team)
{
    return !strcmp(team, "good") ? 1 : !strcmp(team, "evil") ? 2 : 0;
}

// The score of a team from the pair ("good", "evil"); 0 for other names.
inline int flagteamscore(const int scores[2], const char *team)
{
    int t = flagteamindex(team);
    return t ? scores[t - 1] : 0;
}

// Appends the teams whose score is not 0.
inline void listflagteamscores(const int scores[2], growarray<teamscore> &list)
{
    if(scores[0]) list.add({"good", scores[0]});
    if(scores[1]) list.add({"evil", scores[1]});
}
