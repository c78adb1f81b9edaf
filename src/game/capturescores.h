// The team scores of capture, kept alike by the server's rule keeper and the
// client's view of it: one entry per team that ever scored, in the order of
// its first score, zero scores included. One body serves both halves.
#pragma once

#include <cstring>

#include "game/modeinterface.h"
#include "shared/strings.h"

struct capturescore
{
    fixedstring team;
    int score;
};

// The team's entry, or null.
inline capturescore *findcapturescore(growarray<capturescore> &scores, const char *team)
{
    for(capturescore &cs : scores)
        if(!strcmp(cs.team, team)) return &cs;
    return nullptr;
}

// The team's entry, appended with score 0 when missing.
inline capturescore &addcapturescore(growarray<capturescore> &scores, const char *team)
{
    if(capturescore *cs = findcapturescore(scores, team)) return *cs;
    capturescore &cs = scores.add();
    copybounded(cs.team, team);
    cs.score = 0;
    return cs;
}

inline int capturescoreof(const growarray<capturescore> &scores, const char *team)
{
    for(const capturescore &cs : scores)
        if(!strcmp(cs.team, team)) return cs.score;
    return 0;
}

inline void listcapturescores(const growarray<capturescore> &scores, growarray<teamscore> &list)
{
    for(const capturescore &cs : scores) list.add({cs.team, cs.score});
}
