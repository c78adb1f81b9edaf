// pending: placeholders until bots exist; each does nothing.
#include "game/combat_pending.h"

#define PENDING __attribute__((weak))

namespace game
{
    PENDING void botonspawn(gameplayer *d) { (void)d; }
    PENDING void botnoteitem(int ent) { (void)ent; }
}
