// The name-keyed texture table: loading by name, filling records from
// images, alpha masks, and the release and rebuild around a GL reset.
#include "gl/gl.h"
#include "gl/texture.h"

#include <cstring>

#include "gl/envmaps.h"
#include "gl/slots.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/files.h"
#include "shared/strings.h"

chainedhash<gltexture> texturetable(1024);
// Stands in for an image that failed to load; `loadtexture` returns it without recording the
// failed name, so a later call tries the file again.
gltexture *notexture = nullptr;
// Share of the records visited while `reloadtextures` runs, 0 otherwise.
float loadprogress = 0;

// Records live until exit; their names are released with the table.
static struct texturenamesatexit
{
    // Defined after `texturetable` in the same file, so it is destroyed first and the table still
    // exists while this walks it.
    ~texturenamesatexit()
    {
        for(gltexture &t : texturetable)
        {
            char *name = const_cast<char *>(t.name);
            deletearray(name);
            t.key = nullptr;
            delete[] t.alphamask;
            t.alphamask = nullptr;
        }
    }
} texturenamesatexit;

// Two-channel formats count because their second channel holds alpha.
static bool isalphaformat(GLenum format)
{
    return format == GL_ALPHA || format == GL_RGBA || format == GL_LUMINANCE_ALPHA || format == GL_RG;
}

// Fills a record from an image and uploads it. Given `t`, it refills that record in place;
// otherwise it finds or adds one by name. An old `id` is overwritten without being deleted, so the
// caller must have released or saved it.
gltexture *registertexture(gltexture *t, const char *name, imagebuffer &image, int clamp, bool mipmap, bool canreduce,
                           bool transient, int compress)
{
    if(!t)
    {
        char *key = dupstring(name);
        t = &texturetable.access(key);
        // The table keeps the new copy of the name only for a new record; if the name was already
        // there, the copy is surplus.
        if(t->key != key) deletearray(key);
    }
    t->clamp = clamp;
    t->mipmap = mipmap;
    t->type = textureimage | (transient ? texturetransient : 0) | (clamp & 0x300 ? texturemirror : 0);
    if(!image.data)
    {
        // An image without data still gets a record, marked as a stub with GL name 0.
        t->type |= texturestub;
        t->w = t->h = t->imagew = t->imageh = t->bpp = 0;
        t->id = 0;
        return t;
    }
    // Bit 0x10000 of `clamp` asks for the raw channels, without the grey swizzle.
    bool swizzle = !(clamp & 0x10000);
    GLenum format;
    if(!image.compressed)
    {
        format = texformat(image.bpp, swizzle);
        t->bpp = image.bpp;
        // No swizzle is available here, so the pixels themselves are expanded; that changes
        // `image.bpp`, and the format has to be chosen again.
        if(swizzle && hastexturerg && !hastsw && (format == GL_RED || format == GL_RG))
        {
            expandgrey(image);
            format = texformat(image.bpp, swizzle);
            t->bpp = image.bpp;
        }
    }
    else
    {
        // This plain format only serves the channel count and the alpha flag; the upload uses
        // `image.compressed`. For such images `image.bpp` is the size of a block, so it can't be
        // copied to `t->bpp`.
        format = uncompressedformat(image.compressed);
        switch(format)
        {
            case GL_RED: case GL_ALPHA: case GL_LUMINANCE: t->bpp = 1; break;
            case GL_RGB: t->bpp = 3; break;
            case GL_LUMINANCE_ALPHA: case GL_RG: t->bpp = 2; break;
            default: t->bpp = 4; break;
        }
        t->type |= texturecompressed;
    }
    if(isalphaformat(format)) t->type |= texturealpha;
    t->w = t->imagew = image.w;
    t->h = t->imageh = image.h;
    int filter = mipmap ? 2 : 1;
    if(canreduce && !reducefilter) filter = 0;
    glGenTextures(1, &t->id);
    if(!image.compressed)
    {
        // `imagew` and `imageh` keep the size of the source, while `w` and `h` become the size
        // uploaded.
        resizetexture(t->w, t->h, mipmap, canreduce, GL_TEXTURE_2D, compress, t->w, t->h);
        GLenum internal = compressedformat(format, t->w, t->h, compress);
        GLenum type = formattype(internal, format);
        settexparams(t->id, clamp, filter, format, GL_TEXTURE_2D, swizzle);
        uploadtexture(GL_TEXTURE_2D, internal, t->w, t->h, format, type, image.data, t->imagew, t->imageh, image.pitch,
                      filter >= 2 && image.data);
    }
    else
    {
        const uchar *data = image.data;
        int levels = image.levels, level = 0;
        // Drops the largest remaining level: moves `data` past its blocks and halves the recorded
        // size. A 256x256 level in 4x4 blocks of 8 bytes is 32768 bytes.
        auto skiplevel = [&]()
        {
            int lw = maximum(image.w >> level, 1), lh = maximum(image.h >> level, 1);
            data += size_t((lw + image.align - 1) / image.align) * size_t((lh + image.align - 1) / image.align) * image.bpp;
            level++;
            if(t->w > 1) t->w /= 2;
            if(t->h > 1) t->h /= 2;
            levels--;
        };
        // At least one level stays, so an image with a single level is not reduced.
        if(canreduce && texreduce)
            for(int skip = minimum(texreduce, levels - 1); skip > 0; skip--) skiplevel();
        int limit = mipmap && maxtexsize && maxtexsize < hwtexsize ? maxtexsize : hwtexsize;
        while(levels > 1 && (t->w > limit || t->h > limit)) skiplevel();
        uploadcompressedtexture(t->id, t->w, t->h, data, image.align, image.bpp, levels, clamp, filter, image.compressed,
                                GL_TEXTURE_2D);
    }
    return t;
}

// Looks the normalized name up first and reads the file only on a miss. A hit returns the record
// as it is, so the `clamp` of the first load stands.
gltexture *loadtexture(const char *name, int clamp, bool mipmap, bool msg)
{
    (void)mipmap;
    fixedstring key;
    copybounded(key, name);
    normalizepath(key);
    if(gltexture *t = texturetable.find(key)) return t;
    int compress = 0;
    imagebuffer image;
    if(!loadimage(image, key, nullptr, msg, &compress, &clamp)) return notexture;
    return registertexture(nullptr, key, image, clamp, true, false, false, compress);
}

// Binds something even on failure, `notexture` as a rule, and returns false then.
bool settexture(const char *name, int clamp)
{
    gltexture *t = loadtexture(name, clamp, true, false);
    glBindTexture(GL_TEXTURE_2D, t ? t->id : 0);
    return t && t != notexture;
}

// Builds the mask on first use by reading the image again, since the record keeps no pixels. Null
// means no alpha, an unreadable image or a compressed one. The record owns the result.
uchar *loadalphamask(gltexture *t)
{
    if(!t || t->alphamask || !(t->type & texturealpha)) return t ? t->alphamask : nullptr;
    imagebuffer image;
    if(!loadimage(image, t->name, nullptr, false) || !image.data || image.compressed) return nullptr;
    int rowbytes = (image.w + 7) / 8;
    uchar *mask = new uchar[size_t(rowbytes) * image.h];
    memset(mask, 0, size_t(rowbytes) * image.h);
    for(int y = 0; y < image.h; y++)
    {
        const uchar *p = image.data + size_t(y) * image.pitch;
        uchar *row = mask + size_t(y) * rowbytes;
        // One bit per pixel, lowest bit first, set for any alpha above 0. A row of 10 pixels takes
        // 2 bytes, and pixel 9 is bit 1 of the second.
        for(int x = 0; x < image.w; x++, p += image.bpp)
            if(p[image.bpp - 1]) row[x / 8] |= uchar(1 << (x % 8));
    }
    t->alphamask = mask;
    return mask;
}

// Does nothing while the record has a GL texture, so callers must clear `id` to force a reload.
// Kinds other than images and cube maps count as done.
bool reloadtexture(gltexture &t)
{
    if(t.id) return true;
    switch(t.type & texturekindmask)
    {
        case textureimage:
        {
            int compress = 0;
            imagebuffer image;
            if(!loadimage(image, t.name, nullptr, true, &compress)) return false;
            registertexture(&t, t.name, image, t.clamp, t.mipmap, false, false, compress);
            return true;
        }
        case texturecube: return loadcubemap(&t, nullptr, t.mipmap, true, false) != nullptr;
        default: return true;
    }
}

void reloadtextures()
{
    int n = 0, total = texturetable.count;
    for(gltexture &t : texturetable)
    {
        loadprogress = float(++n) / float(total);
        reloadtexture(t);
    }
    loadprogress = 0;
}

// Frees what belongs to the GL context and the mask; true for a transient
// record, which the caller removes from the table.
static bool releasetexture(gltexture &t)
{
    // Name, type and clamp stay in the record, so that `reloadtexture` can rebuild it later.
    delete[] t.alphamask;
    t.alphamask = nullptr;
    if(t.id)
    {
        glDeleteTextures(1, &t.id);
        t.id = 0;
    }
    return (t.type & texturetransient) != 0;
}

// The name is freed last because the table needs it to find the record.
static void removetexture(const char *name)
{
    char *owned = const_cast<char *>(name);
    texturetable.remove(name);
    deletearray(owned);
}

// A transient record is gone after this, so `t` must not be used again; any other stays in the
// table with an `id` of 0.
void cleanuptexture(gltexture *t)
{
    if(t && releasetexture(*t)) removetexture(t->name);
}

void cleanuptextures()
{
    // Environment maps and slots go first, as they refer to records that are released or removed
    // below.
    clearenvmaps();
    unloadslots();
    // Names are collected first, because removing records inside the loop would change the table
    // while it is being walked.
    growarray<const char *> transient;
    for(gltexture &t : texturetable)
        if(releasetexture(t)) transient.add(t.name);
    for(const char *name : transient) removetexture(name);
}

static void reloadtex(char *name)
{
    fixedstring key;
    copybounded(key, name);
    normalizepath(key);
    gltexture *t = texturetable.find(key);
    if(!t)
    {
        conprintf(conmsgerror, "texture %s is not loaded", name);
        return;
    }
    // Reloading an image registers it as not transient, which would lose the flag.
    if(t->type & texturetransient)
    {
        conprintf(conmsgerror, "can't reload transient texture %s", name);
        return;
    }
    delete[] t->alphamask;
    t->alphamask = nullptr;
    // Saved for restoring on failure. The mask was freed and cleared before the copy, so restoring
    // can't bring back a dangling pointer.
    gltexture old = *t;
    t->id = 0;
    if(!reloadtexture(*t))
    {
        if(t->id) glDeleteTextures(1, &t->id);
        *t = old;
        conprintf(conmsgerror, "failed to reload texture %s", name);
        return;
    }
    // The new GL texture replaces the old one, which nothing else holds.
    if(old.id && old.id != t->id) glDeleteTextures(1, &old.id);
}
COMMAND(reloadtex, "s");
