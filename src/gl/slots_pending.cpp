// pending: the texture slots free their records here; only variant slots
// exist yet.
#include "gl/slots_pending.h"

#include "gl/vslots_pending.h"

__attribute__((weak)) void clearslots()
{
    for(vslot *vs : vslots) delete vs;
    vslots.shrink(0);
}
