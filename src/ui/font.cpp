// The font table, the font definition commands and the current font.
#include "ui/font.h"

#include "gl/gl.h"
#include "gl/texture.h"
#include "script/script.h"
#include "shared/strings.h"
#include "ui/console.h"

// Program-long: every defined font by name, the font in use and the saved ones.
static chainedhash<bitmapfont> fonttable(1024);
bitmapfont *currentfont = nullptr;
static growarray<bitmapfont *> fontstack;
const mat3x4f *texttransform = nullptr;

// The definition commands' target (null: nothing is being defined) and the
// texture that new glyphs use.
static bitmapfont *definingfont = nullptr;
static int definingfonttex = 0;
bool fontdefinitionsopen = true;

// Glyph counts are kept well inside the 16-bit fields and what a font script
// can sensibly ask for.
enum { maxfontskip = 256, maxfontglyphs = 0x10000 };

int fontheight() { return currentfont ? currentfont->lineheight : 0; }

// The definition commands run only from the start-up font script: not after
// it, and never from map settings, which come with downloaded maps.
static bool maydefinefonts(const char *command)
{
    if(identflags & identoverridden)
    {
        conprintf(conmsgerror, "cannot override %s", command);
        return false;
    }
    if(!fontdefinitionsopen)
    {
        conprintf(conmsgerror, "%s: fonts are only defined by the start-up font script", command);
        return false;
    }
    return true;
}

static gltexture *loadfonttexture(const char *name)
{
    return loadtexture(name, 0, false, true);
}

static bitmapfont &accessfont(const char *name)
{
    if(bitmapfont *f = fonttable.find(name)) return *f;
    char *key = dupstring(name);
    return fonttable.access(key);
}

bitmapfont *findfont(const char *name) { return fonttable.find(name); }

static void font(const char *name, const char *tex, int *defaultw, int *defaulth)
{
    if(!maydefinefonts("font")) return;
    bitmapfont &f = accessfont(name);
    f.textures.setlength(0);
    f.textures.add(loadfonttexture(tex));
    f.glyphs.setlength(0);
    f.charoffset = 33;
    f.defaultw = *defaultw;
    f.defaulth = *defaulth;
    f.lineheight = *defaulth;
    definingfont = &f;
    definingfonttex = 0;
}
COMMAND(font, "ssii");

static void fontoffset(const char *c)
{
    if(!definingfont || !maydefinefonts("fontoffset")) return;
    definingfont->charoffset = uchar(c[0]);
}
COMMAND(fontoffset, "s");

static void fontscale(int *scale)
{
    if(!definingfont || !maydefinefonts("fontscale")) return;
    definingfont->lineheight = *scale > 0 ? *scale : definingfont->defaulth;
}
COMMAND(fontscale, "i");

static void fonttex(const char *tex)
{
    if(!definingfont || !maydefinefonts("fonttex")) return;
    gltexture *t = loadfonttexture(tex);
    int i = definingfont->textures.find(t);
    if(i < 0)
    {
        i = definingfont->textures.length;
        definingfont->textures.add(t);
    }
    definingfonttex = i;
}
COMMAND(fonttex, "s");

static void fontchar(int *x, int *y, int *w, int *h, int *offsetx, int *offsety, int *advance)
{
    if(!definingfont || !maydefinefonts("fontchar")) return;
    if(definingfont->glyphs.length >= maxfontglyphs) return;
    fontglyph &g = definingfont->glyphs.add();
    int gw = *w ? *w : definingfont->defaultw, gh = *h ? *h : definingfont->defaulth;
    g.x = short(*x);
    g.y = short(*y);
    g.w = short(gw);
    g.h = short(gh);
    g.offsetx = short(*offsetx);
    g.offsety = short(*offsety);
    g.advance = short(*advance ? *advance : *offsetx + gw);
    g.tex = short(definingfonttex);
}
COMMAND(fontchar, "iiiiiii");

static void fontskip(int *n)
{
    if(!definingfont || !maydefinefonts("fontskip")) return;
    int count = clampvalue(*n, 1, int(maxfontskip));
    count = minimum(count, maxfontglyphs - definingfont->glyphs.length);
    for(int i = 0; i < count; i++) definingfont->glyphs.add() = fontglyph{0, 0, 0, 0, 0, 0, 0, 0};
}
COMMAND(fontskip, "i");

static void fontalias(const char *dst, const char *src)
{
    if(!maydefinefonts("fontalias")) return;
    bitmapfont *s = fonttable.find(src);
    if(!s) return;
    bitmapfont &d = accessfont(dst);
    if(&d == s) return;
    d.textures = s->textures;
    d.glyphs = s->glyphs;
    d.charoffset = s->charoffset;
    d.defaultw = s->defaultw;
    d.defaulth = s->defaulth;
    d.lineheight = s->lineheight;
    definingfont = &d;
    definingfonttex = d.textures.length - 1;
}
COMMAND(fontalias, "ss");

bool setfont(const char *name)
{
    bitmapfont *f = fonttable.find(name);
    if(!f) return false;
    currentfont = f;
    // The start-up picks the default font right after its font script ran.
    definingfont = nullptr;
    fontdefinitionsopen = false;
    return true;
}

void pushfont() { fontstack.add(currentfont); }

bool popfont()
{
    if(fontstack.empty()) return false;
    currentfont = fontstack.pop();
    return true;
}

bool reloadfonts()
{
    for(bitmapfont &f : fonttable)
        for(gltexture *t : f.textures)
            if(t && !reloadtexture(*t)) return false;
    return true;
}

void fitbackgroundsize(int &w, int &h)
{
    if(w >= 640 && h >= 480) return;
    if(h > 0 && w * 480 / h >= 640)
    {
        w = w * 480 / h;
        h = 480;
    }
    else if(w > 0)
    {
        h = h * 640 / w;
        w = 640;
    }
}
