// pending: the effects subsystem rebuilds its emitters from these; until then
// they are only stored.
#include "effects/emitters_pending.h"

#define PENDING __attribute__((weak))

PENDING int emittercount = 0;
PENDING bool emittersdirty = false;
PENDING void clearparticles() {}
PENDING void cleardecals() {}
PENDING void seedemitters() {}
