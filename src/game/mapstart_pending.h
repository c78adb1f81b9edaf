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

    // Bots: writes the waypoint file when its settings (or force) ask; empties
    // the waypoint list, forgetting its file name when asked.
    void writewaypointfile(bool force, const char *name);
    void resetwaypoints(bool forgetname);
}
