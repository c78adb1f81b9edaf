// The game client's players as the camera asks about them.
//
// pending: the game client (spectating, the first-person gun) replaces this
// interim header and its placeholders.
#pragma once

struct dynent;

namespace game
{
    // The client number a spectator follows, -1 for none.
    extern int following;
    // The player whose view is shown: the followed player while spectating,
    // else the local player.
    dynent *viewedplayer();
    // Draws the first-person gun of the viewed player.
    void renderhudgun();
}
