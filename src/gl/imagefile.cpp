// Image files the engine handles itself: the DDS reader with software block
// decoders, the TGA, PNG and BMP writers, and the normal-map tools.
//
// DDS files come with downloaded map packs: their sizes and level counts are
// checked against the file before anything is allocated.
#include "gl/gl.h"
#include "gl/image.h"

#include <SDL.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/script.h"
#include "shared/channel.h"
#include "shared/files.h"
#include "shared/stream.h"
#include "shared/strings.h"

// Default screenshot format: 0 BMP, 1 TGA, 2 PNG.
VARP(screenshotformat, 0, 2, 2);
// Folder of screenshots (below the home folder).
SVARP(screenshotdir, "");
// zlib level of written PNG files.
VARP(compresspng, 0, 9, 9);
// 1: run-length encoded TGA.
VARP(compresstga, 0, 1, 1);
// Prints a line per DDS file read.
VAR(dbgdds, 0, 0, 1);

// ---------------------------------------------------------------------------
// DDS reading

enum
{
    // The header size leaves out the 4-byte magic in front of it, so the fixed part of a file is
    // 128 bytes and every header offset below is counted from the magic.
    ddsheadersize = 124,
    ddspixelformatsize = 32,
    ddsfourcc = 0x4,
    ddsalphapixels = 0x1
};

// Built byte by byte, so the result depends on neither the byte order of the machine nor the
// alignment of p.
static uint readle32(const uchar *p) { return uint(p[0]) | uint(p[1]) << 8 | uint(p[2]) << 16 | uint(p[3]) << 24; }

// Packs a four-letter code the way the header field is read, so codes compare as integers: "DXT1"
// gives 0x31545844.
static uint fourcc(const char *code) { return readle32(reinterpret_cast<const uchar *>(code)); }

// The bytes per 4x4 block of a compressed format, 0 when unknown.
static int blockbytes(GLenum format)
{
    // Formats with a single 8-byte part per block take 8 bytes; those with two parts (alpha and
    // colour, or two channels) take 16.
    switch(format)
    {
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RED_RGTC1:
        case GL_COMPRESSED_LUMINANCE_LATC1_EXT: return 8;
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        case GL_COMPRESSED_RG_RGTC2:
        case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT: return 16;
        default: return 0;
    }
}

// Maps the header's four-letter code to a GL format, checks the sizes against the file, then reads
// all levels in one go. Pixels the GL cannot take, or that the caller wants plain, pass through
// decodecompressed afterwards.
bool loaddds(const char *name, imagebuffer &image, int decode)
{
    // Released first, so every failing return leaves the image empty.
    image.releaseimage();
    stream *f = openanyfile(name, "rb");
    if(!f) return false;
    uchar header[4 + ddsheadersize];
    bool ok = f->read(header, sizeof(header)) == sizeof(header) && !memcmp(header, "DDS ", 4) &&
              readle32(header + 4) == ddsheadersize && readle32(header + 76) == ddspixelformatsize;
    uint height = readle32(header + 12), width = readle32(header + 16), count = readle32(header + 28);
    uint pfflags = readle32(header + 80), code = readle32(header + 84);
    GLenum format = 0;
    bool supported = false;
    // format stays 0 unless the header passed its checks and carries a known code; the test
    // further down then refuses the file. DDS files with uncompressed pixels have no code and end
    // there too.
    if(ok && pfflags & ddsfourcc)
    {
        if(code == fourcc("DXT1"))
        {
            format = pfflags & ddsalphapixels ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
            supported = hass3tc;
        }
        else if(code == fourcc("DXT2") || code == fourcc("DXT3"))
        {
            format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
            supported = hass3tc;
        }
        else if(code == fourcc("DXT4") || code == fourcc("DXT5"))
        {
            format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            supported = hass3tc;
        }
        else if(code == fourcc("ATI1"))
        {
            // RGTC is preferred, and LATC is chosen only when it alone is present. With neither,
            // the RGTC name still tells the software decoder how to read the block, as both share
            // one layout.
            format = hasrgtc || !haslatc ? GL_COMPRESSED_RED_RGTC1 : GL_COMPRESSED_LUMINANCE_LATC1_EXT;
            supported = hasrgtc || haslatc;
        }
        else if(code == fourcc("ATI2"))
        {
            format = hasrgtc || !haslatc ? GL_COMPRESSED_RG_RGTC2 : GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT;
            supported = hasrgtc || haslatc;
        }
    }
    // Hostile sizes: nothing empty or beyond what a texture can be.
    if(!format || (!supported && !decode) || width < 1 || height < 1 || width > maxddssize || height > maxddssize)
    {
        // An unsupported format is refused here only for decode 0; with 1 or -1 it goes on to be
        // decoded in software. The sizes are unsigned, so huge header values fail the upper limit
        // instead of turning negative.
        delete f;
        return false;
    }
    if(dbgdds) conprintf(conmsgdebug, "%s: format 0x%X, %d x %d, %d mipmaps", name, format, int(width), int(height), int(count));

    // A count of 0 (no mipmaps flag) means one level; no more levels than
    // halving down to 1 x 1 gives.
    int maxlevels = 1;
    // For 8 x 8 the side runs 8, 4, 2 and stops at 1, which gives 4 levels.
    for(uint side = maximum(width, height); side > 1; side >>= 1) maxlevels++;
    // The count is cut to 64 while still unsigned, so a huge value cannot become a negative int
    // before the clamp. Images to be decoded take just one level, because decodecompressed reads
    // no further than the first.
    int levels = supported && decode != 1 ? clampvalue(int(minimum(count, 64u)), 1, maxlevels) : 1;
    int bsize = blockbytes(format);
    // Sums the bytes of all levels in 64 bits, partial blocks rounded up. An 8 x 8 DXT1 image with
    // 4 levels has 4 + 1 + 1 + 1 blocks of 8 bytes, 56 in all.
    uint64_t need = 0;
    for(int i = 0, lw = int(width), lh = int(height); i < levels; i++, lw = maximum(lw >> 1, 1), lh = maximum(lh >> 1, 1))
        need += uint64_t((lw + 3) / 4) * uint64_t((lh + 3) / 4) * uint64_t(bsize);
    stream::offset total = f->totalsize(), at = f->position();
    // A stream that cannot tell its size or position is refused as well, since the level data
    // could not be checked before allocating.
    if(total < 0 || at < 0 || uint64_t(total - at) < need)
    {
        delete f;
        return false;
    }
    // For compressed images the third argument is the bytes per block, which decodecompressed
    // later uses as its step through the source.
    image.init(int(width), int(height), bsize, levels, 4, format);
    if(f->read(image.data, image.datasize()) != image.datasize())
    {
        delete f;
        image.releaseimage();
        return false;
    }
    delete f;
    // The same condition that set the level count: the blocks stay compressed exactly when they
    // were read with all their levels.
    if(supported && decode != 1) return true;
    return decodecompressed(image);
}

// ---------------------------------------------------------------------------
// Software block decoding

// A 5-6-5 colour expanded to 8 bits per channel.
static void expandcolour(uint c, int rgb[3])
{
    // Multiply and shift scale to the full range with rounding: 0 gives 0, 16 gives 131, and 31
    // gives (31 * 527 + 15) >> 6 = 255. Green has 6 bits and so its own constants, with 63 also
    // giving 255.
    rgb[0] = int((((c >> 11) & 31) * 527 + 15) >> 6);
    rgb[1] = int((((c >> 5) & 63) * 259 + 35) >> 6);
    rgb[2] = int(((c & 31) * 527 + 15) >> 6);
}

// The 16 RGBA texels of a colour block; the three-colour rule (with
// transparent black) only when allowed and c0 <= c1.
static void decodecolourblock(const uchar *b, bool threecolour, uchar out[16][4])
{
    uint c0 = b[0] | b[1] << 8, c1 = b[2] | b[3] << 8;
    int e0[3], e1[3];
    expandcolour(c0, e0);
    expandcolour(c1, e1);
    uchar palette[4][4];
    for(int k = 0; k < 3; k++)
    {
        palette[0][k] = uchar(e0[k]);
        palette[1][k] = uchar(e1[k]);
        // The order of the raw 5-6-5 values selects the rule, not the expanded colours. White then
        // black (c0 > c1) adds the greys 170 and 85; black then white under the three-colour rule
        // adds 127 and transparent black.
        if(c0 > c1 || !threecolour)
        {
            palette[2][k] = uchar((2 * e0[k] + e1[k]) / 3);
            palette[3][k] = uchar((e0[k] + 2 * e1[k]) / 3);
        }
        else
        {
            palette[2][k] = uchar((e0[k] + e1[k]) / 2);
            palette[3][k] = 0;
        }
    }
    palette[0][3] = palette[1][3] = palette[2][3] = 255;
    palette[3][3] = c0 > c1 || !threecolour ? 255 : 0;
    // Two bits per texel, the first texel of the top row in the lowest bits, then row by row.
    uint indices = readle32(b + 4);
    for(int t = 0; t < 16; t++) memcpy(out[t], palette[(indices >> (2 * t)) & 3], 4);
}

// The 16 values of an 8-byte alpha block (DXT5 alpha, RGTC and LATC).
static void decodealphablock(const uchar *b, uchar out[16])
{
    int a0 = b[0], a1 = b[1];
    int palette[8] = {a0, a1};
    // The order of the end values selects the palette. 255 and 0 give six steps between them, from
    // 218 down to 36; 0 and 255 give four steps, 51 to 204, followed by fixed 0 and 255.
    if(a0 > a1)
        for(int k = 1; k <= 6; k++) palette[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    else
    {
        for(int k = 1; k <= 4; k++) palette[k + 1] = ((5 - k) * a0 + k * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // Sixteen 3-bit indices fill 48 bits, and some of them straddle byte borders, so all six bytes
    // are gathered into one 64-bit value first.
    uint64_t bits = 0;
    for(int i = 0; i < 6; i++) bits |= uint64_t(b[2 + i]) << (8 * i);
    for(int t = 0; t < 16; t++) out[t] = uchar(palette[(bits >> (3 * t)) & 7]);
}

// Walks the blocks row by row, expands each to 16 texels in a scratch array and copies those that
// lie inside the image. An image in another format is left untouched.
bool decodecompressed(imagebuffer &image)
{
    int outbpp;
    switch(image.compressed)
    {
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: outbpp = 3; break;
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: outbpp = 4; break;
        case GL_COMPRESSED_RED_RGTC1:
        case GL_COMPRESSED_LUMINANCE_LATC1_EXT: outbpp = 1; break;
        case GL_COMPRESSED_RG_RGTC2:
        case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT: outbpp = 2; break;
        default: return false;
    }
    GLenum format = image.compressed;
    // Decoded into a second buffer because the source blocks are still being read; replace swaps
    // it in at the end and leaves `plain` empty.
    imagebuffer plain;
    plain.init(image.w, image.h, outbpp);
    const uchar *src = image.data;
    for(int by = 0; by < image.h; by += 4)
        for(int bx = 0; bx < image.w; bx += 4, src += image.bpp)
        {
            // Four bytes per texel whatever the output format; the copy below takes only the first
            // outbpp of them.
            uchar texels[16][4] = {};
            uchar values[16];
            switch(format)
            {
                case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
                case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: decodecolourblock(src, true, texels); break;
                case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
                    // The alpha half comes first in a DXT3 or DXT5 block and the colour half 8
                    // bytes later. These formats use four colours whatever the order of the end
                    // colours.
                    decodecolourblock(src + 8, false, texels);
                    // Two 4-bit alphas per byte, the low half first. Times 17 spreads them over
                    // the full range: 8 becomes 136 and 15 becomes 255.
                    for(int t = 0; t < 16; t++) texels[t][3] = uchar(((src[t / 2] >> (4 * (t & 1))) & 15) * 17);
                    break;
                case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
                    decodecolourblock(src + 8, false, texels);
                    decodealphablock(src, values);
                    for(int t = 0; t < 16; t++) texels[t][3] = values[t];
                    break;
                case GL_COMPRESSED_RED_RGTC1:
                case GL_COMPRESSED_LUMINANCE_LATC1_EXT:
                    decodealphablock(src, values);
                    for(int t = 0; t < 16; t++) texels[t][0] = values[t];
                    break;
                // The first switch has already turned away unknown formats, so only the
                // two-channel ones arrive here: two alpha-style blocks, one per channel.
                default:
                    decodealphablock(src, values);
                    for(int t = 0; t < 16; t++) texels[t][0] = values[t];
                    decodealphablock(src + 8, values);
                    for(int t = 0; t < 16; t++) texels[t][1] = values[t];
                    break;
            }
            // Blocks on the right and bottom edges may reach past the image. A 6 x 6 image has 2 x
            // 2 blocks, and the last one gives only 2 x 2 texels.
            for(int y = 0; y < 4 && by + y < image.h; y++)
                for(int x = 0; x < 4 && bx + x < image.w; x++)
                    memcpy(plain.data + (size_t(by + y) * image.w + bx + x) * outbpp, texels[y * 4 + x], outbpp);
        }
    image.replace(plain);
    return true;
}

// ---------------------------------------------------------------------------
// Writers

int imageformat(const char *name, int defaultformat)
{
    size_t len = strlen(name);
    // Shorter names would put the extension pointer before the start of the string.
    if(len >= 4)
    {
        const char *ext = name + len - 4;
        if(!strcasecmp(ext, ".bmp")) return imagebmp;
        if(!strcasecmp(ext, ".tga")) return imagetga;
        if(!strcasecmp(ext, ".png")) return imagepng;
    }
    return defaultformat;
}

// The memory row that holds picture row y (top first).
static const uchar *picturerow(const imagebuffer &image, int y, bool bottomup)
{
    // With 4 rows stored bottom up, picture row 0 is memory row 3.
    return image.data + size_t(bottomup ? image.h - 1 - y : y) * image.pitch;
}

bool savetga(const char *name, const imagebuffer &image, bool bottomup)
{
    if(image.compressed || !image.data || (image.bpp != 3 && image.bpp != 4))
    {
        conprintf(conmsgerror, "failed saving tga to %s", name);
        return false;
    }
    stream *f = openanyfile(name, "wb");
    if(!f)
    {
        conprintf(conmsgerror, "could not write to %s", name);
        return false;
    }
    int b = image.bpp;
    uchar header[18] = {};
    // Type 10 is run-length true colour, type 2 the same without compression.
    header[2] = compresstga ? 10 : 2;
    // Sizes are 16-bit with the low byte first. The last header byte stays 0, which puts the
    // origin at the bottom left and is why the rows are written bottom first.
    header[12] = uchar(image.w);
    header[13] = uchar(image.w >> 8);
    header[14] = uchar(image.h);
    header[15] = uchar(image.h >> 8);
    header[16] = uchar(8 * b);
    f->write(header, sizeof(header));

    growarray<uchar> buf;
    // Worst case for one row: every pixel in a packet of its own, with one header byte each.
    buf.reserve(image.w * b + image.w + 1);
    growarray<uchar> row;
    row.reserve(image.w * b);
    for(int y = image.h - 1; y >= 0; y--)
    {
        // Bottom row first, pixels as blue, green, red (and alpha).
        const uchar *src = picturerow(image, y, bottomup);
        row.setlength(0);
        for(int x = 0; x < image.w; x++, src += b)
        {
            row.add(src[2]);
            row.add(src[1]);
            row.add(src[0]);
            if(b == 4) row.add(src[3]);
        }
        buf.setlength(0);
        const uchar *p = row.buf;
        if(!compresstga)
        {
            // The pieces of 128 only split the copying; without run-length packets the bytes
            // written are the plain row.
            for(int left = image.w; left > 0;)
            {
                int n = minimum(left, 128);
                buf.putbytes(p, n * b);
                p += n * b;
                left -= n;
            }
        }
        else
        {
            for(int left = image.w; left > 0;)
            {
                if(left >= 2)
                {
                    // Counts the pixels equal to the first, at most 128, because the packet header
                    // has 7 bits for the count minus one.
                    int run = 1;
                    while(run < minimum(left, 128) && !memcmp(p, p + run * b, b)) run++;
                    if(run >= 2)
                    {
                        // The top bit marks a run and one pixel follows it: 5 equal pixels give
                        // the header 0x84 and a single copy of the colour.
                        buf.add(uchar(0x80 | (run - 1)));
                        buf.putbytes(p, b);
                        p += run * b;
                        left -= run;
                        continue;
                    }
                }
                int raw = 1;
                while(raw < minimum(left, 128) && memcmp(p, p + raw * b, b)) raw++;
                // A clear top bit marks literal pixels, so a lone last pixel gets header 0. At
                // least one pixel is taken each time, which keeps the loop moving.
                buf.add(uchar(raw - 1));
                buf.putbytes(p, raw * b);
                p += raw * b;
                left -= raw;
            }
        }
        // Written row by row, so no packet crosses from one row into the next.
        f->write(buf.buf, buf.length);
    }
    if(!f->close())
    {
        delete f;
        conprintf(conmsgerror, "failed saving tga to %s", name);
        return false;
    }
    delete f;
    return true;
}

// PNG stores its numbers with the high byte first.
static void putbe32(uchar *p, uint v)
{
    p[0] = uchar(v >> 24);
    p[1] = uchar(v >> 16);
    p[2] = uchar(v >> 8);
    p[3] = uchar(v);
}

// One whole chunk: length, type, data and the CRC over type and data.
static void writepngchunk(stream *f, const char *type, const uchar *data, uint len)
{
    uchar word[4];
    putbe32(word, len);
    f->write(word, 4);
    f->write(type, 4);
    if(len) f->write(data, len);
    // The length is left out of the checksum, as PNG requires. IEND has no data and passes null,
    // hence the tests on len.
    uint crc = uint(crc32(0, reinterpret_cast<const Bytef *>(type), 4));
    if(len) crc = uint(crc32(crc, data, len));
    putbe32(word, crc);
    f->write(word, 4);
}

bool savepng(const char *name, const imagebuffer &image, bool bottomup)
{
    // PNG colour type by bytes per pixel: 1 grey, 2 grey with alpha, 3 RGB, 4 RGBA. Entry 0 is
    // unused, as the check below demands at least 1.
    static const uchar colourtypes[5] = {0, 0, 4, 2, 6};
    if(image.compressed || !image.data || image.bpp < 1 || image.bpp > 4)
    {
        conprintf(conmsgerror, "failed saving png to %s", name);
        return false;
    }
    stream *f = openanyfile(name, "wb");
    if(!f)
    {
        conprintf(conmsgerror, "could not write to %s", name);
        return false;
    }
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    f->write(signature, sizeof(signature));
    uchar ihdr[13] = {};
    putbe32(ihdr, uint(image.w));
    putbe32(ihdr + 4, uint(image.h));
    // 8 bits per channel. The three bytes after the colour type stay 0: deflate, the standard
    // filter set, no interlacing.
    ihdr[8] = 8;
    ihdr[9] = colourtypes[image.bpp];
    writepngchunk(f, "IHDR", ihdr, sizeof(ihdr));

    // IDAT: the length is written back once the deflated size is known.
    stream::offset lenpos = f->position();
    uchar word[4] = {};
    f->write(word, 4);
    f->write("IDAT", 4);
    // The checksum starts with the chunk type and grows with each piece of output. It does not
    // cover the length, so that can be filled in later without disturbing it.
    uint crc = uint(crc32(0, reinterpret_cast<const Bytef *>("IDAT"), 4));
    uint idatlen = 0;

    z_stream z;
    // Zeroed allocator fields make zlib use its own, and a null state lets deflateEnd run
    // harmlessly even when deflateInit failed.
    memset(&z, 0, sizeof(z));
    bool failed = deflateInit(&z, compresspng) != Z_OK;
    uchar out[4096];
    // Feeds the pending input to deflate and writes whatever comes out, adding it to the checksum
    // and the chunk length.
    auto pump = [&](int flush) -> bool
    {
        for(;;)
        {
            z.next_out = out;
            z.avail_out = sizeof(out);
            int err = deflate(&z, flush);
            // Z_BUF_ERROR only means that no progress was possible, for instance when the previous
            // call ended with the output exactly full.
            if(err != Z_OK && err != Z_STREAM_END && err != Z_BUF_ERROR) return false;
            uint n = uint(sizeof(out) - z.avail_out);
            if(n)
            {
                f->write(out, n);
                crc = uint(crc32(crc, out, n));
                idatlen += n;
            }
            // Room left in the output means all input was consumed; when finishing, only the end
            // of the stream counts. The caller may therefore reuse or drop its input once this
            // returns true.
            if(flush == Z_FINISH ? err == Z_STREAM_END : z.avail_out > 0) return true;
        }
    };
    size_t rowbytes = size_t(image.w) * image.bpp;
    for(int y = 0; y < image.h && !failed; y++)
    {
        // Each PNG row starts with a filter byte; 0 means the pixels follow unfiltered.
        uchar filter = 0;
        z.next_in = &filter;
        z.avail_in = 1;
        if(!pump(Z_NO_FLUSH)) { failed = true; break; }
        z.next_in = const_cast<Bytef *>(picturerow(image, y, bottomup));
        z.avail_in = uInt(rowbytes);
        if(!pump(Z_NO_FLUSH)) failed = true;
    }
    if(!failed)
    {
        z.next_in = nullptr;
        z.avail_in = 0;
        // Flushes what deflate still holds back, including the end of the stream and its checksum.
        failed = !pump(Z_FINISH);
    }
    deflateEnd(&z);
    if(failed)
    {
        f->close();
        delete f;
        conprintf(conmsgerror, "failed saving png to %s", name);
        return false;
    }
    stream::offset endpos = f->position();
    putbe32(word, idatlen);
    // Goes back to fill in the length, then returns to the end, where the checksum and IEND must
    // follow. This needs a stream that can seek.
    bool ok = lenpos >= 0 && endpos >= 0 && f->seek(lenpos) && f->write(word, 4) == 4 && f->seek(endpos);
    putbe32(word, crc);
    f->write(word, 4);
    writepngchunk(f, "IEND", nullptr, 0);
    // close stands first so that it runs even when an earlier step has failed.
    ok = f->close() && ok;
    delete f;
    if(!ok) conprintf(conmsgerror, "failed saving png to %s", name);
    return ok;
}

bool savebmp(const char *name, const imagebuffer &image, bool bottomup)
{
    if(image.compressed || !image.data || (image.bpp != 3 && image.bpp != 4))
    {
        conprintf(conmsgerror, "failed saving bmp to %s", name);
        return false;
    }
    uchar *flipped = nullptr;
    const uchar *pixels = image.data;
    int pitch = image.pitch;
    if(bottomup)
    {
        // SDL takes rows top first, so bottom-up images are copied into tightly packed rows in
        // picture order; others are used in place with their own pitch.
        pitch = image.w * image.bpp;
        flipped = static_cast<uchar *>(allocorexit(size_t(pitch) * image.h));
        for(int y = 0; y < image.h; y++) memcpy(flipped + size_t(y) * pitch, picturerow(image, y, true), pitch);
        pixels = flipped;
    }
    // The surface refers to the pixels without copying them, so they must outlive it; `flipped` is
    // freed only after the surface. The masks put red in the lowest byte, the first in memory on
    // little-endian machines.
    SDL_Surface *s = SDL_CreateRGBSurfaceFrom(const_cast<uchar *>(pixels), image.w, image.h, 8 * image.bpp, pitch,
                                              0xFF, 0xFF00, 0xFF0000, image.bpp == 4 ? 0xFF000000 : 0);
    bool ok = false;
    if(s)
    {
        if(stream *f = openanyfile(name, "wb"))
        {
            if(SDL_RWops *rw = streamrwops(f))
            {
                // The 0 tells SDL not to close the stream, and SDL_FreeRW frees just the wrapper,
                // so the file is closed and deleted here.
                ok = SDL_SaveBMP_RW(s, rw, 0) == 0;
                SDL_FreeRW(rw);
            }
            ok = f->close() && ok;
            delete f;
        }
        else
        {
            SDL_FreeSurface(s);
            free(flipped);
            conprintf(conmsgerror, "could not write to %s", name);
            return false;
        }
        SDL_FreeSurface(s);
    }
    free(flipped);
    if(!ok) conprintf(conmsgerror, "failed saving bmp to %s", name);
    return ok;
}

bool saveimage(const char *name, int format, const imagebuffer &image, bool bottomup)
{
    switch(format)
    {
        case imagetga: return savetga(name, image, bottomup);
        case imagepng: return savepng(name, image, bottomup);
        default: return savebmp(name, image, bottomup);
    }
}

// ---------------------------------------------------------------------------
// Normal-map tools

static bool loadrgb(const char *name, imagebuffer &image)
{
    // Channel counts are evened out here so that the tools below can read three bytes from every
    // pixel.
    if(!loadimagefile(name, image)) return false;
    forcergb(image);
    return true;
}

// Adds the vectors of two maps of equal size, the second at double weight, and writes the
// normalised result over the second file. It ends without saving when either map fails to load or
// the sizes differ.
static void mergenormalmaps(const char *first, const char *second)
{
    if(refusedinmapsettings("mergenormalmaps")) return;
    fixedstring firstname, secondname;
    copybounded(firstname, first);
    copybounded(secondname, second);
    normalizepath(firstname);
    normalizepath(secondname);
    imagebuffer a, b;
    if(!loadrgb(firstname, a) || !loadrgb(secondname, b) || a.w != b.w || a.h != b.h) return;
    imagebuffer out;
    out.init(a.w, a.h, 3);
    uchar *d = out.data;
    for(int y = 0; y < a.h; y++)
    {
        // Rows are found through the pitch, since the rows of a decoded image may be padded; the
        // output is tightly packed.
        const uchar *pa = a.data + size_t(y) * a.pitch, *pb = b.data + size_t(y) * b.pitch;
        for(int x = 0; x < a.w; x++, pa += a.bpp, pb += b.bpp, d += 3)
        {
            float n[3], len = 0;
            for(int c = 0; c < 3; c++)
            {
                // Bytes 0..255 become -1..1. First (128, 128, 255) and second (255, 128, 128) sum
                // to about (2.00, 0.01, 1.01), which is stored as (241, 128, 184).
                n[c] = (pa[c] * (2 / 255.0f) - 1) + 2 * (pb[c] * (2 / 255.0f) - 1);
                len += n[c] * n[c];
            }
            len = sqrtf(len);
            // Maps -1..1 back to 0..255. When the two vectors cancel out, the length is 0 and each
            // channel becomes 127 instead of dividing by zero.
            for(int c = 0; c < 3; c++) d[c] = uchar(int(((len > 0 ? n[c] / len : 0) + 1) * 127.5f));
        }
    }
    // The extension of the second name selects the format, with TGA for names without a known one.
    saveimage(secondname, imageformat(secondname, imagetga), out);
}
COMMAND(mergenormalmaps, "ss");

// Copies a normal map with its green channel inverted, which turns the y axis of its vectors
// around.
static void flipnormalmapy(const char *output, const char *input)
{
    if(refusedinmapsettings("flipnormalmapy")) return;
    imagebuffer in;
    if(!loadrgb(input, in)) return;
    imagebuffer out;
    out.init(in.w, in.h, 3);
    uchar *d = out.data;
    for(int y = 0; y < in.h; y++)
    {
        const uchar *s = in.data + size_t(y) * in.pitch;
        for(int x = 0; x < in.w; x++, s += in.bpp, d += 3)
        {
            d[0] = s[0];
            // Negates y in byte form: 0 and 255 change places and 128 becomes 127, so running it
            // twice restores the values.
            d[1] = uchar(255 - s[1]);
            d[2] = s[2];
        }
    }
    saveimage(output, imageformat(output, imagetga), out);
}
COMMAND(flipnormalmapy, "ss");
