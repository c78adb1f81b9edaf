// Drawing one model instance, as the GUI's model preview asks for it.
//
// pending: the models' drawing entry point (culling, lighting, batching)
// replaces this interim header and its placeholder.
#pragma once

#include "shared/vec.h"

struct dynent;
struct entitylight;
struct modelattach;

// Draws or queues the named model with the light, animation code, position,
// yaw and pitch, flags, entity, attachments, base times and translucency.
void rendermodel(entitylight *light, const char *name, int anim, const vec3f &o, float yaw, float pitch, int flags,
                 dynent *d, modelattach *a, int basetime, int basetime2, float trans);
