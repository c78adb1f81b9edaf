// Decals: scorch marks, blood and bullet holes projected onto the world's
// faces when added, kept in fixed rings of triangles per kind, faded by game
// time and drawn with one call per kind.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

// Decal renderers by number.
enum { decalscorch = 0, decalblood, decalbullet, decalkinds };

// Decals drawn and added; the farthest distance from the camera at which a
// new one is still placed; the ring size in triangles; the life of a decal.
extern int decals, maxdecaldistance, maxdecaltris, decalfade;

// A decal of a renderer at center on the surface facing `surface`, colour
// 0xRRGGBB; info picks the texture quarter of the kinds that have four.
void adddecal(int type, const vec3f &center, const vec3f &surface, float radius, int colour = 0xFFFFFF, int info = 0);
// Ages (main pass only) and draws the decals.
void renderdecals(bool mainpass);
// Start-up and ring-size changes: every ring anew, all decals dropped.
void initdecals();
// Map reset: every ring empty.
void cleardecals();
// GL reset: the vertex buffers go (they come back on the next draw).
void cleanupdecals();

// What the tests and the frame statistics read of one renderer.
struct decalstats
{
    int decals;     // live decals
    int vertices;   // live vertices
    int freeverts;  // vertices that may still be written
};
decalstats decalstate(int type);
// The live vertices of one renderer in ring order: position, colour (RGBA)
// and texture coordinates each.
struct decalvertex
{
    vec3f pos;
    uchar color[4];
    float u, v;
};
int decalvertices(int type, decalvertex *out, int max);
