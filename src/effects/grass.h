// Grass: rows of camera-facing blades on the upward faces whose slot names a
// grass texture.
//
// Once per frame the main pass turns the grass faces of the visible arrays
// near the camera into blade quads and uploads them to one stream buffer;
// the main pass and the water reflection and refraction passes then draw
// them. Rows lie in eight 45-degree sectors around the camera, across each
// sector's middle direction and at fixed multiples of `grassstep` along it,
// so blades stay put while the camera moves. Main thread only, with the GL
// context current.
#pragma once

#include "gl/glfuncs.h"
#include "shared/containers.h"
#include "shared/vec.h"

struct grassface;

// Script settings: grass on, generated but not drawn, distance up to which
// blades are made (0 off), fraction of it before blades shrink, row spacing,
// blade height; map settings: sway period (ms; 0 no sway) and amplitude,
// texture repeat, tint (0 reads back as 0xFFFFFF), opacity.
extern int grass, dbggrass, grassdist, grassheight, grassanimmillis, grassscale, grasscolour;
extern float grasstaper, grassstep, grassanimscale, grassalpha;

// One blade corner as uploaded (32 bytes): position, colour (RGBA bytes),
// texture coordinates, lightmap coordinates (0..1).
struct bladevertex
{
    vec3f pos;
    uchar colour[4];
    vec2f tc, lm;
};
static_assert(sizeof(bladevertex) == 32, "blade vertices are 32 bytes");

// The quads one grass face gave this frame.
struct grassbatch
{
    const grassface *face;
    float distance;          // from the camera to the face's centre
    GLuint texture, lightmap;
    int firstquad, quadcount;
};

// One of the eight sectors: middle direction, the across vector (scaled so
// that moving by it changes a bound distance by one), the edges, and the two
// bounding planes (offsets set from the camera each frame).
struct grasssector
{
    vec3f dir, across, edge1, edge2;
    vec4f bound1, bound2;
};
extern grasssector grasssectors[8];

// Builds this frame's batches and vertices and uploads them.
void generategrass();
// Draws the batches (again in each water pass of the frame).
void rendergrass();
// GL reset: the buffer goes (it comes back on the next upload).
void cleanupgrass();
// An array with grass faces is going: the batches, which point into them,
// are dropped until the next generation (a pass that draws grass without
// generating it first, such as the minimap's water, then draws none).
void dropgrassbatches();

// This frame's blades, farthest batch first.
const growarray<bladevertex> &grassvertices();
const growarray<grassbatch> &grassbatches();
