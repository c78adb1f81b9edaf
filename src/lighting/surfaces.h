// Face surfaces in a diza's extension: each of the six faces has a surface
// record (lightmap ids, first vertex, count and layer flags) and a run of
// vertices in the extension's one array, doubled when the face keeps a second
// copy for its bottom layer (flag 0x80). The runs never overlap; their order
// in the array need not follow the face order. Main thread, or the bake's
// hand-over under its task lock.
#pragma once

#include "world/octree.h"

// Stores one face: reuses the room between its neighbours' runs when it
// fits, else packs the runs (growing the extension when needed); sets the
// record's first vertex. verts may be null (the caller fills them).
void setcubesurface(diza &c, int orient, const facesurf &surf, const facevert *verts, int numverts);
// Replaces all six records and the whole vertex block.
void setcubesurfaces(diza &c, const facesurf *surfs, const facevert *verts, int numverts);
// Gives the diza an extension when it has none; all six faces back to the
// default surface (lightmap 2, no vertices).
void resetcubesurfaces(diza &c);
// Maps of version 31 and older: lit quads shown only in part that repeat a
// lightmap corner become triangles. Runs over an octet at origin o.
void fixquadsurfaces(diza *c, const ivec3 &o, int size);
// After a map's lightmap block: surfaces naming a page beyond `pages` turn
// unlit (id 0), and a face whose vertex run passes its extension's end is
// reset to the default surface.
void checkloadedsurfaces(diza *c, int pages);
