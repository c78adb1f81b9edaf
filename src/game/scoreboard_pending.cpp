// pending: the scoreboard queues its panel here; until the game client draws
// it, it is never shown. Weak so that the real definition takes precedence.
#include "game/scoreboard_pending.h"

namespace game
{
    __attribute__((weak)) void queuescoreboard() {}
}
