// What the console asks of the active client game mode.
//
// pending: the client game modes (capture, capture-the-flag, collect) replace
// this interim header; `game::clientmode::consolereserve` of the active mode
// object answers then, and 0 stays the answer while no mode object is active.
#pragma once

namespace game
{
    // The width, in console units, that the normal console leaves free on the
    // right of a w x h console for the mode's radar.
    int consolereserve(int w, int h);
}
