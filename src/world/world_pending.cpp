// pending: the octree and the world size operations replace these
// placeholders; they are weak so that a real definition takes precedence.
#include "world/world_pending.h"

#define PENDING __attribute__((weak))

PENDING diza *worldroot = nullptr;
PENDING void freecubeoctet(diza *octet) { (void)octet; }
PENDING bool createemptymap(int scale, bool force, const char *mname, bool usecfg)
{
    (void)scale;
    (void)force;
    (void)mname;
    (void)usecfg;
    return true;
}
