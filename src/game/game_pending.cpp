// pending: the game client replaces these placeholders (start map, map
// variables, teleport effects). They are weak so that a real definition
// takes precedence; until then a start map is only read into the world,
// without a game mode or a server.
#include "game/game_pending.h"

#include "game/messagequeue.h"
#include "game/players.h"
#include "net/client.h"
#include "world/mapfile.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING void loadstartmap(const char *name) { readmapfile(name); }
    PENDING bool mayedit() { return true; }
    PENDING void sendmapvar(ident *id) { (void)id; }
    PENDING int smoothmove = 75, smoothdist = 32;
}
