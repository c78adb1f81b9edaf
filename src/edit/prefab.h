// Prefabs: blocks of cubes saved under a name in files of their own and
// pasted back in any map, and their turning previews in the GUI.
//
// A prefab named "n" lives in "packages/prefab/n.obr", or in
// "packages/n.obr" when the name holds a path separator; names that would
// lead out of the package folders are refused. The file is one gzip stream:
// "OEBR", a little-endian int32 version 0, then the block in the packed diza
// coding (edit/cubeblock.h), read with the same limits as a peer's block.
//
// A prefab stays loaded from its first use until `delprefab` (a later paste
// does not read the file again). Its preview mesh (the block's visible
// faces) is built on the first preview and released at every GL reset.
// Saving and pasting are single-player tools: refused in multiplayer while
// `nompedit` is set, and a pasted prefab sends no message. Main thread only.
#pragma once

#include "shared/vec.h"

struct cubeblock;
struct stream;

struct prefab
{
    const char *key = nullptr;      // the name (own copy)
    cubeblock *copy = nullptr;      // null when the file held no block
    uint indexbuffer = 0, vertexbuffer = 0;
    int numtris = 0, numverts = 0;
};

// How reading a prefab's uncompressed contents ended.
enum prefabread
{
    prefabok = 0,
    prefabbadheader,        // fewer than 8 bytes, or not "OEBR"
    prefabbadversion,       // a version other than 0
    prefabbadblock,         // a bad or short block
};

// Reads the magic, the version and the block; b holds the block on
// `prefabok` and null otherwise.
prefabread readprefab(stream *f, cubeblock *&b);
// Writes the magic, the version and the block; false when the block holds
// no cubes or more than a block may.
bool writeprefab(stream *f, const cubeblock &b);

// The file of a prefab name (normalised), in a static buffer; null when it
// would lie outside the package folders.
const char *prefabpath(const char *name);

// The loaded prefab of that name, else read from its file; null (with an
// error on the console when msg) when it cannot be read.
prefab *loadprefab(const char *name, bool msg);

// Draws the prefab with its centre at o, turned by yaw about z and then by
// pitch about x (degrees), in the colour and outlined in `outlinecolour`;
// its mesh is built first when it has none.
void renderprefab(prefab &p, const vec3f &o, float yaw, float pitch, const vec3f &colour);
// Draws the named prefab turning in the preview the GUI has started, tinted
// with the colour; nothing when it cannot be loaded.
void previewprefab(const char *name, const vec3f &colour);

// GL reset: every prefab's preview buffers (rebuilt on the next preview).
void cleanupprefabs();
