// The IQM reader on arbitrary bytes, as a mesh file and as an animation
// file. The record reader must never read outside the bytes, and what it
// accepts must hold together: mesh ranges inside the arrays, triangles inside
// their mesh, parents before their joints, animations inside the frames. The
// model's mesh group then builds its skeleton, meshes and frames from what
// was accepted, and reads the animations into the skeleton it made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "models/iqm.h"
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
    iqm::iqmmeshgroup g;
    g.shareskeleton(nullptr);
    if(g.loadiqmdata("fuzz.iqm", data, size, true, false))
    {
        g.loadiqmdata("fuzz.iqm", data, size, false, true);
        for(const animmodel::mesh *m : g.meshes)
        {
            const skelmodel::skelmesh &s = *static_cast<const skelmodel::skelmesh *>(m);
            for(int i = 0; i < s.numtris; i++)
                for(int k = 0; k < 3; k++)
                    if(s.tris[i].vert[k] >= s.numverts) abort();
            for(int i = 0; i < s.numverts; i++)
                if(s.verts[i].blend < 0 || s.verts[i].blend >= g.blendcombos.length) abort();
        }
        for(const blendcombo &c : g.blendcombos)
            for(int k = 0; k < 4; k++)
                if(c.weights[k] && c.bones[k] >= g.skel->bonecount) abort();
        for(const skelanimrec &a : g.skel->anims)
            if(a.frame < 0 || a.frame + a.range > g.skel->framecount) abort();
    }
    return 0;
}
