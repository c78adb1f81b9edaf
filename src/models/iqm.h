// Skeletal models from Inter-Quake Model files, version 2 ("<name>.iqm" or
// an "iqm.cfg" whose iqmload and iqmanim lines name them).
//
// A file loaded as a mesh group gives its meshes and joints (the bones of the
// group's skeleton, unless a group sharing that skeleton read them first);
// its animations are read when one of them is first asked for, under the
// names "<file>:<animation>". The file's y axis is mirrored.
//
// Files come with downloaded maps: iqmfile.h checks every count, offset and
// index before anything here reads a record, and this reader refuses what
// would not fit the skeleton it fills (blend indices past its bones, fewer
// poses than its bones, more frames than maxskelframes allows).
//
// Main thread only.
#pragma once

#include <cstddef>

#include "models/modelloader.h"
#include "models/skelmodel.h"

struct iqmfile;

// The most bone transforms (frames x bones) a skeleton's animations may hold.
enum { maxskelframes = 1 << 22 };

struct iqm : skelloader<iqm>
{
    static const int modeltypeid = modeliqm;

    struct iqmmeshgroup : skelmodel::skelmeshgroup
    {
        // Reads the file: with meshes its meshes and joints, with anims its
        // animations. False, with nothing printed, when it cannot be opened,
        // is larger than 16 MiB or fails a check.
        bool loadiqm(const char *filename, bool meshes, bool anims);
        // The same from bytes in memory; filename names the animations.
        bool loadiqmdata(const char *filename, const unsigned char *data, size_t size, bool meshes, bool anims);
        // An animation by "file:name", or the first one read from a bare file
        // name, reading the file's animations on first use.
        bool loadanim(const char *name, int &frame, int &numframes) override;

    private:
        bool loadiqmmeshes(const char *filename, const iqmfile &f);
        // False when the frames would pass maxskelframes; the animations
        // read before stay.
        bool loadiqmanims(const char *filename, const iqmfile &f);
        const skelanimrec *findanim(const char *name) const;
    };

    explicit iqm(const char *name) : skelloader<iqm>(name) {}
    meshgroup *newmeshes(const char *filename, const meshloadargs &args) override;
    bool loaddefaultparts() override;
};
