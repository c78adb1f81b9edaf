// pending: the effects subsystem rebuilds its emitters from these; until then
// they are only stored.
#include "effects/emitters_pending.h"

#include "world/worldops.h"

#define PENDING __attribute__((weak))

PENDING int emittercount = 0;
PENDING bool emittersdirty = false;
PENDING void clearparticles() {}
PENDING void cleardecals() {}
PENDING void seedemitters() {}

static void clearemitters()
{
    emittercount = 0;
    emittersdirty = true;
}
static bool particlescleared = addmapreset(mapresetparticles, clearparticles);
static bool emitterscleared = addmapreset(mapresetemitters, clearemitters);
static bool decalscleared = addmapreset(mapresetdecals, cleardecals);
