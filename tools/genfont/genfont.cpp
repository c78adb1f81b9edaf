// genfont: renders a TrueType font into the game's glyph atlas and font script.
//
// Every printable code of the game character set gets a glyph: the table
// starts at code 1 (so the letters below the blank are reachable) and skips
// the control codes 9-13 and the blank, which the text layout handles
// itself. Glyphs are white with a dark outline in an RGBA image no larger
// than the given side (a power of two), packed in rows; the largest pixel
// size that fits is chosen.
//
//   genfont FONT.ttf ATLAS.png FONT.cfg NAME TEXTURE [SIDE]
//
// TEXTURE is the atlas's name as the font script loads it.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/charset.h"

namespace
{
    const int outline = 2;            // outline radius in pixels
    const int pad = outline + 1;      // free border around each glyph
    const int lineheightunits = 64;   // the line height text is laid out with

    struct glyphimage
    {
        int code = 0;
        bool skip = false;
        int w = 0, h = 0;              // padded size
        int offsetx = 0, offsety = 0, advance = 0;
        int x = 0, y = 0;              // place in the atlas
        std::vector<uint8_t> coverage; // w x h, padded
    };

    bool skipped(int code) { return (code >= 9 && code <= 13) || code == 32; }

    std::string utf8(int uni)
    {
        std::string s;
        if(uni < 0x80) s += char(uni);
        else if(uni < 0x800) { s += char(0xC0 | (uni >> 6)); s += char(0x80 | (uni & 0x3F)); }
        else { s += char(0xE0 | (uni >> 12)); s += char(0x80 | ((uni >> 6) & 0x3F)); s += char(0x80 | (uni & 0x3F)); }
        return s;
    }

    // Renders every glyph at a pixel size; false when a code has no glyph.
    bool renderglyphs(FT_Face face, int pixels, std::vector<glyphimage> &glyphs, int &ascender, int &lineh, int &spacew)
    {
        if(FT_Set_Pixel_Sizes(face, 0, pixels)) return false;
        ascender = int(face->size->metrics.ascender >> 6);
        lineh = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
        if(FT_Load_Char(face, ' ', FT_LOAD_DEFAULT)) return false;
        spacew = int((face->glyph->advance.x + 32) >> 6);
        glyphs.clear();
        for(int code = 1; code < 256; code++)
        {
            glyphimage g;
            g.code = code;
            if(skipped(code)) { g.skip = true; glyphs.push_back(g); continue; }
            int uni = gamecharset[code];
            FT_UInt index = FT_Get_Char_Index(face, FT_ULong(uni));
            if(!index)
            {
                fprintf(stderr, "genfont: the font has no glyph for U+%04X (code %d)\n", uni, code);
                return false;
            }
            if(FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) return false;
            const FT_Bitmap &bm = face->glyph->bitmap;
            g.w = int(bm.width) + 2 * pad;
            g.h = int(bm.rows) + 2 * pad;
            g.offsetx = face->glyph->bitmap_left - pad;
            g.offsety = ascender - face->glyph->bitmap_top - pad;
            g.advance = int((face->glyph->advance.x + 32) >> 6);
            g.coverage.assign(size_t(g.w * g.h), 0);
            for(unsigned r = 0; r < bm.rows; r++)
                for(unsigned c = 0; c < bm.width; c++)
                    g.coverage[size_t((int(r) + pad) * g.w + int(c) + pad)] = bm.buffer[int(r) * bm.pitch + int(c)];
            glyphs.push_back(g);
        }
        return true;
    }

    // Rows left to right, top to bottom in code order; false when they
    // overflow the side.
    bool pack(std::vector<glyphimage> &glyphs, int side)
    {
        int x = 0, y = 0, rowh = 0;
        for(glyphimage &g : glyphs)
        {
            if(g.skip) continue;
            if(g.w > side) return false;
            if(x + g.w > side) { x = 0; y += rowh; rowh = 0; }
            g.x = x;
            g.y = y;
            x += g.w;
            if(g.h > rowh) rowh = g.h;
        }
        return y + rowh <= side;
    }

    // White glyph over a soft dark outline, as straight (not premultiplied) RGBA.
    void drawglyph(const glyphimage &g, std::vector<uint8_t> &rgba, int side)
    {
        for(int y = 0; y < g.h; y++)
            for(int x = 0; x < g.w; x++)
            {
                float cov = g.coverage[size_t(y * g.w + x)] / 255.0f, edge = 0;
                for(int dy = -outline; dy <= outline; dy++)
                    for(int dx = -outline; dx <= outline; dx++)
                    {
                        int sx = x + dx, sy = y + dy;
                        if(sx < 0 || sy < 0 || sx >= g.w || sy >= g.h) continue;
                        float d = std::sqrt(float(dx * dx + dy * dy));
                        float reach = d <= outline - 0.5f ? 1.0f : d >= outline + 0.5f ? 0.0f : outline + 0.5f - d;
                        edge = std::fmax(edge, reach * g.coverage[size_t(sy * g.w + sx)] / 255.0f);
                    }
                float alpha = cov + (1 - cov) * edge;
                uint8_t *p = &rgba[size_t(((g.y + y) * side + g.x + x) * 4)];
                float white = alpha > 0 ? cov / alpha : 0;
                p[0] = p[1] = p[2] = uint8_t(std::lround(white * 255));
                p[3] = uint8_t(std::lround(alpha * 255));
            }
    }

    void putbe32(std::string &s, uint32_t v)
    {
        for(int i = 3; i >= 0; i--) s += char((v >> (i * 8)) & 0xFF);
    }

    void putchunk(FILE *f, const char *type, const std::string &data)
    {
        std::string c;
        putbe32(c, uint32_t(data.size()));
        std::string body = std::string(type, 4) + data;
        c += body;
        putbe32(c, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))));
        fwrite(c.data(), 1, c.size(), f);
    }

    bool writepng(const char *path, const std::vector<uint8_t> &rgba, int side)
    {
        std::string raw;
        for(int y = 0; y < side; y++)
        {
            raw += '\0';
            raw.append(reinterpret_cast<const char *>(&rgba[size_t(y * side * 4)]), size_t(side * 4));
        }
        uLongf len = compressBound(uLong(raw.size()));
        std::string packed(len, '\0');
        if(compress2(reinterpret_cast<Bytef *>(&packed[0]), &len, reinterpret_cast<const Bytef *>(raw.data()), uLong(raw.size()), 9) != Z_OK)
            return false;
        packed.resize(len);
        FILE *f = fopen(path, "wb");
        if(!f) return false;
        fwrite("\x89PNG\r\n\x1a\n", 1, 8, f);
        std::string ihdr;
        putbe32(ihdr, uint32_t(side));
        putbe32(ihdr, uint32_t(side));
        ihdr += char(8);   // bits per channel
        ihdr += char(6);   // RGBA
        ihdr += std::string(3, '\0');
        putchunk(f, "IHDR", ihdr);
        putchunk(f, "IDAT", packed);
        putchunk(f, "IEND", "");
        return fclose(f) == 0;
    }

    bool writecfg(const char *path, const char *name, const char *texture, const std::vector<glyphimage> &glyphs,
                  int spacew, int lineh, const char *fontfile, int pixels)
    {
        FILE *f = fopen(path, "wb");
        if(!f) return false;
        const char *base = strrchr(fontfile, '/');
        fprintf(f, "// The font \"%s\": %s at %d pixels, generated by tools/genfont.\n", name, base ? base + 1 : fontfile, pixels);
        fprintf(f, "// Glyphs run from code 1; the control codes 9-13 and the blank have none.\n\n");
        fprintf(f, "font \"%s\" \"%s\" %d %d\n", name, texture, spacew, lineh);
        fprintf(f, "fontoffset \"%s\"\n", utf8(gamecharset[1]).c_str());
        fprintf(f, "fontscale %d\n\n", lineheightunits);
        int skips = 0;
        for(size_t i = 0; i <= glyphs.size(); i++)
        {
            if(i < glyphs.size() && glyphs[i].skip) { skips++; continue; }
            if(skips) { fprintf(f, "fontskip %d\n", skips); skips = 0; }
            if(i == glyphs.size()) break;
            const glyphimage &g = glyphs[i];
            int uni = gamecharset[g.code];
            std::string shown = uni == '"' || uni == '^' ? std::string("^") + char(uni) : utf8(uni);
            fprintf(f, "fontchar %d %d %d %d %d %d %d // \"%s\" %d\n", g.x, g.y, g.w, g.h, g.offsetx, g.offsety, g.advance,
                    shown.c_str(), g.code);
        }
        return fclose(f) == 0;
    }
}

int main(int argc, char **argv)
{
    if(argc < 6)
    {
        fprintf(stderr, "usage: genfont FONT.ttf ATLAS.png FONT.cfg NAME TEXTURE [SIDE]\n");
        return 2;
    }
    int side = argc > 6 ? atoi(argv[6]) : 512;
    if(side < 64 || side > 4096 || (side & (side - 1)))
    {
        fprintf(stderr, "genfont: the atlas side must be a power of two from 64 to 4096\n");
        return 2;
    }
    FT_Library lib;
    FT_Face face;
    if(FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face))
    {
        fprintf(stderr, "genfont: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<glyphimage> glyphs;
    int ascender = 0, lineh = 0, spacew = 0, pixels = 0;
    for(int size = 64; size >= 8; size--)
    {
        if(!renderglyphs(face, size, glyphs, ascender, lineh, spacew)) return 1;
        if(pack(glyphs, side)) { pixels = size; break; }
    }
    if(!pixels)
    {
        fprintf(stderr, "genfont: the glyphs do not fit a %dx%d atlas\n", side, side);
        return 1;
    }
    // Black where nothing is drawn, so that filtering next to an outline
    // stays dark instead of fading to grey.
    std::vector<uint8_t> rgba(size_t(side * side * 4), 0);
    for(const glyphimage &g : glyphs) if(!g.skip) drawglyph(g, rgba, side);
    if(!writepng(argv[2], rgba, side) || !writecfg(argv[3], argv[4], argv[5], glyphs, spacew, lineh, argv[1], pixels))
    {
        fprintf(stderr, "genfont: cannot write the output files\n");
        return 1;
    }
    printf("genfont: %d pixels, line height %d, blank %d, %dx%d atlas\n", pixels, lineh, spacew, side, side);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return 0;
}
