// Loading texture slots: their images with specular and depth maps merged
// into alpha, their thumbnails for the texture browser and their layer masks.
#include "gl/slots.h"

#include <cstring>

#include "gl/envmaps.h"
#include "shared/files.h"

// Pixel rows of a plain image.
static uchar *rowof(imagebuffer &image, int y) { return image.data + size_t(y) * image.pitch; }

// A 4-byte copy of a 1..3-byte image: colour kept, grey repeated.
static void forcergba(imagebuffer &image)
{
    // An image with four or more bytes a pixel returns untouched, so callers need not check first.
    if(image.bpp >= 4) return;
    imagebuffer rgba;
    rgba.init(image.w, image.h, 4);
    for(int y = 0; y < image.h; y++)
    {
        const uchar *s = rowof(image, y);
        uchar *d = rowof(rgba, y);
        for(int x = 0; x < image.w; x++, s += image.bpp, d += 4)
        {
            if(image.bpp >= 3)
            {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            }
            else d[0] = d[1] = d[2] = s[0];
            d[3] = 255;
        }
    }
    image.replace(rgba);
}

// Writes the partner image into the primary's alpha: a specular map as its
// mean colour, a depth map as its first channel.
static void mergealpha(imagebuffer &image, imagebuffer &partner, int type)
{
    if(partner.w != image.w || partner.h != image.h) rescaleimage(partner, image.w, image.h);
    // This must come before the row pointers are taken: it may replace the pixel data, and the
    // loop writes d[3] and steps four bytes, which would spill into the next pixel of a 3-byte
    // image.
    forcergba(image);
    for(int y = 0; y < image.h; y++)
    {
        const uchar *s = rowof(partner, y);
        uchar *d = rowof(image, y);
        // A specular pixel of 90, 120, 150 gives alpha 120; a specular map with one or two
        // channels gives its first byte.
        for(int x = 0; x < image.w; x++, s += partner.bpp, d += 4)
            d[3] = type == texspec && partner.bpp >= 3 ? uchar((s[0] + s[1] + s[2]) / 3) : s[0];
    }
}

// Loads entry i of the slot; unless `force`, the first free specular map of
// a primary or depth map of a normal map goes into its alpha.
static void loadslottexture(texslot &slot, int i, bool force)
{
    slottex &t = slot.textures[i];
    fixedstring key;
    formatfixed(key, "packages/%s", t.name);
    int partnertype = t.type == texprimary ? texspec : t.type == texnormal ? texdepth : -1;
    if(!force && partnertype >= 0)
    {
        for(int j = 0; j < slot.textures.length; j++)
        {
            slottex &p = slot.textures[j];
            // An entry with combined at 0 or above is already claimed, so two primaries never
            // share one specular map.
            if(j == i || p.type != partnertype || p.combined >= 0) continue;
            // The claim holds the taker's index: loadslot skips the entry when it gets there, and
            // the merge loop below finds it again by that index. It is made before the cache
            // lookup, so it also stands when the texture is already registered.
            p.combined = i;
            // Both file names go into the key, so the same colour image with another specular map
            // becomes a separate texture.
            appendbounded(key, "&packages/");
            appendbounded(key, p.name);
            break;
        }
    }
    normalizepath(key);
    if(gltexture *found = texturetable.find(key))
    {
        t.texture = found;
        return;
    }
    imagebuffer image;
    int compress = 0, clamp = 0;
    if(!loadimage(image, nullptr, &t, true, &compress, &clamp))
    {
        t.texture = notexture;
        return;
    }
    // Merging addresses single pixels by row and byte, which compressed data does not offer.
    if(!image.compressed && (t.type == texprimary || t.type == texnormal))
    {
        for(int j = 0; j < slot.textures.length; j++)
        {
            slottex &p = slot.textures[j];
            if(p.combined != i) continue;
            imagebuffer partner;
            if(!loadimage(partner, nullptr, &p, true) || !partner.data || partner.compressed) continue;
            mergealpha(image, partner, p.type);
            break;
        }
    }
    t.texture = registertexture(nullptr, key, image, clamp, true, true, true, compress);
}

// Entries load in order, and claimed ones are passed over. With types c, n, s, z at 0 to 3, entry
// 0 claims 2 and entry 1 claims 3, so two textures result. With `force` no partner is claimed.
texslot &loadslot(texslot &slot, bool force)
{
    linkslotshader(slot, true);
    for(int i = 0; i < slot.textures.length; i++)
    {
        slottex &t = slot.textures[i];
        if(t.combined >= 0) continue;
        if(t.type == texenvmap) t.texture = loadenvmap(t.name, true, false);
        else loadslottexture(slot, i, force);
    }
    // Set even when images failed and got notexture, so lookups do not retry until the slot is
    // unloaded, reset or given another texture line.
    slot.loaded = true;
    return slot;
}

// ---------------------------------------------------------------------------
// Thumbnails

static bool isunit(const vec3f &c) { return c.x == 1 && c.y == 1 && c.z == 1; }

// One piece of a thumbnail key: an image command (with the colour when it is
// not plain white) and the file under "packages/".
static void addkeypiece(char *key, const char *command, const vec3f &colour, bool withcolour, const char *file)
{
    fixedstring piece;
    // Colours enter the key with two decimals, so 0.501 and 0.503 both read 0.50 and share a
    // thumbnail.
    if(withcolour) formatfixed(piece, "<%s:%.2f/%.2f/%.2f>packages/%s", command, colour.x, colour.y, colour.z, file);
    else formatfixed(piece, "<%s>packages/%s", command, file);
    if(key[0]) appendbounded(key, "&");
    appendbounded(key, piece);
}

static const slottex *firsttexture(const texslot &slot, int type)
{
    for(const slottex &t : slot.textures) if(t.type == type) return &t;
    return nullptr;
}

// Adds the glow image's colour, scaled by the glow colour, to the first image.
static void addglow(imagebuffer &image, imagebuffer &glow, const vec3f &colour)
{
    if(glow.w != image.w || glow.h != image.h) rescaleimage(glow, image.w, image.h);
    forcergb(image);
    for(int y = 0; y < image.h; y++)
    {
        const uchar *g = rowof(glow, y);
        uchar *d = rowof(image, y);
        // The sum is clamped because a byte would wrap: 200 plus 100 * 0.5 gives 250, but 200 plus
        // 100 * 1 stops at 255. Glow images with fewer than three channels use their first for all
        // colours.
        for(int x = 0; x < image.w; x++, g += glow.bpp, d += image.bpp)
            for(int c = 0; c < 3; c++)
                d[c] = uchar(clampvalue(d[c] + int(g[glow.bpp < 3 ? 0 : c] * colour[c]), 0, 255));
    }
}

// Puts the layer image into the quarter away from the first row and column.
static void addlayer(imagebuffer &image, imagebuffer &layer, const vec3f &colour)
{
    if(!isunit(colour)) imagemad(layer, colour, vec3f(0, 0, 0));
    int lw = image.w / 2, lh = image.h / 2;
    // An image one pixel wide or high has no quarter to fill, as 1 / 2 is 0.
    if(lw <= 0 || lh <= 0) return;
    if(layer.w != lw || layer.h != lh) rescaleimage(layer, lw, lh);
    forcergb(image);
    forcergb(layer);
    // The smaller pixel size bounds the copy, so it neither reads nor writes past a pixel of
    // either image.
    int channels = minimum(image.bpp, layer.bpp);
    for(int y = 0; y < lh; y++)
    {
        const uchar *s = rowof(layer, y);
        // In a 64 by 48 image the layer covers columns 32 to 63 of rows 24 to 47.
        uchar *d = rowof(image, y + lh) + size_t(lw) * image.bpp;
        for(int x = 0; x < lw; x++, s += layer.bpp, d += image.bpp) memcpy(d, s, size_t(channels));
    }
}

gltexture *genslotthumbnail(texslot &slot)
{
    if(slot.thumbnail) return slot.thumbnail;
    vslot *vs = slot.variants;
    if(!vs || slot.textures.empty())
    {
        slot.thumbnail = notexture;
        return slot.thumbnail;
    }
    // Linking comes before the key is built because linkvslotshader may set vs->glowcolor, which
    // both the key and addglow use.
    linkslotshader(slot, false);
    linkvslotshader(*vs, false);

    const slottex &first = slot.textures[0];
    const slottex *glow = slot.texmask & (1 << texglow) ? firsttexture(slot, texglow) : nullptr;
    vslot *layer = vs->layer ? &lookupvslot(vs->layer, false) : nullptr;
    const slottex *layertex = layer && !layer->slot->textures.empty() ? &layer->slot->textures[0] : nullptr;

    fixedstring key = "";
    addkeypiece(key, "thumbnail", vs->colorscale, !isunit(vs->colorscale), first.name);
    if(glow) addkeypiece(key, "glow", vs->glowcolor, true, glow->name);
    if(layertex) addkeypiece(key, "layer", layer->colorscale, !isunit(layer->colorscale), layertex->name);
    normalizepath(key);
    if(gltexture *found = texturetable.find(key))
    {
        slot.thumbnail = found;
        return found;
    }

    imagebuffer image, glowimage, layerimage;
    if(!loadimage(image, nullptr, &first, false) || !image.data || image.compressed)
    {
        slot.thumbnail = notexture;
        return slot.thumbnail;
    }
    // A glow or layer image that cannot be used only drops its own step below; the thumbnail is
    // still made.
    if(glow) loadimage(glowimage, nullptr, glow, false);
    if(layertex) loadimage(layerimage, nullptr, layertex, false);

    // The tint goes on before glow and layer, so it colours neither of them.
    if(!isunit(vs->colorscale)) imagemad(image, vs->colorscale, vec3f(0, 0, 0));
    // The size before shrinking is kept for the texture's imagew and imageh. Each side is capped
    // separately, so 256 by 64 becomes 64 by 64 and only these fields still hold the true
    // proportions.
    int xs = image.w, ys = image.h;
    if(image.w > 64 || image.h > 64) rescaleimage(image, minimum(image.w, 64), minimum(image.h, 64));
    if(glowimage.data && !glowimage.compressed) addglow(image, glowimage, vs->glowcolor);
    if(layerimage.data && !layerimage.compressed) addlayer(image, layerimage, layer->colorscale);
    forcergb(image);

    gltexture *t = registertexture(nullptr, key, image, 0, false, false, true, 0);
    t->imagew = xs;
    t->imageh = ys;
    slot.thumbnail = t;
    return t;
}

// ---------------------------------------------------------------------------
// Layer masks

void loadlayermasks()
{
    for(texslot *s : slots)
    {
        // A mask that fails to load leaves layermask null, so the next call tries again; a loaded
        // one belongs to the slot, which deletes it.
        if(!s->loaded || !s->layermaskname || s->layermask) continue;
        imagebuffer *mask = new imagebuffer();
        if(!loadimage(*mask, s->layermaskname, nullptr, true) || !mask->data) deleteimage(mask);
        else s->layermask = mask;
    }
}
