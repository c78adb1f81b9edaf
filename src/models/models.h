// Models: characters, weapons, items and map models read from six file
// formats, animated by vertex frames or skeletons.
//   models/model.h      the model interface, the model table, loading and the map-model table
//   models/animmodel.h  the animated-model core: parts, links, animations, mesh groups
//   models/animstate.h  the blend slots an entity carries for its models
//   models/modelrender.h drawing: skins, vertex attributes, the instance being drawn
//   models/rendermodel.h drawing instances: culling, lighting, batching, model queries
//   models/vertmodel.h  vertex-animated models: frames, tags, welded and cached vertex buffers
//   models/modelgeom.h  normals, tangent frames and vertex welding shared by the formats
#pragma once

#include "models/animmodel.h"
#include "models/animstate.h"
#include "models/model.h"
#include "models/modelgeom.h"
#include "models/modelrender.h"
#include "models/rendermodel.h"
#include "models/vertmodel.h"
