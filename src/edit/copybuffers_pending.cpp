// pending: editing copies blocks; until then no block exists to free.
#include "edit/copybuffers_pending.h"

__attribute__((weak)) growarray<copybufferholder *> copybuffers;

__attribute__((weak)) void freecubeblock(cubeblock *b) { (void)b; }
