// pending: the game client names players, queues chat for the server and keeps
// the local player's state; until it exists chat is shown locally only (the
// caller prints it), nothing is sent and nobody spectates. Weak so that the
// real definitions take precedence.
#include "game/chat_pending.h"

namespace game
{
    __attribute__((weak)) const char *chatname(dynent *d)
    {
        (void)d;
        return "unnamed";
    }
    __attribute__((weak)) bool composemessage(int type, const char *fmt, ...)
    {
        (void)type;
        (void)fmt;
        return false;
    }
    __attribute__((weak)) bool localspectator() { return false; }
}
