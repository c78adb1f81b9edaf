// The renderer's frame: the order in which one picture is made.
//
// The main loop calls `drawframe` once a frame while a map is running and
// `drawmainmenuframe` while the main menu is up, then swaps. A game frame
// draws the sky, the world geometry, map models and the game, water and
// alpha faces, effects, the liquid tint and motion blur, then the 3D GUI and
// the HUD. Main thread only, with the GL context current.
#pragma once

// The world geometry's GL reset and rebuild (`cleanupva`, `rebuildgeometry`).
#include "render/va.h"

struct cubeside;
struct physobj;

// The frame's sky statistics, summed over all vertex arrays by the geometry
// build: sky-texture indices, and the area of the sky faces made at the
// world's edge.
extern int explicitsky;
extern double skyarea;
// Environment maps had to wait while the window was minimised.
extern bool envmapspending;

// Script settings: edit-mode wireframe; motion blur with its copy interval
// (game milliseconds) and opacity base.
extern int wireframe, motionblur, motionblurmillis;
extern float motionblurscale;

// One main-menu frame / one game frame into the back buffer (no swap).
void drawmainmenuframe();
void drawframe();
// Every environment map, then the minimap; deferred while minimised. The
// full geometry rebuild calls it.
void genallenvmaps();
// One face of an environment map: the world seen from origin (yaw and pitch
// in degrees) drawn into the current viewport, turned as the side's flips and
// swap ask.
void drawcubemapface(const vec3f &origin, float yaw, float pitch, const cubeside &side);
// A copy of the player made into an extra pass's camera: still, in the air,
// colliding with nothing.
void resetcameraobject(physobj &o);
// The sky box is drawn into the glare target (else it is cleared black).
extern int skyboxglare;
// The game's share of a scene pass; marks the frame's effects as drawn.
void rendergame(bool mainpass);
// The blurred copy of earlier frames over this one; its release.
void drawmotionblur();
void cleanupmotionblur();
// GL reset: the renderer's frame-level textures and buffers.
void cleanupgl();
