// Static models from Wavefront OBJ text files ("tris.obj" or an "obj.cfg"
// whose objload lines name them).
//
// Files come with downloaded maps: every face index is checked against the
// lists read so far, lines may be of any length, and no content crashes the
// reader.
//
// Main thread only.
#pragma once

#include "models/modelloader.h"
#include "models/vertmodel.h"

// Reads OBJ text (len bytes, need not be terminated) into g: one mesh per
// group of faces, one frame, welded vertices. Normals absent from the text
// are built, smoothed when smooth (a cosine) is 1 or less. False, with g
// left holding what was read, when a mesh needs more vertices than 16-bit
// indices reach.
bool parseobj(const char *text, size_t len, vertmodel::vertmeshgroup *g, float smooth);

struct obj : vertloader<obj, vertmodel>
{
    static const int modeltypeid = modelobj;

    explicit obj(const char *name) : vertloader<obj, vertmodel>(name) {}
    meshgroup *newmeshes(const char *filename, const meshloadargs &args) override;
    bool loaddefaultparts() override;
};
