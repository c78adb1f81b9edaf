// What a skeletal reader's accepted mesh group must hold to: bones within
// the format's limit with parents before children, blend combinations naming
// bones of the skeleton (every slot, or only the slots that weigh anything),
// triangles inside their mesh, vertices naming a blend combination, and
// animations inside the frames.
#pragma once

#include <cstdlib>

#include "models/skelmodel.h"

inline void checkskelgroup(const skelmodel::skelmeshgroup &g, int maxbones, bool everyslot)
{
    const skeleton &s = *g.skel;
    if(s.bonecount > maxbones) abort();
    for(int b = 0; b < s.bonecount; b++)
        if(s.bones[b].parent < -1 || s.bones[b].parent >= b) abort();
    for(const blendcombo &c : g.blendcombos)
        for(int k = 0; k < 4; k++)
            if((everyslot || c.weights[k]) && c.bones[k] >= s.bonecount) abort();
    for(int i = 0; i < g.meshes.length; i++)
    {
        const skelmodel::skelmesh &m = *static_cast<const skelmodel::skelmesh *>(g.meshes[i]);
        for(int t = 0; t < m.numtris; t++)
            for(int k = 0; k < 3; k++)
                if(m.tris[t].vert[k] >= m.numverts) abort();
        for(int v = 0; v < m.numverts; v++)
            if(m.verts[v].blend < 0 || m.verts[v].blend >= g.blendcombos.length) abort();
    }
    for(const skelanimrec &a : s.anims)
        if(a.frame < 0 || a.range < 1 || a.frame + a.range > s.framecount) abort();
}
