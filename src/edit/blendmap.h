// The blend map: one grey byte per 2 x 2 world units over the world's
// horizontal plane, telling the lightmap baker how much of a two-layer
// surface's top layer shows (255 all of it, 0 none). It is a quadtree whose
// leaves are a single value for a whole square (solid) or a 64 x 64 tile of
// bytes, so unpainted areas cost nothing; branches only ever split squares
// wider than a tile.
//
// Coordinates of the operations below are texels: texel (u, v) covers world
// x 2u..2u+2 and y 2v..2v+2; the map is `blendmapsize()` texels on a side.
// Main thread only, but the lookups (findblendregion, sampleblendmap) are
// read-only and safe from the bake's workers while nothing edits.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct stream;

// mapsize / 2.
int blendmapsize();
// Frees the tree; the root becomes solid 255 (no blending anywhere).
void resetblendmap();
// Whether the map holds anything but the initial solid 255: what decides
// whether a map file gets a blend block.
bool blendmappresent();
// The value of texel (x, y); 255 outside the map.
int blendmapvalue(int x, int y);

// Rectangle operations, clipped to the map.
void fillblendmap(int x, int y, int w, int h, int value);
void invertblendrect(int x, int y, int w, int h);
// Stamps the w x h bytes src (row-major) with its corner at texel (x, y),
// combining each with the map's value by paint mode 1..5 (see
// blendbrush.h).
void paintblendrect(const uchar *src, int x, int y, int w, int h, int mode);
// Moves the content by (dx, dy) texels; what leaves the map is lost.
void moveblendtree(int dx, int dy);
// Folds branches of four equal solids and uniform tiles into solids.
void optimizeblendmap();

// The world doubles (the old map becomes the lower quarter) or halves onto
// one quarter (octant's low two bits).
void enlargeblendmap();
void shrinkblendmap(int octant);

// The map file's block: the tree in pre-order, a type byte (0 branch, 1
// solid, 2 tile) followed by the value, the 4096 bytes or the four children.
// Reading resets the map first. A structurally impossible block (a tile
// wider than 64 texels, a branch that splits a tile-sized square, an unknown
// type) leaves the map reset and returns false; data ending where a node or
// a value should be keeps what was read and returns false; a tile cut short
// keeps what was read, clears the rest, warns and returns true.
bool loadblendmap(stream *f);
void saveblendmap(stream *f);

// A cursor for one lightmap surface: the smallest node that covers a square
// of the world, with its depth (log2 of its side in texels) and texel origin.
struct blendregion
{
    uchar type = 1;
    const void *node = nullptr;
    int depth = 0, x = 0, y = 0;
};
// The cursor for the world square at (x, y) of side size (world units);
// false when that part of the map holds no blending (solid 255).
bool findblendregion(blendregion &r, int x, int y, int size);
// The bilinear blend value at world position p through the cursor.
int sampleblendmap(const blendregion &r, const vec3f &p);

// For the blend editing commands: the multiplayer refusal ("operation not
// available in multiplayer" while `nompedit` is set), and the relight of a
// world box after a change, committed when any surface changed.
bool blendmpguard();
void relightblend(const ivec3 &min, const ivec3 &max);
