// pending: the game client replaces these placeholders; until then nobody is
// followed, the local player's view is shown and there is no gun to draw.
#include "game/view_pending.h"

#include "physics/physics.h"
#include "shell/startup.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING int following = -1;
    PENDING dynent *viewedplayer() { return localplayer; }
    PENDING void renderhudgun() {}
}
