// pending: the world's entity code (creation, octree links, map reset frees
// them) owns this list; until then callers fill it directly.
#include "world/entities.h"

growarray<worldent *> worldents;
