// pending: the bot manager replaces this; weak so that the real one wins.
#include "net/bots_pending.h"

namespace server
{
    __attribute__((weak)) servplayer *botbyindex(int index) { (void)index; return nullptr; }
}
