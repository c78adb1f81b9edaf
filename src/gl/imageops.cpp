// Pixel work: rescaling, blurs, normal maps, reorientation (plain and
// block-compressed) and the per-pixel colour operations of image commands.
//
// Each pixel loop is a template over the pixel size (and blur radius), so
// the inner loops run with fixed channel counts.
#include "gl/gl.h"
#include "gl/image.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// scaleimage

// Exact halving; dst may be src (the row being written never passes the rows
// still to be read).
template<int B> static void halveimage(const uchar *src, int sw, int sh, int stride, uchar *dst)
{
    // Callers guarantee that sw and sh are exactly twice dw and dh. The output is tightly packed
    // at dw * B bytes per row, whatever the source stride.
    int dw = sw / 2, dh = sh / 2;
    for(int y = 0; y < dh; y++)
    {
        // Row y of the output starts at or before row 2y of the source as long as stride is at
        // least sw * B, which is what makes working in place possible. The average truncates: 10,
        // 11, 11 and 11 sum to 43 and give 10.
        const uchar *r0 = src + size_t(2 * y) * stride, *r1 = r0 + stride;
        uchar *d = dst + size_t(y) * dw * B;
        for(int x = 0; x < dw; x++, r0 += 2 * B, r1 += 2 * B, d += B)
            for(int c = 0; c < B; c++) d[c] = uchar((r0[c] + r0[B + c] + r1[c] + r1[B + c]) >> 2);
    }
}

// Rounds down, and gives 0 for both 0 and 1; shrinkimage passes exact powers of two, so nothing is
// lost there.
static int log2of(uint n)
{
    int k = 0;
    while(n > 1) { n >>= 1; k++; }
    return k;
}

// Power-of-two shrink: block sums shifted by the block's log2 area.
template<int B> static void shrinkimage(const uchar *src, int sw, int sh, int stride, uchar *dst, int dw, int dh)
{
    // All four sides must be powers of two with dw <= sw and dh <= sh, so both ratios are whole
    // powers of two and a shift can replace the division. Going from 256x64 to 64x32 gives blocks
    // of 4x2, hence a shift of 2 + 1 = 3 for 8 samples. Equal sizes give a shift of 0 and simply
    // copy the pixels into packed rows.
    int wfrac = sw / dw, hfrac = sh / dh, shift = log2of(wfrac) + log2of(hfrac);
    for(int y = 0; y < dh; y++)
    {
        uchar *d = dst + size_t(y) * dw * B;
        for(int x = 0; x < dw; x++, d += B)
        {
            uint t[B] = {};
            for(int j = 0; j < hfrac; j++)
            {
                const uchar *s = src + size_t(y * hfrac + j) * stride + size_t(x * wfrac) * B;
                for(int i = 0; i < wfrac; i++, s += B)
                    for(int c = 0; c < B; c++) t[c] += s[c];
            }
            for(int c = 0; c < B; c++) d[c] = uchar(t[c] >> shift);
        }
    }
}

// Area resampling in 12-bit fixed point: every destination pixel is the
// average of its footprint, partial source pixels weighted by their cover.
// The footprint's weights add up to sx x sy exactly; the weighted sums stay
// wide and are divided once at the end, by multiplying with the reciprocal
// rounded up, so that a uniform image comes back unchanged at any ratio.
template<int B> static void scalearea(const uchar *src, uint sw, uint sh, uint stride, uchar *dst, uint dw, uint dh)
{
    // The step per destination pixel is in 1/4096ths of a source pixel, rounded down so that the
    // last footprint cannot run past the source. Going from 3 to 2 columns gives sx = 6144, or 1.5
    // pixels.
    uint64_t sx = uint64_t(sw) * 4096 / dw, sy = uint64_t(sh) * 4096 / dh;
    // The step becomes zero when a side grows more than 4096 times; dst is then left unwritten,
    // since the reciprocal below would divide by zero.
    if(!sx || !sy) return;
    uint64_t area = sx * sy;
    int shift = 0;
    while((uint64_t(1) << shift) <= area * 255) shift++;
    // For 3x1 to 2x1, area is 6144 * 4096, shift is 33 and recip is 341.33 rounded up to 342. A
    // uniform 255 then comes out as 255.498 and truncates to 255, where 341 would have given 254.
    // Choosing 2^shift above area * 255 keeps the excess from rounding up below one whole step.
    // The product of sum and reciprocal can exceed 64 bits at strong reductions, hence the wide
    // type.
    typedef unsigned __int128 wide;
    wide recip = ((wide(1) << shift) + area - 1) / area;

    for(uint y = 0; y < dh; y++)
    {
        // y1 is the last position inside the footprint, not one past it, so a footprint ending
        // exactly on a pixel border does not touch the next source row with zero cover.
        uint64_t y0 = y * sy, y1 = y0 + sy - 1;
        uint rows = uint((y1 >> 12) - (y0 >> 12));   // rows after the first
        // When the footprint lies within one source row, its cover is the whole step sy and lasth
        // goes unused, because the loop tests j == 0 first. Otherwise the first row counts from y0
        // to its lower border.
        uint64_t firsth = rows ? 4096 - (y0 & 4095) : sy, lasth = (y1 & 4095) + 1;
        const uchar *ysrc = src + size_t(y0 >> 12) * stride;
        uchar *d = dst + size_t(y) * dw * B;
        for(uint x = 0; x < dw; x++, d += B)
        {
            // The same split as for rows. With sx = 6144, pixel 0 spans 0 to 6143 and takes
            // weights 4096 and 2048 from columns 0 and 1; pixel 1 spans 6144 to 12287 and takes
            // 2048 and 4096 from columns 1 and 2. Both add up to sx.
            uint64_t x0 = x * sx, x1 = x0 + sx - 1;
            uint cols = uint((x1 >> 12) - (x0 >> 12));
            uint64_t firstw = cols ? 4096 - (x0 & 4095) : sx, lastw = (x1 & 4095) + 1;
            const uchar *row = ysrc + size_t(x0 >> 12) * B;
            uint64_t t[B] = {};
            for(uint j = 0; j <= rows; j++, row += stride)
            {
                uint64_t weight = j == 0 ? firsth : j == rows ? lasth : 4096;
                for(int c = 0; c < B; c++)
                {
                    uint64_t r = row[c] * firstw;
                    // With cols at 0, firstw already holds the full width, so adding a last column
                    // would count a pixel twice. Columns strictly between the ends are covered
                    // whole; they are summed first and multiplied by 4096 once.
                    if(cols)
                    {
                        uint64_t inner = 0;
                        for(uint k = 1; k < cols; k++) inner += row[k * B + c];
                        r += inner * 4096 + row[cols * B + c] * lastw;
                    }
                    t[c] += r * weight;
                }
            }
            for(int c = 0; c < B; c++)
            {
                uint64_t v = uint64_t((wide(t[c]) * recip) >> shift);
                d[c] = uchar(minimum(v, uint64_t(255)));
            }
        }
    }
}

// 1 counts as a power of two; zero and negative numbers do not.
static bool ispow2(int n) { return n > 0 && !(n & (n - 1)); }

// Picks the cheapest method that is exact for the ratio. 300x200 to 150x100 is halved, 256x256 to
// 64x128 goes through block sums, and 300x200 to 200x100 needs area resampling. The tests on dw <=
// sw and dh <= sh send every enlargement to scalearea, which repeats or mixes source pixels by
// cover instead of interpolating between them.
template<int B> static void scaleimageof(const uchar *src, int sw, int sh, int stride, uchar *dst, int dw, int dh)
{
    if(sw == dw * 2 && sh == dh * 2) halveimage<B>(src, sw, sh, stride, dst);
    else if(ispow2(sw) && ispow2(sh) && ispow2(dw) && ispow2(dh) && dw <= sw && dh <= sh)
        shrinkimage<B>(src, sw, sh, stride, dst, dw, dh);
    else scalearea<B>(src, sw, sh, stride, dst, dw, dh);
}

// A pitch of 0 means tightly packed source rows. The output is always packed at dw * bpp bytes per
// row, so dst must hold dw * dh * bpp bytes. Sizes that are not positive, and pixel sizes other
// than 1 to 4, leave dst untouched.
void scaleimage(const uchar *src, int sw, int sh, int bpp, int pitch, uchar *dst, int dw, int dh)
{
    if(sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    if(!pitch) pitch = sw * bpp;
    switch(bpp)
    {
        case 1: scaleimageof<1>(src, sw, sh, pitch, dst, dw, dh); break;
        case 2: scaleimageof<2>(src, sw, sh, pitch, dst, dw, dh); break;
        case 3: scaleimageof<3>(src, sw, sh, pitch, dst, dw, dh); break;
        case 4: scaleimageof<4>(src, sw, sh, pitch, dst, dw, dh); break;
    }
}

// ---------------------------------------------------------------------------
// Blurs

static const int blurkernel1[3][3] = {{16, 32, 16}, {32, 64, 32}, {16, 32, 16}};
// The weights of each kernel add up to 256 (here the rows give 29 + 50 + 98 + 50 + 29). blurof's
// shift by 8 and the 32640 in blurnormals both depend on that total, so a changed weight must be
// balanced by another.
static const int blurkernel2[5][5] = {
    {5, 5, 9, 5, 5}, {5, 10, 20, 10, 5}, {9, 20, 40, 20, 9}, {5, 10, 20, 10, 5}, {5, 5, 9, 5, 5}
};

// Shifts the offsets from -R..R to table indices from 0. Any R other than 1 reads the 5x5 table,
// so only 1 and 2 are meaningful.
template<int R> static int blurweight(int dy, int dx)
{
    return R == 1 ? blurkernel1[dy + 1][dx + 1] : blurkernel2[dy + 2][dx + 2];
}

// Kernel sums of the three colour channels at (x, y), edges clamped.
template<int B, int R> static void blursums(const uchar *src, int w, int h, int stride, int x, int y, int sum[3])
{
    // Reads three channels at each position, so B must be at least 3. Clamping the coordinates
    // repeats the border pixels, which keeps the total weight at 256 even at the corners and in
    // images smaller than the kernel.
    sum[0] = sum[1] = sum[2] = 0;
    for(int dy = -R; dy <= R; dy++)
    {
        const uchar *row = src + size_t(clampvalue(y + dy, 0, h - 1)) * stride;
        for(int dx = -R; dx <= R; dx++)
        {
            const uchar *p = row + size_t(clampvalue(x + dx, 0, w - 1)) * B;
            int k = blurweight<R>(dy, dx);
            sum[0] += k * p[0];
            sum[1] += k * p[1];
            sum[2] += k * p[2];
        }
    }
}

template<int B, int R> static void blurof(int w, int h, uchar *dst, const uchar *src, int margin, int stride)
{
    // The margin is left out of the output altogether: dst advances only for written pixels and
    // receives (w - 2 * margin) x (h - 2 * margin) of them, packed. The margin pixels still serve
    // as neighbours. src and dst must not overlap, because later pixels read source values around
    // those already written.
    for(int y = margin; y < h - margin; y++)
        for(int x = margin; x < w - margin; x++, dst += B)
        {
            int sum[3];
            blursums<B, R>(src, w, h, stride, x, y, sum);
            for(int c = 0; c < 3; c++) dst[c] = uchar(sum[c] >> 8);
            // Alpha is carried over from the centre pixel unblurred.
            if(B == 4) dst[3] = src[size_t(y) * stride + size_t(x) * B + 3];
        }
}

// Only two strengths exist: a radius of 2 or more uses the 5x5 kernel, and anything lower,
// including 0, uses the 3x3 one. Pixel sizes other than 3 and 4 write nothing to dst.
void blurimage(int radius, int bpp, int w, int h, uchar *dst, const uchar *src, int margin, int pitch)
{
    if(!pitch) pitch = w * bpp;
    bool wide = radius >= 2;
    switch(bpp)
    {
        case 3:
            if(wide) blurof<3, 2>(w, h, dst, src, margin, pitch);
            else blurof<3, 1>(w, h, dst, src, margin, pitch);
            break;
        case 4:
            if(wide) blurof<4, 2>(w, h, dst, src, margin, pitch);
            else blurof<4, 1>(w, h, dst, src, margin, pitch);
            break;
    }
}

// Normal vectors (127.5 meaning 0) blurred and brought back to unit length.
// A sum that cancels out keeps the centre vector.
template<int R> static void blurnormals(int w, int h, uchar *dst, const uchar *src, int margin)
{
    for(int y = margin; y < h - margin; y++)
        for(int x = margin; x < w - margin; x++, dst += 3)
        {
            int sum[3];
            blursums<3, R>(src, w, h, w * 3, x, y, sum);
            float v[3], len = 0;
            for(int c = 0; c < 3; c++)
            {
                // 32640 is 127.5 * 256, the kernel sum of a zero component. The remaining factor
                // of 256 needs no removal, since dividing by the length cancels it.
                v[c] = float(sum[c] - 32640);
                len += v[c] * v[c];
            }
            len = sqrtf(len);
            const uchar *centre = src + (size_t(y) * w + x) * 3;
            // Maps -1..1 back to 0..255 around 127.5. The test on len avoids a division by zero
            // when all three sums are exactly 32640.
            for(int c = 0; c < 3; c++) dst[c] = len > 0 ? uchar(int(v[c] * 127.5f / len + 127.5f)) : centre[c];
        }
}

// Source rows must be packed at w * 3 bytes, as there is no pitch argument; the margin is left out
// of dst as in blurof.
void blurrgbradius1(int w, int h, uchar *dst, const uchar *src, int margin) { blurnormals<1>(w, h, dst, src, margin); }
void blurrgbradius2(int w, int h, uchar *dst, const uchar *src, int margin) { blurnormals<2>(w, h, dst, src, margin); }

// ---------------------------------------------------------------------------
// imagebuffer operations

static inline uchar *pixelrow(imagebuffer &image, int y) { return image.data + size_t(y) * image.pitch; }
static inline const uchar *pixelrow(const imagebuffer &image, int y) { return image.data + size_t(y) * image.pitch; }

// The result goes to a separate buffer that replaces the image at the end. scaleimage writes
// packed rows, so this relies on init giving a pitch of w * bpp here; the other operations that
// walk an output with a running pointer rely on the same.
void rescaleimage(imagebuffer &image, int w, int h)
{
    if(image.compressed || !image.data || w <= 0 || h <= 0) return;
    imagebuffer scaled;
    scaled.init(w, h, image.bpp);
    scaleimage(image.data, image.w, image.h, image.bpp, image.pitch, scaled.data, w, h);
    image.replace(scaled);
}

void imageblur(imagebuffer &image, int radius, int passes)
{
    if(image.compressed || (image.bpp != 3 && image.bpp != 4)) return;
    // Each pass blurs the result of the one before, so more passes spread wider than the kernel.
    // With margin 0 the size stays the same, and zero or negative passes leave the image as it
    // was.
    for(int i = 0; i < passes; i++)
    {
        imagebuffer blurred;
        blurred.init(image.w, image.h, image.bpp);
        blurimage(radius, image.bpp, image.w, image.h, blurred.data, image.data, 0, image.pitch);
        image.replace(blurred);
    }
}

void imagenormalmap(imagebuffer &image, int emphasis)
{
    if(image.compressed || !image.data) return;
    // Keeps the division for z valid, and z above zero in turn keeps len above zero on flat areas.
    if(emphasis < 1) emphasis = 1;
    imagebuffer normals;
    normals.init(image.w, image.h, 3);
    int w = image.w, h = image.h;
    // The first channel is the height. Coordinates wrap around, so the map tiles without a seam;
    // adding w or h first keeps -1 from giving a negative remainder.
    auto height = [&](int x, int y) { return int(pixelrow(image, (y + h) % h)[size_t((x + w) % w) * image.bpp]); };
    float z = 255.0f / emphasis;
    uchar *d = normals.data;
    for(int y = 0; y < h; y++)
        for(int x = 0; x < w; x++, d += 3)
        {
            // The slope is the difference of the two opposite neighbours, and a greater emphasis
            // shrinks z and so tilts the normal more. A drop of 255 along x at emphasis 1 gives nx
            // = nz = 0.707, stored as 217, 127, 217; a flat area gives 127, 127, 255.
            float nx = float(height(x - 1, y) - height(x + 1, y)), ny = float(height(x, y - 1) - height(x, y + 1));
            float len = sqrtf(nx * nx + ny * ny + z * z);
            nx /= len;
            ny /= len;
            float nz = z / len;
            d[0] = uchar(int((nx + 1) * 127.5f));
            d[1] = uchar(int((ny + 1) * 127.5f));
            d[2] = uchar(int(nz * 127.5f + 127.5f));
        }
    image.replace(normals);
}

// Plain reorientation; normal maps also turn their vectors.
template<int B> static void reorientplain(const imagebuffer &src, imagebuffer &dst, bool flipx, bool flipy, bool swapxy, bool normals)
{
    int w = src.w, h = src.h;
    for(int y = 0; y < h; y++)
    {
        const uchar *s = pixelrow(src, y);
        // Flips act on source coordinates and the swap comes last. In a 4x2 image with flipy and
        // swapxy, pixel (3, 0) becomes nx = 3, ny = 1 and lands in row 3, column 1, so dst must be
        // 2 wide and 4 high.
        int ny = flipy ? h - 1 - y : y;
        for(int x = 0; x < w; x++, s += B)
        {
            int nx = flipx ? w - 1 - x : x;
            uchar *d = swapxy ? pixelrow(dst, nx) + size_t(ny) * B : pixelrow(dst, ny) + size_t(nx) * B;
            memcpy(d, s, B);
            if(normals && B >= 3)
            {
                // 255 - v negates a component stored around 127.5. The order matches that of the
                // coordinates: negate along the source axes, then exchange x and y.
                if(flipx) d[0] = uchar(255 - d[0]);
                if(flipy) d[1] = uchar(255 - d[1]);
                if(swapxy) swapvalues(d[0], d[1]);
            }
        }
    }
}

// Index fields of compressed blocks: 16 texels of `bits` bits each, starting
// `shift` bits into the little-endian 64-bit word at the block offset.
static void permuteindices(uchar *block, int shift, int bits, bool flipx, bool flipy, bool swapxy)
{
    // Assembling the word byte by byte gives the same result on any host byte order.
    uint64_t word = 0;
    for(int i = 0; i < 8; i++) word |= uint64_t(block[i]) << (8 * i);
    // Only the index fields are cleared in out, so the endpoint values below `shift` survive
    // unchanged. Reading from word and writing to out keeps a moved index from overwriting one not
    // yet read.
    uint64_t mask = (uint64_t(1) << bits) - 1, out = word;
    for(int k = 0; k < 16; k++) out &= ~(mask << (shift + k * bits));
    for(int i = 0; i < 4; i++)
        for(int j = 0; j < 4; j++)
        {
            // The same mapping as in reorientplain, on a 4x4 grid. With flipx alone and 2-bit
            // fields from bit 32, texel 0 moves to place 3, so bits 32-33 go to bits 38-39.
            int ni = flipy ? 3 - i : i, nj = flipx ? 3 - j : j;
            int to = swapxy ? nj * 4 + ni : ni * 4 + nj;
            uint64_t v = (word >> (shift + (i * 4 + j) * bits)) & mask;
            out |= v << (shift + to * bits);
        }
    for(int i = 0; i < 8; i++) block[i] = uchar(out >> (8 * i));
}

// The kinds of sub-block: 2-bit indices after 32 bits of endpoint colours, sixteen 4-bit alpha
// values with no endpoints, and 3-bit indices after two 8-bit endpoints. In each case the 16
// fields end exactly at bit 64.
enum { colourindices, alpha4indices, alpha3indices };

// How a block of each compressed format is laid out: up to two 8-byte
// sub-blocks and the kind of each.
static int blocklayout(GLenum format, int kinds[2])
{
    // Returns the number of sub-blocks and fills that many entries of kinds. A result of 0 marks a
    // format whose blocks cannot be rearranged here, and imagereorient then leaves the image
    // alone.
    switch(format)
    {
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: kinds[0] = colourindices; return 1;
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: kinds[0] = alpha4indices; kinds[1] = colourindices; return 2;
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: kinds[0] = alpha3indices; kinds[1] = colourindices; return 2;
        case GL_COMPRESSED_RED_RGTC1:
        case GL_COMPRESSED_LUMINANCE_LATC1_EXT: kinds[0] = alpha3indices; return 1;
        case GL_COMPRESSED_RG_RGTC2:
        case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT: kinds[0] = kinds[1] = alpha3indices; return 2;
        default: return 0;
    }
}

static void reorientcompressed(const imagebuffer &src, imagebuffer &dst, bool flipx, bool flipy, bool swapxy)
{
    int kinds[2];
    int subblocks = blocklayout(src.compressed, kinds);
    // For a compressed image bpp is the size of a block in bytes, not of a pixel.
    int bsize = src.bpp;
    const uchar *s = src.data;
    uchar *d = dst.data;
    for(int level = 0, lw = src.w, lh = src.h; level < src.levels; level++)
    {
        // Halving takes the shorter side to 0 before the longer one reaches 1, so it is held at 1:
        // 8x2 is followed by 4x1, 2x1 and 1x1.
        lw = maximum(lw, 1);
        lh = maximum(lh, 1);
        int bw = (lw + 3) / 4, bh = (lh + 3) / 4;
        for(int by = 0; by < bh; by++)
            for(int bx = 0; bx < bw; bx++, s += bsize)
            {
                int nx = flipx ? bw - 1 - bx : bx, ny = flipy ? bh - 1 - by : by;
                // After a swap the block grid is bh wide. With 4x2 blocks and swapxy alone, block
                // (3, 0) goes to index 3 * 2 + 0 = 6. Moving whole blocks is only half the work;
                // the texels inside each are rearranged below.
                uchar *block = d + size_t(swapxy ? nx * bh + ny : ny * bw + nx) * bsize;
                memcpy(block, s, bsize);
                // The size test keeps permuteindices, which rewrites 8 bytes, inside the block
                // even if bsize is smaller than the format's layout.
                for(int k = 0; k < subblocks && (k + 1) * 8 <= bsize; k++)
                {
                    uchar *sub = block + k * 8;
                    switch(kinds[k])
                    {
                        case colourindices: permuteindices(sub, 32, 2, flipx, flipy, swapxy); break;
                        case alpha4indices: permuteindices(sub, 0, 4, flipx, flipy, swapxy); break;
                        case alpha3indices: permuteindices(sub, 16, 3, flipx, flipy, swapxy); break;
                    }
                }
            }
        // Levels lie one after another, and a swap does not change a level's byte count. s has
        // already moved on block by block, while d must stay at the start of the level until all
        // its blocks are placed.
        d += size_t(bw) * bh * bsize;
        if(lw == 1 && lh == 1) break;
        lw >>= 1;
        lh >>= 1;
    }
}

// A textype of 3 makes the plain path turn the stored vectors along with the pixels, for 3 and 4
// channels only. The compressed path ignores textype and only moves texels. An unsupported format
// or pixel size returns before replace, leaving the image unchanged.
void imagereorient(imagebuffer &image, bool flipx, bool flipy, bool swapxy, int textype)
{
    if(!image.data || (!flipx && !flipy && !swapxy)) return;
    imagebuffer turned;
    int nw = swapxy ? image.h : image.w, nh = swapxy ? image.w : image.h;
    if(image.compressed)
    {
        int kinds[2];
        if(!blocklayout(image.compressed, kinds)) return;
        turned.init(nw, nh, image.bpp, image.levels, image.align, image.compressed);
        reorientcompressed(image, turned, flipx, flipy, swapxy);
    }
    else
    {
        turned.init(nw, nh, image.bpp);
        bool normals = textype == 3;
        switch(image.bpp)
        {
            case 1: reorientplain<1>(image, turned, flipx, flipy, swapxy, false); break;
            case 2: reorientplain<2>(image, turned, flipx, flipy, swapxy, false); break;
            case 3: reorientplain<3>(image, turned, flipx, flipy, swapxy, normals); break;
            case 4: reorientplain<4>(image, turned, flipx, flipy, swapxy, normals); break;
            default: return;
        }
    }
    image.replace(turned);
}

void imagerotate(imagebuffer &image, int n, int textype)
{
    // With row 0 at the top, 1 to 3 are clockwise turns by 90, 180 and 270 degrees, 4 and 5 mirror
    // left-right and top-bottom, and 6 and 7 mirror about the two diagonals. For 1, the top left
    // pixel gets ny = h - 1, nx = 0 and ends at the top right. Entry 0 changes nothing, and other
    // numbers are ignored.
    static const bool orientations[8][3] = {
        {false, false, false}, {false, true, true}, {true, true, false}, {true, false, true},
        {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}
    };
    if(n < 1 || n > 7) return;
    imagereorient(image, orientations[n][0], orientations[n][1], orientations[n][2], textype);
}

void imageoffset(imagebuffer &image, int dx, int dy)
{
    if(image.compressed || !image.data || image.w <= 0 || image.h <= 0) return;
    // Negative offsets count as 0 and large ones wrap: 11 on a width of 8 is 3.
    dx = maximum(dx, 0) % image.w;
    dy = maximum(dy, 0) % image.h;
    if(!dx && !dy) return;
    imagebuffer moved;
    moved.init(image.w, image.h, image.bpp);
    size_t b = size_t(image.bpp), rowbytes = size_t(image.w) * b;
    for(int y = 0; y < image.h; y++)
    {
        const uchar *s = pixelrow(image, y);
        uchar *d = pixelrow(moved, (y + dy) % image.h);
        // Content moves right and down, and what leaves one edge comes back at the other. With a
        // width of 8 and dx = 3, columns 0-4 go to 3-7 and columns 5-7 to 0-2.
        memcpy(d + dx * b, s, rowbytes - dx * b);
        memcpy(d, s + rowbytes - dx * b, dx * b);
    }
    image.replace(moved);
}

void imagemix(imagebuffer &image, int c0, int c1, int c2, int c3)
{
    if(image.compressed || !image.data) return;
    int picks[4] = {c0, c1, c2, c3};
    // A channel the image does not have is absent, like a missing argument.
    for(int &p : picks) if(p >= image.bpp) p = -1;
    if(picks[0] < 0) return;
    // The list ends at the first absent channel, so later picks are dropped. On a 3-channel image
    // the picks 2, 1, 3, 0 give two channels, 2 and 1, because 3 does not exist there. Without a
    // valid first pick the image is left alone.
    int count = picks[1] < 0 ? 1 : picks[2] < 0 ? 2 : picks[3] < 0 ? 3 : 4;
    imagebuffer mixed;
    mixed.init(image.w, image.h, count);
    uchar *d = mixed.data;
    for(int y = 0; y < image.h; y++)
    {
        const uchar *s = pixelrow(image, y);
        for(int x = 0; x < image.w; x++, s += image.bpp)
            for(int k = 0; k < count; k++) *d++ = s[picks[k]];
    }
    image.replace(mixed);
}

// Works in place and overwrites channel `to`; both channels must exist, or nothing happens.
void imagedup(imagebuffer &image, int from, int to)
{
    if(image.compressed || !image.data || from == to) return;
    if(from < 0 || to < 0 || from >= image.bpp || to >= image.bpp) return;
    for(int y = 0; y < image.h; y++)
    {
        uchar *p = pixelrow(image, y);
        for(int x = 0; x < image.w; x++, p += image.bpp) p[to] = p[from];
    }
}

// A new image whose pixels are `count` bytes built from each source pixel.
template<class F> static void remapchannels(imagebuffer &image, int count, F fill)
{
    // fill gets pointers into two separate buffers and must set all `count` bytes. image.bpp stays
    // the source's pixel size until replace at the end.
    imagebuffer out;
    out.init(image.w, image.h, count);
    uchar *d = out.data;
    for(int y = 0; y < image.h; y++)
    {
        const uchar *s = pixelrow(image, y);
        for(int x = 0; x < image.w; x++, s += image.bpp, d += count) fill(s, d);
    }
    image.replace(out);
}

void imagegrey(imagebuffer &image)
{
    if(image.compressed || !image.data) return;
    // Grey is the first channel as it stands, not a weighted brightness: 200, 10, 10 becomes 200.
    // Four channels become two, keeping alpha; images of one or two channels are unchanged.
    if(image.bpp == 3) remapchannels(image, 1, [](const uchar *s, uchar *d) { d[0] = s[0]; });
    else if(image.bpp == 4) remapchannels(image, 2, [](const uchar *s, uchar *d) { d[0] = s[0]; d[1] = s[3]; });
}

void expandgrey(imagebuffer &image)
{
    // Alpha survives here: two channels become four, whereas forcergb turns them into three.
    if(image.compressed || !image.data) return;
    if(image.bpp == 1) remapchannels(image, 3, [](const uchar *s, uchar *d) { d[0] = d[1] = d[2] = s[0]; });
    else if(image.bpp == 2)
        remapchannels(image, 4, [](const uchar *s, uchar *d) { d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; });
}

void forcergb(imagebuffer &image)
{
    if(image.compressed || !image.data) return;
    // The alpha of a two-channel image is dropped, but a four-channel image is not touched and
    // keeps its own.
    if(image.bpp == 1 || image.bpp == 2) remapchannels(image, 3, [](const uchar *s, uchar *d) { d[0] = d[1] = d[2] = s[0]; });
}

void imagepremul(imagebuffer &image)
{
    if(image.compressed || !image.data) return;
    if(image.bpp != 2 && image.bpp != 4) return;
    // The last channel is alpha, and `colours` is both its index and the number of channels before
    // it. The loop stops short of it, so every colour is multiplied by the same value: 200 with
    // alpha 128 gives 100. Calling this twice darkens the image twice.
    int colours = image.bpp - 1;
    for(int y = 0; y < image.h; y++)
    {
        uchar *p = pixelrow(image, y);
        for(int x = 0; x < image.w; x++, p += image.bpp)
            for(int c = 0; c < colours; c++) p[c] = uchar(p[c] * p[colours] / 255);
    }
}

// Clamping comes before the conversion, since a value outside 0-255 would otherwise wrap around.
// Fractions are cut off, not rounded.
static inline uchar clampbyte(float v) { return uchar(int(clampvalue(v, 0.0f, 255.0f))); }

// Applies f(value, channel) to the first `channels` channels of every pixel.
template<class F> static void eachchannel(imagebuffer &image, int channels, F f)
{
    for(int y = 0; y < image.h; y++)
    {
        // f receives a pointer to the whole pixel, and results are stored at once, so at channel c
        // the channels before it already hold new values.
        uchar *p = pixelrow(image, y);
        for(int x = 0; x < image.w; x++, p += image.bpp)
            for(int c = 0; c < channels; c++) p[c] = f(p, c);
    }
}

// The comparison is exact, so components that differ by the slightest amount count as coloured.
static bool isgrey(const vec3f &c) { return c.x == c.y && c.y == c.z; }

void imagemad(imagebuffer &image, const vec3f &mul, const vec3f &add)
{
    if(image.compressed || !image.data) return;
    // A one-value pixel cannot hold a tint, so grey images are expanded first; the channel count
    // on the next line must be taken after this. mul is a plain factor and add is in units of full
    // brightness: 100 with mul 1.5 and add 0.1 gives 175.
    if(image.bpp < 3 && (!isgrey(mul) || !isgrey(add))) expandgrey(image);
    eachchannel(image, minimum(image.bpp, 3), [&](const uchar *p, int c) { return clampbyte(p[c] * mul[c] + add[c] * 255); });
}

void imagecolorify(imagebuffer &image, const vec3f &color, vec3f weights)
{
    if(image.compressed || !image.data || image.bpp < 3) return;
    // All-zero weights stand for the default ones, which add up to 1 and favour green.
    if(weights.x == 0 && weights.y == 0 && weights.z == 0) weights = vec3f(0.21f, 0.72f, 0.07f);
    for(int y = 0; y < image.h; y++)
    {
        uchar *p = pixelrow(image, y);
        for(int x = 0; x < image.w; x++, p += image.bpp)
        {
            // The brightness is taken before any channel is overwritten. With the default weights,
            // 100, 200, 50 gives 168.5, and the colour 1, 0.5, 0 turns that into 168, 84, 0.
            float l = p[0] * weights.x + p[1] * weights.y + p[2] * weights.z;
            for(int c = 0; c < 3; c++) p[c] = clampbyte(l * color[c]);
        }
    }
}

void imagecolormask(imagebuffer &image, const vec3f &color, const vec3f &second)
{
    if(image.compressed || !image.data || image.bpp != 4) return;
    remapchannels(image, 3, [&](const uchar *s, uchar *d)
    {
        // Alpha scaled to 0-1 chooses the tint: `second` at 0, `color` at 255, a linear mix
        // between. The tint multiplies the pixel's own colour, and alpha is not kept in the
        // 3-channel result.
        float a = 0.003921569f * s[3];
        for(int c = 0; c < 3; c++) d[c] = clampbyte(((color[c] - second[c]) * a + second[c]) * s[c]);
    });
}

void imageagrad(imagebuffer &image, float x1, float y1, float x2, float y2)
{
    if(image.compressed || !image.data || (image.bpp != 2 && image.bpp != 4)) return;
    int last = image.bpp - 1;
    // The maximum avoids a division by zero in images one pixel wide or high.
    float du = 1.0f / maximum(1, image.w - 1), dt = 1.0f / maximum(1, image.h - 1);
    for(int y = 0; y < image.h; y++)
    {
        uchar *p = pixelrow(image, y);
        // t runs upwards, from 1 in the first row to 0 in the last, while u runs from 0 at the
        // left to 1 at the right.
        float t = 1 - y * dt;
        // The factor is 1 at y1, falls to 0 at y2 and is clamped beyond them; equal ends switch
        // the fade off along this axis and avoid dividing by zero.
        float vf = y1 == y2 ? 1 : clampvalue((y2 - t) / (y2 - y1), 0.0f, 1.0f);
        for(int x = 0; x < image.w; x++, p += image.bpp)
        {
            float u = x * du;
            float hf = x1 == x2 ? 1 : clampvalue((x2 - u) / (x2 - x1), 0.0f, 1.0f);
            // The fades multiply the alpha already there. In an image 5 wide with x1 = 0, x2 = 1
            // and no vertical fade, column 1 has hf = 0.75, so an alpha of 200 becomes 150.
            p[last] = uchar(int(hf * p[last] * vf));
        }
    }
}
