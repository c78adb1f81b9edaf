// pending: the lighting subsystem; the PVS block is kept as read so that a
// saved map loses nothing.
#include "lighting/lightmaps_pending.h"

#include "shared/stream.h"
#include "world/octree.h"

#define PENDING __attribute__((weak))

PENDING growarray<lightmap> lightmaps;

// Only the reserved one-colour textures exist, 1 x 1 without a GL texture.
static growarray<lightmaptexture> reservedtextures()
{
    growarray<lightmaptexture> t;
    for(int i = 0; i < reservedlightmaps; i++) t.add({1, 1, 0, 0, -1, -1});
    return t;
}
PENDING growarray<lightmaptexture> lightmaptextures = reservedtextures();

static growarray<uchar> pvsbytes;
static int pvscount = 0;

PENDING int getnumviewcells() { return pvscount; }

namespace {

// Copies n bytes into the kept block; false when the stream ends first.
bool keep(stream *f, long long n)
{
    uchar buf[4096];
    while(n > 0)
    {
        size_t want = size_t(n < (long long)sizeof(buf) ? n : (long long)sizeof(buf));
        size_t got = f->read(buf, want);
        pvsbytes.putbytes(buf, int(got));
        if(got < want) return false;
        n -= (long long)got;
    }
    return true;
}

bool keepint(stream *f, int &v)
{
    uchar b[4];
    if(f->read(b, 4) != 4) return false;
    pvsbytes.putbytes(b, 4);
    v = int(uint(b[0]) | uint(b[1]) << 8 | uint(b[2]) << 16 | uint(b[3]) << 24);
    return true;
}

// The view-cell tree: no deeper than the world's levels, every index a
// view cell or -1.
bool keepnode(stream *f, int depth, int cells)
{
    if(depth > mapscale) return false;
    int mask = f->getchar();
    if(mask < 0) return false;
    pvsbytes.add(uchar(mask));
    for(int i = 0; i < 8; i++)
    {
        int index;
        bool ok = mask & (1 << i) ? keepint(f, index) && index >= -1 && index < cells : keepnode(f, depth + 1, cells);
        if(!ok) return false;
    }
    return true;
}

// The block as written: data length (bit 31: water planes follow), at most
// 32 water plane heights, one length per view cell adding up to the data
// length, the data, the tree. Everything is kept only as it arrives.
bool keeppvs(stream *f, int count)
{
    int len;
    if(!keepint(f, len)) return false;
    if(len & 0x80000000)
    {
        int planes;
        if(!keepint(f, planes) || planes < 0 || planes > 32) return false;
        for(int i = 0; i < planes; i++)
        {
            int height;
            if(!keepint(f, height)) return false;
        }
    }
    len &= 0x7fffffff;
    long long total = 0;
    for(int i = 0; i < count; i++)
    {
        uchar b[2];
        if(f->read(b, 2) != 2) return false;
        pvsbytes.putbytes(b, 2);
        total += b[0] | b[1] << 8;
    }
    return total == len && keep(f, len) && keepnode(f, 0, count);
}

} // namespace

PENDING bool loadpvs(stream *f, int count)
{
    pvsbytes.shrink(0);
    pvscount = 0;
    if(count <= 0 || count > (1 << 20) || !keeppvs(f, count))
    {
        pvsbytes.shrink(0);
        return false;
    }
    pvscount = count;
    return true;
}

PENDING void savepvs(stream *f) { f->write(pvsbytes.buf, size_t(pvsbytes.length)); }

PENDING void fixquadsurfaces(diza *c, const ivec3 &o, int size)
{
    (void)c;
    (void)o;
    (void)size;
}
