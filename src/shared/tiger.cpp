/*
 * Computes a 192-bit digest by folding 64-byte blocks into three state words. The first tigerhash
 * call builds the lookup tables, then feeds whole blocks and one or two padded ones to
 * tigercompress. That runs three passes of eight rounds, remixing the block's words between
 * passes. The table builder itself calls tigercompress on the half-shuffled tables, so the two
 * depend on each other. The hex form is made from the finished digest words.
 */
#include "shared/tiger.h"

#include <cstring>

namespace
{
    // Four boxes of 256 words in one table: box 1 at 0, box 2 at 256, box 3 at
    // 512, box 4 at 768. Built once, kept for the life of the program.
    uint64_t sboxes[1024];
    bool sboxesbuilt = false;

    const uint64_t initialstate[3] = { 0x0123456789abcdefULL, 0xfedcba9876543210ULL, 0xf096a5b4c3b2e187ULL };

    // The text the algorithm's authors stir the boxes with; exactly 64 bytes.
    const char generationtext[65] = "Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham";

    // Both branches give the same word, and memcpy lets p have any alignment.
    inline uint64_t loadword(const uchar *p)
    {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        uint64_t w;
        memcpy(&w, p, 8);
        return w;
#else
        uint64_t w = 0;
        for(int i = 7; i >= 0; i--) w = (w << 8) | p[i];
        return w;
#endif
    }

    inline void storeword(uchar *p, uint64_t w)
    {
        for(int i = 0; i < 8; i++) p[i] = uchar(w >> (8 * i));
    }

    const uint64_t *const t1 = sboxes, *const t2 = sboxes + 256, *const t3 = sboxes + 512, *const t4 = sboxes + 768;

    // The even-numbered bytes of c pick the words subtracted from a, the odd-numbered ones those
    // added to b. The tables are taken in opposite order for the two halves, so a byte's position
    // matters.
    inline void tigerround(uint64_t &a, uint64_t &b, uint64_t &c, uint64_t x, uint64_t mul)
    {
        c ^= x;
        // Bytes taken from the two 32-bit halves: shorter code on 64-bit hosts.
        uint lo = uint(c), hi = uint(c >> 32);
        a -= t1[lo & 0xFF] ^ t2[(lo >> 16) & 0xFF] ^ t3[hi & 0xFF] ^ t4[(hi >> 16) & 0xFF];
        b += t4[(lo >> 8) & 0xFF] ^ t3[lo >> 24] ^ t2[(hi >> 8) & 0xFF] ^ t1[hi >> 24];
        b *= mul;
    }

    // The block's words travel in locals so they stay in registers.
    struct blockwords
    {
        uint64_t x0, x1, x2, x3, x4, x5, x6, x7;
    };

    // The roles of a, b and c rotate from round to round, so each word in turn is keyed,
    // subtracted from and multiplied.
    inline void tigerpass(uint64_t &a, uint64_t &b, uint64_t &c, const blockwords &x, uint64_t mul)
    {
        tigerround(a, b, c, x.x0, mul);
        tigerround(b, c, a, x.x1, mul);
        tigerround(c, a, b, x.x2, mul);
        tigerround(a, b, c, x.x3, mul);
        tigerround(b, c, a, x.x4, mul);
        tigerround(c, a, b, x.x5, mul);
        tigerround(a, b, c, x.x6, mul);
        tigerround(b, c, a, x.x7, mul);
    }

    // Statement order is part of the result: each line uses words changed just above it. The
    // second call continues from the words the first one left.
    inline void keyschedule(blockwords &x)
    {
        x.x0 -= x.x7 ^ 0xa5a5a5a5a5a5a5a5ULL;
        x.x1 ^= x.x0;
        x.x2 += x.x1;
        x.x3 -= x.x2 ^ ((~x.x1) << 19);
        x.x4 ^= x.x3;
        x.x5 += x.x4;
        x.x6 -= x.x5 ^ ((~x.x4) >> 23);
        x.x7 ^= x.x6;
        x.x0 += x.x7;
        x.x1 -= x.x0 ^ ((~x.x7) << 19);
        x.x2 ^= x.x1;
        x.x3 += x.x2;
        x.x4 -= x.x3 ^ ((~x.x2) >> 23);
        x.x5 ^= x.x4;
        x.x6 += x.x5;
        x.x7 -= x.x6 ^ 0x0123456789abcdefULL;
    }
}

void tigercompress(const uchar block[64], uint64_t state[3])
{
    blockwords x = { loadword(block), loadword(block + 8), loadword(block + 16), loadword(block + 24),
                     loadword(block + 32), loadword(block + 40), loadword(block + 48), loadword(block + 56) };
    uint64_t a = state[0], b = state[1], c = state[2];
    tigerpass(a, b, c, x, 5);
    keyschedule(x);
    tigerpass(c, a, b, x, 7);
    keyschedule(x);
    tigerpass(b, c, a, x, 9);
    // The passes ran on copies, so state still holds its entry values here and can be mixed back
    // into the result.
    state[0] = a ^ state[0];
    state[1] = b - state[1];
    state[2] = c + state[2];
}

void tigersboxes()
{
    // Byte col of entry i is byte col of the box as bytes; work on the words
    // through their little-endian byte values so the host's order never matters.
    auto getbyte = [](int entry, int col) { return uchar(sboxes[entry] >> (8 * col)); };
    auto setbyte = [](int entry, int col, uchar v)
    {
        sboxes[entry] = (sboxes[entry] & ~(uint64_t(0xFF) << (8 * col))) | (uint64_t(v) << (8 * col));
    };
    // Each byte column starts as 0 to 255 within its box; entry 258 has low byte 2 and becomes
    // 0x0202020202020202. The swaps below only reorder a column, so it stays a permutation.
    for(int i = 0; i < 1024; i++) sboxes[i] = uint64_t(i & 0xFF) * 0x0101010101010101ULL;

    uint64_t state[3] = { initialstate[0], initialstate[1], initialstate[2] };
    // Starting at 2 makes the first step wrap to 0 and compress before any state word is used.
    int counter = 2;
    for(int pass = 0; pass < 5; pass++) for(int i = 0; i < 256; i++) for(int sb = 0; sb < 1024; sb += 256)
    {
        if(++counter == 3)
        {
            counter = 0;
            // This reads the tables as shuffled so far, so changing the order of the swaps would
            // change every later swap and the final tables.
            tigercompress(reinterpret_cast<const uchar *>(generationtext), state);
        }
        for(int col = 0; col < 8; col++)
        {
            // The uchar cast keeps the partner entry inside the same box; it may be the entry
            // itself, and the swap then changes nothing.
            int other = sb + uchar(state[counter] >> (8 * col));
            uchar tmp = getbyte(sb + i, col);
            setbyte(sb + i, col, getbyte(other, col));
            setbyte(other, col, tmp);
        }
    }
}

void tigerhash(const uchar *bytes, int length, uint64_t out[3])
{
    if(!sboxesbuilt)
    {
        tigersboxes();
        sboxesbuilt = true;
    }
    if(length < 0) length = 0;
    // The output is written before the input is read, so out must not overlap bytes.
    out[0] = initialstate[0];
    out[1] = initialstate[1];
    out[2] = initialstate[2];

    int remaining = length;
    for(; remaining >= 64; remaining -= 64, bytes += 64) tigercompress(bytes, out);

    uchar block[64];
    if(remaining > 0) memcpy(block, bytes, remaining);
    int used = remaining;
    // At most 63 bytes remain, so the marker byte always fits. A 55-byte tail ends at 56 and
    // leaves room for the length in the same block; a 56-byte tail is padded to 64 and needs a
    // second block.
    block[used++] = 0x01;
    while(used & 7) block[used++] = 0;
    if(used > 56)
    {
        memset(block + used, 0, 64 - used);
        tigercompress(block, out);
        memset(block, 0, 56);
    }
    else memset(block + used, 0, 56 - used);
    // The length is counted in bits and widened before the shift, so no high bits are lost; three
    // bytes store 24.
    storeword(block + 56, uint64_t(uint(length)) << 3);
    tigercompress(block, out);
}

bool tigerhexhash(const char *text, char *out)
{
    static const char hexdigits[] = "0123456789abcdef";
    uint64_t digest[3];
    tigerhash(reinterpret_cast<const uchar *>(text), int(strlen(text)), digest);
    for(int i = 0; i < 24; i++)
    {
        // Shifting the word gives the same byte order on any host. For "abc" the first byte is
        // 0x2a, written as "a2".
        uchar b = uchar(digest[i / 8] >> (8 * (i % 8)));
        out[2 * i] = hexdigits[b & 0xF];
        out[2 * i + 1] = hexdigits[b >> 4];
    }
    out[48] = '\0';
    return true;
}
