// Packed diza blocks as peers send them in clipboards and undo steps, on
// arbitrary bytes. Reading must stay inside the bytes and either fail with
// no block and no octet left behind, or give a block whose cubes pack back
// to exactly the bytes read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "edit/cubeblock.h"
#include "shared/packing.h"
#include "world/octree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size > 1 << 20) return 0;
    int octets = cubeoctetcount;
    bytebuf in(const_cast<uchar *>(data), int(size));
    cubeblock *b = nullptr;
    bool ok = unpackcubeblock(b, in);
    if(in.position > int(size)) abort();
    if(!ok)
    {
        if(b || cubeoctetcount != octets) abort();
        return 0;
    }
    if(!b || b->count() < 0 || b->count() > maxblockcubes) abort();
    if(b->count() > 0)
    {
        growarray<uchar> out;
        if(!packcubeblock(*b, out) || out.length != in.position || memcmp(out.buf, data, size_t(out.length))) abort();
    }
    freecubeblock(b);
    if(cubeoctetcount != octets) abort();
    return 0;
}
