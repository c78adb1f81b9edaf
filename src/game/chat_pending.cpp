// pending: the game client names players and keeps the local player's state;
// until it exists every player is "unnamed" and nobody spectates. Weak so that the
// real definitions take precedence.
#include "game/chat_pending.h"

namespace game
{
    __attribute__((weak)) const char *chatname(dynent *d)
    {
        (void)d;
        return "unnamed";
    }
    __attribute__((weak)) bool localspectator() { return false; }
}
