// pending: the game client keeps map-model triggers and sends entity edits;
// until then an edit only clears the trigger flag group.
#include "game/entedit_pending.h"

#include "world/entities.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING void sendentedit(int i, bool send)
    {
        (void)send;
        if(worldents.inrange(i)) worldents[i]->flags &= ~(entflagnodraw | entflagnoshadow | entflagnocollide | entflagtrigger);
    }
}
