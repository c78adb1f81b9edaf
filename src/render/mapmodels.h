// Map models as the renderer draws them.
//
// A map model is an entity of type map model; the octree node that holds it
// keeps a link record (`cubeentlinks`, world/entities.h) with the union of
// its models' boxes, and every vertex array lists the records of its
// subtree. After the world geometry the renderer gathers the records of the
// visible arrays that survive the frustum, fog and PVS tests and their last
// occlusion query, sorts them front to back and draws their models through
// the model renderer; every `oqmm`-th record drawn is wrapped in a query, and
// records found hidden draw only their box into a query so that they come
// back once uncovered. Water passes and the glare target draw the same
// models again without queries.
//
// Main thread only, inside drawing.
#pragma once

#include "shared/containers.h"

struct cubeentlinks;
struct worldent;

// This pass's list (linked through `next`): the records in view by
// ascending distance, then the ones believed hidden (distance -1).
extern cubeentlinks *mapmodellist;

// Builds the list from the visible arrays, marking the entities to draw
// (flag `entflagqueued`); with doquery the records whose last query says
// hidden go to the end unmarked.
void collectmapmodels(const growarray<worldent *> &ents, bool doquery);
// The map models of the main view (frame, environment-map face, minimap);
// queries only in the frame's own view with `oqfrags` and `oqmm` on.
void drawmapmodels();
// The map models of an extra pass: a water reflection (from the reflected
// arrays within `reflectdist`), a refraction or the glare target (from this
// frame's list), on the seen side of the water plane.
void redrawmapmodels();
// One map-model entity by number through the model renderer, with its
// trigger animation; nothing for a row without a model.
void drawmapmodelent(int id);
