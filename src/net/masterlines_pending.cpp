// pending: the game server's authentication and global bans take the master's
// lines; weak so that the real definition wins.
#include "net/masterlines_pending.h"

namespace server
{
    __attribute__((weak)) void onmasterline(const char *line, int wordlength, const char *args)
    {
        (void)line;
        (void)wordlength;
        (void)args;
    }
}
