// Models as the world's entity boxes and shadow rays see them.
//
// pending: the model subsystem (loaders, bounding-interval trees, the
// map-model commands) replaces this interim header and its placeholders.
// Until then models are only found among those registered here; nothing
// loads files.
#pragma once

#include "models/model.h"
#include "physics/bih_pending.h"
#include "shared/containers.h"
#include "shared/strings.h"

// One entry of the map's model table; `attr2` of a map-model entity indexes
// it. `m` is null until the model is loaded.
struct mapmodelinfo
{
    fixedstring name;
    model *m;
};
extern growarray<mapmodelinfo> mapmodels;

// Models registered by name (the interim model table; owned by its creator).
extern growarray<model *> loadedmodels;

// A model by name, or by map-model index when name is null; loaded on first
// use. Null when it cannot be found.
model *loadmodel(const char *name, int index = -1, bool msg = false);
