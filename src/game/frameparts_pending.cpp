// pending: until the bots exist none moves. Weak so that
// the real definitions take precedence.
#include "game/frameparts_pending.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING void updatebots() { }
    PENDING void restartbotmind(gameplayer *d) { (void)d; }
}
