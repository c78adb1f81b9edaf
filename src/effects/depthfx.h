// Depth effects: a small off-screen target holding each frame the depth of
// the world near up to four soft fireballs, so that they fade out where
// they cut into walls instead of showing a hard edge.
// Main thread only, with the GL context current.
#pragma once

#include "render/rendertarget.h"
#include "shared/vec.h"

struct particle;

extern int depthfx, depthfxsize, fpdepthfx, depthfxemuprecision, depthfxfpscale, depthfxscale, depthfxblend,
    depthfxpartblend, depthfxmargin, depthfxbias, depthfxscissor, blurdepthfx, blurdepthfxsigma, debugdepthfx;

enum { maxdepthfxranges = 4 };

struct depthfxtexture : rendertarget
{
    // The near depth of each soft fireball given a range, nearest first.
    float ranges[maxdepthfxranges];
    const particle *owners[maxdepthfxranges];
    int numranges = 0;
    vec3f bbmin, bbmax;

    const GLenum *colorformats() const override;
    bool shouldrender() override;
    void doclear() override;
    bool dorender() override;
    void dodebug(int w, int h) override;

    // A 16-bit float format was chosen: the depth is kept whole.
    bool floattarget() const;
    // An 8-bit target spreading the depth over its channels.
    bool emulatedprecision() const;
    // This frame's ranges and box, from both fireball renderers.
    void finddepthfxranges();
    // Adds one fireball (centre, drawn radius, the growth plus start size).
    void addfireball(const particle *p, const vec3f &o, float radius, float extent);
};

extern depthfxtexture depthfxtarget;

// Once per frame: draws the target when depth effects are on (the frame
// drawer calls it through renderdepthfxtarget).
void renderdepthfx();
void renderdepthfxtarget();
// The target on the HUD (`debugdepthfx`).
void showdepthfx();
// Binds the target on texture unit 2 when it holds ranges this frame.
bool binddepthfx();
// The soft shaders' "depthfxparams" and "depthfxselect" for a draw of
// softness distance blend; wholebox: soft everywhere, not only at the
// particle's own range.
void setdepthfxparams(float blend, float alphascale, bool wholebox, const particle *p);
// Releases the target's GL objects (a setting or the GL changed).
void cleanupdepthfx();
