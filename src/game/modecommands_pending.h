// The objective modes' commands as the game client registers them.
//
// pending: the capture and collect modes replace this interim header and
// its placeholders.
#pragma once

namespace game
{
    // Capture: asks the base under the player for ammunition.
    void repammo();
    // Capture: lists the bases the player stands in.
    void insidebases();
}
