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

namespace game
{
    // The game's own HUD in HUD units w x h.
    void drawgamehud(int w, int h);
    // The crosshair slot the viewed player shows (0 plain, 1 teammate, 2
    // hit) with its colour; -1 for none (dead or spectating).
    int selectcrosshair(float &r, float &g, float &b);
}
