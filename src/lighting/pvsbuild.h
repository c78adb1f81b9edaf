// The occlusion tree, blocker umbras and the visibility encoding of the PVS
// generator.
//
// The occlusion tree is a compact copy of the world octree: one 8-byte
// `visnode` per node that keeps only whether the node is subdivided and, for
// a leaf, the largest axis-aligned box of solid that the diza surely holds.
// Each view cell works on a private copy of it and marks nodes hidden with
// umbras: for a blocker (a box of solid or already hidden space) seen from the
// cell's box, the region no point of the cell can see past the blocker. The
// marked tree is then reduced and written as 9-byte records that the run-time
// queries walk in place.
//
// Boxes are half-open integer world boxes in unsigned 16 bits (the generator
// refuses worlds above 32768 units), as six values: minimum x, y, z, maximum
// x, y, z. Children are in octant order: child i at offset (i & 1, (i >> 1)
// & 1, (i >> 2) & 1) times the child's edge.
//
// `visnodes` lives only while the generator runs; it is built on the main
// thread and only read by the workers.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct diza;

// Worlds above this edge do not fit the 16-bit boxes; the generator refuses
// them.
enum { maxpvsmapsize = 32768 };

enum
{
    visboxhidden = 1,   // the leaf's solid box lies in some umbra
    vishidden = 2,      // the whole node is hidden from the view cell
    visnobox = 0xff     // span byte of a node without a solid box
};

// Span bytes per axis in eighths of the node's edge: low nibble start (0..7),
// high nibble end (1..8), 0x80 the whole edge, 0xFF (on all three) no box.
// `children` is 0 for a leaf, else the index of the first of 8 consecutive
// children.
struct visnode
{
    uchar span[3];
    uchar flags;
    uint children;
};

// The generator's tree; index 0 is the root, which never holds a box.
extern growarray<visnode> visnodes;

struct pvsbox
{
    ushort c[6];   // minimum x, y, z, maximum x, y, z
};

// The umbra of one blocker seen from one view cell: a bounding box and up to
// 8 planes a * x_p + b * x_q + c <= 0 over two axes of a box, the box's
// coordinates picked by slot (0..5 into `pvsbox::c`): near slots for the
// corner with the smallest a * x_p + b * x_q, far slots for the largest.
// Coefficients are exact in double, so a box called inside truly is.
struct blockerumbra
{
    ushort bbmin[3], bbmax[3];
    struct plane
    {
        double a, b, c;
        uchar neara, nearb, fara, farb;
    } planes[8];
    int planecount;
};

// Appends the 8 nodes of an octet of cubes at origin o with child edge
// `size`, recursing into subdivided cubes, and merges them into node `parent`
// when one box covers them all (then they are dropped again).
void buildvisnodes(growarray<visnode> &tree, const diza *cubes, int parent, const ivec3 &o, int size);
// Empties `visnodes` and builds it for the whole world from `worldroot`.
void buildworldvisnodes();
// Writes the parent's span bytes when its 8 leaf children's boxes are one
// box in the parent; false (parent untouched) otherwise.
bool mergevisnodes(visnode &parent, const visnode *children);
// The solid box of a leaf at origin o with edge `size`; false when none.
bool visnodebox(const visnode &n, const ivec3 &o, int size, pvsbox &box);

// The umbra of blocker `blocker` seen from the view cell `cell`.
void makeumbra(const pvsbox &cell, const pvsbox &blocker, blockerumbra &u);
// The box lies wholly inside the umbra.
bool insideumbra(const blockerumbra &u, const pvsbox &box);
// The box lies wholly outside the umbra (pruning test).
bool outsideumbra(const blockerumbra &u, const pvsbox &box);
// Marks what the umbra hides at and below node `node` (origin o, edge size).
void cullumbra(growarray<visnode> &tree, const blockerumbra &u, int node, const ivec3 &o, int size);
// Hides a node and everything below it.
void markhidden(growarray<visnode> &tree, int node);

// Reduces a marked tree: uniform subtrees become leaves, and mixed regions of
// edge at most `leafsize` become visible leaves. Whether the node is now a
// leaf.
bool simplifyvisnodes(growarray<visnode> &tree, int node, int size, int leafsize);
// Writes the records of node `node`; `pos` is the node's child byte in its
// parent's record, or -1 for the root (then `out` must be empty). Whether the
// node got a record of its own.
bool encodevisnodes(const growarray<visnode> &tree, int node, int pos, growarray<uchar> &out);
// Simplifies the marked tree of a world of edge `worldsize` with leaf size
// `leafsize` and encodes it into `out` (emptied first). Data longer than
// `limit` bytes is encoded again with doubled leaf sizes, which only shows
// more, until it fits (a world-sized leaf is one 9-byte record). Returns the
// leaf size used.
int encodeviewcell(growarray<visnode> &tree, int worldsize, int leafsize, int limit, growarray<uchar> &out);
