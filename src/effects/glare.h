// Glare: the bright parts of the scene (glowing surfaces, lava, glaring
// particles) drawn each frame into a small square target, blurred, and
// added over the finished frame so that they bleed light.
// Main thread only, with the GL context current.
#pragma once

#include "render/rendertarget.h"

// Settings: glare on; the target's side as a power of two (6..10, a change
// releases the target); blur radius (0 none) and sigma in hundredths; the
// brightness of the glare added; the debug view.
extern int glare, glaresize, blurglare, blurglaresigma, debugglare;
extern float glarescale;

// The target: its drawing operation is the glare pass. Only the card's
// texture size limits it, never the screen.
struct glaretexture : rendertarget
{
    ~glaretexture() override;
    bool dorender() override;
};

extern glaretexture glaretarget;

// Once a frame, with glare on: fills and blurs the target.
void drawglaretex();
// Near the end of the frame, with glare on: adds the target over the screen.
void addglare();
// The target in the debug corner, with glare on.
void viewglaretex();
// Releases the target's GL objects; the next `drawglaretex` makes them anew.
void cleanupglare();
