// The game client's players as the camera asks about them.
//
// pending: the game client (player records, spectating, the first-person
// gun) replaces this interim header and its placeholders.
#pragma once

struct dynent;

namespace game
{
    // The client number a spectator follows, -1 for none.
    extern int following;
    // The player with that client number (the local player for its own),
    // null when there is none.
    dynent *playerbynum(int cn);
    // The player whose view is shown: the followed player while spectating,
    // else the local player.
    dynent *viewedplayer();
    // Draws the first-person gun of the viewed player.
    void renderhudgun();
}
