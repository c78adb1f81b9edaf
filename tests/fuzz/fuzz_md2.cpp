// The MD2 reader on arbitrary bytes. It must never read outside them, and
// what it accepts must hold together: triangles inside the mesh, a vertex
// array for every frame, no more vertices than 16-bit indices reach.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "models/md2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    md2::md2meshgroup g;
    if(!g.parse(data, size)) return 0;
    if(g.framecount < 1 || g.framecount > 1000 || g.meshes.length != 1) abort();
    const vertmodel::vertmesh &m = *static_cast<const vertmodel::vertmesh *>(g.meshes[0]);
    if(m.numverts < 0 || m.numverts > 65536 || (m.numverts && (!m.verts || !m.texcoords)) || (m.numtris && !m.tris)) abort();
    for(int t = 0; t < m.numtris; t++)
        for(int k = 0; k < 3; k++)
            if(m.tris[t].vert[k] >= m.numverts) abort();
    // Every frame's vertices were written.
    volatile float sum = 0;
    for(long i = 0; i < long(m.numverts) * g.framecount; i++) sum = sum + m.verts[i].pos.x + m.verts[i].norm.z;
    return 0;
}
