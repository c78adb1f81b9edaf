// pending: the bot manager replaces this; weak so that the real one wins.
#include "net/bots_pending.h"

#define PENDING __attribute__((weak))

namespace server
{
    PENDING bool botbalance = true;
    PENDING servplayer *botbyindex(int index) { (void)index; return nullptr; }
    PENDING void clearbots() {}
    PENDING void refreshbots() {}
    PENDING bool createbot(int skill, int limit) { (void)skill; (void)limit; return false; }
    PENDING bool removelastbot() { return false; }
    PENDING void setbothost(servplayer *bot, int host) { (void)bot; (void)host; }
    PENDING void shiftbotsof(servplayer *ci) { (void)ci; }
}
