// The game client's outgoing reliable message bytes, as the engine's edit
// packers append to them.
//
// pending: the game client (its message queue and the sending every 33
// milliseconds) replaces this interim header and its placeholder.
#pragma once

#include "shared/containers.h"

namespace game
{
    // Bytes of the messages queued for the next reliable send.
    extern growarray<uchar> messagequeue;
}
