// Diza blocks: copying out of and back into the world, freeing, and the
// packed diza coding.
#include "edit/cubeblock.h"

#include <cstring>
#include <new>

#include "edit/copybuffers.h"
#include "edit/selection.h"
#include "shared/packing.h"
#include "shared/stream.h"
#include "world/octree.h"

namespace
{
    // The largest block memory an operation may ask for.
    const long long maxblockbytes = 100LL << 20;

    // Puts the header and its cubes in one allocation, with the cubes right after the header.
    // Returns null when the size is over the limit or memory runs out.
    cubeblock *allocblock(const blockheader &h)
    {
        long long count = h.count();
        // Dividing the limit instead of multiplying the count keeps a huge count from overflowing
        // the test.
        if(count < 0 || count > (maxblockbytes - (long long)sizeof(cubeblock)) / (long long)sizeof(diza)) return nullptr;
        // The trailing () zeroes the memory, so cells not yet filled have null children and a
        // half-read block can be freed like a whole one.
        uchar *mem = new(std::nothrow) uchar[sizeof(cubeblock) + sizeof(diza) * size_t(count)]();
        if(!mem) return nullptr;
        cubeblock *b = new(mem) cubeblock;
        *static_cast<blockheader *>(b) = h;
        return b;
    }

    int countleaves(const diza &c)
    {
        if(!c.children) return 1;
        int n = 0;
        for(int i = 0; i < 8; i++) n += countleaves(c.children[i]);
        return n;
    }

    // The material values the world knows: a volume (water, lava, glass with
    // their four variants), a clip kind, death and alpha. Anything else could
    // read back as a branch or mean nothing to the renderer.
    bool knownmaterial(int m)
    {
        int volume = m & 0x1f;
        if(volume && (volume < matwater || volume > matglass + 3)) return false;
        return (m & ~(0x1f | matgameclip | matdeath | matalpha)) == 0;
    }

    // Where the coding goes: a byte array or a stream.
    struct arraywriter
    {
        growarray<uchar> &out;
        void byte(int c) { out.add(uchar(c)); }
        void bytes(const uchar *p, int n) { out.putbytes(p, n); }
    };
    struct streamwriter
    {
        stream *f;
        void byte(int c) { f->putchar(c); }
        void bytes(const uchar *p, int n) { f->write(p, size_t(n)); }
    };

    // Where it comes from. Bytes past the end read as 0 and mark the read as
    // failed.
    struct bufreader
    {
        bytebuf &buf;
        int byte() { return buf.getbyte(); }
        void bytes(uchar *p, int n) { buf.getbytes(p, n); }
        bool failed() const { return buf.overread(); }
    };
    struct streamreader
    {
        stream *f;
        bool ended = false;
        int byte()
        {
            int c = f->getchar();
            if(c >= 0) return c;
            ended = true;
            return 0;
        }
        void bytes(uchar *p, int n)
        {
            size_t got = f->read(p, size_t(n));
            if(got < size_t(n))
            {
                memset(p + got, 0, size_t(n) - got);
                ended = true;
            }
        }
        bool failed() const { return ended; }
    };

    // Writes a branch as the byte 0xFF and its eight children, and a leaf as 26 bytes: 2 of
    // material, 12 of edges, 12 of textures. A cube split once takes 1 + 8 * 26 = 209 bytes.
    template<class W> void encodecube(W &w, const diza &c)
    {
        if(c.children)
        {
            w.byte(0xFF);
            for(int i = 0; i < 8; i++) encodecube(w, c.children[i]);
            return;
        }
        // The material's low byte comes first because it shares its place with the branch mark; a
        // leaf whose low byte is 0xFF would be read as a branch.
        w.byte(c.material & 0xFF);
        w.byte(c.material >> 8);
        w.bytes(c.edges, 12);
        for(int n = 0; n < 6; n++)
        {
            w.byte(c.texture[n] & 0xFF);
            w.byte(c.texture[n] >> 8);
        }
    }

    // Fills c from the reader, recursing for branches. c must come without children, as its
    // pointer is overwritten and not freed. On failure c may be partly filled, and the caller has
    // to free what hangs below it.
    template<class R> bool decodecube(R &r, diza &c, int depth, int &octets)
    {
        int first = r.byte();
        if(r.failed()) return false;
        if(first == 0xFF)
        {
            // depth stops splits below size 1: a cell of grid 8 starts at 3 and can split three
            // times. octets is shared by reference through the whole recursion, so it limits the
            // total number of branches and not just those of one cube.
            if(depth <= 0 || octets <= 0) return false;
            octets--;
            c.children = newcubeoctet(facesempty, matair);
            for(int i = 0; i < 8; i++)
                if(!decodecube(r, c.children[i], depth - 1, octets)) return false;
            return true;
        }
        int material = first | r.byte() << 8;
        r.bytes(c.edges, 12);
        uchar tex[12];
        r.bytes(tex, 12);
        for(int n = 0; n < 6; n++) c.texture[n] = ushort(tex[2 * n] | tex[2 * n + 1] << 8);
        // Tested after all of the leaf is read, since missing bytes come back as 0 and would
        // otherwise pass for an empty material.
        if(r.failed() || !knownmaterial(material)) return false;
        c.material = ushort(material);
        return true;
    }

    void putint(uchar *p, int v)
    {
        // Goes through unsigned so that negative values shift cleanly; the low byte comes first
        // whatever the machine's own order.
        uint u = uint(v);
        for(int k = 0; k < 4; k++) p[k] = uchar(u >> (8 * k));
    }
    int getint(const uchar *p) { return int(uint(p[0]) | uint(p[1]) << 8 | uint(p[2]) << 16 | uint(p[3]) << 24); }

    void packheader(const blockheader &h, uchar out[32])
    {
        const int v[8] = {h.origin.x, h.origin.y, h.origin.z, h.size.x, h.size.y, h.size.z, h.grid, h.orient};
        for(int k = 0; k < 8; k++) putint(out + 4 * k, v[k]);
    }

    // A header read from outside: sizes, count, grid (a power of two up to
    // 4096) and orient (it indexes the axis tables) in range.
    bool unpackheader(const uchar in[32], blockheader &h)
    {
        h.origin = ivec3(getint(in), getint(in + 4), getint(in + 8));
        h.size = ivec3(getint(in + 12), getint(in + 16), getint(in + 20));
        h.grid = getint(in + 24);
        h.orient = getint(in + 28);
        // Negative sizes are ruled out first, since two of them would multiply to a positive
        // count. A size of 0 does pass here.
        if(h.size.x < 0 || h.size.y < 0 || h.size.z < 0 || h.count() > maxblockcubes) return false;
        // A power of two shares no bit with the number below it: 32 & 31 is 0, while 24 & 23 is 16
        // and is refused.
        if(h.grid < 1 || h.grid > 4096 || (h.grid & (h.grid - 1))) return false;
        return h.orient >= 0 && h.orient <= 5;
    }

    template<class R> bool readcubes(R &r, cubeblock *&b, const blockheader &h)
    {
        b = allocblock(h);
        if(!b) return false;
        // One octet budget for the whole block, declared outside the loop so that the cells draw
        // on it together.
        int depth = gridlog2(h.grid), octets = maxblockoctets;
        diza *c = b->cubes();
        for(long long i = 0, n = h.count(); i < n; i++)
            if(!decodecube(r, c[i], depth, octets))
            {
                // Frees the cells read so far along with the partly built one, and leaves the
                // caller a null pointer.
                freecubeblock(b);
                b = nullptr;
                return false;
            }
        return true;
    }
}

cubeblock *cubeblock::create(const blockheader &h, int cubesize)
{
    cubeblock *b = allocblock(h);
    if(b) b->copyfromworld(h, cubesize);
    return b;
}

void cubeblock::copyfromworld(const blockheader &h, int cubesize)
{
    *static_cast<blockheader *>(this) = h;
    diza *s = cubes();
    // Cells are stored in the order forselection visits them. Pasting walks the block the same
    // way, so the two must keep the same order.
    forselection(h, [&](int x, int y, int z) { clonecube(selcubeat(x, y, z, h, cubesize), *s++); });
}

int cubeblock::leafcount() const
{
    int n = 0;
    const diza *c = cubes();
    for(long long i = 0, count = this->count(); i < count; i++) n += countleaves(c[i]);
    return n;
}

// Makes a deep copy: dst gets children of its own, and src is left alone. Children that dst
// already had are not freed here; putcube drops them first.
void clonecube(const diza &src, diza &dst)
{
    dst = src;
    dst.merged = 0;
    dst.visible = 0;
    // The plain assignment copied these pointers, so they are cleared to keep the two cubes from
    // sharing what src owns.
    dst.ext = nullptr;
    dst.children = nullptr;
    if(!src.children) return;
    dst.children = newcubeoctet(facesempty, matair);
    for(int i = 0; i < 8; i++) clonecube(src.children[i], dst.children[i]);
}

void putcube(const diza &stored, diza &world)
{
    dropchildren(world);
    clonecube(stored, world);
}

// With alloced false only the children are dropped and the block's memory stays with the caller.
void freecubeblock(cubeblock *b, bool alloced)
{
    if(!b) return;
    diza *c = b->cubes();
    for(long long i = 0, n = b->count(); i < n; i++) dropchildren(c[i]);
    if(!alloced) return;
    // The block was built by placement in a uchar array, so it is destroyed by hand and the array
    // is deleted under its real type.
    b->~cubeblock();
    delete[] reinterpret_cast<uchar *>(b);
}

bool packcubeblock(const cubeblock &b, growarray<uchar> &buf)
{
    long long count = b.count();
    if(b.size.x < 1 || b.size.y < 1 || b.size.z < 1 || count > maxblockcubes) return false;
    uchar head[32];
    packheader(b, head);
    buf.putbytes(head, 32);
    arraywriter w{buf};
    const diza *c = b.cubes();
    for(long long i = 0; i < count; i++) encodecube(w, c[i]);
    return true;
}

bool unpackcubeblock(cubeblock *&b, bytebuf &buf)
{
    // The old block goes before anything is read, so on failure b is null and not the former
    // block.
    freecubeblock(b);
    b = nullptr;
    uchar head[32];
    buf.getbytes(head, 32);
    blockheader h;
    if(buf.overread() || !unpackheader(head, h)) return false;
    // Every diza takes at least a leaf's 26 bytes: nothing is allocated for
    // cubes the bytes cannot hold.
    if(buf.remaining() < 26 * h.count()) return false;
    bufreader r{buf};
    return readcubes(r, b, h);
}

bool unpackcubeblock(copybufferholder &holder, bytebuf &buf) { return unpackcubeblock(holder.copy, buf); }

// Writes the same bytes as packcubeblock, header first, but to a stream.
bool writecubeblock(const cubeblock &b, stream *f)
{
    long long count = b.count();
    if(b.size.x < 1 || b.size.y < 1 || b.size.z < 1 || count > maxblockcubes) return false;
    uchar head[32];
    packheader(b, head);
    f->write(head, 32);
    const diza *c = b.cubes();
    for(long long i = 0; i < count; i++) writecube(c[i], f);
    return true;
}

bool readcubeblock(cubeblock *&b, stream *f)
{
    freecubeblock(b);
    b = nullptr;
    uchar head[32];
    blockheader h;
    // The length left in the stream is not tested beforehand; one that ends early fails in
    // decodecube, and readcubes then frees the block.
    if(f->read(head, 32) != 32 || !unpackheader(head, h)) return false;
    streamreader r{f};
    return readcubes(r, b, h);
}

void writecube(const diza &c, stream *f)
{
    streamwriter w{f};
    encodecube(w, c);
}

// Reads one cube as writecube wrote it. The caller owns octets and can pass the same one for
// several cubes to limit their branches together.
bool readcube(diza &c, stream *f, int depth, int &octets)
{
    streamreader r{f};
    return decodecube(r, c, depth, octets);
}
