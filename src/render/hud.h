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
