// Clipboards and undo steps as other editors send them, on arbitrary bytes.
// The first byte picks the receiver (bit 0: an undo or redo step, else a
// clipboard) and the form (bit 1: the rest is the compressed data as sent,
// after a 4-byte little-endian announced length; else the rest is the image
// itself, compressed here so that mutations reach its structure). A refused
// clipboard leaves an empty buffer and no octet behind; an accepted one
// holds a block within the cube cap. Allocations beyond the caps are caught
// by the harness's malloc limit (clipboard.options: 16 MiB, far above
// what an image within the caps needs).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "edit/copybuffers.h"
#include "edit/cubeblock.h"
#include "fuzzinit.h"
#include "gl/slots.h"
#include "world/octree.h"

namespace
{
    copybufferholder *holder = nullptr;

    void resetworld()
    {
        clearslots();
        int old = identflags;
        identflags |= identoverridden;
        runscript("texture 0 sky.png; texture 0 a.png; texture 0 b.png; texture 0 c.png");
        identflags = old;
        createemptymap(10, true, nullptr, false);
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start(fuzz::withworld);
    resetworld();
    atexit([] { freecopybuffer(holder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if(size < 1 || size > 0x20000) return 0;
    int mode = data[0];
    const uchar *body = data + 1;
    int length = int(size - 1), unpacked = length;
    std::vector<uchar> packed;
    if(mode & 2)
    {
        if(length < 4) return 0;
        unpacked = int(uint32_t(body[0]) | uint32_t(body[1]) << 8 | uint32_t(body[2]) << 16 | uint32_t(body[3]) << 24);
        packed.assign(body + 4, body + length);
    }
    else
    {
        uLongf n = compressBound(uLong(length));
        packed.resize(n);
        if(compress2(packed.data(), &n, body, uLong(length), 1) != Z_OK) return 0;
        packed.resize(n);
    }
    const uchar *bytes = packed.empty() ? nullptr : packed.data();
    if(mode & 1) applypackedundo(bytes, int(packed.size()), unpacked);
    else
    {
        int octets = cubeoctetcount;
        if(holder)
        {
            freecubeblock(holder->copy);
            holder->copy = nullptr;
            octets = cubeoctetcount;
        }
        if(!unpackclipboard(holder, bytes, int(packed.size()), unpacked))
        {
            if(holder && holder->copy) abort();
            if(cubeoctetcount != octets) abort();
        }
        else if(!holder || !holder->copy || holder->copy->count() < 1 || holder->copy->count() > maxblockcubes) abort();
    }
    // Received steps change the world and make variants: start over now and then.
    if(cubeoctetcount > 20000 || vslots.length > 2000) resetworld();
    return 0;
}
