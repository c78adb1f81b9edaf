// pending: a weak placeholder until environment maps exist; none can be
// loaded yet.
#include "models/envmap_pending.h"

#include "ui/console.h"

__attribute__((weak)) gltexture *loadenvmap(const char *name, bool msg, bool transient)
{
    (void)transient;
    if(msg) conprintf(conmsgerror, "could not load envmap %s", name);
    return nullptr;
}
