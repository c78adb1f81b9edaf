// The game client's side of a map start and of spawning.
//
// pending: the game client (players, modes, map information) replaces this
// interim header and its placeholders.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"

struct dynent;

namespace game
{
    // The current map's name.
    extern fixedstring curmapname;
    // The local player's saved respawn point, -1 for none.
    extern int respawnpoint;
    // A player's presence state (0 alive, 5 spectator).
    int lifestate(const dynent *d);
    // The extra field of the local player that decides the item list.
    int localplayerextra();
    // The game's own spawn of a player.
    void placeatspawn(dynent *d);

    // Bots: writes the waypoint file when its settings (or force) ask; empties
    // the waypoint list, forgetting its file name when asked.
    void writewaypointfile(bool force, const char *name);
    void resetwaypoints(bool forgetname);
}

struct storedent;
namespace game
{
    // The game's entity fix-ups of older map versions (yaws of its types).
    void fixentyaw(storedent &e, int version);
}
