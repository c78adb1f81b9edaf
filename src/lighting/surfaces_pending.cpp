// pending: lighting replaces this plain store with its own, which also
// releases the lightmap space of the surface it replaces.
#include "lighting/surfaces_pending.h"

#include <cstring>

// Vertices a surface holds: its count, twice over when each layer has its own.
static int surfaceverts(const facesurf &s) { return (s.numverts & 0x0f) * (s.numverts & 0x80 ? 2 : 1); }

void setcubesurface(diza &c, int orient, const facesurf &surf, const facevert *verts, int numverts)
{
    facesurf surfaces[6];
    facevert stored[6 * 30];
    int total = 0;
    for(int n = 0; n < 6; n++)
    {
        const facesurf &s = n == orient ? surf : (c.ext ? c.ext->surfaces[n] : defaultfacesurf);
        const facevert *src = n == orient ? verts : (c.ext ? c.ext->verts() + c.ext->surfaces[n].verts : nullptr);
        int count = n == orient ? numverts : surfaceverts(s);
        if(n != orient && c.ext && c.ext->surfaces[n].verts + count > c.ext->maxverts) count = 0;
        count = clampvalue(count, 0, 30);
        if(!src) count = 0;
        surfaces[n] = s;
        surfaces[n].verts = uchar(count ? total : 0);
        if(count) memcpy(&stored[total], src, count * sizeof(facevert));
        total += count;
    }
    cubeextra *e = growcubeextra(c, total);
    memcpy(e->surfaces, surfaces, sizeof(surfaces));
    if(total) memcpy(e->verts(), stored, total * sizeof(facevert));
}
