// Environment and effects services the shell calls.
//
// pending: the effects subsystem (particles, decals, blob shadows, sky,
// water, glare, depth effects) replaces this interim header and its
// placeholders.
#pragma once

// Start-up: the particle renderers and the decal buffers.
void initparticles();
void initdecals();
// Once a frame: the particle emitters of map entities.
void updateparticles();
// GL reset, in the order the reset calls them.
void cleanupparticles();
void cleanupdecals();
void cleanupblobs();
void cleanupsky();
void cleanreflections();
void cleanupglare();
void cleanupdepthfx();

#include "shared/vec.h"
// A text that rises from pos and fades over `fade` ms (colour 0xRRGGBB,
// size, gravity: negative rises).
void particletextcopy(const vec3f &pos, const char *text, int fade, int colour, float size, int gravity);
// A text at pos for this frame only (colour 0xRRGGBB).
void particletextframe(const vec3f &pos, const char *text, int colour);

// Blob shadows of models: one blob (type 0 static, 1 dynamic) under a
// model at o with its radius and fade (0..1), drawn between the model
// pass's first blob and endblobs.
void renderblob(int type, const vec3f &o, float radius, float fade);
void endblobs();
