// Storage of face surfaces and the old maps' quad fix-up.
#include "lighting/surfaces.h"

#include <cstring>

#include "lighting/lightmaps.h"
#include "world/faces.h"

namespace
{
    // Vertices a surface holds: its count, twice over with a second layer.
    int surfaceverts(const facesurf &s) { return (s.numverts & 0x0f) * (s.numverts & 0x80 ? 2 : 1); }

    // Vertices a diza's runs can reach: a run starts below 256 (its
    // first-vertex byte) and holds at most 15 vertices on two layers.
    enum { maxdizaverts = 256 + 30 };
}

// Every run is measured by its record's numverts, so n has to agree with the count that s carries,
// or later calls would misjudge where this face's run ends. The face's old run is left out of all
// the sums below, which frees its room for the new one.
void setcubesurface(diza &c, int o, const facesurf &s, const facevert *v, int n)
{
    int start = 0;
    if(!c.ext)
    {
        cubeextra *e = growcubeextra(c, n);
        for(int k = 0; k < 6; k++) e->surfaces[k] = defaultfacesurf;
    }
    else
    {
        cubeextra *e = c.ext;
        // before and after total the vertices of the faces on either side of o; end is where the
        // last earlier run stops and next is where the first later run starts. Faces without
        // vertices are passed over, since their first-vertex byte marks no run.
        int before = 0, end = 0, after = 0, next = -1;
        for(int k = 0; k < o; k++)
        {
            int count = surfaceverts(e->surfaces[k]);
            before += count;
            if(count) end = maximum(end, e->surfaces[k].verts + count);
        }
        for(int k = o + 1; k < 6; k++)
        {
            int count = surfaceverts(e->surfaces[k]);
            after += count;
            if(count && (next < 0 || e->surfaces[k].verts < next)) next = e->surfaces[k].verts;
        }
        if(next < 0) next = e->maxverts;
        // With earlier runs of four at 0 and 4 and a later run of four at 12, end is 8 and next is
        // 12: four new vertices go in at 8 and nothing moves, while eight need a repack into 8 + 8
        // + 4 = 20.
        if(next - end >= n) start = end;
        else
        {
            int need = n + before + after;
            // Runs may lie in any order, so they are moved from a copy.
            facevert old[maxdizaverts];
            int oldcount = minimum(e->maxverts, int(maxdizaverts));
            memcpy(old, e->verts(), size_t(oldcount) * sizeof(facevert));
            cubeextra *dst = e;
            if(e->maxverts < need)
            {
                dst = newcubeextra(e, need);
                memcpy(dst->surfaces, e->surfaces, sizeof(e->surfaces));
            }
            // When end equals before, the earlier runs already fill the front without a gap and
            // keep their places.
            if(end != before)
            {
                int pos = 0;
                for(int k = 0; k < o; k++)
                {
                    int count = surfaceverts(dst->surfaces[k]);
                    if(!count) continue;
                    memcpy(dst->verts() + pos, old + dst->surfaces[k].verts, size_t(count) * sizeof(facevert));
                    dst->surfaces[k].verts = uchar(pos);
                    pos += count;
                }
            }
            else if(dst != e) memcpy(dst->verts(), old, size_t(before) * sizeof(facevert));
            // Packing the front may have made enough room. Only if a later run still starts inside
            // the new one are the later runs packed too, so that the last of them ends at before +
            // n + after.
            if(after && next < before + n && o < 5)
            {
                int top = before + n + after;
                for(int k = 5; k > o; k--)
                {
                    int count = surfaceverts(dst->surfaces[k]);
                    if(!count) continue;
                    top -= count;
                    memcpy(dst->verts() + top, old + dst->surfaces[k].verts, size_t(count) * sizeof(facevert));
                    dst->surfaces[k].verts = uchar(top);
                }
            }
            else if(after && dst != e)
            {
                // Later runs that stay put still move to the new storage.
                for(int k = o + 1; k < 6; k++)
                {
                    int count = surfaceverts(dst->surfaces[k]);
                    if(count) memcpy(dst->verts() + dst->surfaces[k].verts, old + dst->surfaces[k].verts, size_t(count) * sizeof(facevert));
                }
            }
            setcubeextra(c, dst);
            start = before;
        }
    }
    // Read again, because the repack may have given c another extension.
    cubeextra *e = c.ext;
    e->surfaces[o] = s;
    e->surfaces[o].verts = uchar(start);
    if(v && n) memcpy(e->verts() + start, v, size_t(n) * sizeof(facevert));
}

void setcubesurfaces(diza &c, const facesurf *surfs, const facevert *verts, int numverts)
{
    // The records are copied as given, so their first-vertex bytes must already index the new
    // block.
    cubeextra *e = growcubeextra(c, numverts);
    memcpy(e->surfaces, surfs, sizeof(e->surfaces));
    if(numverts) memcpy(e->verts(), verts, size_t(numverts) * sizeof(facevert));
}

void resetcubesurfaces(diza &c) { brightencube(c); }

namespace
{
    bool samelmcoord(const facevert &a, const facevert &b) { return a.u == b.u && a.v == b.v; }

    void fixquad(diza &c, int orient, const ivec3 &o, int size)
    {
        facesurf &s = c.ext->surfaces[orient];
        if((s.numverts & 0x0f) != 4 || (s.lmid[0] <= 5 && s.lmid[1] <= 5)) return;
        bool layers = s.numverts & 0x80;
        // Checked before v is formed, so a run that passes the end of the storage is never read.
        if(s.verts + surfaceverts(s) > c.ext->maxverts) return;
        int vis = facevisibleparts(c, orient, o, size);
        // The value 3 means that both triangles show and the quad stays whole.
        if(!vis || vis == 3) return;
        facevert *v = c.ext->verts() + s.verts;
        if(!samelmcoord(v[0], v[1]) && !samelmcoord(v[0], v[3]) && !samelmcoord(v[1], v[2]) && !samelmcoord(v[3], v[2])) return;
        // Only the positions turn by one place; each lightmap coordinate stays at its index. The
        // second layer then takes the turned positions of the first.
        if(vis & 4)
        {
            facevert first = v[0];
            for(int k = 0; k < 4; k++)
            {
                const facevert &from = k < 3 ? v[k + 1] : first;
                v[k].x = from.x;
                v[k].y = from.y;
                v[k].z = from.z;
            }
            if(layers)
                for(int k = 0; k < 4; k++)
                {
                    v[4 + k].x = v[k].x;
                    v[4 + k].y = v[k].y;
                    v[4 + k].z = v[k].z;
                }
        }
        // Turns the count of 4 into 3 and keeps the flag bits: 0x84 becomes 0x83.
        s.numverts = uchar((s.numverts & ~0x0c) | 3);
        // Bit 2 keeps corners 0, 2 and 3, otherwise 0, 1 and 2 remain. The second layer has to
        // close up to index 3, because it is found right behind the first layer's count.
        if(vis & 2)
        {
            v[1] = v[2];
            v[2] = v[3];
            if(layers)
            {
                v[3] = v[4];
                v[4] = v[6];
                v[5] = v[7];
            }
        }
        else if(layers)
        {
            v[3] = v[4];
            v[4] = v[5];
            v[5] = v[6];
        }
    }
}

void fixquadsurfaces(diza *c, const ivec3 &o, int size)
{
    for(int i = 0; i < 8; i++)
    {
        // size is the edge of one diza of the octet, not of the octet as a whole.
        ivec3 co(i, o, size);
        if(c[i].children) fixquadsurfaces(c[i].children, co, size >> 1);
        else if(c[i].ext)
            for(int orient = 0; orient < 6; orient++)
                if(!(c[i].merged & (1 << orient))) fixquad(c[i], orient, co, size);
    }
}

void checkloadedsurfaces(diza *c, int pages)
{
    for(int i = 0; i < 8; i++)
    {
        if(c[i].children) checkloadedsurfaces(c[i].children, pages);
        cubeextra *e = c[i].ext;
        if(!e) continue;
        for(facesurf &s : e->surfaces)
        {
            // Done before the ids are looked at, since the default surface needs no page check.
            if(s.verts + surfaceverts(s) > e->maxverts)
            {
                s = defaultfacesurf;
                continue;
            }
            for(uchar &id : s.lmid)
                if(id >= reservedlightmaps + pages) id = 0;
        }
    }
}
