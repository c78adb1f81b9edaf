// The player models as the scoreboard sees them.
//
// pending: the player models (their table and the row a player is drawn
// with) replace this interim header and its placeholder.
#pragma once

struct gameplayer;

namespace game
{
    // The icon of the model row d is drawn with: team 0 the plain icon, 1
    // the blue one, 2 the red one.
    const char *playermodelicon(const gameplayer &d, int team);
}
