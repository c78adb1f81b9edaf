// The map file's blend-map block on arbitrary bytes. The first byte picks
// the world's scale (10..13: 512 to 4096 blend texels a side). Whatever the
// reader kept answers every lookup inside its nodes, saves and reads back to
// the same bytes, and keeps its values when optimised.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "edit/blendmap.h"
#include "fuzzinit.h"
#include "shared/stream.h"
#include "world/octree.h"
#include "../memorystreams.h"

namespace
{
    std::string saved()
    {
        memorysink out;
        saveblendmap(&out);
        return out.bytes;
    }

    // Texels spread over the map, the first bytes of the input steering
    // where.
    void probe(int *values, int count, uint32_t seed)
    {
        int size = blendmapsize();
        for(int i = 0; i < count; i++)
        {
            seed = seed * 1103515245u + 12345u;
            int x = int((seed >> 8) % uint32_t(size)), y = int((seed >> 4) % uint32_t(size));
            values[i] = blendmapvalue(x, y);
            blendregion r;
            findblendregion(r, x * 2, y * 2, 16);
            int s = sampleblendmap(r, vec3f(x * 2 + 1.5f, y * 2 + 0.5f, 0));
            if(s < 0 || s > 255) abort();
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
    if(size < 1 || size > (1 << 20)) return 0;
    mapscale = 10 + (data[0] & 3);
    mapsize = 1 << mapscale;
    // A refused block leaves what was read before the data ended (or
    // nothing): either way a map that must hold up like an accepted one.
    memorysource in(data + 1, size - 1);
    loadblendmap(&in);
    uint32_t seed = size > 4 ? uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 : 7;
    int before[64], after[64];
    probe(before, 64, seed);
    std::string bytes = saved();
    resetblendmap();
    memorysource again(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    if(!loadblendmap(&again) || !again.atend() || saved() != bytes) abort();
    optimizeblendmap();
    probe(after, 64, seed);
    if(memcmp(before, after, sizeof(before))) abort();
    resetblendmap();
    return 0;
}
