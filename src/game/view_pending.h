// The game client's players as the camera asks about them.
//
// pending: the game client (the first-person gun) replaces this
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
    // Whether the first-person gun is drawn, and the fist shown as a
    // chainsaw with its sounds (settings).
    extern int hudgun, chainsawhudgun;
}

namespace game
{
    // The game's share of a scene pass: players, items, projectiles.
    void rendergamescene(bool mainpass);
}
