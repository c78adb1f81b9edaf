// Vertex-animated models from MD3 files ("IDP3", version 15): named
// surfaces with per-frame positions and packed normals, and tags (named
// attachment frames) per frame that other parts and attached models link
// to. Configured by the folder's "md3.cfg" (md3load, md3anim, md3link ...)
// or, without one, one part from "tris.md3".
//
// Files come with downloaded maps: counts, offsets and triangle indices are
// checked against the file before use, names are cut at their 64 bytes,
// and a file failing any check is refused as a whole.
//
// Main thread only.
#pragma once

#include "models/modelloader.h"
#include "models/vertmodel.h"

struct md3 : vertloader<md3, vertmodel>
{
    static const int modeltypeid = modelmd3;

    struct md3meshgroup : vertmodel::vertmeshgroup
    {
        // Reads the file into this group; false when it cannot be opened
        // (silently) or is refused ("md3: corrupted header" for a bad magic
        // or version).
        bool load(const char *filename);
        // Reads the bytes of a file; false when they are refused. why, when
        // given, receives the reason.
        bool parse(const unsigned char *data, size_t size, const char **why = nullptr);
    };

    explicit md3(const char *name) : vertloader<md3, vertmodel>(name) {}
    meshgroup *newmeshes(const char *filename, const meshloadargs &args) override;
    bool loaddefaultparts() override;
};

// The normal of an MD3 packed normal: low byte one angle, high byte the other.
vec3f md3normal(ushort packed);
