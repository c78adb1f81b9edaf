// Sampling the lumels of a surface's grid: direct light of the worker's
// light entities and the sun with shadow rays, sky light, and extra samples
// for anti-aliasing that dark lumels and lights that lit nothing skip; the
// blend alpha of two-layer surfaces and, for bumped surfaces, each lumel's
// light direction in the surface's tangent space.
#pragma once

#include "shared/vec.h"

struct lightworker;
struct lumelgrid;
struct facelerpvertex;
struct cubeplanecache;

// Shadow-ray tolerance factor for samples on the tile's border.
extern int edgetolerance;
// 0 always supersample; 1 skip dark lumels; 2 also skip lights that lit
// nothing.
extern int adaptivesample;

// The shadow-ray cast the sampler uses; tests count rays through it.
typedef float (*lumelraycaster)(cubeplanecache *cache, const vec3f &o, const vec3f &ray, float radius, int mode);
extern lumelraycaster lumelshadowray;

// The blend map's alpha (0..255) at a world position of the worker's
// surface. The blend map registers itself here; unset, there is no blend map
// and every point shows the top layer alone (255).
typedef int (*lumelblendsampler)(lightworker &w, const vec3f &p);
extern lumelblendsampler lumelblendmap;

// The blend alpha of the worker's two-layer surface at p: the blend map's,
// combined with the slot's layer mask by the slot's mask mode.
int lumelalpha(lightworker &w, const vec3f &p);

// The light at point p with unit normal n, each channel at least the
// ambient colour; the lights that reached it as bits (light i: bit i mod 32)
// except those in skip. On a bumped surface the light's direction in
// tangent space is added to the direction sum of lumel (column, row) of the
// bordered grid.
int sumlumellight(lightworker &w, float tolerance, int skip, const vec3f &p, const vec3f &n, vec3f &out,
                  int column = 0, int row = 0);

// Fills the worker's sample and sky buffers for grid g (its border of
// `blurlms` lumels included: the worker's width and height are the bordered
// size), normals interpolated over the count lerp vertices.
void samplesurfacelumels(lightworker &w, const lumelgrid &g, const facelerpvertex *verts, int count);

// Lays the lumel grid over one face (positions q, vertex normals, plane
// normals of its one or two planes), reserves its result in the worker's
// ring, samples and finishes it, and for a kept tile writes the lightmap
// coordinates (1/128 texel) into the count vertex records. 0 when the ring
// has no room, else the finishing code; a face without area needs no tile
// (code 2). Blend-only, the tile carries only the blend alpha
// (`fillblendlightmap`) and no border.
struct facevert;
int fitsurfacelightmap(lightworker &w, const vec3f *planes, int numplanes, const vec3f *q, const vec3f *normals,
                       int count, facevert *verts, bool blendonly = false);
