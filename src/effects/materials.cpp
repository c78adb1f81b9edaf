// Material setup after a geometry build: water bodies, liquid ends, glass
// environment maps, runs of like surfaces and the shaders and slots the
// map's materials need.
#include "effects/materials.h"

#include <algorithm>

#include "effects/liquids.h"
#include "gl/envmaps.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "lighting/light.h"
#include "render/geometry.h"
#include "render/va.h"
#include "world/entities.h"
#include "world/faces.h"
#include "world/octree.h"
#include "world/raycast.h"

// Walks the material surfaces of the vertex arrays and stores in them what drawing needs later.
// Water tops go into a list whose indices double as union-find nodes: touching tops are united
// while the list grows, then one pass gathers light, depth and area at each root and a second
// hands them back to the members. Liquid sides probe the octree along their edges, and glass looks
// up its environment map. The materials met set bits in a mask that decides which shaders and
// slots are readied at the end. A negative parent marks a root, and a search points the nodes it
// passed straight at it.
int matunionfind::find(int i)
{
    int p = nodes.buf[i].parent;
    if(p < 0) return i;
    int root = find(p);
    nodes.buf[i].parent = root;
    return root;
}

// Both indices get nodes first because find reads the array without a bounds check, and
// setupmaterials passes a top that is not in its list yet.
void matunionfind::unite(int a, int b)
{
    while(nodes.length <= maximum(a, b)) nodes.add();
    int ra = find(a), rb = find(b);
    if(ra == rb) return;
    if(nodes.buf[ra].rank < nodes.buf[rb].rank) nodes.buf[ra].parent = rb;
    else
    {
        nodes.buf[rb].parent = ra;
        if(nodes.buf[ra].rank == nodes.buf[rb].rank) nodes.buf[rb].rank++;
    }
}

// The strict comparisons rule out contact at a corner. Tops 32 wide at x 0 and x 32 with y ranges
// 0..16 and 16..32 fail the first test on 16 > 16 and the second on 32 > 32.
bool watertopsjoin(const materialsurface &n, const materialsurface &m)
{
    if(n.material != m.material || n.origin.z != m.origin.z) return false;
    if((n.origin.x + n.usize == m.origin.x || m.origin.x + m.usize == n.origin.x) &&
       n.origin.y + n.vsize > m.origin.y && n.origin.y < m.origin.y + m.vsize)
        return true;
    return (n.origin.y + n.vsize == m.origin.y || m.origin.y + m.vsize == n.origin.y) &&
           n.origin.x + n.usize > m.origin.x && n.origin.x < m.origin.x + m.usize;
}

namespace
{
    struct waterentry
    {
        materialsurface *m;
        double depth, area;
    };

    int volumeof(int material) { return material & matvolume; }

    diza &leafat(ivec3 p, ivec3 &o, int &size)
    {
        // Clamping lets a probe that steps past the map's border still land in a leaf.
        for(int i = 0; i < 3; i++) p[i] = std::min(std::max(p[i], 0), mapsize - 1);
        return findcubeat(p, 0, o, size);
    }

    // Bit 1 is set when water or lava lies just outside the face and one unit below it, bit 2 when
    // a leaf in the top row just inside the face shows its top. drawliquidside moves the bottom
    // and top edges by these bits.
    void setupliquidends(materialsurface &m)
    {
        m.liquidends = 0;
        int d = m.orient >> 1, odd = m.orient & 1;
        int a = d ^ 1;
        int uaxis = (d + 1) % 3, vaxis = (d + 2) % 3;
        int length = vaxis == 2 ? m.usize : m.vsize;
        int height = uaxis == 2 ? m.usize : m.vsize;
        ivec3 p = m.origin;
        p.z -= 1;
        p[d] += odd ? 1 : -1;
        int start = p[a];
        ivec3 o;
        int size;
        while(p[a] < start + length)
        {
            diza &c = leafat(p, o, size);
            int v = volumeof(c.material);
            if(v == matwater || v == matlava)
            {
                m.liquidends |= 1;
                break;
            }
            // Jumps to the end of the leaf, so a side 64 long beside leaves of 16 takes at most
            // four probes.
            p[a] = o[a] + size;
        }
        p[a] = start;
        p.z += height;
        // Crosses from one unit outside the face to one unit inside: an odd orient goes from +1 to
        // -1, an even one from -1 to +1.
        p[d] += odd ? -2 : 2;
        while(p[a] < start + length)
        {
            diza &c = leafat(p, o, size);
            int v = volumeof(c.material);
            if(v != matair && facevismat(c, 5, o, size, v, matair, matvolume))
            {
                m.liquidends |= 2;
                break;
            }
            p[a] = o[a] + size;
        }
    }

    void readyshader(const char *name) { useshaderbyname(name); }
}

void setupmaterials(int first, int count)
{
    (void)count;
    // The list starts empty on each call, so tops in arrays before `first` take no part in the
    // joining.
    growarray<waterentry> water;
    matunionfind uf;
    uint mask = 0;
    for(int i = maximum(first, 0); i < allvertexarrays.length; i++)
    {
        vertexarray *va = allvertexarrays.buf[i];
        materialsurface *head = nullptr;
        for(int j = 0; j < va->materialcount; j++)
        {
            materialsurface &m = va->materials[j];
            int v = volumeof(m.material);
            if(v == matwater && m.orient == 5)
            {
                m.waterindex = short(water.length);
                for(int n = 0; n < water.length; n++)
                    if(watertopsjoin(*water.buf[n].m, m)) uf.unite(m.waterindex, n);
                vec3f centre(m.origin.x + m.usize / 2, m.origin.y + m.vsize / 2, m.origin.z - 1.1f);
                m.lightsource = brightestlightat(centre, vec3f(0, 0, 1));
                float depth = castray(centre, vec3f(0, 0, -1), 10000, 0x10);
                double area = double(m.usize) * m.vsize;
                water.add(waterentry{&m, double(depth) * area, area});
            }
            else if((v == matwater || v == matlava) && m.orient < 4) setupliquidends(m);
            else if(v == matglass)
            {
                int d = m.orient >> 1;
                vec3f centre(m.origin.x, m.origin.y, m.origin.z);
                centre[(d + 1) % 3] += m.usize / 2;
                centre[(d + 2) % 3] += m.vsize / 2;
                m.envmapindex = ushort(closestenvmap(centre));
            }
            if(v) mask |= 1u << (m.material & 31);
            m.skipcount = 0;
            // The head of a run counts its followers: five like surfaces leave 4 in the first and
            // 0 in the rest. A full counter starts a new run.
            if(head && head->material == m.material && head->orient == m.orient && head->skipcount < 0xFFFF) head->skipcount++;
            else head = &m;
        }
    }
    while(uf.nodes.length < water.length) uf.nodes.add();
    for(int i = 0; i < water.length; i++)
    {
        int r = uf.find(i);
        if(r == i) continue;
        const worldent *l = water.buf[i].m->lightsource, *rl = water.buf[r].m->lightsource;
        // The light with the larger attr1 wins, and 0 ranks above any other value: 200 replaces
        // 100, 0 replaces 200, but 200 does not replace 0.
        if(l && (!l->attr1 || !rl || (rl->attr1 && rl->attr1 < l->attr1))) water.buf[r].m->lightsource = l;
        water.buf[r].depth += water.buf[i].depth;
        water.buf[r].area += water.buf[i].area;
    }
    for(int i = 0; i < water.length; i++)
    {
        int r = uf.find(i);
        materialsurface &m = *water.buf[i].m;
        m.lightsource = water.buf[r].m->lightsource;
        // The mean is weighted by area: depth 10 over 4096 and depth 40 over 8192 give 368640 /
        // 12288 = 30. This needs the sums at the roots complete, hence the second pass.
        double mean = water.buf[r].area > 0 ? water.buf[r].depth / water.buf[r].area : 0;
        m.waterdepth = short(int(mean));
    }
    // Bits 4 to 7 stand for the water variants, 8 to 11 for lava and 12 to 15 for glass.
    if(mask & 0xF0)
    {
        loadcaustics(true);
        preloadwatershaders(true);
        for(int i = 4; i < 8; i++) if(mask & (1u << i)) lookupmaterialslot(i, true);
    }
    if(mask & 0xF00)
    {
        readyshader("lava");
        readyshader("lavaglare");
        for(int i = 8; i < 12; i++) if(mask & (1u << i)) lookupmaterialslot(i, true);
    }
    if(mask & 0xF000) readyshader("glass");
}
