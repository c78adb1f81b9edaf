// pending: the game client replaces these placeholders; until then there is
// no gun to draw.
#include "game/view_pending.h"

#include "physics/physics.h"
#include "shell/startup.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING void renderhudgun() {}
    PENDING int hudgun = 1;
    PENDING int chainsawhudgun = 1;
}

__attribute__((weak)) void game::rendergamescene(bool mainpass) { (void)mainpass; }
