// The minimap: a texture of the map seen straight down, made once per map
// for the modes whose HUD shows a radar (capture, capture the flag, collect).
// A world position p lands at (p - minimapcenter) * minimapscale + 0.5 in
// texture x and y; the mapped box's edges fall one texel inside the border.
// Main thread only, with the GL context current.
#pragma once

#include "gl/glfuncs.h"
#include "shared/vec.h"

extern GLuint minimaptex;            // 0 when there is none
extern vec3f minimapcenter, minimapradius, minimapscale;
extern int minimapheight, minimapcolour, minimapclip, minimapsize;

// Makes the texture again from the current world, or deletes it when the
// mode shows no radar (after the environment maps, and when `minimapsize`
// changes while one exists).
void drawminimap();
// Binds the minimap (texture 0 when there is none) to the active unit.
void bindminimap();
// GL reset: the texture goes.
void cleanupminimap();
