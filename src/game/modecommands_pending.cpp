// pending: until the objective modes exist their commands do nothing. Weak so
// that the real definitions take precedence.
#include "game/modecommands_pending.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING void repammo() {}
    PENDING void insidebases() {}
}
