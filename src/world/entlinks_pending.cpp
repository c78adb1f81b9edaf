// pending: the entity links unlink every entity named in the diza's link
// record (map models first, then the others, last first), free the record and
// clear the pointer. Nothing creates link records yet.
#include "world/octree.h"

void freecubeentlinks(diza &c)
{
    if(c.ext) c.ext->ents = nullptr;
}
