// The SMD reader on arbitrary text: the first byte picks mesh file or
// animation file; an animation is read onto the skeleton of a small mesh of
// our own. It must never touch memory outside its arrays, and what it
// accepts must hold together: triangles inside their mesh, blend
// combinations naming bones of the skeleton, parents before their children,
// animations inside the frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "models/smd.h"
#include "skelfuzz.h"

namespace {

const char *const mesh =
    "version 1\nnodes\n0 \"a\" -1\n1 \"b\" 0\n2 \"c\" 1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\n1 0 0 2 0.5 0 0\n"
    "2 0 1 0 0 0.5 0\nend\ntriangles\nskin.png\n0 0 0 0 0 0 1 0 0\n1 1 0 2 0 0 1 1 0 2 2 0.5 0 0.25\n"
    "2 0 1 2 0 0 1 0 1 1 1 1\nend\n";

void check(const smd::smdmeshgroup &g) { checkskelgroup(g, smdmaxbones, false); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(!size) return 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    smd::smdmeshgroup g;
    g.shareskeleton(nullptr);
    if(data[0] & 1)
    {
        if(!g.parsemesh(mesh)) abort();
        g.parseanim(text, "fuzz.smd");
    }
    else if(!g.parsemesh(text)) return 0;
    check(g);
    return 0;
}
