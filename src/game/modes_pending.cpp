// pending: the game client fills the mode table with every mode's name and
// flags and tracks the mode being played; until then no mode has flags.
#include "game/modes_pending.h"

const gamemodeinfo gamemodetable[numgamemodes] = {};

namespace game
{
    int activemode = 0;
}
