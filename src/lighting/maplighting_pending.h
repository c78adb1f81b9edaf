// Lighting services of the world's map operations.
//
// pending: the lighting subsystem (lightmaps, light cache, PVS) replaces this
// interim header and its placeholders.
#pragma once

#include "shared/containers.h"
#include "lighting/lightcolours.h"
#include "shared/vec.h"

// The map has no lightmaps; entity lighting needs an update.
extern bool nolightmaps, entlightingdirty;
// Full-bright lighting while editing.
extern int fullbright;
// Lightmap pages of the map.
int lightmapcount();
// Clears the lightmap textures and records, lights and light cache; with
// workers also the worker records.
void cleanuplighting(bool workers);
// Frees the view cells, PVS data and water planes.
void clearpvs();
// Lighting without lightmaps: plain white.
void resetlighting();
// Empties the light cache's cells.
void resetlightcache();
// Creates and uploads the lightmap textures of one group (0 or 16).
void uploadlightmaps(int group);
