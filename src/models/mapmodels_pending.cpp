// pending: the model subsystem loads models from files, builds their trees
// and owns both tables; these placeholders only look up registered models.
#include "models/mapmodels_pending.h"

#include <cstring>

#define PENDING __attribute__((weak))

PENDING growarray<mapmodelinfo> mapmodels;
PENDING growarray<model *> loadedmodels;

PENDING model *loadmodel(const char *name, int index, bool msg)
{
    (void)msg;
    if(!name)
    {
        if(!mapmodels.inrange(index)) return nullptr;
        mapmodelinfo &mmi = mapmodels[index];
        if(mmi.m) return mmi.m;
        name = mmi.name;
    }
    for(model *m : loadedmodels) if(!strcmp(m->name, name)) return m;
    return nullptr;
}
