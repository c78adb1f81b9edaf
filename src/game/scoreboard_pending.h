// The scoreboard as the GUI frame sees it.
//
// pending: the game client's scoreboard replaces this interim header and its
// placeholder.
#pragma once

namespace game
{
    // Called by the GUI frame while the main menu is not shown: queues the
    // scoreboard's panel when it is shown.
    void queuescoreboard();
}
