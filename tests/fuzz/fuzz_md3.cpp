// The MD3 reader on arbitrary bytes. It must never read outside them, and
// what it accepts must hold together: triangles inside their surface,
// vertices for every frame, tags for every frame, terminated names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "models/md3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    md3::md3meshgroup g;
    if(!g.parse(data, size)) return 0;
    if(g.framecount < 1 || g.tagcount < 0 || (g.tagcount && !g.tags)) abort();
    for(int i = 0; i < g.meshes.length; i++)
    {
        const vertmodel::vertmesh &m = *static_cast<const vertmodel::vertmesh *>(g.meshes[i]);
        if(!m.name || strlen(m.name) > 64) abort();
        if(m.numverts < 0 || m.numverts > 65536 || (m.numtris && !m.tris)) abort();
        for(int t = 0; t < m.numtris; t++)
            for(int k = 0; k < 3; k++)
                if(m.tris[t].vert[k] >= m.numverts) abort();
        volatile float sum = 0;
        for(long v = 0; v < long(m.numverts) * g.framecount; v++) sum = sum + m.verts[v].pos.y + m.texcoords[v % m.numverts].x;
    }
    for(int i = 0; i < g.tagcount * g.framecount; i++)
        if(g.tags[i].name && (i >= g.tagcount || strlen(g.tags[i].name) > 64)) abort();
    return 0;
}
