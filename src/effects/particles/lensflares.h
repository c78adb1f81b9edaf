// Lens flares: a bright light seen by the camera throws a chain of sprites
// along the line from the light through the middle of the view; sun-like
// flares sparkle as well. The flares are collected anew every frame, from
// the light entities near the camera and from the flare particle entities.
#pragma once

#include "effects/particles/particles.h"

struct flare
{
    vec3f o;        // the light
    vec3f centre;   // the point of the view axis nearest to the light
    float size;
    uchar color[3]; // already scaled by the flare's strength
    bool sparkle;
};

// One sprite of a flare: its middle, half its width, its cell of the 4 by 4
// sheet and its colour with alpha.
struct flaresprite
{
    vec3f pos;
    float size;
    int cell;
    uchar color[4];
};

// Renderer 23 of the table; its addparticle adds nothing.
struct flarerenderer : partrenderer
{
    enum { maxflares = 64 };
    flare *flares;
    int numflares = 0;
    // Advances with every sparkle drawn, so that they cycle through the
    // sheet's star cells.
    int shine = 0;

    flarerenderer(const char *texname, int texclamp, int type);
    ~flarerenderer() override;

    void clear() override { numflares = 0; }
    particle *addparticle(const vec3f &, const vec3f &, int, int, float, int) override { return nullptr; }
    void draw() override;
    // Nothing in the glare pass or in a water reflection or refraction.
    bool hasparticles() override;
    int countparticles() override { return numflares; }

    // The sprites of one flare in drawing order: 9, or 12 with sparkles
    // (each of which advances the shine counter). out holds 12.
    int sprites(const flare &f, flaresprite *out);
};
extern flarerenderer lensflares;

extern int flarelights, flarecutoff, flaresize;

// Adds a flare when fewer than 64 are collected this frame and nothing
// stands between o and the camera; the colour is scaled by strength.
void addflare(const vec3f &o, const vec3f &centre, uchar r, uchar g, uchar b, float strength, float size, bool sparkle);
// Once a frame before the emitters run: the flares emptied and those of the
// light entities near the camera collected (only with `flarelights`, never in
// edit mode).
void makelightflares();
// The flare of a flare particle entity at p (sun: sized by its distance and
// seen beyond the fog; otherwise fading with the distance from the view
// axis, gone beyond `flarecutoff`).
void particleflare(const vec3f &p, uchar r, uchar g, uchar b, bool sun, bool sparkle);
