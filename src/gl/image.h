// Images in memory, their loading, the pixel operations and the image files.
//
// An `imagebuffer` is one image: plain pixels (rows top to bottom, channels
// red, green, blue, alpha; one channel is grey, two are grey and alpha) or
// block-compressed levels in a GL compressed format. Its pixels belong either
// to the buffer itself or to an outside owner (the SDL surface it was decoded
// into), which the buffer releases with the image.
//
// Image names may start with image commands in angle brackets, as in
// "<mix:2,1,0><blur:2>packages/x.png": `loadimage` decodes the file after the
// last '>' through SDL2_image (a member of a mounted zip archive first, then
// the disk) or the engine's own DDS reader, normalises it to 1..4 channels and
// then runs the commands in order. Files come with downloaded map packs, so
// every size read from one is checked before it is used.
//
// The raw pixel operations keep no state and may run on any thread; all the
// rest is main-thread only.
#pragma once

#include <cstddef>

#include "gl/glfuncs.h"
#include "shared/containers.h"
#include "shared/vec.h"

struct SDL_Surface;
struct slottex;

struct imagebuffer
{
    int w = 0, h = 0;     // size of the first level
    int bpp = 0;          // bytes per pixel, or bytes per 4x4 block when compressed
    int levels = 0;       // 1 for plain images
    int align = 0;        // 0 for plain images, the block edge 4 when compressed
    int pitch = 0;        // bytes from row to row of plain images, 0 when compressed
    GLenum compressed = 0;
    uchar *data = nullptr;
    void *owner = nullptr;                   // this buffer, an outside object, or null (borrowed)
    void (*releasefunc)(void *) = nullptr;   // releases an outside owner

    imagebuffer() {}
    imagebuffer(const imagebuffer &) = delete;
    imagebuffer &operator=(const imagebuffer &) = delete;
    ~imagebuffer() { releaseimage(); }

    // Sets the fields; without pixels, allocates `datasize` bytes and owns them
    // (given pixels stay the caller's). The old pixels are released first.
    void init(int w, int h, int bpp, int levels = 1, int align = 0, GLenum compressed = 0, uchar *pixels = nullptr);
    // Bytes of all levels (plain: w x h x bpp).
    size_t datasize() const;
    // Frees or hands back the pixels; the image is empty afterwards.
    void releaseimage();
    // Takes over every field of `other`, which is left empty.
    void replace(imagebuffer &other);
    // Borrows a surface's pixels; the image releases the surface.
    void imagefromsurface(SDL_Surface *s);
    int channels() const { return compressed ? 0 : bpp; }
};

// Releases an image held by pointer and frees the buffer itself.
void deleteimage(imagebuffer *image);

// ---------------------------------------------------------------------------
// Loading (image.cpp)

// Largest side of an image decoded from a PNG, JPEG, TGA or BMP file.
enum { maxsurfacesize = 4096 };

// The settings that decide DDS substitution and the compress level given to
// DDS files that arrive uncompressed.
extern int usedds, scaledds;

// Loads an image by name (image commands allowed) or from a slot texture's
// file under "packages/". compress and clamp, when given, are updated by the
// commands. False (image empty) when it cannot be loaded; messages of type 4,
// the "could not load" ones only when msg is set.
bool loadimage(imagebuffer &image, const char *name, const slottex *slot = nullptr, bool msg = true,
               int *compress = nullptr, int *clamp = nullptr);
// Decodes a PNG, JPEG, TGA or BMP file to a surface of 1 (grey), 3 or 4 bytes
// per pixel; null when it cannot be read, fails the header check below or
// declares a side above maxsurfacesize (that one with a console error, and
// *toolarge set when given).
SDL_Surface *loadsurface(const char *name, bool *toolarge = nullptr);
// loadsurface on the normalised name into the image, without commands; a
// file that does not load gets "could not load texture" naming it.
bool loadimagefile(const char *name, imagebuffer &image);

// ---------------------------------------------------------------------------
// The border check of image files (imageheader.cpp): run on a file's bytes
// before any decoder sees them. Pure; any thread.

enum { imagefileunknown = 0, imagefilepng, imagefilejpeg, imagefiletga, imagefilebmp };
enum { imagefileok = 0, imagefilebad, imagefiletoolarge };
struct imagefileinfo
{
    int format = imagefileunknown;
    int w = 0, h = 0;   // set when the check passes
};
// The format a name's extension gives (".png", ".jpg" or ".jpeg", ".tga",
// ".bmp", any case), else imagefileunknown.
int imagefileformat(const char *name);
// The file must be in the format of its name; a name without one of those
// extensions takes the format its magic number names (PNG, JPEG or BMP; never
// TGA, which has none). Then the header must be whole, its size within
// maxsurfacesize and, for PNG and JPEG, every chunk or segment up to the
// image data inside the file. imagefiletoolarge for a side above the limit,
// imagefilebad for anything else amiss.
int checkimagefile(const char *name, const uchar *data, size_t len, imagefileinfo &info);

// ---------------------------------------------------------------------------
// Raw pixel operations (imageops.cpp). Rows are top to bottom; pitch is the
// row length in bytes (0: tight rows).

// Rescales to a tightly packed dw x dh image. dst may equal src when halving.
void scaleimage(const uchar *src, int sw, int sh, int bpp, int pitch, uchar *dst, int dw, int dh);
// Blurs 3- and 4-byte images (radius 1 or 2), writing the pixels at least
// margin away from every edge, tightly packed, into dst.
void blurimage(int radius, int bpp, int w, int h, uchar *dst, const uchar *src, int margin = 0, int pitch = 0);
// The same for 3-byte normal vectors, renormalised.
void blurrgbradius1(int w, int h, uchar *dst, const uchar *src, int margin = 0);
void blurrgbradius2(int w, int h, uchar *dst, const uchar *src, int margin = 0);

// ---------------------------------------------------------------------------
// Image operations (imageops.cpp)

void rescaleimage(imagebuffer &image, int w, int h);
void imageblur(imagebuffer &image, int radius, int passes);
void imagenormalmap(imagebuffer &image, int emphasis);
// textype is a slot texture type; 3 (normal map) also turns the vectors.
void imagereorient(imagebuffer &image, bool flipx, bool flipy, bool swapxy, int textype = 0);
void imagerotate(imagebuffer &image, int n, int textype = 0);
void imageoffset(imagebuffer &image, int dx, int dy);
// Channel numbers below 0 or at or beyond the image's channel count are absent.
void imagemix(imagebuffer &image, int c0, int c1, int c2, int c3);
void imagedup(imagebuffer &image, int from, int to);
void imagegrey(imagebuffer &image);
void expandgrey(imagebuffer &image);
void forcergb(imagebuffer &image);
void imagepremul(imagebuffer &image);
void imagemad(imagebuffer &image, const vec3f &mul, const vec3f &add);
void imagecolorify(imagebuffer &image, const vec3f &color, vec3f weights);
void imagecolormask(imagebuffer &image, const vec3f &color, const vec3f &second);
void imageagrad(imagebuffer &image, float x1, float y1, float x2, float y2);

// ---------------------------------------------------------------------------
// Image files (imagefile.cpp)

// The file settings: screenshot format (0 BMP, 1 TGA, 2 PNG) and folder, the
// PNG zlib level, run-length TGA, and a debug line per DDS file read.
extern int screenshotformat, compresspng, compresstga, dbgdds;
extern char *screenshotdir;

enum { imagebmp = 0, imagetga = 1, imagepng = 2 };
// Largest side of a DDS file the reader accepts.
enum { maxddssize = 16384 };

// Reads a DDS file. decode 1: always plain pixels; 0: compressed, failing
// when the GL lacks the format; -1: compressed when the GL has the format.
bool loaddds(const char *name, imagebuffer &image, int decode);
// Decodes the first level of a compressed image into plain pixels (3 bytes
// for DXT1 without alpha, 4 for the other DXT, 1 for RGTC1/LATC1, 2 for
// RGTC2/LATC2). False for other formats.
bool decodecompressed(imagebuffer &image);

// The format of a file name by its extension (any case), else the default.
int imageformat(const char *name, int defaultformat);
// Writes the image as BMP, TGA or PNG (other formats: BMP). bottomup: the
// first row in memory is the picture's bottom row (GL read-back). Writers
// report failures on the console; true when the file was written.
bool saveimage(const char *name, int format, const imagebuffer &image, bool bottomup = false);
bool savetga(const char *name, const imagebuffer &image, bool bottomup = false);
bool savepng(const char *name, const imagebuffer &image, bool bottomup = false);
bool savebmp(const char *name, const imagebuffer &image, bool bottomup = false);
