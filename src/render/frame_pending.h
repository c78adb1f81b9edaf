// The renderer's frame as the shell drives it.
//
// pending: the renderer core (frame drawing, world geometry) replaces
// this interim header and its placeholders; only the calls the shell makes
// once a frame and around a GL reset are declared.
#pragma once

// The world geometry's GL reset and rebuild (`cleanupva`, `rebuildgeometry`).
#include "render/va.h"

// The frame's sky statistics, summed over all vertex arrays by the geometry
// build: sky-texture indices, and the area of the sky faces made at the
// world's edge.
extern int explicitsky;
extern double skyarea;

// One main-menu frame / one game frame into the back buffer (no swap).
void drawmainmenuframe();
void drawframe();
// GL reset: the shadow map; the renderer's remaining textures and buffers.
void cleanshadowmap();
void cleanupgl();
