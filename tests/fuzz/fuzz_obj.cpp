// The OBJ reader on arbitrary text, with and without normal smoothing. It
// must never read outside the bytes, and every triangle it keeps must name
// vertices of its own mesh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "models/obj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for(float smooth : {2.0f, 0.5f})
    {
        vertmodel::vertmeshgroup g;
        parseobj(reinterpret_cast<const char *>(data), size, &g, smooth);
        for(int i = 0; i < g.meshes.length; i++)
        {
            const vertmodel::vertmesh &m = *static_cast<const vertmodel::vertmesh *>(g.meshes[i]);
            if(m.numverts < 0 || m.numverts > 65536 || m.numtris < 0 || (m.numtris && !m.tris)) abort();
            for(int t = 0; t < m.numtris; t++)
                for(int k = 0; k < 3; k++)
                    if(m.tris[t].vert[k] >= m.numverts) abort();
        }
    }
    return 0;
}
