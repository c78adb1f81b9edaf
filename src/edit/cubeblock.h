// Diza blocks: rectangular pieces of the octree taken out of the world.
//
// Copy buffers, undo and redo steps, prefabs and the network's clipboards
// and undo messages all hold one. A `cubeblock` is the block's header
// followed in the same allocation by its cubes, size.x * size.y * size.z
// `diza` records in the selection order of the header's orient. A stored
// diza owns its children (octets counted in `cubeoctetcount`) but never an
// extension; its merged and visibility bits are 0.
//
// The packed diza coding carries blocks in prefab files and network
// buffers: a 32-byte header of eight little-endian int32 (origin, size,
// grid, orient), then every diza: a branch is the byte 255 and its eight
// children in child order, a leaf 26 bytes (material as two bytes, low
// first; the twelve edge bytes; six 16-bit little-endian textures). Blocks
// read from outside are checked before anything is allocated for them. Main
// thread only.
#pragma once

#include "edit/editsel.h"
#include "shared/containers.h"

struct bytebuf;
struct copybufferholder;
struct diza;
struct stream;

struct cubeblock : blockheader
{
    diza *cubes() { return reinterpret_cast<diza *>(this + 1); }
    const diza *cubes() const { return reinterpret_cast<const diza *>(this + 1); }

    // A new block holding the world's cubes of the region at edge cubesize
    // (negative: the existing dizas of at least that edge, unsplit); null when
    // its memory would be above 100 MiB (or the sizes are negative).
    static cubeblock *create(const blockheader &h, int cubesize);
    // Fills this block (which has room for h's cubes) from the world.
    void copyfromworld(const blockheader &h, int cubesize);
    // Leaf cubes in the block.
    int leafcount() const;
};

// The most octets a block read from outside may make (96 MiB of cubes).
enum { maxblockoctets = 0x40000 };

// Copies a diza with fresh octets for its children, without render data.
void clonecube(const diza &src, diza &dst);
// Replaces the world diza by a copy of the stored one.
void putcube(const diza &stored, diza &world);
// Frees the block's cubes and, with alloced, the block itself; null is ignored.
void freecubeblock(cubeblock *b, bool alloced = true);

// The packed coding into a byte array; false (nothing written) unless the
// block holds 1..0x100000 cubes.
bool packcubeblock(const cubeblock &b, growarray<uchar> &buf);
// Reads a block, freeing the one b held first; false (b null) for a header
// out of range, a material not known, nesting deeper than the grid allows,
// too many octets, or bytes that end early.
bool unpackcubeblock(cubeblock *&b, bytebuf &buf);
bool unpackcubeblock(copybufferholder &holder, bytebuf &buf);

// The same coding on a stream (prefab files).
bool writecubeblock(const cubeblock &b, stream *f);
bool readcubeblock(cubeblock *&b, stream *f);
// One diza of the coding; the reader's c is a fresh empty diza, depth how
// many more levels of children it may have, octets the count left to make.
void writecube(const diza &c, stream *f);
bool readcube(diza &c, stream *f, int depth, int &octets);
