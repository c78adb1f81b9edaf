// Drawing model instances: the one way every other subsystem draws a model.
//
// `rendermodel` finds the model, decides whether the instance can be skipped
// (distance, view frustum and fog, water passes, the shadow map's volume,
// hidden octree nodes, the entity's last occlusion query), lights it and
// then either draws it at once or queues it in its model's batch. The
// renderer opens batching for a scene pass with `resetmodelbatches`, may
// group the instances it queues under one occlusion query (`setmodelquery`
// ... `finishmodelquery`), and draws everything queued with
// `renderbatchedmodels`: each model's instances between one `startrender`
// and `endrender`, translucent ones of every model last and nearest first.
// Outside that window (previews, HUD models) instances are drawn at once.
//
// An entity's `occluded` counter says how long its model has been found
// hidden: 0 drawn, 1 and 2 hidden by its own query, 3 its box lies in hidden
// octree nodes. Its query (`occlusionquerypointer`) comes from the
// renderer's per-frame pool and is replaced every frame it is asked.
//
// Main thread only, with the GL context current.
#pragma once

#include "shared/geom.h"

struct dynent;
struct entitylight;
struct mapmodelentry;
struct model;
struct modelattach;
struct occlusionquery;

// The flags of an instance.
enum modelflag
{
    modelcullvfc = 0x1,       // cull by the view: frustum and fog, water planes, the shadow map's volume
    modelculldist = 0x2,      // cull by distance over bounding radius (maxmodelradiusdistance)
    modelcullocclude = 0x4,   // cull when the box lies in hidden octree nodes or outside the view cell's PVS
    modelcullquery = 0x8,     // keep an occlusion query for the entity
    modelshadow = 0x10,       // casts a shadow (static blob)
    modeldynshadow = 0x20,    // casts a shadow (dynamic blob); either drawn into the shadow map
    modellight = 0x40,        // lit by the world's light at its position
    modeldynlight = 0x80,     // dynamic lights added
    modelfullbright = 0x100,  // drawn at the fullbrightmodels level
    modelnorender = 0x200,    // posed (tags placed) but not drawn
    modellightfast = 0x400,   // the world's light without the sky test
    modelhud = 0x800,         // the first-person gun: dynamic lights placed for it
    modelghost = 0x1000,      // translucent parts show only where the scene hides the model
    modelcullset = 0x3f       // any of these runs the culling
};

// Why an instance was skipped (0: drawn).
enum modelcullreason
{
    modelculledview = 1, modelculleddist = 2, modelculledbox = 4, modelculledquery = 8
};

// Settings: the largest distance-to-radius ratio drawn with modelculldist;
// the bounding boxes shown in edit mode (1 entity boxes, 2 model boxes);
// occlusion queries for entities' models.
extern int maxmodelradiusdistance, showboundingbox, oqdynent;

// Draws or queues one instance of the named model. light: the light record
// to use and keep (null: the entity's own, or none); anim the anim word; o,
// yaw, pitch (degrees) its placement; flags modelflag bits; d the entity or
// null; a an attachment list ended by a null tag, or null; trans 1 opaque.
// An unknown model draws nothing.
void rendermodel(entitylight *light, const char *name, int anim, const vec3f &o, float yaw, float pitch, int flags,
                 dynent *d, modelattach *a, int basetime, int basetime2, float trans);
// The same for a row of the map-model table, without the name look-up once
// the row holds its model.
void rendermodel(entitylight *light, mapmodelentry &mmi, int anim, const vec3f &o, float yaw, float pitch,
                 int flags, dynent *d, modelattach *a, int basetime, int basetime2, float trans);

// The culling of one instance by its bounding sphere: a modelcullreason or
// 0. blobonly: a blob shadow is drawn for it, so a refraction from above
// still wants it when it lies above the water.
int cullmodel(const vec3f &center, float radius, int flags, dynent *d, bool blobonly);
// Whether an integer box lies in hidden octree nodes or outside the view
// cell's PVS (the box test of cullmodel alone).
bool bboccluded(const ivec3 &bbmin, const ivec3 &bbmax);

// Opens batching for a scene pass: from now on rendermodel queues, and the
// attachment copies of the last pass are dropped.
void resetmodelbatches();
// Instances queued from now on carry q (null: none). The renderer groups the
// map models of one octree node under the node's query this way.
void setmodelquery(occlusionquery *q);
// Ends the current model query: with nothing queued under it the query
// reads as hidden (0 samples); with one model it stays queued and is drawn
// inside the query later; with two or more they are drawn now inside it.
void finishmodelquery();
// Draws every queued instance (blob shadows first, translucent ones last,
// nearest first) and closes batching.
void renderbatchedmodels();
