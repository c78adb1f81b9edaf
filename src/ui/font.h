// Bitmap fonts and text: every string on screen and in the 3D GUI.
//
// A font is one or more textures of glyph images and a table of glyph
// rectangles, defined by the script commands of "data/font.cfg" (`font`,
// `fonttex`, `fontchar`, `fontskip`, `fontoffset`, `fontscale`, `fontalias`).
// Glyph i stands for the character code `charoffset` + i of the game
// character set. Positions are in text units: a line is FONTH (the current
// font's `lineheight`) high, and glyph sizes, given in font units, are scaled
// by `lineheight` / `defaulth`.
//
// Layout walks the text with a pen: tabs jump to the next multiple of four
// half-lines, blanks advance by the default width, newlines start a line,
// a form feed and the character after it are a colour code of no width
// (digits 0..8 pick a colour, "s" saves and "r" restores the colour, anything
// else returns to the caller's colour). With a maximum width, runs of up to
// 18 glyphs ("chunks") that would cross it move to the next line, so long
// words break at chunk boundaries.
//
// The definition commands work while the start-up font script runs; the
// start-up ends them when it selects the default font, and they are refused
// while map settings run. Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/matrix.h"

struct gltexture;

// One glyph; x, y, w, h in texels of its texture, the rest in font units.
struct fontglyph
{
    short x, y, w, h;
    short offsetx, offsety;   // where its top left is drawn relative to the pen
    short advance;            // 0: no glyph (skipped when drawing)
    short tex;                // index into the font's textures
};

struct bitmapfont
{
    union
    {
        const char *key = nullptr;   // the font table's key
        const char *name;            // the same text, owned by the record
    };
    growarray<gltexture *> textures;
    growarray<fontglyph> glyphs;
    int charoffset = 33;   // character code of glyph 0
    int defaultw = 0;      // advance of a blank and default glyph width
    int defaulth = 0;      // default glyph height
    int lineheight = 0;    // line height in text units

    bitmapfont() {}
    ~bitmapfont() { delete[] name; }
    bitmapfont(const bitmapfont &) = delete;
    bitmapfont &operator=(const bitmapfont &) = delete;

    // The glyph of a character code, or null when it has none that draws.
    const fontglyph *glyph(int c) const
    {
        int i = c - charoffset;
        return i >= 0 && i < glyphs.length && glyphs[i].advance > 0 ? &glyphs[i] : nullptr;
    }
};

// The font in use by every layout and drawing call; null before start-up
// selects one (text calls then do nothing and measure 0 x 0).
extern bitmapfont *currentfont;
// When set, glyph corners (x, y) go to a*x + b*y + d in 3D (particle text).
extern const mat3x4f *texttransform;

// The current font's line height (0 without a font).
int fontheight();
#define FONTH (fontheight())

// The colour-code palette: code '0' + i gives row i.
enum { textpalettesize = 9 };
extern const uchar textpalette[textpalettesize][3];

// Font table access. `setfont` makes the named font current (false when
// unknown) and ends the definition commands, which only serve the start-up
// font script. `pushfont` saves the current font, `popfont` restores the
// last saved one (false when none is saved).
bitmapfont *findfont(const char *name);
bool setfont(const char *name);
void pushfont();
bool popfont();
// True while the definition commands may define fonts (the start-up script).
extern bool fontdefinitionsopen;
// GL reset: reloads every texture of every font; false when one fails.
bool reloadfonts();

// Draws text in the current font with its top left at (left, top) and the
// caller's colour; a negative alpha ignores colour codes (|alpha| is used).
// cursor >= 0 blinks an underscore at that character index; maxwidth >= 0
// wraps. Adds the vertices drawn to `othertris`.
void drawtext(const char *str, float left, float top, int r, int g, int b, int a = 255, int cursor = -1, int maxwidth = -1);
// Formats (cut at 259 characters) and draws in opaque white.
void drawtextf(const char *fmt, float left, double top, ...) __attribute__((format(printf, 1, 4)));
// The size the text takes; an empty text is 0 wide and FONTH high. The int
// form rounds both up.
void textbounds(const char *str, float &width, float &height, int maxwidth = -1);
void textbounds(const char *str, int &width, int &height, int maxwidth = -1);
// The pen position at which the character at `index` is drawn (the end of
// the text when index is past it).
void textcursorpos(const char *str, int index, float &x, float &y, int maxwidth = -1);
// The index of the character at the point (x, y), the text's length when the
// point lies after it.
int textindexat(const char *str, float x, float y, int maxwidth = -1);

// Screens drawn over a background keep at least 640 x 480 units, growing
// the smaller side to keep the shape.
void fitbackgroundsize(int &w, int &h);
