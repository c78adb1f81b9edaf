// pending: the game client replaces these placeholders (map variables,
// teleport effects). They are weak so that a real definition takes
// precedence.
#include "game/game_pending.h"

#include "game/messagequeue.h"
#include "game/players.h"
#include "net/client.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING bool mayedit() { return true; }
    PENDING void sendmapvar(ident *id) { (void)id; }
}
