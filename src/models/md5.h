// Skeletal models from md5mesh files (bind-pose joints and meshes of
// weighted vertices) and md5anim files (a joint hierarchy, a base frame and
// per-frame animated components). Configured by the folder's "md5.cfg"
// (md5load, md5anim, md5tag ...) or, without one, one part from
// "<folder>/<last name>.md5mesh" and its ".md5anim".
//
// Both formats are line-oriented text from downloaded maps: lines of any
// length are read whole; counts are bounded by the lines of the file; joint
// parents, weight joints, vertex weight ranges, triangle corners, hierarchy
// parents and frame numbers are checked before use, and a file failing a
// check is refused as a whole. Skeletons hold at most 256 bones (blend
// combinations keep 8-bit bone numbers).
//
// Main thread only.
#pragma once

#include <string>

#include "models/modelloader.h"
#include "models/skelmodel.h"

enum { md5maxbones = 256 };

struct md5 : skelloader<md5, animmodel>
{
    static const int modeltypeid = modelmd5;

    struct md5meshgroup : skelmodel::skelmeshgroup
    {
        // Reads a mesh file into this group (which shares its skeleton
        // already); smooth as for the normals: above 1 per-face normals, else
        // the cosine below which normals at one position are not shared.
        bool loadmesh(const char *filename, float smooth);
        // The same for the text of a file; filename names it in messages.
        bool parsemesh(const std::string &text, const char *filename, float smooth);
        // An animation file read into the skeleton once: the animation, or
        // null when it cannot be read. A file read before is not read again.
        skelanimrec *loadanimfile(const char *filename);
        // The same for the text of a file named name.
        skelanimrec *parseanim(const std::string &text, const char *name);
        bool loadanim(const char *path, int &frame, int &numframes) override;
    };

    explicit md5(const char *name) : skelloader<md5, animmodel>(name) {}
    meshgroup *newmeshes(const char *filename, const meshloadargs &args) override;
    bool loaddefaultparts() override;
};

// The w of a unit quaternion from x, y, z: -sqrt(1 - x² - y² - z²), or 0
// when that is not real.
float md5quatw(float x, float y, float z);
