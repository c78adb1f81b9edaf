// pending: the skeletal models make ragdolls; until then no entity has one,
// so there is nothing to free.
#include "models/ragdoll_pending.h"

__attribute__((weak)) void deleteragdolldata(ragdolldata *d) { (void)d; }
