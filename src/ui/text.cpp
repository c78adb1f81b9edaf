// Text layout, measuring, hit tests and drawing in the current font.
#include <cstdarg>
#include <cmath>

#include "gl/gl.h"
#include "gl/texture.h"
#include "render/geometry.h"
#include "script/script.h"
#include "shared/charset.h"
#include "shared/strings.h"
#include "shell/clock.h"
#include "ui/font.h"

extern const uchar textpalette[textpalettesize][3] =
{
    {64, 255, 128}, {96, 160, 255}, {255, 192, 64}, {255, 64, 64}, {128, 128, 128},
    {192, 64, 192}, {255, 128, 0}, {255, 255, 255}, {96, 240, 255}
};

namespace
{
    enum { maxchunkspan = 17 };

    inline float textscale(const bitmapfont &f) { return f.defaulth > 0 ? float(f.lineheight) / f.defaulth : 1.0f; }
    inline int tabwidth(const bitmapfont &f) { return (f.lineheight / 2) * 4; }
    inline float nexttab(const bitmapfont &f, float x)
    {
        int tw = tabwidth(f);
        return tw > 0 ? float((int(x / tw) + 1) * tw) : x;
    }

    // Walks the layout of a text and reports to the visitor:
    //   at(i, x, y)          the pen as character i is reached (i == length at the end)
    //   after(i, x, y)       the pen after character i moved it (glyph, blank, tab)
    //   glyph(i, g, x, y)    a glyph to draw with the pen at its origin
    //   colour(c)            a colour code's character
    //   linebreak(i, wrap, x, y)  before a newline at i, or a wrap before the
    //                        chunk starting at i, moves the pen to a new line
    // Every call returns true to stop the walk.
    template<class V> void walktext(const bitmapfont &f, const char *str, int maxwidth, V &v)
    {
        const float scale = textscale(f);
        const float fh = float(f.lineheight);
        float x = 0, y = 0;
        for(int i = 0;; i++)
        {
            int c = uchar(str[i]);
            const fontglyph *g = c == '\t' || c == ' ' || c == '\n' || c == COLOURCODE ? nullptr : f.glyph(c);
            // A glyph of a wrapped run is reached where the wrap puts it.
            if(!(g && maxwidth >= 0) && v.at(i, x, y)) return;
            if(!c) return;
            if(c == '\t')
            {
                x = nexttab(f, x);
                if(v.after(i, x, y)) return;
            }
            else if(c == ' ')
            {
                x += f.defaultw * scale;
                if(v.after(i, x, y)) return;
            }
            else if(c == '\n')
            {
                if(v.linebreak(i, false, x, y)) return;
                x = 0;
                y += fh;
            }
            else if(c == COLOURCODE)
            {
                if(!str[i + 1]) continue;
                i++;
                if(v.colour(uchar(str[i]))) return;
            }
            else if(g)
            {
                if(maxwidth < 0)
                {
                    if(v.glyph(i, *g, x, y)) return;
                    x += g->advance * scale;
                    if(v.after(i, x, y)) return;
                    continue;
                }
                // The chunk: this glyph and what follows it while the run
                // still fits the width, at most 17 characters further.
                float w = g->advance * scale;
                int end = i + 1;
                while(str[end] && end - i <= maxchunkspan)
                {
                    int n = uchar(str[end]);
                    if(n == COLOURCODE)
                    {
                        if(!str[end + 1]) break;
                        end += 2;
                        continue;
                    }
                    const fontglyph *ng = f.glyph(n);
                    if(!ng || w + ng->advance * scale > maxwidth) break;
                    w += ng->advance * scale;
                    end++;
                }
                // A chunk at the start of a line stays there even when one
                // glyph is wider than the line: moving it would only add an
                // empty line.
                if(x + w > maxwidth && x > 0)
                {
                    if(v.linebreak(i, true, x, y)) return;
                    x = 0;
                    y += fh;
                }
                for(int j = i; j < end; j++)
                {
                    if(v.at(j, x, y)) return;
                    int cj = uchar(str[j]);
                    if(cj == COLOURCODE)
                    {
                        j++;
                        if(v.colour(uchar(str[j]))) return;
                        continue;
                    }
                    const fontglyph &cg = *f.glyph(cj);
                    if(v.glyph(j, cg, x, y)) return;
                    x += cg.advance * scale;
                    if(v.after(j, x, y)) return;
                }
                i = end - 1;
            }
        }
    }

    // A visitor that ignores everything; others override what they need.
    struct textvisitor
    {
        bool at(int, float, float) { return false; }
        bool after(int, float, float) { return false; }
        bool glyph(int, const fontglyph &, float, float) { return false; }
        bool colour(int) { return false; }
        bool linebreak(int, bool, float, float) { return false; }
    };

    struct boundsvisitor : textvisitor
    {
        float maxx = 0, lastx = 0, lasty = 0;
        bool at(int, float x, float y) { lastx = x; lasty = y; return false; }
        bool linebreak(int, bool, float x, float) { maxx = maximum(maxx, x); return false; }
    };

    struct cursorvisitor : textvisitor
    {
        int index;
        float cx = 0, cy = 0;
        explicit cursorvisitor(int index) : index(index) {}
        bool at(int i, float x, float y)
        {
            cx = x;
            cy = y;
            return i >= index;
        }
    };

    struct hitvisitor : textvisitor
    {
        float px, py, fh;
        int found = -1;
        hitvisitor(float px, float py, float fh) : px(px), py(py), fh(fh) {}
        bool after(int i, float x, float y)
        {
            if(py < y + fh && x >= px) { found = i; return true; }
            return false;
        }
        bool linebreak(int i, bool wrap, float, float y)
        {
            if(py >= y + fh) return false;
            // A newline is the character at the end of its own line; a wrap
            // leaves the point after the character before the chunk.
            found = wrap ? i - 1 : i;
            return true;
        }
    };
}

void textbounds(const char *str, float &width, float &height, int maxwidth)
{
    width = height = 0;
    if(!currentfont) return;
    boundsvisitor v;
    walktext(*currentfont, str, maxwidth, v);
    width = maximum(v.maxx, v.lastx);
    height = v.lasty + currentfont->lineheight;
}

void textbounds(const char *str, int &width, int &height, int maxwidth)
{
    float w, h;
    textbounds(str, w, h, maxwidth);
    width = int(std::ceil(w));
    height = int(std::ceil(h));
}

void textcursorpos(const char *str, int index, float &x, float &y, int maxwidth)
{
    x = y = 0;
    if(!currentfont) return;
    cursorvisitor v(index);
    walktext(*currentfont, str, maxwidth, v);
    x = v.cx;
    y = v.cy;
}

int textindexat(const char *str, float x, float y, int maxwidth)
{
    int len = int(strlen(str));
    if(!currentfont) return len;
    hitvisitor v(x, y, float(currentfont->lineheight));
    walktext(*currentfont, str, maxwidth, v);
    return v.found >= 0 ? v.found : len;
}

namespace
{
    enum { colourstacksize = 10 };

    // Draws glyphs as quads, flushing the batch whenever the texture or the
    // colour changes.
    struct drawvisitor : textvisitor
    {
        const bitmapfont &f;
        float left, top, scale;
        int r, g, b, a;
        bool usecolours;
        int cursor;
        float cx = 0, cy = 0;
        bool cursorfound = false;
        const gltexture *bound;
        // Colour codes: the characters of the saved colours, the top last;
        // 0 stands for the caller's colour.
        uchar colourstack[colourstacksize];
        int colourdepth = 1;

        drawvisitor(const bitmapfont &f, float left, float top, int r, int g, int b, int a, bool usecolours, int cursor)
            : f(f), left(left), top(top), scale(textscale(f)), r(r), g(g), b(b), a(a), usecolours(usecolours),
              cursor(cursor), bound(f.textures.length ? f.textures[0] : nullptr)
        {
            colourstack[0] = 0;
        }

        void flush() { othertris += endimmediate(); }

        void setcolour(uchar code)
        {
            if(code >= '0' && code < '0' + textpalettesize)
            {
                const uchar *c = textpalette[code - '0'];
                glVertexAttrib4f(attribcolor, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, a / 255.0f);
            }
            else glVertexAttrib4f(attribcolor, r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
        }

        void corner(float x, float y, float u, float v)
        {
            if(texttransform)
            {
                vec3f p = texttransform->a * x + texttransform->b * y + texttransform->d;
                attribf(p.x, p.y, p.z);
            }
            else attribf(x, y);
            attribf(u, v);
        }

        void quad(const fontglyph &gl, float x, float y)
        {
            const gltexture *t = f.textures.inrange(gl.tex) ? f.textures[gl.tex] : nullptr;
            if(!t) return;
            if(t != bound)
            {
                flush();
                glBindTexture(GL_TEXTURE_2D, t->id);
                bound = t;
            }
            float tw = float(maximum(t->imagew, 1)), th = float(maximum(t->imageh, 1));
            float x1 = left + x + gl.offsetx * scale, y1 = top + y + gl.offsety * scale;
            float x2 = left + x + (gl.offsetx + gl.w) * scale, y2 = top + y + (gl.offsety + gl.h) * scale;
            float u1 = gl.x / tw, v1 = gl.y / th, u2 = (gl.x + gl.w) / tw, v2 = (gl.y + gl.h) / th;
            corner(x1, y1, u1, v1);
            corner(x2, y1, u2, v1);
            corner(x2, y2, u2, v2);
            corner(x1, y2, u1, v2);
        }

        // The cursor's place: where its character is reached, or the end.
        bool at(int i, float x, float y)
        {
            if(!cursorfound)
            {
                cx = x;
                cy = y;
                cursorfound = i >= cursor;
            }
            return false;
        }
        bool glyph(int, const fontglyph &gl, float x, float y) { quad(gl, x, y); return false; }
        bool colour(int c)
        {
            if(!usecolours) return false;
            if(c == 's')
            {
                if(colourdepth < colourstacksize)
                {
                    colourstack[colourdepth] = colourstack[colourdepth - 1];
                    colourdepth++;
                }
                return false;
            }
            flush();
            if(c == 'r') { if(colourdepth > 1) colourdepth--; }
            else colourstack[colourdepth - 1] = uchar(c);
            setcolour(colourstack[colourdepth - 1]);
            return false;
        }
    };
}

void drawtext(const char *str, float left, float top, int r, int g, int b, int a, int cursor, int maxwidth)
{
    if(!currentfont || currentfont->textures.empty()) return;
    const bitmapfont &f = *currentfont;
    bool usecolours = a >= 0;
    if(a < 0) a = -a;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if(f.textures[0]) glBindTexture(GL_TEXTURE_2D, f.textures[0]->id);
    glVertexAttrib4f(attribcolor, r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    defvertex(texttransform ? 3 : 2);
    deftexcoord0();
    beginprim(GL_QUADS);

    drawvisitor v(f, left, top, r, g, b, a, usecolours, cursor < 0 ? 0x7FFFFFFF : cursor);
    walktext(f, str, maxwidth, v);
    v.flush();

    if(cursor >= 0 && (totalmillis / 250) & 1)
    {
        v.setcolour(0);
        float cx = v.cx, cy = v.cy;
        if(maxwidth >= 0 && cx >= maxwidth)
        {
            cx = 0;
            cy += f.lineheight;
        }
        if(const fontglyph *u = f.glyph('_')) v.quad(*u, cx, cy);
        v.flush();
    }
}

// top is a double: va_start after a float parameter is undefined.
void drawtextf(const char *fmt, float left, double top, ...)
{
    fixedstring buf;
    va_list args;
    va_start(args, top);
    vformatbounded(buf, fmt, args, sizeof(buf));
    va_end(args);
    drawtext(buf, left, float(top), 255, 255, 255);
}

// The text followed by tabs up to the given column (a script's column count
// is not allowed to ask for megabytes of tabs).
enum { maxtabifytabs = 1000 };
static void tabify(const char *str, int *columns)
{
    int tabs = 0;
    if(currentfont && *columns > 0 && tabwidth(*currentfont) > 0)
    {
        float w, h;
        textbounds(str, w, h);
        float limit = float(*columns) * tabwidth(*currentfont) - 1;
        for(float x = w; x <= limit && tabs < maxtabifytabs; tabs++) x = nexttab(*currentfont, x);
    }
    size_t len = strlen(str);
    char *out = new char[len + tabs + 1];
    memcpy(out, str, len);
    memset(out + len, '\t', size_t(tabs));
    out[len + tabs] = '\0';
    returnstring(out);
}
COMMAND(tabify, "si");
