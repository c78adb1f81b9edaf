// pending: the icons of the five player-model rows, the row chosen as the
// player models will choose it (the local choice for the local player, else
// the player's own, the local choice outside the table). Weak so that the
// real definition takes precedence.
#include "game/playermodels_pending.h"

#include "game/frameparts_pending.h"
#include "game/players.h"

namespace game
{
    __attribute__((weak)) const char *playermodelicon(const gameplayer &d, int team)
    {
        static const char *const icons[5][3] = {
            {"mrfixit", "mrfixit_blue", "mrfixit_red"},
            {"snoutx10k", "snoutx10k_blue", "snoutx10k_red"},
            {"ogro", "ogro_blue", "ogro_red"},
            {"inky", "inky_blue", "inky_red"},
            {"captaincannon", "captaincannon_blue", "captaincannon_red"},
        };
        int row = &d == localgameplayer ? playermodel : d.playermodelindex;
        if(row < 0 || row > 4) row = playermodel >= 0 && playermodel <= 4 ? playermodel : 0;
        return icons[row][team >= 0 && team <= 2 ? team : 0];
    }
}
