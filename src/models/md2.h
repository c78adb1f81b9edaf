// Vertex-animated models from MD2 files ("IDP2", version 8): one mesh, up
// to 1,000 frames of packed positions and normals, texture coordinates from
// the file's GL command list. The type always builds its one default part
// from "tris.md2" and then runs the folder's "md2.cfg"; a part without
// "md2anim" lines plays the format's standard frame ranges.
//
// Files come with downloaded maps: the header's counts, every offset and
// size, the command list's counts and vertex indices and the normal indices
// are checked against the file before use, and a file failing any check is
// refused as a whole.
//
// Main thread only.
#pragma once

#include <vector>

#include "models/modelloader.h"
#include "models/vertmodel.h"

struct md2 : vertloader<md2, vertmodel>
{
    static const int modeltypeid = modelmd2;

    // The one part; knows the standard animations by id.
    struct md2part : part
    {
        using part::part;
        // The standard frame range of the id (frame 0, range 1 past id 31);
        // moving ids run at 5500 / the entity's top speed ms per frame, or
        // at 100 without an entity that has one.
        void getdefaultanim(animchoice &c, int anim, uint seed, dynent *d) const override;
    };

    struct md2meshgroup : vertmodel::vertmeshgroup
    {
        // Reads the file into this group; false, with nothing printed, when
        // it cannot be opened or is refused.
        bool load(const char *filename);
        // Reads the bytes of a file; false when they are refused. why, when
        // given, receives the reason.
        bool parse(const unsigned char *data, size_t size, const char **why = nullptr);
        // Turns a command list of count words into mesh vertices (texture
        // coordinates and the file vertex each uses) and triangles. False
        // when a command runs past the words or names a vertex at or beyond
        // numverts, or the mesh needs more than 65,536 vertices.
        static bool readglcommands(const int *words, int count, int numverts, std::vector<vec2f> &tcs,
                                   std::vector<ushort> &vindices, std::vector<meshtri> &tris);
    };

    explicit md2(const char *name) : vertloader<md2, vertmodel>(name) {}
    meshgroup *newmeshes(const char *filename, const meshloadargs &args) override;
    int linktype(const animmodel *m) const override { (void)m; return linkalongside; }
    bool loaddefaultparts() override;
    // A part like addpart's, without the flush (md2 has nothing to flush).
    md2part &addmd2part();
};

// The format's 162 unit normals, indexed by the packed vertices.
extern const float md2normals[162][3];
