// The renderer's frame as the shell drives it.
//
// pending: the renderer core (camera, frame drawing, world geometry) replaces
// this interim header and its placeholders; only the calls the shell makes
// once a frame, from the input pump and around a GL reset are declared.
#pragma once

// The world geometry's GL reset and rebuild (`cleanupva`, `rebuildgeometry`).
#include "render/va.h"

// The frame's sky statistics, summed over all vertex arrays by the geometry
// build: sky-texture indices, and the area of the sky faces made at the
// world's edge.
extern int explicitsky;
extern double skyarea;

// Once a frame before drawing: places the camera.
void updatecamera();
// One main-menu frame / one game frame into the back buffer (no swap).
void drawmainmenuframe();
void drawframe();
// Turns the view by the merged mouse motion in pixels.
void mousemove(int dx, int dy);
// GL reset: the shadow map; the renderer's remaining textures and buffers.
void cleanshadowmap();
void cleanupgl();
