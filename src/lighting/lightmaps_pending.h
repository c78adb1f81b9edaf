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

// One 512 x 512 lightmap page: type (bits 0..3 kind: 0 plain, 1 colour page
// followed by its direction page, 2 direction page; 0x10 alpha), bytes per
// texel, texels (owned), lightmap texture indices (-1 none), where the page
// lies in its texture (texels) and the unlit texel (-1, -1 none).
struct lightmap
{
    int type, bpp;
    uchar *data;
    int tex, offsettex;
    int offsetx = 0, offsety = 0;
    int unlitx, unlity;
};
extern growarray<lightmap> lightmaps;

// One lightmap texture: size, type (as the page's), GL name, a texel holding
// the unlit colour (-1, -1 none). Entries 0..5 are the reserved one-colour
// textures, 2 the bright one.
struct lightmaptexture
{
    int w, h, type;
    uint id;
    int unlitx, unlity;
};
enum { reservedlightmaps = 6 };
extern growarray<lightmaptexture> lightmaptextures;

// View cells of the map's PVS (the header's PVS count).
int getnumviewcells();
// Reads the PVS block for that many view cells; false when it is malformed.
bool loadpvs(stream *f, int count);
// Writes the PVS block.
void savepvs(stream *f);
// Versions up to 31: 4-vertex surfaces with a duplicated corner become
// 3-vertex ones.
void fixquadsurfaces(diza *c, const ivec3 &o, int size);
