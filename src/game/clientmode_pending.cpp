// pending: the client game modes answer for the active mode object. Weak so
// that their definition takes precedence; until then no mode reserves space.
#include "game/clientmode_pending.h"

namespace game
{
    __attribute__((weak)) int consolereserve(int w, int h)
    {
        (void)w;
        (void)h;
        return 0;
    }
}
