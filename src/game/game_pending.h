// The game client as the shell drives it.
//
// pending: the game client (teleport effects, remote movement) replaces this interim header and its placeholders.
#pragma once

namespace game
{
    // Remote players' movement smoothing: its strength (0 off) and the
    // largest jump it smooths.
    extern int smoothmove, smoothdist;
}
