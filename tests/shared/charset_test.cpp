/*
 * Checks the conversion between UTF-8 and a character set of 256 codes, and the class table and
 * text sanitiser that go with it. Two small wrappers run the converters on byte vectors and trim
 * the result, so a test can compare whole vectors. The table is first compared with its own
 * reverse and with the C library's Unicode classes, then iconv judges the encoder's output
 * independently. The later tests use hand-made sequences to fix what is dropped, what stays
 * unconsumed and where a small destination ends the work.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <set>
#include <string>
#include <vector>

#include "shared/charset.h"

namespace
{
    typedef std::vector<uchar> bytes;

    // The converter sees room as the destination size, so a small value forces an early stop; the
    // default is larger than any result expected here.
    bytes decode(const bytes &in, size_t *consumed, size_t room = 1024)
    {
        bytes out(room);
        size_t n = utf8tocharset(out.data(), out.size(), in.data(), in.size(), consumed);
        out.resize(n);
        return out;
    }

    bytes encode(const bytes &in, size_t *consumed, size_t room = 1024)
    {
        bytes out(room);
        size_t n = charsettoutf8(out.data(), out.size(), in.data(), in.size(), consumed);
        out.resize(n);
        return out;
    }

    std::string scratchpath(const char *name) { return std::string(testing::TempDir()) + "charset_" + name; }
}

TEST(charset, tableroundtripsandreversemapholdsnothingelse)
{
    // A failed insert means two codes share a code point, which would make the reverse mapping
    // ambiguous.
    std::set<int> seen;
    for(int c = 0; c < 256; c++)
    {
        int uni = charsettouni(uchar(c));
        EXPECT_LT(uni, 0x800);
        EXPECT_TRUE(seen.insert(uni).second) << "code " << c;
        // Code 0 is left out because unitocharset also returns 0 for a code point that is not in
        // the set.
        if(c) { EXPECT_EQ(unitocharset(uni), c); }
    }
    int mapped = 0;
    // The range starts below zero and runs past 0x7FF, so lookups outside the mapped area are
    // tried too. The 255 hits are all the codes except 0.
    for(int uni = -5; uni < 0x1000; uni++)
        if(unitocharset(uni)) { mapped++; EXPECT_TRUE(seen.count(uni)); }
    EXPECT_EQ(mapped, 255);
    EXPECT_EQ(unitocharset(0x2E3), 0);
    EXPECT_EQ(unitocharset(0x5FF), 0);
    EXPECT_EQ(unitocharset(0x20AC), 0);
    EXPECT_EQ(unitocharset(0xE9), 0x8B);
}

TEST(charset, classesfollowasciiandunicodecase)
{
    // A locale object of its own keeps the comparison independent of the locale the process runs
    // in.
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    ASSERT_TRUE(utf8) << "C.UTF-8 locale missing";
    EXPECT_EQ(charclasstable[0], 0);
    for(int c = 1; c < 256; c++)
    {
        uchar k = charclasstable[c];
        if(c >= 9 && c <= 13) { EXPECT_EQ(k, 0x02) << c; continue; }
        if(c < 0x80 && (c == ' ' || (c >= 0x21 && c <= 0x7E)))
        {
            uchar want = c == ' ' ? 0x02 : isdigit(c) ? 0x05 : isupper(c) ? 0x29 : islower(c) ? 0x19 : 0x01;
            EXPECT_EQ(k, want) << c;
            continue;
        }
        // What is left here are the codes ASCII uses for other control characters, 0x7F and the
        // upper half, and every one of them must be a letter in this set.
        wint_t uni = charsettouni(uchar(c));
        ASSERT_TRUE(iswalpha_l(uni, utf8)) << c;
        // These letters carry the ASCII value of their case plus 0x40: 0x29 becomes 0x69 for upper
        // case and 0x19 becomes 0x59 for lower case.
        EXPECT_EQ(k, iswupper_l(uni, utf8) ? 0x69 : 0x59) << "code " << c << " U+" << std::hex << uni;
        EXPECT_TRUE(iswupper_l(uni, utf8) != iswlower_l(uni, utf8)) << c;
    }
    freelocale(utf8);
    EXPECT_TRUE(ischarupper(0x01) && ischaralpha(0x01) && ischarunicode(0x01));
    EXPECT_TRUE(ischarlower(0x81) && !ischarupper(0x81));
    EXPECT_TRUE(ischarspace('\t') && !ischarprint('\t'));
    EXPECT_TRUE(ischardigit('7') && ischarprint('7'));
}

// Every code but 0 and the colour-code lead, encoded as one text, must be
// well-formed UTF-8 to iconv, give exactly the table's code points, and decode back.
TEST(charset, allcodesencodeaswellformedutf8)
{
    bytes codes;
    for(int c = 1; c < 256; c++) if(c != COLOURCODE) codes.push_back(uchar(c));
    size_t consumed = 0;
    bytes utf8 = encode(codes, &consumed);
    EXPECT_EQ(consumed, codes.size());

    std::string in = scratchpath("all.txt"), out = scratchpath("all.u32");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before iconv reads it.
    std::ofstream(in, std::ios::binary).write((const char *)utf8.data(), utf8.size());
    std::string cmd = "iconv -f UTF-8 -t UTF-32LE '" + in + "' > '" + out + "'";
    ASSERT_EQ(system(cmd.c_str()), 0) << "iconv refused the text";
    std::ifstream f(out, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // UTF-32LE is written without a byte order mark and takes four bytes per character, so this
    // also proves that each code became exactly one code point.
    ASSERT_EQ(raw.size(), codes.size() * 4);
    for(size_t i = 0; i < codes.size(); i++)
    {
        uint uni;
        memcpy(&uni, &raw[i * 4], 4);
        EXPECT_EQ(uni, uint(charsettouni(codes[i]))) << "code " << int(codes[i]);
    }

    consumed = 0;
    EXPECT_EQ(decode(utf8, &consumed), codes);
    EXPECT_EQ(consumed, utf8.size());
}

TEST(charset, decodingdropsbrokenandforeignsequences)
{
    // The consumed field counts input bytes, including those of dropped sequences: the euro sign
    // yields nothing but uses up 3. Only a sequence cut off by the end of the input is left
    // uncounted, so a caller can retry it once more bytes arrive.
    struct { bytes in; bytes out; size_t consumed; } cases[] =
    {
        { { 0xC3, 0xA9 }, { 0x8B }, 2 },                              // é
        { { 0xE2, 0x82, 0xAC }, {}, 3 },                              // euro sign: not in the set
        { { 'a', 'b', 0xC3 }, { 'a', 'b' }, 2 },                      // cut-off lead stays unconsumed
        { { 'x', 0xE2, 0x82 }, { 'x' }, 1 },
        { { 0xC3, 0x41 }, { 'A' }, 2 },                               // broken: resume at 41
        { { 0xE2, 0x82, 0x41, 'b' }, { 'A', 'b' }, 4 },
        { { 0x80, 0xBF, 0xFE, 0xFF, 'z' }, { 'z' }, 5 },              // stray bytes skipped
        { { 0xF0, 0x9F, 0x98, 0x80, 'k' }, { 'k' }, 5 },              // above 2047: dropped
        { { 0xF8, 0x88, 0x80, 0x80, 0x80, 'k' }, { 'k' }, 6 },        // 5-byte form
        { { 0xFC, 0x84, 0x80, 0x80, 0x80, 0x80 }, {}, 6 },            // 6-byte form
        { { 0xC1, 0x81 }, { 'A' }, 2 },                               // overlong forms are accepted
        { { 0xD0, 0x84, 0xD2, 0x91 }, { 0xCE, 0xFF }, 4 },            // Cyrillic
        { { 'a', 0, 'b' }, { 'a', 0, 'b' }, 3 },
    };
    for(auto &t : cases)
    {
        // The converter adds to this counter and does not set it, so starting at 100 must end at
        // 100 plus the bytes used.
        size_t consumed = 100;
        EXPECT_EQ(decode(t.in, &consumed), t.out);
        EXPECT_EQ(consumed, 100 + t.consumed);

        // The same input decoded in place gives the same.
        bytes buf = t.in;
        // Decoding in place works because a kept character takes at least one input byte and gives
        // one output byte, so writing never overtakes reading.
        size_t inplace = 0;
        size_t n = utf8tocharset(buf.data(), buf.size(), buf.data(), buf.size(), &inplace);
        EXPECT_EQ(bytes(buf.begin(), buf.begin() + n), t.out);
        EXPECT_EQ(inplace, t.consumed);
    }
}

TEST(charset, decodingstopsatafulldestination)
{
    bytes in = { 'a', 0xC3, 0xA9, 'b', 'c' };
    size_t consumed = 0;
    // Room for 2 codes takes 'a' and the two bytes of é, hence 3 input bytes; 'b' and 'c' stay
    // unread.
    EXPECT_EQ(decode(in, &consumed, 2), (bytes{ 'a', 0x8B }));
    EXPECT_EQ(consumed, 3u);

    // The in-place fast path covers min(size, length) of a pure ASCII text.
    bytes ascii(37, 'q');
    consumed = 0;
    EXPECT_EQ(utf8tocharset(ascii.data(), 20, ascii.data(), ascii.size(), &consumed), 20u);
    EXPECT_EQ(consumed, 20u);
    EXPECT_EQ(utf8tocharset(ascii.data(), 100, ascii.data(), ascii.size(), nullptr), 37u);

    // A high byte after a long ASCII run: the part before it is already in place.
    bytes mixed(13, 'm');
    mixed.push_back(0xC3); mixed.push_back(0xA9); mixed.push_back('!');
    size_t n = utf8tocharset(mixed.data(), mixed.size(), mixed.data(), mixed.size(), nullptr);
    bytes want(13, 'm');
    want.push_back(0x8B); want.push_back('!');
    EXPECT_EQ(bytes(mixed.begin(), mixed.begin() + n), want);
}

TEST(charset, encodingdropscolourcodesandstopsbeforeoverflow)
{
    size_t consumed = 0;
    // The lead and the colour byte after it both vanish, yet both count as consumed.
    EXPECT_EQ(encode({ 0x0C, 0x33, 0x61 }, &consumed), (bytes{ 0x61 }));
    EXPECT_EQ(consumed, 3u);
    consumed = 0;
    // A lead at the very end has no colour byte behind it and is dropped alone.
    EXPECT_EQ(encode({ 'a', 0x0C }, &consumed), (bytes{ 'a' }));
    EXPECT_EQ(consumed, 2u);
    // Kept, a colour code is a form feed and its colour, and decodes again.
    bytes coloured{ 'a', 0x0C, 0x33, 0x8B, 0x0C };
    bytes kept(16);
    kept.resize(charsettoutf8(kept.data(), kept.size(), coloured.data(), coloured.size(), nullptr, true));
    EXPECT_EQ(kept, (bytes{ 'a', 0x0C, 0x33, 0xC3, 0xA9, 0x0C }));
    EXPECT_EQ(decode(kept, nullptr), coloured);

    // é needs 2 bytes: with one byte of room left it is not started.
    consumed = 0;
    EXPECT_EQ(encode({ 'a', 0x8B, 'b' }, &consumed, 2), (bytes{ 'a' }));
    EXPECT_EQ(consumed, 1u);
    consumed = 0;
    EXPECT_EQ(encode({ 'a', 0x8B, 'b' }, &consumed, 3), (bytes{ 'a', 0xC3, 0xA9 }));
    EXPECT_EQ(consumed, 2u);
}

TEST(charset, sanitizekeepsprintabletext)
{
    // The len field limits the characters kept, not counting the terminator. In the first three
    // rows the same tab is dropped, turned into a space, or kept, depending on the two flags.
    struct { const char *in; bool whitespace, forcespace; size_t len; const char *out; } cases[] =
    {
        { "a\f1b\tc", false, false, 10, "abc" },
        { "a\f1b\tc", true, true, 10, "ab c" },
        { "a\f1b\tc", true, false, 10, "ab\tc" },
        { "abc", false, false, 2, "ab" },
        { "ab\f", false, false, 10, "ab" },
        { "\x01\x7f\x80z", false, false, 10, "\x01\x7f\x80z" },  // letters outside ASCII are printable
        { "\n\r x", false, false, 10, "x" },
    };
    for(auto &t : cases)
    {
        char out[16];
        // The fill makes a missing terminator show up as stray X characters after the text.
        memset(out, 'X', sizeof(out));
        sanitizetext(out, t.in, t.whitespace, t.forcespace, t.len);
        EXPECT_STREQ(out, t.out) << t.in;
    }
}
