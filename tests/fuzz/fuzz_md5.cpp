// The md5mesh and md5anim readers on arbitrary text: the first byte picks
// mesh or animation; an animation is read onto the skeleton of a small mesh
// of our own. They must never touch memory outside their arrays, and what
// they accept must hold together: triangles inside their mesh, blend
// combinations naming bones of the skeleton, parents before their children,
// animations inside the frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "models/md5.h"
#include "skelfuzz.h"

namespace {

const char *const mesh =
    "MD5Version 10\nnumJoints 3\nnumMeshes 1\njoints {\n\t\"a\" -1 ( 0 0 0 ) ( 0 0 0 )\n\t\"b\" 0 ( 0 0 2 ) ( 0.5 0 0 )\n"
    "\t\"c\" 1 ( 0 1 2 ) ( 0 0.5 0 )\n}\nmesh {\n\tnumverts 3\n\tvert 0 ( 0 0 ) 0 1\n\tvert 1 ( 0 1 ) 1 2\n"
    "\tvert 2 ( 1 0 ) 3 1\n\tnumtris 1\n\ttri 0 0 2 1\n\tnumweights 4\n\tweight 0 0 1 ( 1 2 3 )\n"
    "\tweight 1 1 0.5 ( 0 0 1 )\n\tweight 2 2 0.5 ( 1 0 0 )\n\tweight 3 2 1 ( 0 1 0 )\n}\n";

void check(const md5::md5meshgroup &g) { checkskelgroup(g, md5maxbones, true); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!size) return 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    md5::md5meshgroup g;
    g.shareskeleton(nullptr);
    if(data[0] & 1)
    {
        if(!g.parsemesh(mesh, "base.md5mesh", 2)) abort();
        g.parseanim(text, "fuzz.md5anim");
    }
    else if(!g.parsemesh(text, "fuzz.md5mesh", data[0] & 2 ? 0.5f : 2)) return 0;
    check(g);
    return 0;
}
