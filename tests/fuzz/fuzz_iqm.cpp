// The IQM record reader on arbitrary bytes, as a mesh file and as an
// animation file. It must never read outside the bytes, and what it accepts
// must hold together: mesh ranges inside the arrays, triangles inside their
// mesh, parents before their joints, animations inside the frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "models/iqmfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for(int mode = 0; mode < 2; mode++)
    {
        iqmfile f;
        std::string error;
        if(!parseiqm(data, size, mode == 0, mode == 1, f, error)) continue;
        for(const iqmmeshrec &m : f.meshes)
        {
            if(uint64_t(m.firstvert) + m.numverts > f.positions.size()) abort();
            if((uint64_t(m.firsttri) + m.numtris) * 3 > f.triangles.size()) abort();
            for(uint64_t k = uint64_t(m.firsttri) * 3; k < (uint64_t(m.firsttri) + m.numtris) * 3; k++)
                if(f.triangles[k] < m.firstvert || f.triangles[k] - m.firstvert >= m.numverts) abort();
        }
        for(size_t j = 0; j < f.joints.size(); j++)
            if(f.joints[j].parent >= int(j)) abort();
        for(const iqmanimrec &a : f.anims)
            if(uint64_t(a.firstframe) + a.numframes > f.numframes) abort();
        if(f.frames.size() != uint64_t(f.numframes) * f.framechannels) abort();
    }
    return 0;
}
