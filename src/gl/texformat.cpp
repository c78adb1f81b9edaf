// Texture sizes, formats and GL upload: fitting images to the hardware
// limits and the quality settings, choosing internal formats, texture
// parameters, and uploads of plain pixels with their mip chain or of
// block-compressed levels.
#include "gl/gl.h"
#include "gl/texture.h"

#include <cstring>

#include "script/script.h"
#include "shell/window.h"

// A change waits for the apply menu once start-up is past reading the
// configuration.
static void texturequalitychanged() { initwarning("texture quality", 2, pendingdisplay); }
static void texturefilteringchanged() { initwarning("texture filtering", 2, pendingdisplay); }

// Extra size limit on mipmapped textures (0: none).
VARFULL(maxtexsize, "maxtexsize", identpersist, 0, 0, 1 << 12, texturequalitychanged);
// 0: reducible textures use nearest filtering without mipmaps.
VARFULL(reducefilter, "reducefilter", identpersist, 0, 1, 1, texturequalitychanged);
// Reducible textures are halved this many times.
VARFULL(texreduce, "texreduce", identpersist, 0, 0, 12, texturequalitychanged);
// Smallest side compressed without being asked; 0 turns compression off.
VARFULL(texcompress, "texcompress", identpersist, 0, 1 << 10, 1 << 12, texturequalitychanged);
// Blends between the two nearest mip levels instead of picking one; it matters only where
// `settexparams` chooses a mipmapped minifying filter.
VARFULL(trilinear, "trilinear", identpersist, 0, 1, 1, texturefilteringchanged);
// When off, magnification and the lookups within a mip level take the nearest texel, even for
// textures that ask for linear filtering.
VARFULL(bilinear, "bilinear", identpersist, 0, 1, 1, texturefilteringchanged);
// Wanted anisotropy; 0 turns it off, and `settexparams` caps it at `hwmaxaniso`.
VARFULL(aniso, "aniso", identpersist, 0, 0, 16, texturefilteringchanged);
// Keep sizes that are not powers of two.
VARFULL(usenp2, "usenp2", identpersist, 0, 0, 1, texturequalitychanged);

// GL numbers the six face targets consecutively from +X to -Z, so a range test covers them.
static bool iscubeface(GLenum target) { return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; }

// A power of two has a single bit, which `n & (n - 1)` clears: 64 & 63 is 0, while 96 & 95 is 64.
// Zero would pass that bit test, hence `n > 0`.
static bool ispow2(int n) { return n > 0 && !(n & (n - 1)); }

// The nearer power of two: up unless the side is below three quarters of it.
static int roundpow2(int side)
{
    // `p` ends as the smallest power of two not below `side`. For 700 it is 1024 with a threshold
    // of 768, so the result is 512; 800 gives 1024. A power of two comes back unchanged.
    int p = 1;
    while(p < side) p <<= 1;
    return side < p - p / 4 ? p / 2 : p;
}

// The largest side for a target, lowered by `maxtexsize` for mipmapped ones.
static int sizelimit(GLenum target, bool mipmap)
{
    // Cube maps have their own hardware limit, used for the whole map and for a single face alike.
    int hw = target == GL_TEXTURE_CUBE_MAP || iscubeface(target) ? hwcubetexsize : hwtexsize;
    // `maxtexsize` can lower the hardware limit but never raise it.
    return mipmap && maxtexsize && maxtexsize < hw ? maxtexsize : hw;
}

// Only works out the size; `uploadtexture` does the scaling. The steps build on each other:
// 1500x700 with `texreduce` 1 becomes 750x350, a limit of 512 makes that 512x350, and rounding
// gives 512x256. The inputs are taken by value, so a caller may pass the same variables as input
// and result, as `registertexture` does.
void resizetexture(int w, int h, bool mipmap, bool canreduce, GLenum target, int compress, int &tw, int &th)
{
    int limit = sizelimit(target, mipmap);
    // A positive `compress` is a divisor here: with compression not in use, the texture is made
    // smaller instead. With compression in use, the same value makes `compressedformat` ignore the
    // size threshold.
    if(compress > 0 && !usetexcompress)
    {
        w = maximum(w / compress, 1);
        h = maximum(h / compress, 1);
    }
    // The shift can reduce a small side to 0, which is no valid size, so each side stops at 1.
    if(canreduce && texreduce > 0)
    {
        w = maximum(w >> texreduce, 1);
        h = maximum(h >> texreduce, 1);
    }
    w = minimum(w, limit);
    h = minimum(h, limit);
    if(!usenp2 && (!ispow2(w) || !ispow2(h)))
    {
        w = roundpow2(w);
        h = roundpow2(h);
    }
    tw = w;
    th = h;
}

// Maps bytes per pixel to a plain format; 0 means an unsupported count.
GLenum texformat(int bpp, bool swizzle)
{
    // Red and red-green textures need a swizzle to read as grey. Where the hardware has none but
    // the context still knows luminance formats, those give grey directly; they are also used when
    // red-green formats do not exist.
    bool luminance = !hastexturerg || (!hastsw && glcompat && swizzle);
    switch(bpp)
    {
        case 1: return luminance ? GL_LUMINANCE : GL_RED;
        case 2: return luminance ? GL_LUMINANCE_ALPHA : GL_RG;
        case 3: return GL_RGB;
        case 4: return GL_RGBA;
        default: return 0;
    }
}

// Returns `format` unchanged when it is not to be compressed or has no compressed counterpart. A
// negative `force` forbids compression, a positive one skips the size test, and 0 compares the
// longer side with `texcompress`: at 1024, a 1024x256 texture is compressed and a 512x512 one is
// not.
GLenum compressedformat(GLenum format, int w, int h, int force)
{
    if(!usetexcompress || !texcompress || force < 0 || (!force && maximum(w, h) < texcompress)) return format;
    // The generic formats leave the choice of scheme to the driver; otherwise a specific S3TC,
    // RGTC or LATC format is named.
    bool generic = usetexcompress == 1;
    switch(format)
    {
        case GL_RED:
        case GL_R8:
            // Without RGTC, one channel falls back to an RGB format, where red keeps its place and
            // a red-based swizzle still works.
            if(hasrgtc) return generic ? GL_COMPRESSED_RED : GL_COMPRESSED_RED_RGTC1;
            return generic ? GL_COMPRESSED_RGB : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        case GL_RGB:
        case GL_RGB5:
        case GL_RGB8: return generic ? GL_COMPRESSED_RGB : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        case GL_LUMINANCE:
        case GL_LUMINANCE8:
            if(haslatc) return generic ? GL_COMPRESSED_LUMINANCE : GL_COMPRESSED_LUMINANCE_LATC1_EXT;
            return generic ? GL_COMPRESSED_RGB : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        case GL_LUMINANCE_ALPHA:
        case GL_LUMINANCE8_ALPHA8:
            if(haslatc) return generic ? GL_COMPRESSED_LUMINANCE_ALPHA : GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT;
            return generic ? GL_COMPRESSED_RGBA : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        case GL_RGBA: return generic ? GL_COMPRESSED_RGBA : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        // DXT1 has room for one bit of alpha, which is all this format holds; full alpha in
        // `GL_RGBA` takes DXT5.
        case GL_RGB5_A1: return generic ? GL_COMPRESSED_RGBA : GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        case GL_RG:
        case GL_RG8:
            if(hasrgtc) return generic ? GL_COMPRESSED_RG : GL_COMPRESSED_RG_RGTC2;
            return generic ? GL_COMPRESSED_RGBA : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        default: return format;
    }
}

// Gives the plain format with the same channels, or 0 for a format not listed, including one that
// is already uncompressed.
GLenum uncompressedformat(GLenum format)
{
    switch(format)
    {
        case GL_COMPRESSED_RED:
        case GL_COMPRESSED_RED_RGTC1: return GL_RED;
        case GL_COMPRESSED_RG:
        case GL_COMPRESSED_RG_RGTC2: return GL_RG;
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGB: return GL_RGB;
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        case GL_COMPRESSED_RGBA: return GL_RGBA;
        case GL_COMPRESSED_ALPHA: return GL_ALPHA;
        case GL_COMPRESSED_LUMINANCE:
        case GL_COMPRESSED_LUMINANCE_LATC1_EXT: return GL_LUMINANCE;
        case GL_COMPRESSED_LUMINANCE_ALPHA:
        case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT: return GL_LUMINANCE_ALPHA;
        default: return 0;
    }
}

// Returns the component type for pixel data of an internal format. `subformat` is filled only when
// it comes in as 0, so a caller's own choice survives: `GL_RG16F` with 0 yields `GL_RG` and
// `GL_FLOAT`. An unlisted format stands for itself, with unsigned bytes.
GLenum formattype(GLenum format, GLenum &subformat)
{
    GLenum plain = format, type = GL_UNSIGNED_BYTE;
    switch(format)
    {
        case GL_ALPHA8: case GL_ALPHA16: case GL_COMPRESSED_ALPHA: plain = GL_ALPHA; break;
        case GL_LUMINANCE8: case GL_LUMINANCE16: case GL_COMPRESSED_LUMINANCE: case GL_COMPRESSED_LUMINANCE_LATC1_EXT:
            plain = GL_LUMINANCE;
            break;
        case GL_LUMINANCE8_ALPHA8: case GL_LUMINANCE16_ALPHA16: case GL_COMPRESSED_LUMINANCE_ALPHA:
        case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT:
            plain = GL_LUMINANCE_ALPHA;
            break;
        case GL_RGB5: case GL_RGB8: case GL_RGB10: case GL_RGB16: case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: case GL_COMPRESSED_RGB:
            plain = GL_RGB;
            break;
        case GL_RGB5_A1: case GL_RGBA8: case GL_RGB10_A2: case GL_RGBA16: case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: case GL_COMPRESSED_RGBA:
            plain = GL_RGBA;
            break;
        case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32: plain = GL_DEPTH_COMPONENT; break;
        case GL_COMPRESSED_RED: case GL_R8: case GL_R16: case GL_COMPRESSED_RED_RGTC1: plain = GL_RED; break;
        case GL_COMPRESSED_RG: case GL_RG8: case GL_RG16: case GL_COMPRESSED_RG_RGTC2: plain = GL_RG; break;
        case GL_R16F: case GL_R32F: plain = GL_RED; type = GL_FLOAT; break;
        case GL_RG16F: case GL_RG32F: plain = GL_RG; type = GL_FLOAT; break;
        case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: plain = GL_DEPTH_STENCIL; type = GL_UNSIGNED_INT_24_8; break;
        case GL_RGBA32F: case GL_RGBA16F: plain = GL_RGBA; type = GL_FLOAT; break;
        case GL_RGB32F: case GL_RGB16F: plain = GL_RGB; type = GL_FLOAT; break;
    }
    if(!subformat) subformat = plain;
    return type;
}

// The largest of 1, 2 and 4 that divides a tightly packed row. Three RGB pixels take 9 bytes and
// need 1; with GL's default of 4, it would expect 12 bytes per row and skew the image.
int texalign(int w, int bpp)
{
    int stride = w * bpp;
    return stride & 1 ? 1 : (stride & 2 ? 2 : 4);
}

// Bytes per pixel of a plain format.
static int formatsize(GLenum format)
{
    switch(format)
    {
        case GL_RED: case GL_ALPHA: case GL_LUMINANCE: return 1;
        case GL_RGB: return 3;
        case GL_LUMINANCE_ALPHA: case GL_RG: return 2;
        default: return 4;
    }
}

// Scales or repacks the pixels if needed, then uploads level 0 and, with `mipmap`, halves down to
// 1x1. The texture must already be bound. The caller's pixels are never written to: changed data
// goes into `buf`, which is freed at the end. Null `pixels` only reserve storage for level 0.
void uploadtexture(GLenum target, GLenum internal, int tw, int th, GLenum format, GLenum type, const void *pixels,
                   int pw, int ph, int pitch, bool mipmap)
{
    int bpp = formatsize(format);
    // A pitch of 0 means tightly packed rows.
    if(!pitch) pitch = pw * bpp;
    const uchar *src = static_cast<const uchar *>(pixels);
    uchar *buf = nullptr;
    int rowlength = 0, align = 0;
    if(src && (pw != tw || ph != th))
    {
        buf = static_cast<uchar *>(allocorexit(size_t(tw) * th * bpp));
        scaleimage(src, pw, ph, bpp, pitch, buf, tw, th);
        src = buf;
    }
    else if(src && pitch != tw * bpp)
    {
        // A padded source goes up in place when an unpack alignment explains
        // its pitch; otherwise its rows are packed first.
        int rowlen = pitch / bpp;
        // Starts at the largest alignment that divides the pitch and tries smaller ones. Three RGB
        // pixels with a pitch of 10 match at 2, since 9 rounds up to 10; with a pitch of 11
        // nothing matches, `a` ends at 0 and the rows are copied.
        int a = pitch & 1 ? 1 : (pitch & 2 ? 2 : 4);
        for(; a >= 1; a >>= 1)
            if((rowlen * bpp + a - 1) / a * a == pitch) break;
        if(a >= 1)
        {
            rowlength = rowlen;
            align = a;
        }
        else
        {
            buf = static_cast<uchar *>(allocorexit(size_t(tw) * th * bpp));
            for(int y = 0; y < th; y++) memcpy(buf + size_t(y) * tw * bpp, src + size_t(y) * pitch, size_t(tw) * bpp);
            src = buf;
        }
    }
    int curalign = 0;
    for(int level = 0, w = tw, h = th;; level++)
    {
        // Level 0 of a padded source uses the alignment found above; tightly packed levels compute
        // theirs again, because a halved row may need a smaller one.
        int a = rowlength ? align : texalign(w, bpp);
        if(a != curalign)
        {
            glPixelStorei(GL_UNPACK_ALIGNMENT, a);
            curalign = a;
        }
        if(rowlength) glPixelStorei(GL_UNPACK_ROW_LENGTH, rowlength);
        if(target == GL_TEXTURE_1D) glTexImage1D(target, level, internal, w, 0, format, type, src);
        else glTexImage2D(target, level, internal, w, h, 0, format, type, src);
        // Row length is context state, so leaving it set would make later uploads read their rows
        // wrongly.
        if(rowlength) glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if(!mipmap || !src || maximum(w, h) < 2) break;
        // A side that has reached 1 stays there while the other goes on halving: 4x1, 2x1, 1x1.
        int nw = w >= 2 ? w / 2 : w, nh = h >= 2 ? h / 2 : h;
        // Reached without a buffer only when level 0 went up straight from the caller's memory;
        // the first halved level is the largest one the buffer must hold.
        if(!buf) buf = static_cast<uchar *>(allocorexit(size_t(nw) * nh * bpp));
        // Shrinking never writes ahead of what it still reads, so the working
        // buffer halves in place.
        scaleimage(src, w, h, bpp, rowlength ? pitch : w * bpp, buf, nw, nh);
        src = buf;
        // From here on the rows in `buf` are tightly packed, so neither the source's row length
        // nor its pitch applies any more.
        rowlength = 0;
        w = nw;
        h = nh;
    }
    free(buf);
}

// Uploads ready-made levels stored one after another, largest first. Compressed blocks are not
// rescaled here, so levels above the limit are skipped and the first one that fits becomes GL
// level 0. With an `id` of 0, the texture must already be bound and its parameters are left alone.
void uploadcompressedtexture(GLuint id, int w, int h, const uchar *data, int align, int blocksize, int levels, int clamp,
                             int filter, GLenum format, GLenum subtarget)
{
    GLenum target = iscubeface(subtarget) ? GL_TEXTURE_CUBE_MAP : subtarget;
    if(id) settexparams(id, clamp, filter, format, target, false);
    int hw = iscubeface(subtarget) ? hwcubetexsize : hwtexsize;
    int limit = levels > 1 && maxtexsize && maxtexsize < hw ? maxtexsize : hw;
    int gllevel = 0;
    for(int i = 0; i < levels; i++)
    {
        // Partial blocks count as whole ones: with 4x4 blocks of 8 bytes, a 16x16 level takes 128
        // bytes and a 1x1 level still takes 8.
        size_t size = size_t((w + align - 1) / align) * size_t((h + align - 1) / align) * blocksize;
        if(w <= limit && h <= limit)
        {
            if(subtarget == GL_TEXTURE_1D) glCompressedTexImage1D(subtarget, gllevel, format, w, 0, GLsizei(size), data);
            else glCompressedTexImage2D(subtarget, gllevel, format, w, h, 0, GLsizei(size), data);
            gllevel++;
            // Without mipmapped filtering, one level is enough.
            if(filter < 2) break;
        }
        if(maximum(w, h) < 2) break;
        if(w >= 2) w /= 2;
        if(h >= 2) h /= 2;
        // Runs for skipped levels too, as `data` must stay in step with `w` and `h`.
        data += size;
    }
}

// Leaves the texture bound, which the uploads that follow rely on. In `clamp`, 0x1 and 0x2 clamp S
// and T, 0x100 and 0x200 mirror them, and clamping wins if both are set. A `filter` of 0 is
// nearest, 1 linear without mipmaps, 2 or more mipmapped.
void settexparams(GLuint id, int clamp, int filter, GLenum format, GLenum target, bool swizzle)
{
    glBindTexture(target, id);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, clamp & 0x1 ? GL_CLAMP_TO_EDGE : (clamp & 0x100 ? GL_MIRRORED_REPEAT : GL_REPEAT));
    if(target != GL_TEXTURE_1D)
        glTexParameteri(target, GL_TEXTURE_WRAP_T, clamp & 0x2 ? GL_CLAMP_TO_EDGE : (clamp & 0x200 ? GL_MIRRORED_REPEAT : GL_REPEAT));
    if(target == GL_TEXTURE_2D && hasaf && filter >= 2 && minimum(aniso, hwmaxaniso) > 0)
        glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, minimum(aniso, hwmaxaniso));
    GLenum mag = filter > 0 && bilinear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    GLenum min = mag;
    if(filter >= 2)
        min = trilinear ? (bilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                        : (bilinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
    // Makes one channel read as grey with full alpha, and two channels as grey plus alpha, so
    // shaders see what luminance formats would give.
    if(swizzle && hastexturerg && hastsw && (format == GL_RED || format == GL_RG))
    {
        const GLint grey[4] = {GL_RED, GL_RED, GL_RED, GL_ONE}, greyalpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
        glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, format == GL_RED ? grey : greyalpha);
    }
}

// Creates a texture or one cube face from pixels in memory. An `id` of 0 keeps the current binding
// and parameters, so further faces can be added to a bound cube map. A `format` of 0 is derived
// from `component`.
void createtexture(GLuint id, int w, int h, const void *pixels, int clamp, int filter, GLenum component, GLenum subtarget,
                   int pw, int ph, int pitch, bool resize, GLenum format, bool swizzle)
{
    GLenum target = iscubeface(subtarget) ? GL_TEXTURE_CUBE_MAP : subtarget;
    GLenum type = formattype(component, format);
    if(id) settexparams(id, clamp, filter, format, target, swizzle);
    // The source size must be taken before `w` and `h` are fitted below, or `uploadtexture` would
    // not notice that it has to scale.
    if(!pw) pw = w;
    if(!ph) ph = h;
    bool mipmap = filter >= 2 && pixels;
    if(resize && pixels)
    {
        int limit = sizelimit(target, mipmap);
        w = minimum(w, limit);
        h = minimum(h, limit);
        if(!usenp2)
        {
            if(!ispow2(w)) w = roundpow2(w);
            if(!ispow2(h)) h = roundpow2(h);
        }
        // Passing 0 leaves the decision to the `texcompress` threshold, measured on the fitted
        // size.
        if(mipmap) component = compressedformat(component, w, h, 0);
    }
    uploadtexture(subtarget, component, w, h, format, type, pixels, pw, ph, pitch, mipmap);
}
