// The map's lighting state: whether the world is shown with its lightmaps,
// the full-bright editing view, and the resets a map change and a GL reset
// run. Main thread only.
#pragma once

#include "lighting/lightcolours.h"
#include "lighting/lightmaps.h"

// The map is shown without lightmaps (the world and grass renderers read
// it); entity lights must be recomputed.
extern bool nolightmaps, entlightingdirty;
// In edit mode: show the map unlit and every entity white.
extern int fullbright;

// Lightmap pages of the map.
int lightmapcount();
// After lighting, a map load or a display change: uploads what has no
// texture and shows the lightmaps, or the unlit view when there are no pages
// (or full-bright editing).
void applylightmaps();
// Shows the map without lightmaps: entities white from above, the reserved
// textures (and any pages) uploaded.
void resetlighting();
// Frees the lightmap textures, the pages and the tile hash; with workers
// also the bake's worker records. Runs at every map change.
void cleanuplighting(bool workers);
// Writes every page as "lightmap_<map>_<i>.png" (the `dumplms` command).
void dumplms();
