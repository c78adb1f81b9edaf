// The game client's chat services for the command line.
//
// pending: the game client (player names, the local player's state) replaces
// this interim header.
#pragma once

struct dynent;

namespace game
{
    // The name to show before a chat line of that player.
    const char *chatname(dynent *d);
    // True while the local player spectates (its state is 5): keys then use
    // their spectator actions.
    bool localspectator();
}
