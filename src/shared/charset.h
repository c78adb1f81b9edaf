// The game's 8-bit character set, its UTF-8 conversions and the text filter.
//
// Inside the program every text is zero-terminated 8-bit text in one fixed set
// of 256 codes: ASCII in 0x20-0x7E, tab, newline, vertical tab, form feed and
// carriage return at their ASCII places, and Latin, Central European and
// Cyrillic letters in every other place but 0. Files are UTF-8 on disk and are
// converted at the stream boundary; network messages carry the 8-bit codes.
// A form feed followed by one more character is a colour code in displayed
// text; it never reaches a UTF-8 file and the filter drops it from received text.
//
// The tables are constant: any thread may read them.
#pragma once

#include <cstddef>

#include "shared/containers.h"

// Unicode code point of every code of the set (all below 0x800, all different).
extern const ushort gamecharset[256];

// Class bits of every code.
enum
{
    CHAR_PRINT = 0x01,
    CHAR_SPACE = 0x02,
    CHAR_DIGIT = 0x04,
    CHAR_ALPHA = 0x08,
    CHAR_LOWER = 0x10,
    CHAR_UPPER = 0x20,
    CHAR_UNICODE = 0x40
};
extern const uchar charclasstable[256];

// Reverse map as two levels: 8 pages of 256 code points below 0x800, each page
// an index into a few 256-byte pages of codes (the pages without codes share one).
struct unicharsetmap
{
    uchar index[8];
    uchar pages[4][256];
};
extern const unicharsetmap unicharset;

// The colour-code lead: the character after it is the colour.
const uchar COLOURCODE = 12;

inline int charsettouni(uchar c) { return gamecharset[c]; }

// The code of a Unicode code point; 0 when the set has none.
inline uchar unitocharset(int uni)
{
    return uni >= 0 && uni < 0x800 ? unicharset.pages[unicharset.index[uni >> 8]][uni & 0xFF] : 0;
}

inline bool ischarprint(uchar c) { return (charclasstable[c] & CHAR_PRINT) != 0; }
inline bool ischarspace(uchar c) { return (charclasstable[c] & CHAR_SPACE) != 0; }
inline bool ischardigit(uchar c) { return (charclasstable[c] & CHAR_DIGIT) != 0; }
inline bool ischaralpha(uchar c) { return (charclasstable[c] & CHAR_ALPHA) != 0; }
inline bool ischarlower(uchar c) { return (charclasstable[c] & CHAR_LOWER) != 0; }
inline bool ischarupper(uchar c) { return (charclasstable[c] & CHAR_UPPER) != 0; }
inline bool ischarunicode(uchar c) { return (charclasstable[c] & CHAR_UNICODE) != 0; }

// Decodes UTF-8 into the set: code points the set lacks and broken sequences are
// dropped. A sequence cut off by the end of the source is left unconsumed so a
// caller holding more data can decode it later. Returns the codes written (no
// terminator); adds the source bytes consumed to *carry when given. dst may be
// src itself (in-place decoding).
size_t utf8tocharset(uchar *dst, size_t dstlen, const uchar *src, size_t srclen, size_t *carry = nullptr);

// Encodes 8-bit text as UTF-8, dropping colour codes unless `keepcolours` is
// set (the lead is then written as a form feed, as which it decodes again);
// stops before a character that no longer fits. Returns the bytes written;
// adds the source bytes consumed to *carry when given.
size_t charsettoutf8(uchar *dst, size_t dstlen, const uchar *src, size_t srclen, size_t *carry = nullptr, bool keepcolours = false);

// Cleans text received from other players and servers: keeps printable
// characters and, when `whitespace` is set, white space (as blanks when
// `forcespace` is set); drops colour codes and everything else. Copies at most
// `len` characters (len >= 1); dst must hold len + 1 bytes and is terminated.
void sanitizetext(char *dst, const char *src, bool whitespace, bool forcespace, size_t len);
