// Blob shadows: soft dark discs on the upward faces under models, cut from
// the world once per position and size and kept in rings for later frames.
// Two renderers: 0 for static models, 1 for moving ones.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

// Blob shadows on; depth below a blob's centre before its bottom fade band,
// that band's height, the top band's height, the margin added to each
// radius, the darkness in percent; triangle budgets of the two renderers.
extern int blobs, blobheight, blobfadelow, blobfadehigh, blobmargin, blobintensity, blobstattris, blobdyntris;

// One blob (type 0 static, 1 dynamic) under a model at o with its radius and
// fade (0..1), drawn between the model pass's first blob and endblobs.
void renderblob(int type, const vec3f &o, float radius, float fade);
// After the model pass's blobs: draws what is queued, ends the draw state.
void endblobs();
// Every cached blob is cut anew when next asked for (world edits, geometry
// rebuilds, setting changes).
void resetblobs();
// Sets up both renderers (-1), or one (0, 1) that was set up before.
void initblobs(int which = -1);
// GL reset: the buffers go, the rings stay.
void cleanupblobs();

// What the tests read: the vertex layout, a renderer's ring use, and a blob
// found or cut without drawing it.
struct blobvertex
{
    vec3f pos;
    uchar color[4];
    float u, v;
};
struct blobstats
{
    bool allocated;
    int blobs, vertices, indices;   // live records, vertices and indices in use
    int generated;                  // blobs cut since the renderer was set up
};
blobstats blobstate(int type);
// Finds or cuts the blob as renderblob would (radius without the margin);
// its first record, or -1 when nothing is kept for it.
int lookupblob(int type, const vec3f &o, float radius, float fade);
// The vertices and triangles (as vertex triples) of the blob whose first
// record is given, across its continuation records.
int blobtriangles(int type, int record, blobvertex *out, int max);
// Checks a renderer's rings: live records in order, their vertex and index
// ranges inside the rings and apart from each other, indices inside their
// record's vertices, and the free counts matching. Empty when sound, else
// what is wrong.
const char *blobringfault(int type);
