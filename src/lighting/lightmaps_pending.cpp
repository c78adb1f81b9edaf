// pending: the lighting subsystem; the PVS block is kept as read so that a
// saved map loses nothing.
#include "lighting/lightmaps_pending.h"

#include "shared/stream.h"

#define PENDING __attribute__((weak))

PENDING growarray<lightmap> lightmaps;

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

bool keepnode(stream *f, int depth)
{
    if(depth > 32) return false;
    int mask = f->getchar();
    if(mask < 0) return false;
    pvsbytes.add(uchar(mask));
    for(int i = 0; i < 8; i++)
    {
        int index;
        if(mask & (1 << i) ? !keepint(f, index) : !keepnode(f, depth + 1)) return false;
    }
    return true;
}

} // namespace

PENDING bool loadpvs(stream *f, int count)
{
    pvsbytes.shrink(0);
    pvscount = 0;
    int len;
    if(count <= 0 || count > (1 << 20) || !keepint(f, len)) return false;
    if(len & 0x80000000)
    {
        for(int planes = 0; planes < 1024; planes++)
        {
            int height;
            if(!keepint(f, height)) return false;
            if(height < 0) break;
        }
    }
    len &= 0x7fffffff;
    if(!keep(f, 2LL * count) || !keep(f, len) || !keepnode(f, 0))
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
