// Skeletal models from SMD text files: sections "nodes" (the bones),
// "triangles" (textured triangles of weighted vertices, one mesh per
// material), "skeleton" (bone transforms per frame) and "vertexanimation"
// (skipped), each ended by a line beginning with "end". One file kind
// serves as mesh file (nodes, triangles and the first skeleton frame as
// the bind pose) and as animation file (every skeleton frame). Configured
// by the folder's "smd.cfg" (smdload, smdanim ...) or, without one, one
// part from "<folder>/<last name>.smd".
//
// Files come with downloaded maps: lines of any length are read whole;
// node numbers and parents (parents before their children), bone numbers
// and frame times are checked line by line and lines out of range are
// ignored; a mesh file without bones, or with a mesh needing more vertices
// than 16-bit indices reach, fails.
//
// Main thread only.
#pragma once

#include <string>

#include "models/modelloader.h"
#include "models/skelmodel.h"

enum { smdmaxbones = 256, smdmaxframes = 10000 };

struct smd : skelloader<smd>
{
    static const int modeltypeid = modelsmd;

    struct smdmeshgroup : skelmodel::skelmeshgroup
    {
        // Reads a mesh file into this group (which shares its skeleton
        // already). The file's normals are kept.
        bool loadmesh(const char *filename);
        // The same for the text of a file.
        bool parsemesh(const std::string &text);
        // An animation file read into the skeleton once: the animation, or
        // null when it cannot be read. A file read before is not read again.
        skelanimrec *loadanimfile(const char *filename);
        // The same for the text of a file named name.
        skelanimrec *parseanim(const std::string &text, const char *name);
        bool loadanim(const char *path, int &frame, int &numframes) override;
    };

    explicit smd(const char *name) : skelloader<smd>(name) {}
    meshgroup *newmeshes(const char *filename, const meshloadargs &args) override;
    bool loaddefaultparts() override;
};
