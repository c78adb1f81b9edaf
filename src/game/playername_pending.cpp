// pending: the game client's local player record holds the name the player
// chose; until it exists the name is the one every new player starts with.
// Weak so that the real definition takes precedence.
#include "game/playername_pending.h"

namespace game
{
    __attribute__((weak)) const char *localplayername() { return "unnamed"; }
}
