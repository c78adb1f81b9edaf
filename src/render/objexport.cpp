// Export of the world geometry as a Wavefront OBJ file with its material file.
// It reads back what the arrays already hold on the GPU rather than walking
// the octree, so the file shows exactly the triangles that are drawn.
#include <cstring>

#include "gl/slots.h"
#include "gl/texture.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/files.h"
#include "shared/stream.h"

namespace
{
    enum { sharebuckets = 65536 };

    uint floatbits(float f)
    {
        uint b;
        memcpy(&b, &f, sizeof(b));
        return b;
    }

    uint sharebucket(uint h) { return (h + (h >> 12)) % sharebuckets; }

    // Distinct tuples of N floats in the order first met; chains link through
    // `next` and never resize.
    template<int N> struct sharedfloats
    {
        struct entry
        {
            float v[N];
            int next;
        };
        growarray<entry> list;
        growarray<int> heads;

        sharedfloats()
        {
            heads.reserve(sharebuckets);
            for(int i = 0; i < sharebuckets; i++) heads.add(-1);
        }

        // The index of the tuple, appended when new; added tells which.
        int find(const float *v, bool &added)
        {
            uint h = 0;
            for(int k = 0; k < N; k++) h ^= floatbits(v[k]);
            int &head = heads[sharebucket(h)];
            for(int i = head; i >= 0; i = list[i].next)
            {
                bool same = true;
                for(int k = 0; k < N; k++) same = same && list[i].v[k] == v[k];
                if(same)
                {
                    added = false;
                    return i;
                }
            }
            entry &e = list.add();
            for(int k = 0; k < N; k++) e.v[k] = v[k];
            e.next = head;
            head = list.length - 1;
            added = true;
            return head;
        }
    };

    struct slotfaces
    {
        int key = 0;
        growarray<int> corners;   // position index, coordinate index; three pairs per triangle
    };

    // "%d" for an integral value (truncated), "%.3f" otherwise.
    void writecoord(stream *f, float v, const char *tail)
    {
        if(v == float(int(v))) f->printf("%d%s", int(v), tail);
        else f->printf("%.3f%s", v, tail);
    }

    // An export may not climb out of the home folder; the name is kept as
    // given otherwise.
    const char *exportpath(fixedstring &buf, const char *name, const char *ext)
    {
        formatfixed(buf, "%s.%s", name, ext);
        return normalizepath(buf);
    }
}

void writeobj(const char *name)
{
    fixedstring objname, mtlname;
    exportpath(objname, name, "obj");
    exportpath(mtlname, name, "mtl");
    stream *f = opendiskfile(objname, "w");
    if(!f) return;
    f->printf("# obj file of Vorn 2 level\n\n");
    f->printf("mtllib %s\n\n", mtlname);

    sharedfloats<3> positions;
    sharedfloats<2> coords;
    growarray<int> usedslots;
    chainedhash<slotfaces, int, intkeyhash, intkeyequal> faces(256);
    vec3f bbmin(1e16f, 1e16f, 1e16f), bbmax(-1e16f, -1e16f, -1e16f);
    growarray<ushort> indices;
    growarray<worldvertex> vertices;
    for(const vertexarray *va : allvertexarrays)
    {
        if(!readvertexarray(va, indices, vertices)) continue;
        // Every texture batch: the alpha faces (glass, grates) are part of
        // the world's shape too.
        int start = 0, ranges = va->opaqueranges + va->layerranges + va->backalpharanges + va->frontalpharanges;
        for(int b = 0; b < ranges; b++)
        {
            const elementrange &r = va->ranges[b];
            int end = minimum(start + int(r.counts[1]), indices.length);
            slotfaces *sf = faces.find(r.slotindex);
            if(!sf)
            {
                usedslots.add(r.slotindex);
                sf = &faces.access(r.slotindex);
            }
            for(int i = start; i < end; i++)
            {
                const worldvertex &v = vertices[indices[i] - va->firstvertex];
                bool added;
                int p = positions.find(&v.pos.x, added);
                if(added)
                {
                    bbmin = bbmin.minimize(v.pos);
                    bbmax = bbmax.maximize(v.pos);
                }
                sf->corners.add(p);
                sf->corners.add(coords.find(&v.tc.x, added));
            }
            start = end;
        }
    }

    vec3f c(-0.5f * bbmax.x - 0.5f * bbmin.x, -0.5f * bbmax.y - 0.5f * bbmin.y, -bbmin.z);
    for(const auto &p : positions.list)
    {
        f->printf("v ");
        writecoord(f, -(p.v[1] + c.y), " ");
        writecoord(f, p.v[2] + c.z, " ");
        writecoord(f, p.v[0] + c.x, "\n");
    }
    f->printf("\n");
    for(const auto &t : coords.list) f->printf("vt %.6f %.6f\n", t.v[0], 1 - t.v[1]);
    f->printf("\n");

    sortrange(usedslots.buf, usedslots.buf + usedslots.length);
    for(int s : usedslots)
    {
        f->printf("g slot%d\nusemtl slot%d\n\n", s, s);
        const growarray<int> &k = faces.find(s)->corners;
        for(int t = 0; t + 6 <= k.length; t += 6)
        {
            f->printf("f %d/%d %d/%d %d/%d\n", k[t + 4] + 1, k[t + 5] + 1, k[t + 2] + 1, k[t + 3] + 1, k[t] + 1, k[t + 1] + 1);
        }
        f->printf("\n");
    }
    delete f;

    f = opendiskfile(mtlname, "w");
    if(!f) return;
    f->printf("# mtl file of Vorn 2 level\n\n");
    for(int s : usedslots)
    {
        f->printf("newmtl slot%d\n", s);
        // The first image of the slot behind the variant, without loading it.
        const texslot *slot = lookupvslot(s, false).slot;
        if(slot && slot->textures.length)
        {
            fixedstring path;
            copybounded(path, joindirpath("packages", slot->textures[0].name));
            f->printf("map_Kd %s\n", normalizepath(path));
        }
        else f->printf("map_Kd %s\n", notexture ? notexture->name : "");
        f->printf("\n");
    }
    delete f;
}
COMMAND(writeobj, "s");
