// pending: until the map carries visibility data there is no view cell and
// nothing is culled by it.
#include "lighting/pvs_pending.h"

#define PENDING __attribute__((weak))

PENDING pvsnode *viewcellpvs = nullptr;

PENDING void selectviewcell(const vec3f &p) { (void)p; }
PENDING bool pvsboxhidden(const ivec3 &bbmin, const ivec3 &bbmax)
{
    (void)bbmin;
    (void)bbmax;
    return false;
}
