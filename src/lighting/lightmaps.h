// Lightmap pages and the lightmap textures that show them.
//
// Baked light lives in pages: 512 x 512 texel images in memory. Every lit
// face owns one rectangle (a tile) of one page and names it by a one-byte
// lightmap id: id p + 6 is page p, ids 0..5 are six reserved one-colour
// textures (even ids colour, odd ids their flat direction), so an id below 6
// means unlit and only pages 0..249 can ever be named. A face's vertices hold
// their texture coordinates in 1/128 texel units within the page.
//
// Tiles are placed first fit over the pages in index order through a
// guillotine packing tree per page; small tiles that repeat are folded onto
// one stored copy through the tile hash. A page of type 1 (bumped colour) is
// always followed by its direction page (type 2), which shares the colour
// page's placements and runs no tree of its own.
//
// The pages become `lightmaptexture`s when uploaded; several pages of one type
// may share a texture (batching). Main thread only, except that a bake's
// hand-over packs under the bake's task lock.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct stream;

enum
{
    lightmapsize = 512,
    reservedlightmaps = 6,
    // Ids are one byte, the first six reserved.
    maxlightmappages = 256 - reservedlightmaps
};

// A node of a page's packing tree. A leaf's `avail` is its smaller side while
// free and 0 once a tile fills it exactly; an inner node's is the larger of
// its children's. The children are owned; a page's root sits in its record,
// so nodes are freed explicitly (`freechildren`), never by a destructor.
struct lmrectnode
{
    lmrectnode *left = nullptr, *right = nullptr;
    ushort x = 0, y = 0, width = lightmapsize, height = lightmapsize;
    int avail = lightmapsize;

    lmrectnode() = default;
    lmrectnode(int nx, int ny, int w, int h)
        : x(ushort(nx)), y(ushort(ny)), width(ushort(w)), height(ushort(h)), avail(minimum(w, h)) {}

    // Claims a free w x h rectangle; true with its corner in (rx, ry).
    bool insert(int w, int h, int &rx, int &ry);
    void freechildren();
    // As freechildren, for a node that is going away.
    void destroy() { freechildren(); }
};

// One page. Type: low 4 bits 0 plain, 1 colour of bumped surfaces (its
// direction page follows), 2 direction; bit 0x10 the colour texels carry
// the blend alpha as a fourth byte. `tex` and the offsets place the page in
// its texture (-1 until uploaded); the unlit tile is (-1, -1) when absent.
struct lightmap
{
    int type = 0, bpp = 3;
    int tex = -1, offsetx = -1, offsety = -1;
    lmrectnode packroot;
    int tiles = 0, lumels = 0;
    int unlitx = -1, unlity = -1;
    uchar *data = nullptr;   // 512 x 512 x bpp, owned by the page
};
extern growarray<lightmap> lightmaps;

// A finished tile handed to the pages: size, type, bytes per texel, its
// colour texels and, for type 1, its direction texels (3 bytes each).
struct lightmaptile
{
    int width, height, type, bpp;
    const uchar *colour, *direction;
};

// Where a tile went: its corner in the page and the page's lightmap id.
struct lmplacement
{
    int x, y, lmid;
};

// Tiles no larger than this on both sides are folded (0: never).
extern int lightcompress;
// The page index the bake's progress preview shows (-1 none); set when a
// page opens.
extern int lightpreviewpage;
// Tiles refused since the pages were last freed because opening a page
// would pass the id limit; each stays unlit. The first refusal warns
// "lightmap page limit reached".
extern int lightmapsdropped;

// Packs a tile first fit into a page of its type, opening pages as needed;
// false (the tile stays unlit) only at the page limit.
bool packlightmap(const lightmaptile &t, lmplacement &out);
// As packlightmap, but small tiles are first looked up in the tile hash
// and recorded there when new.
bool placelightmap(const lightmaptile &t, lmplacement &out);
// After a full bake: gives every page (but direction pages) its one-texel
// unlit tile in `ambientcolor` when it has room.
void finishlightmaps();
// Closes the pages to further packing (frees their trees).
void closelightmaps();
// Frees every page and empties the tile hash.
void freelightmaps();
// Empties the tile hash (the pages stay).
void cleartilehash();

// The map file's lightmap block: `count` pages as the header says, written
// by `version`. A page type other than 0, 1, 2, 0x10, 0x11, 0x12, a bumped
// colour page without its direction page, or a short read frees what was
// read and returns false (the map loads unlit). Pages read are closed.
bool loadlightmaps(stream *f, int version, int count);
void savelightmaps(stream *f);

// A GL texture showing one or more pages of one type. Records 0..5 are the
// reserved one-colour textures.
struct lightmaptexture
{
    int width = 0, height = 0, type = 0;
    uint id = 0;
    int unlitx = -1, unlity = -1;
};
extern growarray<lightmaptexture> lightmaptextures;

// Batching: most pages one texture holds, and up to how many page slots a
// texture may be rounded up to.
extern int batchlightmaps, roundlightmaptex;
// Grey level of reserved texture 2 (the full-bright one).
extern int fullbrightlevel;

// Makes the textures of every page of the group (type & 0x10: 0 or 0x10)
// that has none yet, and the reserved textures when missing. Without a GL
// context only the records are made (id 0).
void uploadlightmaps(int group);
// Copies one just-placed tile into its page's texture, making the texture
// first when the page has none.
void uploadlightmaptile(const lmplacement &p, int width, int height);
// Forgets every texture (pages keep their data) and the bake's preview
// texture.
void deletelightmaptextures();
// The bake's progress-preview texture (0 none); deleted with the rest.
extern uint lightpreviewtex;
