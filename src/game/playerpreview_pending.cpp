// pending: no player model is drawn until the game client draws players.
// Weak so that the real definition takes precedence.
#include "game/playerpreview_pending.h"

namespace game
{
    __attribute__((weak)) void renderplayerpreview(int model, int team, int weapon)
    {
        (void)model;
        (void)team;
        (void)weapon;
    }
}
