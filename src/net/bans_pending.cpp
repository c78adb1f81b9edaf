// pending: the server's bans replace this; weak so that the real one wins.
#include "net/bans_pending.h"

namespace server
{
    __attribute__((weak)) void addban(uint address, int duration) { (void)address; (void)duration; }
}
