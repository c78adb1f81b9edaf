// The renderer's frame as the shell drives it.
//
// pending: the renderer core (frame drawing, world geometry) replaces
// this interim header and its placeholders; only the calls the shell makes
// once a frame and around a GL reset, and those of the environment maps, are
// declared.
#pragma once

#include "gl/glfuncs.h"
#include "shared/matrix.h"

// The world geometry's GL reset and rebuild (`cleanupva`, `rebuildgeometry`).
#include "render/va.h"

struct cubeside;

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

// One face of an environment map: the world seen from origin (yaw and pitch
// in degrees) drawn into the current viewport, turned as the side's flips and
// swap ask.
void drawcubemapface(const vec3f &origin, float yaw, float pitch, const cubeside &side);
// Set when the environment maps had to wait for the window to be restored.
extern bool envmapspending;
// After a full rebuild: every environment map, deferred while minimised.
void genallenvmaps();

// The pass being drawn: the shadow map's casters, the glare target's content.
extern bool inshadowmap, inglarepass;
// The shadow map's projection of the world, for the casters drawn into it.
extern mat4f shadowmatrix;
// Pushes the geometry drawn next towards the camera (mode: the GL polygon
// offset mode to switch), and undoes it.
void enablepolygonoffset(GLenum mode);
void disablepolygonoffset(GLenum mode);
