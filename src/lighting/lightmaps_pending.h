// Lightmap pages, view cells and the conversion of old surfaces, as the map
// file reads and writes them.
//
// pending: the lighting subsystem (lightmap pages, PVS) replaces this interim
// header and its placeholders; pages only hold their texels, and the PVS
// block is kept as the bytes read.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct stream;
struct diza;

enum { lightmapsize = 512 };

// One 512 x 512 lightmap page: type (bits 0..3 kind, 0x10 alpha), bytes per
// texel, texels (owned), GL ids (-1 none) and the unlit texel (-1, -1 none).
struct lightmap
{
    int type, bpp;
    uchar *data;
    int tex, offsettex;
    int unlitx, unlity;
};
extern growarray<lightmap> lightmaps;

// View cells of the map's PVS (the header's PVS count).
int getnumviewcells();
// Reads the PVS block for that many view cells; false when it is malformed.
bool loadpvs(stream *f, int count);
// Writes the PVS block.
void savepvs(stream *f);
// Versions up to 31: 4-vertex surfaces with a duplicated corner become
// 3-vertex ones.
void fixquadsurfaces(diza *c, const ivec3 &o, int size);
