// Drawing model instances, as the GUI's model preview and the renderer's
// map-model pass ask for them.
//
// pending: the models' drawing entry point (culling, lighting, batching)
// replaces this interim header and its placeholders. Until then a named
// model draws nothing, and a map model draws as its bounding box, turned by
// its yaw, in one flat colour; the batching and the model query behave as the
// renderer relies on, so that map-model culling and queries work for real.
#pragma once

#include "shared/vec.h"

struct dynent;
struct entitylight;
struct mapmodelentry;
struct modelattach;
struct occlusionquery;

// Draws or queues the named model with the light, animation code, position,
// yaw and pitch, flags, entity, attachments, base times and translucency.
void rendermodel(entitylight *light, const char *name, int anim, const vec3f &o, float yaw, float pitch, int flags,
                 dynent *d, modelattach *a, int basetime, int basetime2, float trans);
// The same for the model of a map-model row (its model must be loaded).
void rendermodel(entitylight *light, mapmodelentry &mmi, int anim, const vec3f &o, float yaw, float pitch, int flags,
                 dynent *d, modelattach *a, int basetime, int basetime2, float trans);

// Opens batching for a pass: instances queue from here on (the batch count
// and the shared attachment index go to 0).
void resetmodelbatches();
// Instances queued while a query is current carry it (null: none).
void setmodelquery(occlusionquery *query);
// Ends the current model query: no queued batch whose latest instance
// carries it marks it as read with 0 samples; exactly one is left to
// renderbatchedmodels, which draws it inside the query; two or more are
// drawn now inside it. The current model query is cleared.
void finishmodelquery();
// Draws every queued instance (each inside the query it carries) and closes
// batching.
void renderbatchedmodels();
