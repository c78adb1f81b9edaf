// Lightmap pages: the packing trees, the tile hash, finishing and the map
// file's lightmap block.
#include "lighting/lightmaps.h"

#include <cstdlib>
#include <cstring>

#include "lighting/lightcolours.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/stream.h"

// Lightmap ids, tile hash nodes and the colour/direction pairing all rest on a page's index here,
// so records are only appended, or dropped all together by `freelightmaps`.
growarray<lightmap> lightmaps;
int lightpreviewpage = -1;
int lightmapsdropped = 0;

// The cap of 6 also keeps the sides of a hashed tile within the `uchar` fields of `tilenode`.
VAR(lightcompress, 0, 3, 6);

// Depth-first search that changes the tree only on success; `rx` and `ry` stay untouched on
// failure. The `avail` test prunes when the free side is below both tile sides: a free 512 x 10
// leaf (avail 10) is still tried for a 100 x 8 tile, while a used-up node (0) refuses everything.
bool lmrectnode::insert(int w, int h, int &rx, int &ry)
{
    if((avail < w && avail < h) || width < w || height < h) return false;
    if(left)
    {
        bool ok = left->insert(w, h, rx, ry) || right->insert(w, h, rx, ry);
        avail = maximum(left->avail, right->avail);
        // With both halves used up the children serve no purpose; the node becomes a leaf whose
        // avail of 0 keeps it closed.
        if(!avail) freechildren();
        return ok;
    }
    if(width == w && height == h)
    {
        avail = 0;
        rx = x;
        ry = y;
        return true;
    }
    // Cuts across the side with more slack, so the larger remainder stays in one piece. A 10 x 20
    // tile in a free 512 x 512 node has slack 502 and 492: the node splits into 10 x 512 and 502 x
    // 512, then the left part into 10 x 20 and 10 x 492, and the tile fills the first exactly. An
    // exact fit was handled above, so neither half is ever empty.
    if(height - h < width - w)
    {
        left = new lmrectnode(x, y, w, height);
        right = new lmrectnode(x + w, y, width - w, height);
    }
    else
    {
        left = new lmrectnode(x, y, width, h);
        right = new lmrectnode(x, y + h, width, height - h);
    }
    bool ok = left->insert(w, h, rx, ry);
    avail = maximum(left->avail, right->avail);
    return ok;
}

// Deleting a node does not free its subtree, so each level has to empty its children before
// deleting them. The cleared pointers turn this node back into a leaf and make a second call
// harmless.
void lmrectnode::freechildren()
{
    if(left) left->freechildren();
    if(right) right->freechildren();
    delete left;
    delete right;
    left = right = nullptr;
}

namespace
{
    // Tile hash: fixed buckets of nodes taken from chunks on a free list.
    enum { tilebuckets = 1024, tilechunk = 64 };

    struct tilenode
    {
        ushort x, y, lmid;
        uchar width, height;
        tilenode *next;
    };

    struct tilehash
    {
        tilenode *buckets[tilebuckets] = {};
        growarray<tilenode *> chunks;
        tilenode *unused = nullptr;

        // Nodes come from chunks of 64 and are never returned singly; `clear` releases them all at
        // once.
        tilenode *alloc()
        {
            if(!unused)
            {
                tilenode *chunk = new tilenode[tilechunk];
                chunks.add(chunk);
                for(int i = 0; i < tilechunk; i++)
                {
                    chunk[i].next = unused;
                    unused = &chunk[i];
                }
            }
            tilenode *n = unused;
            unused = n->next;
            return n;
        }

        void clear()
        {
            // The buckets point into the chunks, so both have to go together.
            memset(buckets, 0, sizeof(buckets));
            for(tilenode *c : chunks) delete[] c;
            chunks.shrink(0);
            unused = nullptr;
        }

        ~tilehash() { clear(); }
    } tiles;

    uchar *newpagedata(int bpp)
    {
        size_t bytes = size_t(lightmapsize) * lightmapsize * size_t(bpp);
        uchar *data = static_cast<uchar *>(allocorexit(bytes));
        memset(data, 0, bytes);
        return data;
    }

    void copytile(lightmap &lm, int x, int y, int w, int h, int bpp, const uchar *src)
    {
        // Texels are stored row by row: for x 3, y 2 and 3 bytes per texel the tile starts at byte
        // (2 * 512 + 3) * 3 = 3081. The source rows are tightly packed, so only the destination
        // steps by a whole page row.
        uchar *dst = lm.data + (size_t(y) * lightmapsize + x) * bpp;
        for(int row = 0; row < h; row++, src += w * bpp, dst += lightmapsize * bpp) memcpy(dst, src, size_t(w) * bpp);
        lm.tiles++;
        lm.lumels += w * h;
    }

    bool sametile(const lightmap &lm, int x, int y, int w, int h, int bpp, const uchar *src)
    {
        const uchar *page = lm.data + (size_t(y) * lightmapsize + x) * bpp;
        for(int row = 0; row < h; row++, src += w * bpp, page += lightmapsize * bpp)
            if(memcmp(page, src, size_t(w) * bpp)) return false;
        return true;
    }

    void copyplacement(int page, const lightmaptile &t, int x, int y)
    {
        copytile(lightmaps[page], x, y, t.width, t.height, t.bpp, t.colour);
        if((t.type & 0xf) == 1) copytile(lightmaps[page + 1], x, y, t.width, t.height, 3, t.direction);
    }

    // Only the size and the first three colour bytes enter the key; alpha and direction do not,
    // and the xor ignores texel order. Different tiles may therefore share a key, which is why
    // `placelightmap` compares the texels before folding.
    uint tilekey(const lightmaptile &t)
    {
        uint key = uint(t.height << 8) + uint(t.width);
        const uchar *texel = t.colour;
        for(int i = 0; i < t.width * t.height; i++, texel += t.bpp) key ^= (uint(texel[2]) << 8) + (uint(texel[1]) << 4) + texel[0];
        return key;
    }

    void warnpagelimit()
    {
        if(!lightmapsdropped++) conprintf(conmsgwarning, "lightmap page limit reached");
    }
}

bool packlightmap(const lightmaptile &t, lmplacement &out)
{
    bool bumped = (t.type & 0xf) == 1;
    for(int i = 0; i < lightmaps.length; i++)
    {
        lightmap &lm = lightmaps[i];
        // The type is tested first because a successful `insert` already claims the space.
        if(lm.type != t.type || !lm.packroot.insert(t.width, t.height, out.x, out.y)) continue;
        copyplacement(i, t, out.x, out.y);
        out.lmid = i + reservedlightmaps;
        return true;
    }
    // A bumped tile needs room for two pages: with 249 pages open, 251 exceeds the limit of 250
    // and it is refused, while a plain tile can still open the last one.
    if(lightmaps.length + (bumped ? 2 : 1) > maxlightmappages)
    {
        warnpagelimit();
        return false;
    }
    int page = lightmaps.length;
    lightpreviewpage = page;
    lightmap &lm = lightmaps.add();
    lm.type = t.type;
    lm.bpp = t.bpp;
    lm.data = newpagedata(t.bpp);
    // The result is not tested: a fresh tree accepts any tile of up to 512 texels a side.
    lm.packroot.insert(t.width, t.height, out.x, out.y);
    if(bumped)
    {
        lightmap &dir = lightmaps.add();
        // Clears the kind bits 0, 2 and 3 and sets bit 1, keeping the alpha flag: 0x11 becomes
        // 0x12, and 1 becomes 2.
        dir.type = (t.type & ~0xd) | 2;
        dir.bpp = 3;
        dir.data = newpagedata(3);
    }
    copyplacement(page, t, out.x, out.y);
    out.lmid = page + reservedlightmaps;
    return true;
}

bool placelightmap(const lightmaptile &t, lmplacement &out)
{
    if(lightcompress < t.width || lightcompress < t.height) return packlightmap(t, out);
    // A reference to the bucket head, so that the assignment at the end links the new node in.
    tilenode *&bucket = tiles.buckets[tilekey(t) & (tilebuckets - 1)];
    bool bumped = (t.type & 0xf) == 1;
    for(tilenode *n = bucket; n; n = n->next)
    {
        int page = n->lmid - reservedlightmaps;
        if(n->width != t.width || n->height != t.height || lightmaps[page].type != t.type) continue;
        if(!sametile(lightmaps[page], n->x, n->y, t.width, t.height, t.bpp, t.colour)) continue;
        if(bumped && !sametile(lightmaps[page + 1], n->x, n->y, t.width, t.height, 3, t.direction)) continue;
        out.x = n->x;
        out.y = n->y;
        out.lmid = n->lmid;
        return true;
    }
    // Only a tile that was really placed gets a node, so every node names valid texels.
    if(!packlightmap(t, out)) return false;
    tilenode *n = tiles.alloc();
    n->x = ushort(out.x);
    n->y = ushort(out.y);
    n->lmid = ushort(out.lmid);
    n->width = uchar(t.width);
    n->height = uchar(t.height);
    n->next = bucket;
    bucket = n;
    return true;
}

// Has to run before `closelightmaps`, since a closed tree refuses even a 1 x 1 tile. A full page
// keeps its (-1, -1).
void finishlightmaps()
{
    for(int i = 0; i < lightmaps.length; i++)
    {
        lightmap &lm = lightmaps[i];
        if((lm.type & 0xf) == 2)
        {
            lm.unlitx = lm.unlity = -1;
            continue;
        }
        int x, y;
        if(!lm.packroot.insert(1, 1, x, y)) continue;
        uchar *texel = lm.data + (size_t(y) * lightmapsize + x) * lm.bpp;
        memcpy(texel, ambientcolor, 3);
        if(lm.bpp == 4) texel[3] = 255;
        lm.tiles++;
        lm.lumels++;
        if((lm.type & 0xf) == 1 && i + 1 < lightmaps.length)
        {
            lightmap &dir = lightmaps[i + 1];
            uchar *d = dir.data + (size_t(y) * lightmapsize + x) * 3;
            // The flat direction, as in the odd reserved textures, at the same position as the
            // colour texel.
            d[0] = d[1] = 128;
            d[2] = 255;
            dir.tiles++;
            dir.lumels++;
        }
        lm.unlitx = x;
        lm.unlity = y;
    }
}

void closelightmaps()
{
    for(lightmap &lm : lightmaps)
    {
        lm.packroot.freechildren();
        // Without this the childless root would pass for a free leaf and hand out space that tiles
        // already occupy.
        lm.packroot.avail = 0;
    }
}

void cleartilehash() { tiles.clear(); }

void freelightmaps()
{
    for(lightmap &lm : lightmaps)
    {
        lm.packroot.destroy();
        free(lm.data);
    }
    lightmaps.shrink(0);
    cleartilehash();
    lightpreviewpage = -1;
    lightmapsdropped = 0;
}

namespace
{
    // Ignoring the alpha bit, the rest must be 0, 1 or 2: 0x12 passes, 0x13 and 0x20 fail.
    bool validpagetype(int type) { return (type & ~0x10) <= 2; }
}

bool loadlightmaps(stream *f, int version, int count)
{
    freelightmaps();
    bool ok = count >= 0 && count <= 256;
    for(int i = 0; ok && i < count; i++)
    {
        // Files before version 17 store no type byte, so their pages are plain. Bit 0x80 of the
        // byte is not part of the type: it says that an unlit position follows.
        int type = version >= 17 ? f->getchar() : 0;
        if(type < 0 || !validpagetype(type & 0x7f))
        {
            ok = false;
            break;
        }
        lightmap &lm = lightmaps.add();
        lm.type = type & 0x7f;
        lm.bpp = (lm.type & 0x10) && (lm.type & 0xf) != 2 ? 4 : 3;
        // The file does not hold the packing tree, so the free areas are unknown and the page must
        // not take new tiles.
        lm.packroot.avail = 0;
        if(version >= 20 && type & 0x80)
        {
            int x = f->readushort(), y = f->readushort();
            // Only a texel of the page can be its unlit tile.
            if(x < lightmapsize && y < lightmapsize)
            {
                lm.unlitx = x;
                lm.unlity = y;
            }
        }
        size_t bytes = size_t(lightmapsize) * lightmapsize * size_t(lm.bpp);
        lm.data = static_cast<uchar *>(allocorexit(bytes));
        // The page is already in the array, so after a short read `freelightmaps` releases its
        // texels too.
        if(f->read(lm.data, bytes) != bytes) ok = false;
    }
    // A bumped colour page is only usable with its direction page (of the
    // same alpha bit) after it.
    for(int i = 0; ok && i < lightmaps.length; i++)
        if((lightmaps[i].type & 0xf) == 1 &&
           (i + 1 >= lightmaps.length || lightmaps[i + 1].type != ((lightmaps[i].type & 0x10) | 2)))
            ok = false;
    if(!ok) freelightmaps();
    return ok;
}

// Writes each page in the order `loadlightmaps` reads it; the page count is not written here. A
// type 0x11 page with an unlit texel gets the byte 0x91, and an unlit x of 300 is stored low byte
// first as 44, 1.
void savelightmaps(stream *f)
{
    for(const lightmap &lm : lightmaps)
    {
        f->putchar(lm.type | (lm.unlitx >= 0 ? 0x80 : 0));
        if(lm.unlitx >= 0)
        {
            const uchar pos[4] = {uchar(lm.unlitx), uchar(lm.unlitx >> 8), uchar(lm.unlity), uchar(lm.unlity >> 8)};
            f->write(pos, 4);
        }
        f->write(lm.data, size_t(lightmapsize) * lightmapsize * size_t(lm.bpp));
    }
}
