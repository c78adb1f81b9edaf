// The local player's name as the configuration writer sees it.
//
// pending: the game client's local player record (with the "name" command)
// replaces this interim header and its placeholder in game/name_pending.cpp.
#pragma once

namespace game
{
    // The local player's name; "unnamed" until the player sets one.
    const char *localplayername();
}
