// The game client's chat services for the command line.
//
// pending: the game client (players, the outgoing message queue) replaces this
// interim header.
#pragma once

struct dynent;

namespace game
{
    // The name to show before a chat line of that player.
    const char *chatname(dynent *d);
    // Queues one message for the server (type, format letters, their
    // arguments); false when not connected.
    bool composemessage(int type, const char *fmt, ...);
    // True while the local player spectates (its state is 5): keys then use
    // their spectator actions.
    bool localspectator();
}
