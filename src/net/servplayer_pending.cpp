// pending: the game server's map change sets the mode; until then it plays
// the first mode every game starts in.
#include "net/servplayer_pending.h"

namespace server
{
    __attribute__((weak)) int gamemode = 0;
}
