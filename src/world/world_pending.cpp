// pending: the world size operations replace this placeholder; it is weak so
// that a real definition takes precedence. Until then start-up keeps the
// initial world.
#include "world/world_pending.h"

#define PENDING __attribute__((weak))

PENDING bool createemptymap(int scale, bool force, const char *mname, bool usecfg)
{
    (void)scale;
    (void)force;
    (void)mname;
    (void)usecfg;
    return true;
}
