// HUD matrices and screen quads: the shared tools of everything drawn flat.
//
// Text, the console, GUI panels, loading screens and the game's HUD draw in
// a 2D space given by `hudmatrix`, which reaches the shaders as the global
// parameter "hudmatrix". Drawers that change the space for a while (scale the
// text, move a panel) bracket the change with `pushhudmatrix` and
// `pophudmatrix`; the stack holds 64 entries, and the depth keeps counting
// beyond either end so that unbalanced pushes and pops stay paired.
//
// The screen quad covers the viewport (positions -1..1) for post effects and
// full-screen passes; the HUD quad is a textured rectangle in HUD space.
// Main thread only.
#pragma once

#include "gl/glfuncs.h"
#include "shared/matrix.h"

// The current HUD matrix; written by its users, uploaded by `flushhudmatrix`.
extern mat4f hudmatrix;

// Starts a HUD or loading screen: the stack is empty and "hudmatrix" holds
// `hudmatrix` (not yet flushed to the bound shader).
void resethudmatrix();
// Saves `hudmatrix` (nothing is stored past 64 entries, but the depth counts).
void pushhudmatrix();
// Writes `hudmatrix` into "hudmatrix"; with flushparams, also uploads the
// changed global parameters to the bound shader, if there is one.
void flushhudmatrix(bool flushparams = true);
// Restores the matrix saved by the matching push and flushes it; a pop
// without a stored entry changes nothing but the depth.
void pophudmatrix(bool flushparams = true);
// The stack depth as counted (pushes minus pops since the last reset).
int hudmatrixdepth();

// Draws the full-screen quad (a 4-vertex triangle strip of attribute 0) from
// its own buffer, made on first use. Callers set the local parameter
// "screentexcoord0" (scale x, scale y, offset x, offset y) first.
void drawscreenquad();
// "screentexcoord0" mapping the quad onto sw x sh texels, then the quad; the
// flipped form turns the texture upside down.
void screenquad(float sw = 1, float sh = 1);
void screenquadflipped(float sw, float sh);
// Only the parameter of `screenquad`.
void setscreentexcoords(float sw, float sh);
// Creates the quad's buffer when missing / deletes it (GL reset).
void setupscreenquad();
void cleanupscreenquad();

// A textured rectangle in HUD space as an immediate-mode triangle strip:
// texture x runs 0..1, texture y runs ty..ty+th (pass th < 0 to flip).
void hudquad(float x, float y, float w, float h, float ty = 0, float th = 1);

// ---------------------------------------------------------------------------
// The HUD layer (render/hudframe.cpp)

// Last step of every frame: damage screen and compass, the frame-rate,
// clock and statistics lines, the edit and game HUDs, the command line and
// console, and the crosshair or GUI cursor. The HUD is at least 640 x 480
// units; text is scaled by `conscale`.
void drawhud();
// The local player took n points of damage (from the world point `from`).
void damageblend(int n);
void adddamagecompass(int n, const vec3f &from);
// The crosshair slots 0..3 and their images ("" outside the slots); the
// configuration writer's "loadcrosshair" lines, then an empty line.
const char *getcrosshairname(int slot);
struct stream;
void writecrosshairs(stream *f);
// Pulls geometry drawn over the world towards the camera: GL polygon offset,
// or with `depthoffset` a shifted projection.
void enablepolygonoffset(GLenum mode);
void disablepolygonoffset(GLenum mode);
// A 3D model drawn into a screen rectangle (the GUI's previews): camera,
// projection and fog of the preview, and back; where a model of that
// bounding radius goes in front of the preview camera, with its spin.
void startmodelpreview(int x, int y, int w, int h, bool background);
void endmodelpreview();
vec3f calcmodelpreviewpos(const vec3f &radius, float &yaw);

// Script settings read by other drawers.
extern int hidehud, hidestats, crosshairsize, cursorsize, damagescreen, damagecompass;
// Pitch of the model-preview camera in degrees.
extern int modelpreviewpitch;
extern float conscale;
// Game time until which the damage screen shows (0 off); the compass's
// eight sectors (0 straight ahead, counting with the yaw), each 0..1.
extern int damageblendmillis;
extern float damagedirs[8];
