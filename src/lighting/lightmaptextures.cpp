// Lightmap textures: the six reserved one-colour textures, batching pages
// of one type into shared textures, the single-tile upload and `dumplms`.
#include "lighting/lightmaps.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "gl/gl.h"
#include "gl/image.h"
#include "gl/texture.h"
#include "lighting/lightcolours.h"
#include "lighting/maplighting.h"
#include "script/script.h"
#include "shared/strings.h"
#include "world/worldops.h"

namespace
{
    // The six reserved records, so that the renderer always finds them.
    growarray<lightmaptexture> reservedrecords()
    {
        growarray<lightmaptexture> t;
        for(int i = 0; i < reservedlightmaps; i++)
        {
            lightmaptexture &r = t.add();
            // Odd ids are the direction partners of the even colour ids before them.
            r.type = i & 1 ? 2 : 0;
            r.width = r.height = 1;
        }
        return t;
    }

    // GL work only with a context; without one (a headless world) only the
    // records are kept.
    bool hasgl() { return glversion && SDL_GL_GetCurrentContext(); }

    // Reuses an existing GL name, so a changed colour shows without any id changing. Entry 0 takes
    // the ambient colour, 2 the full-bright grey and 4 black; each is followed by the flat
    // direction.
    void uploadreserved(int i)
    {
        lightmaptexture &t = lightmaptextures[i];
        uchar level = uchar(fullbrightlevel);
        const uchar colours[reservedlightmaps][3] = {
            {ambientcolor[0], ambientcolor[1], ambientcolor[2]}, {128, 128, 255},
            {level, level, level}, {128, 128, 255},
            {0, 0, 0}, {128, 128, 255},
        };
        t.width = t.height = 1;
        if(!hasgl()) return;
        if(!t.id) glGenTextures(1, &t.id);
        createtexture(t.id, 1, 1, colours[i], 0, 1, GL_RGB);
    }

    // Keeps indices 0..5 for the reserved textures, so it has to run before any page texture is
    // appended. Records made without a context have id 0 and get their texture on the first call
    // that has one.
    void makereserved()
    {
        bool missing = lightmaptextures.length < reservedlightmaps;
        while(lightmaptextures.length < reservedlightmaps)
        {
            int i = lightmaptextures.length;
            lightmaptextures.add().type = i & 1 ? 2 : 0;
        }
        for(int i = 0; i < reservedlightmaps; i++)
            if(missing || (!lightmaptextures[i].id && hasgl())) uploadreserved(i);
    }

    // The unlit texel of a page that has none: the first black or
    // ambient-coloured texel of rows 0 and 1 (for a bumped page with a flat
    // direction), a black one turned ambient.
    void findunlit(int i)
    {
        // For a bumped page the next record is used unchecked; the caller makes sure it is the
        // direction page.
        lightmap &lm = lightmaps[i];
        lightmap *dir = (lm.type & 0xf) == 1 ? &lightmaps[i + 1] : nullptr;
        static const uchar flat[3] = {128, 128, 255};
        for(int y = 0; y < 2; y++)
            for(int x = 0; x < lightmapsize; x++)
            {
                uchar *texel = lm.data + (size_t(y) * lightmapsize + x) * lm.bpp;
                uchar *d = dir ? dir->data + (size_t(y) * lightmapsize + x) * 3 : nullptr;
                if(!texel[0] && !texel[1] && !texel[2])
                {
                    // This changes the page's own texels, so it has to happen before they are
                    // copied to a texture.
                    memcpy(texel, ambientcolor, 3);
                    if(d) memcpy(d, flat, 3);
                }
                else if(memcmp(texel, ambientcolor, 3) || (d && memcmp(d, flat, 3))) continue;
                lm.unlitx = x;
                lm.unlity = y;
                return;
            }
    }

    GLenum pageformat(int bpp) { return bpp == 4 ? GL_RGBA : GL_RGB; }

    // Without a context the record keeps id 0.
    void uploadtexture(lightmaptexture &t, int bpp, const uchar *pixels)
    {
        if(!hasgl()) return;
        glGenTextures(1, &t.id);
        createtexture(t.id, t.width, t.height, pixels, 3, 1, pageformat(bpp));
    }

    // A `maxtexsize` of 0 sets no limit of its own; otherwise the smaller of the two counts.
    int texturelimit() { return maxtexsize && maxtexsize < hwtexsize ? maxtexsize : hwtexsize; }
}

growarray<lightmaptexture> lightmaptextures = reservedrecords();
uint lightpreviewtex = 0;

VARF(fullbrightlevel, 0, 128, 255, {
    if(lightmaptextures.length > 2) uploadreserved(2);
    applylightmaps();
});

// The deletion comes first because it resets every page's `tex` to -1, and `uploadlightmaps` skips
// pages that still have a texture.
static void rebatchlightmaps()
{
    deletelightmaptextures();
    applylightmaps();
    geometrychanged(false);
}
VARF(batchlightmaps, 0, 4, 256, rebatchlightmaps());
VARF(roundlightmaptex, 0, 4, 16, rebatchlightmaps());

// Works in two passes: the first counts the group's pages without a texture by kind and finds
// their unlit texels, the second fills one texture after another from those counts. Pages that
// already have a texture are left alone, so repeated calls only add what is new.
void uploadlightmaps(int group)
{
    makereserved();
    // Indexed by the low four type bits. When bumped pages and their direction pages all wait
    // together, both counts are equal, so the two kinds are batched alike and partners land in the
    // same slots.
    int counts[16] = {};
    for(int i = 0; i < lightmaps.length; i++)
    {
        lightmap &lm = lightmaps[i];
        if(lm.tex >= 0 || (lm.type & 0x10) != group) continue;
        int low = lm.type & 0xf;
        counts[low]++;
        bool withdir = low == 1 && i + 1 < lightmaps.length && (lightmaps[i + 1].type & 0xf) == 2;
        if(lm.unlitx < 0 && (low == 0 || withdir)) findunlit(i);
    }
    // The limit is in pages per side: a texture limit of 2048 gives 4, so up to 16 pages, which
    // `batchlightmaps` may lower.
    int limit = texturelimit() / lightmapsize, perpage = minimum(batchlightmaps, limit * limit);
    for(int first = 0; first < lightmaps.length; first++)
    {
        const lightmap &start = lightmaps[first];
        if(start.tex >= 0 || (start.type & 0x10) != group) continue;
        int type = start.type, low = type & 0xf;
        // The loop below finds the largest power of two, 1 << j, not above n. With
        // `batchlightmaps` at 0 it stops at once and each page gets its own texture.
        int n = minimum(counts[low], perpage), j = 0;
        while((2 << j) <= n) j++;
        counts[low] -= 1 << j;
        // Rounds up to twice the slots when pages are left over. With 3 pages and both settings at
        // 4, j is 1 and one page remains; since 4 slots are allowed, j becomes 2 and a single
        // texture holds all three, with one slot empty.
        if(counts[low] > 0 && (2 << j) <= minimum(roundlightmaptex, perpage))
        {
            counts[low] -= minimum(counts[low], 1 << j);
            j++;
        }
        int index = lightmaptextures.length;
        lightmaptexture &t = lightmaptextures.add();
        // The width takes the odd doubling: j = 2 gives 1024 x 1024, j = 3 gives 2048 x 1024.
        t.width = lightmapsize << ((j + 1) / 2);
        t.height = lightmapsize << (j / 2);
        t.type = type;
        int slots = 1 << j, used = 0, bpp = start.bpp;
        // A lone page is uploaded straight from its own data; only a batch needs a buffer, zeroed
        // so that empty slots are black.
        uchar *composed = slots > 1 ? static_cast<uchar *>(allocorexit(size_t(t.width) * t.height * bpp)) : nullptr;
        if(composed) memset(composed, 0, size_t(t.width) * t.height * bpp);
        const uchar *pixels = start.data;
        for(int i = first; i < lightmaps.length && used < slots; i++)
        {
            lightmap &lm = lightmaps[i];
            if(lm.tex >= 0 || (lm.type & 0x10) != group || (lm.type & 0xf) != low) continue;
            lm.tex = index;
            // Slots fill row by row: in a texture 1024 wide, slot 3 gives 1536, so x is 1536 %
            // 1024 = 512 and y is 1536 / 1024 * 512 = 512.
            lm.offsetx = (used * lightmapsize) % t.width;
            lm.offsety = (used * lightmapsize) / t.width * lightmapsize;
            used++;
            // One unlit texel serves the whole texture: the first one found, moved by its page's
            // offset.
            if(t.unlitx < 0 && lm.unlitx >= 0)
            {
                t.unlitx = lm.offsetx + lm.unlitx;
                t.unlity = lm.offsety + lm.unlity;
            }
            if(composed)
                for(int y = 0; y < lightmapsize; y++)
                    memcpy(composed + ((size_t(lm.offsety) + y) * t.width + lm.offsetx) * bpp,
                           lm.data + size_t(y) * lightmapsize * bpp, size_t(lightmapsize) * bpp);
        }
        uploadtexture(t, bpp, composed ? composed : pixels);
        free(composed);
    }
}

void uploadlightmaptile(const lmplacement &p, int width, int height)
{
    if(hwtexsize < lightmapsize) return;
    int page = p.lmid - reservedlightmaps;
    if(!lightmaps.inrange(page)) return;
    bool bumped = (lightmaps[page].type & 0xf) == 1 && page + 1 < lightmaps.length;
    makereserved();
    for(int k = 0; k <= (bumped ? 1 : 0); k++)
    {
        lightmap &lm = lightmaps[page + k];
        // A page that already has a texture, perhaps a shared one, keeps it; otherwise it gets one
        // of its own, unbatched.
        if(lm.tex >= 0) continue;
        lm.offsetx = lm.offsety = 0;
        lm.tex = lightmaptextures.length;
        lightmaptexture &t = lightmaptextures.add();
        t.width = t.height = lightmapsize;
        t.type = lm.type;
        t.unlitx = lm.unlitx;
        t.unlity = lm.unlity;
        if(!hasgl()) continue;
        glGenTextures(1, &t.id);
        createtexture(t.id, lightmapsize, lightmapsize, nullptr, 3, 1, pageformat(lm.bpp));
    }
    if(!hasgl()) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The tile is read out of the full page, so GL has to step 512 texels from row to row; the
    // alignment of 1 allows tightly packed 3-byte texels.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, lightmapsize);
    for(int k = 0; k <= (bumped ? 1 : 0); k++)
    {
        const lightmap &lm = lightmaps[page + k];
        glBindTexture(GL_TEXTURE_2D, lightmaptextures[lm.tex].id);
        glTexSubImage2D(GL_TEXTURE_2D, 0, lm.offsetx + p.x, lm.offsety + p.y, width, height, pageformat(lm.bpp),
                        GL_UNSIGNED_BYTE, lm.data + (size_t(p.y) * lightmapsize + p.x) * lm.bpp);
    }
    // This is global GL state; left set, it would skew later uploads from narrower images.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void deletelightmaptextures()
{
    // Marks the pages as not uploaded, so that the next `uploadlightmaps` picks them up again.
    for(lightmap &lm : lightmaps) lm.tex = lm.offsetx = lm.offsety = -1;
    bool gl = hasgl();
    for(lightmaptexture &t : lightmaptextures)
        if(t.id && gl) glDeleteTextures(1, &t.id);
    // The reserved records stay (without textures) so that the renderer
    // finds ids 0..5 whenever it draws; the next upload fills them.
    lightmaptextures = reservedrecords();
    if(lightpreviewtex && gl) glDeleteTextures(1, &lightpreviewtex);
    lightpreviewtex = 0;
}

namespace
{
    fixedstring lightmapname = "";
    void rememberlightmapname(const char *mname)
    {
        // Keeps what follows the last slash, so "maps/foo" becomes "foo"; a null name gives an
        // empty one.
        const char *base = mname ? strrchr(mname, '/') : nullptr;
        copybounded(lightmapname, base ? base + 1 : mname ? mname : "");
    }
    // The variable exists so that the callback is registered during static initialisation.
    bool lightmapnamekept = addmapstart(mapstartlighting, rememberlightmapname);
}

void dumplms()
{
    for(int i = 0; i < lightmaps.length; i++)
    {
        const lightmap &lm = lightmaps[i];
        imagebuffer image;
        image.init(lightmapsize, lightmapsize, lm.bpp, 1, 0, 0, lm.data);
        fixedstring name;
        // For a map "foo", page 0 goes to "lightmap_foo_0.png"; direction pages are written as
        // images of their own.
        formatfixed(name, "lightmap_%s_%d.png", lightmapname, i);
        savepng(name, image, true);
    }
}
COMMAND(dumplms, "");
