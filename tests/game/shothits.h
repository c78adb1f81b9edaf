// Reading the hit list of a queued fire or explosion message in the game tests.
#pragma once

#include <vector>

#include "game/weapons.h"
#include "shared/packing.h"

// The count, then each hit's seven numbers, as the client packs them.
inline std::vector<game::shothit> readshothits(bytebuf &p)
{
    std::vector<game::shothit> hits;
    int n = p.unpackint();
    for(int i = 0; i < n && !p.overread(); i++)
    {
        game::shothit h;
        h.target = p.unpackint();
        h.lifesequence = p.unpackint();
        h.distance = p.unpackint();
        h.rays = p.unpackint();
        h.dx = p.unpackint();
        h.dy = p.unpackint();
        h.dz = p.unpackint();
        hits.push_back(h);
    }
    return hits;
}
