// Cube maps from six side images: the side table, the loader and the upload
// touch that one driver needs before a new cube map samples correctly.
#include "gl/envmaps.h"

#include <cstring>

#include "gl/gl.h"
#include "shared/channel.h"
#include "shared/files.h"
#include "shared/strings.h"

// The short name replaces the `*` in a file name, and the three flags tell `imagereorient` how to
// turn that image for its face. The loader walks the table in order, and the first entry's upload
// also sets up the texture.
const cubeside cubesides[6] = {
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, "lf", true, true, true},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_X, "rt", false, false, true},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, "ft", true, false, false},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_Y, "bk", false, true, false},
    {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, "dn", false, false, true},
    {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, "up", false, false, true},
};

// The driver fault behind `ati_cubemap_bug` leaves a new cube map unsampled
// until something has drawn with it: one invisible line does.
void touchcubemap(GLuint id)
{
    if(!ati_cubemap_bug) return;
    static shaderprogram *cubemapshader = nullptr;
    // The shader is looked up again on later calls until it is found, then kept.
    if(!cubemapshader) cubemapshader = lookupshader("cubemap");
    if(!cubemapshader) return;
    bindshader(cubemapshader);
    GLboolean depth = glIsEnabled(GL_DEPTH_TEST), blend = glIsEnabled(GL_BLEND);
    // The engine sets blending with glBlendFunc only, so one pair restores it.
    GLint src = GL_ONE, dst = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    // The depth test could reject the line before it samples the map, so it is off while drawing.
    if(depth) glDisable(GL_DEPTH_TEST);
    if(!blend) glEnable(GL_BLEND);
    // With this blending the line's alpha of 0 adds nothing and leaves the picture as it was.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_CUBE_MAP, id);
    defvertex(2);
    deftexcoord0(3);
    defcolor(4);
    beginprim(GL_LINES);
    attribf(0, 0); attribf(0, 0, 1); attribub(255, 255, 255, 0);
    attribf(0.001f, 0); attribf(0, 0, 1); attribub(255, 255, 255, 0);
    endimmediate();
    disableattribs();
    glBlendFunc(GLenum(src), GLenum(dst));
    if(!blend) glDisable(GL_BLEND);
    if(depth) glEnable(GL_DEPTH_TEST);
}

// Bytes of one block-compressed level.
static size_t compressedlevelsize(const imagebuffer &image, int w, int h)
{
    // Sizes are rounded up to whole blocks, so even a 1x1 level takes one. With 4x4 blocks of 16
    // bytes, a 10x10 level has 3 * 3 blocks, 144 bytes.
    return size_t((w + image.align - 1) / image.align) * size_t((h + image.align - 1) / image.align) * size_t(image.bpp);
}

// Only the first side sets up the texture through `id`. The later ones go to the cube map still
// bound, so no other may be bound between the six calls.
static void uploadside(GLuint id, const cubeside &side, imagebuffer &image, int size, bool mipmap, int compress, bool first)
{
    const int clamp = 3, filter = mipmap ? 2 : 1;
    if(image.compressed)
    {
        // Levels above the texture's size are left out.
        const uchar *data = image.data;
        int w = image.w, h = image.h, levels = image.levels;
        // The stored levels are skipped from the top. A 1024 image with 11 levels and `size` 256
        // drops 1024 and 512 and uploads 9. The last level is kept whatever its size.
        while(levels > 1 && (w > size || h > size))
        {
            data += compressedlevelsize(image, w, h);
            w = maximum(w / 2, 1);
            h = maximum(h / 2, 1);
            levels--;
        }
        uploadcompressedtexture(first ? id : 0, w, h, data, image.align, image.bpp, levels, clamp, filter,
                                image.compressed, side.target);
        return;
    }
    GLenum format = texformat(image.bpp, true);
    // Without swizzling, a texture of one or two channels would not sample as grey, so the image
    // is expanded. That changes its `bpp`, and the format has to be worked out again.
    if(hastexturerg && !hastsw && (format == GL_RED || format == GL_RG))
    {
        expandgrey(image);
        format = texformat(image.bpp, true);
    }
    GLenum internal = compressedformat(format, size, size, compress);
    GLenum type = formattype(internal, format);
    if(first) settexparams(id, clamp, filter, format, GL_TEXTURE_CUBE_MAP, true);
    uploadtexture(side.target, internal, size, size, format, type, image.data, image.w, image.h, image.pitch, mipmap);
}

// A side that cannot share a texture with the first side: another block
// format or level chain, or another channel count.
static bool sidemismatch(const imagebuffer &side, const imagebuffer &first)
{
    // Compressed sides must agree in size and levels because their blocks are uploaded as stored.
    // Uncompressed sides may differ in size, since each is uploaded with its own size and the
    // common target size.
    if(side.compressed)
        return side.compressed != first.compressed || side.w != first.w || side.h != first.h || side.levels != first.levels;
    return side.bpp != first.bpp || first.compressed;
}

// With a name, this finds or creates the table's entry. With only `t`, it loads the images again
// under that entry's own name and fills it anew.
gltexture *loadcubemap(gltexture *t, const char *name, bool mipmap, bool msg, bool transient)
{
    fixedstring key;
    if(name)
    {
        copybounded(key, name);
        normalizepath(key);
        if(gltexture *found = texturetable.find(key))
        {
            // One lasting request is enough to clear the transient mark; a transient one does not
            // set it again.
            if(!transient) found->type &= ~texturetransient;
            return found;
        }
    }
    else if(t) copybounded(key, t->name);
    else return nullptr;

    // `sky_*.jpg` becomes `sky_lf.jpg`, `sky_rt.jpg` and so on. Without a star the same file
    // serves all six sides.
    const char *star = strchr(key, '*');
    // All six sides are loaded and checked before the table or `t` is changed, so a failure leaves
    // no half-filled entry.
    imagebuffer sides[6];
    int compress = 0, largest = 0;
    for(int i = 0; i < 6; i++)
    {
        fixedstring file;
        if(star)
        {
            copybounded(file, key, minimum(size_t(star - key) + 1, size_t(fixedstringsize)));
            appendbounded(file, cubesides[i].name);
            appendbounded(file, star + 1);
        }
        else copybounded(file, key);
        if(!loadimage(sides[i], file, nullptr, msg, &compress) || !sides[i].data) return nullptr;
        if(sides[i].w != sides[i].h)
        {
            if(msg) conprintf(conmsgerror, "cubemap texture %s does not have square size", file);
            return nullptr;
        }
        if(i && sidemismatch(sides[i], sides[0]))
        {
            if(msg) conprintf(conmsgerror, "cubemap texture %s doesn't match other sides' format", file);
            return nullptr;
        }
        largest = maximum(largest, sides[i].w);
    }

    if(!t)
    {
        char *owned = dupstring(key);
        t = &texturetable.access(owned);
        // If the entry holds another key string, the name was already in the table and the new
        // copy is not needed. Otherwise the entry uses the copy, which must stay alive.
        if(t->key != owned) deletearray(owned);
    }
    t->type = texturecube | (transient ? texturetransient : 0) | (sides[0].compressed ? texturecompressed : 0);
    t->clamp = 3;
    t->mipmap = mipmap;
    t->imagew = t->imageh = largest;
    t->bpp = sides[0].compressed ? 0 : sides[0].bpp;
    // The setting is a power of two: 7 caps the side at 128, so images of 512 are reduced and
    // images of 64 stay at 64.
    int size = minimum(1 << envmapsize, largest), th = 0;
    resizetexture(size, size, mipmap, false, GL_TEXTURE_CUBE_MAP, compress, size, th);
    t->w = t->h = size;
    glGenTextures(1, &t->id);
    for(int i = 0; i < 6; i++)
    {
        // The image is turned before the upload, while its pixels are still at hand.
        imagereorient(sides[i], cubesides[i].flipx, cubesides[i].flipy, cubesides[i].swapxy);
        uploadside(t->id, cubesides[i], sides[i], size, mipmap, compress, i == 0);
    }
    // The touch draws with the map, so it has to wait until all six sides are in place.
    touchcubemap(t->id);
    return t;
}

gltexture *loadenvmap(const char *name, bool msg, bool transient)
{
    fixedstring path;
    copybounded(path, joindirpath("packages", name));
    normalizepath(path);
    if(strchr(path, '*')) return loadcubemap(nullptr, path, true, msg, transient);
    // Both endings are tried without messages, as a miss on the first is normal; one message
    // follows if neither loads.
    for(const char *pattern : {"_*.jpg", "_*.png"})
    {
        fixedstring sides;
        copybounded(sides, path);
        appendbounded(sides, pattern);
        if(gltexture *t = loadcubemap(nullptr, sides, true, false, transient)) return t;
    }
    if(msg) conprintf(conmsgerror, "could not load envmap %s", name);
    return nullptr;
}
