// The map file's PVS block on arbitrary bytes. The first byte picks the
// world's scale (1..16), the next two the header's view-cell count. A
// refused block leaves no PVS; an accepted one keeps every cell inside the
// data and every tree index a cell, answers queries at a few places, and
// writes and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzzinit.h"
#include "lighting/pvs.h"
#include "shared/stream.h"
#include "world/octree.h"
#include "../memorystreams.h"

namespace
{
    void checktree(const viewcellnode *n, int depth)
    {
        if(depth >= mapscale) abort();
        for(int j = 0; j < 8; j++)
        {
            if(!(n->mask & (1 << j))) checktree(n->slots[j].child, depth + 1);
            else if(n->slots[j].index < -1 || n->slots[j].index >= viewcells.length) abort();
        }
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size < 3 || size > (1 << 20)) return 0;
    mapscale = 1 + data[0] % 16;
    mapsize = 1 << mapscale;
    int count = data[1] | data[2] << 8;
    memorysource in(data + 3, size - 3);
    clearpvs();
    if(!loadpvs(&in, count) || !viewcelltree)
    {
        if(viewcelltree || viewcells.length || pvsbuffer.length || pvswaterplanecount) abort();
        return 0;
    }
    if(viewcells.length != count || pvswaterplanecount < 0 || pvswaterplanecount > maxpvswaterplanes) abort();
    long long end = 0;
    for(const viewcell &v : viewcells)
    {
        if(v.offset != end || v.length < 9 || v.length % 9 > 4) abort();
        end += v.length;
    }
    if(end != pvsbuffer.length) abort();
    checktree(viewcelltree, 0);

    // Queries over the cells the input points at; the sanitizer catches
    // reads past the data.
    size_t pos = 3;
    for(int q = 0; q < 16; q++)
    {
        auto next = [&]() { return pos < size ? int(data[pos++]) : q * 37; };
        vec3f p(float(next() * mapsize / 256), float(next() * mapsize / 256), float(next() * mapsize / 256));
        selectviewcell(p);
        if(!viewcellpvs) continue;
        ivec3 lo(next() * mapsize / 256, next() * mapsize / 256, next() * mapsize / 256);
        ivec3 hi = lo + ivec3(1 + next() * mapsize / 256, 1 + next(), 1 + next() * 3);
        viewcellboxhidden(lo, hi);
        viewcellspherehidden(p, float(next()));
        waterplanehidden(next() - 1);
    }

    memorysink out;
    savepvs(&out);
    clearpvs();
    memorysource again(reinterpret_cast<const uint8_t *>(out.bytes.data()), out.bytes.size());
    if(!loadpvs(&again, count) || !again.atend()) abort();
    memorysink twice;
    savepvs(&twice);
    if(twice.bytes != out.bytes) abort();
    clearpvs();
    return 0;
}
