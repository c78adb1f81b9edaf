// pending: the lighting subsystem keeps the light cache and lights entities;
// there is no cache and entities keep their white light until then.
#include "lighting/lightents_pending.h"

#define PENDING __attribute__((weak))

PENDING void clearlightcache(int id) { (void)id; }
PENDING void lightoneentity(worldent &e) { (void)e; }
PENDING void updateentitylighting() {}
