// Threaded PVS generation under the thread sanitizer: a small world of a
// wall, generated on the main thread and on 2 and 4 workers, gives the same
// cells and data.
#include <gtest/gtest.h>

#include <string>

#include "lighting/pvs.h"
#include "render/va.h"
#include "world/octree.h"

extern int pvsthreads;

namespace {

// Octets down to 32-unit cubes; those at x 96..128 solid.
diza *buildoctet(const ivec3 &o, int size)
{
    diza *c = new diza[8]();
    for(int i = 0; i < 8; i++)
    {
        ivec3 p = o + ivec3(i & 1 ? size : 0, i & 2 ? size : 0, i & 4 ? size : 0);
        if(size > 32) c[i].children = buildoctet(p, size / 2);
        else if(p.x == 96) c[i].faces[0] = c[i].faces[1] = c[i].faces[2] = facessolid;
    }
    return c;
}

void freeoctet(diza *c)
{
    for(int i = 0; i < 8; i++)
        if(c[i].children) freeoctet(c[i].children);
    delete[] c;
}

void puttree(const viewcellnode *n, std::string &out)
{
    out += char(n->mask);
    for(int j = 0; j < 8; j++)
    {
        if(n->mask & (1 << j)) out += std::to_string(n->slots[j].index) + ",";
        else puttree(n->slots[j].child, out);
    }
}

// The cells, their data and the tree.
std::string generate(int threads)
{
    pvsthreads = threads;
    genpvs(32);
    std::string out(reinterpret_cast<const char *>(pvsbuffer.buf), size_t(pvsbuffer.length));
    for(const viewcell &v : viewcells) out += std::to_string(v.offset) + ":" + std::to_string(v.length) + ";";
    if(viewcelltree) puttree(viewcelltree, out);
    return out;
}

} // namespace

TEST(pvs_threads, sameasonethread)
{
    mapscale = 8;
    mapsize = 256;
    worldroot = buildoctet(ivec3(0, 0, 0), mapsize / 2);
    vertexarray geometry;
    geometry.vertexmin = ivec3(0, 0, 0);
    geometry.vertexmax = ivec3(mapsize, mapsize, mapsize);
    allvertexarrays.add(&geometry);

    const std::string one = generate(1);
    EXPECT_GT(viewcells.length, 1);
    EXPECT_EQ(generate(2), one);
    EXPECT_EQ(generate(4), one);

    clearpvs();
    allvertexarrays.shrink(0);
    freeoctet(worldroot);
    worldroot = nullptr;
}
