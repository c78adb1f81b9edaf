// pending: the name and team commands own this; until then a number is taken
// as it stands and a name must match a player's exactly.
#include "game/parseplayer_pending.h"

#include <cstdlib>
#include <cstring>

#include "game/players.h"

namespace game
{
    __attribute__((weak)) int parseplayer(const char *arg)
    {
        char *end = nullptr;
        long n = strtol(arg, &end, 10);
        if(*arg && !*end) return n >= 0 && n < 256 ? int(n) : -1;
        for(const gameplayer *d : playerlist)
            if(d->clientnum >= 0 && !strcmp(arg, d->name)) return d->clientnum;
        return -1;
    }
}
