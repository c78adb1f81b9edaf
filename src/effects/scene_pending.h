// The environment and effects passes of a frame, as the frame drawer calls
// them.
//
// pending: the effects subsystem (sky, decals, particles, water, grass,
// materials, dynamic lights) replaces this interim header and its
// placeholders; until then the sky is the fog colour and the other passes
// draw nothing.
#pragma once

#include "gl/glfuncs.h"

// The frame's dynamic lights age and move.
void updatedynlights();
// The sky box out to the far plane; drawn first or after the world.
void drawskybox(int farplane, bool limited);
// Decals and particles of the main pass (mainpass) or of a further pass.
void renderdecals(bool mainpass);
void renderparticles(bool mainpass);
// Water: the occlusion queries of its surfaces, the reflection and
// refraction targets, the surfaces themselves.
void queryreflections();
void drawreflections();
void renderwater();
// Grass blades near the camera, generated then drawn; the material surfaces.
void generategrass();
void rendergrass();
void rendermaterials();
// Water reflection and refraction passes drawn this frame.
int reflectionpasses();
// The glare and depth-effects render targets drawn for this frame, and the
// glare target's texture (0 while there is none).
void renderglaretarget();
void renderdepthfxtarget();
GLuint glaretexture();
// Brightness of the glare added over the frame.
extern float glarescale;
