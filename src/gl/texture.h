// Textures: the name-keyed texture table and the GL upload layer.
//
// Every image the program draws with is a `gltexture` kept under its whole
// name (image commands included, cut to 259 characters and normalised). A
// request answers the record already held, or loads the image (gl/image.h),
// fits its size to the hardware limits and the quality settings, picks an
// internal format (compressed or not, luminance or red/green), uploads it with
// its mip chain and enters it. Names that cannot be loaded answer the
// fallback `notexture`, and nothing is entered, so a later request tries the
// file again.
//
// The GL reset releases every GL object (`cleanuptextures`) before the old
// context goes and rebuilds them from the files afterwards (`reloadtexture`,
// `reloadtextures`); transient records leave the table then.
//
// Texture wrap bits, the clamp argument everywhere: 0x1 clamp S, 0x2 clamp T,
// 0x100 mirrored repeat S, 0x200 mirrored repeat T (a clamp bit wins over the
// mirror bit of its axis), 0x10000 no swizzle. Filters: 0 nearest, 1 linear,
// 2 or more mipmapped. Main thread only.
#pragma once

#include "gl/glfuncs.h"
#include "gl/image.h"
#include "shared/containers.h"
#include "shared/strings.h"

enum
{
    textureimage = 0,
    texturecube = 1,
    texturekindmask = 0xFF,
    texturestub = 0x100,         // the image had no pixels ("<stub>")
    texturetransient = 0x200,    // leaves the table at the next GL reset
    texturecompressed = 0x400,   // arrived compressed (a DDS file)
    texturealpha = 0x800,        // the chosen format carries alpha
    texturemirror = 0x1000       // clamp has a mirror bit
};

struct gltexture
{
    union
    {
        const char *key = nullptr;   // the table's key
        const char *name;            // the same text: the normalised name, owned by the record
    };
    int type = 0;                    // kind in the low byte, flags above
    int w = 0, h = 0;                // the GL texture's size
    int imagew = 0, imageh = 0;      // the source image's size
    int bpp = 0;                     // channels of the texture
    int clamp = 0;
    bool mipmap = false;
    GLuint id = 0;                   // 0 while there is no GL object
    uchar *alphamask = nullptr;      // 1 bit per pixel, rows on whole bytes; built on demand
};

// One image of a texture slot: its type, its texture once loaded, the file
// name relative to "packages/" and, when merged into another image's alpha,
// that image's index in the slot (else -1).
struct slottex
{
    int type = 0;
    gltexture *texture = nullptr;
    fixedstring name = "";
    int combined = -1;
};

// Every texture by name (1024 buckets, never rehashed).
extern chainedhash<gltexture> texturetable;
// The fallback for names that cannot be loaded; an ordinary table record.
extern gltexture *notexture;
// Fraction of the current loading step, shown on the loading screen (0..1).
extern float loadprogress;

// The texture by name, loaded on first request (always mipmapped; mipmap is
// accepted for callers' sake). msg: report failures and show progress.
// Never null once `notexture` exists.
gltexture *loadtexture(const char *name, int clamp = 0, bool mipmap = true, bool msg = true);
// loadtexture without messages, bound to GL_TEXTURE_2D; false for `notexture`.
bool settexture(const char *name, int clamp = 0);
// Fills a record from an image: a new one under a copy of name when t is
// null. canreduce: `texreduce` and `reducefilter` apply. compress: the image
// commands' level (above 0 asks, -1 forbids, 0 leaves it to the size rule).
gltexture *registertexture(gltexture *t, const char *name, imagebuffer &image, int clamp = 0, bool mipmap = true,
                           bool canreduce = false, bool transient = false, int compress = 0);
// The 1-bit alpha mask of a texture with alpha (built from the file on first
// use), null for textures without alpha or when the file cannot be read.
uchar *loadalphamask(gltexture *t);
// Rebuilds the GL object of a record without one; false when the image could
// not be loaded again.
bool reloadtexture(gltexture &t);
// reloadtexture for every record, with the loading progress running.
void reloadtextures();
// Frees a record's alpha mask and GL object; a transient record leaves the table.
void cleanuptexture(gltexture *t);
// Before a GL reset: environment maps, slots' loaded state, every texture.
void cleanuptextures();

// ---------------------------------------------------------------------------
// Formats and upload (texformat.cpp)

// Quality settings.
extern int maxtexsize, reducefilter, texreduce, texcompress, trilinear, bilinear, aniso, usenp2;

// The GL size for a w x h image, after compression-less shrinking, reduction,
// the limits and rounding to powers of two.
void resizetexture(int w, int h, bool mipmap, bool canreduce, GLenum target, int compress, int &tw, int &th);
// GL format of 1..4 bytes per pixel (0 for other sizes).
GLenum texformat(int bpp, bool swizzle = false);
// The internal format to request: compressed when asked or large enough.
GLenum compressedformat(GLenum format, int w, int h, int force = 0);
// The plain format a compressed internal format stands for, 0 if unknown.
GLenum uncompressedformat(GLenum format);
// The component type of an internal format; fills format when it is 0.
GLenum formattype(GLenum format, GLenum &subformat);
// GL unpack alignment of rows w pixels wide.
int texalign(int w, int bpp);
// Uploads plain pixels (rescaled when pw x ph differs from tw x th), with
// their mip chain when asked; pitch 0 means tight rows.
void uploadtexture(GLenum target, GLenum internal, int tw, int th, GLenum format, GLenum type, const void *pixels,
                   int pw, int ph, int pitch, bool mipmap);
// Uploads block-compressed levels, skipping those above the size limit.
void uploadcompressedtexture(GLuint id, int w, int h, const uchar *data, int align, int blocksize, int levels, int clamp,
                             int filter, GLenum format, GLenum subtarget);
// Makes a texture from memory, or allocates its storage when pixels is null.
void createtexture(GLuint id, int w, int h, const void *pixels, int clamp, int filter, GLenum component = GL_RGB,
                   GLenum subtarget = GL_TEXTURE_2D, int pw = 0, int ph = 0, int pitch = 0, bool resize = true,
                   GLenum format = GL_FALSE, bool swizzle = false);
// Binds the texture and sets wrap, filters, anisotropy and grey swizzles.
void settexparams(GLuint id, int clamp, int filter, GLenum format, GLenum target = GL_TEXTURE_2D, bool swizzle = false);
