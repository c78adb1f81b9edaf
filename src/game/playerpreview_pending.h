// The game client's player preview for the GUI.
//
// pending: the game client (player models, team colours, weapons) replaces
// this interim header and its placeholder.
#pragma once

namespace game
{
    // Draws a turning player model of that team with that weapon into the
    // preview the GUI has started.
    void renderplayerpreview(int model, int team, int weapon);
}
