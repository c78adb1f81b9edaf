// Blend brushes, the paint step, its repeat and the brush preview.
#include "edit/blendbrush.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "edit/blendmap.h"
#include "edit/editmode.h"
#include "gl/gl.h"
#include "gl/glfuncs.h"
#include "gl/image.h"
#include "gl/slots.h"
#include "render/camera.h"
#include "render/hud.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/files.h"
#include "shared/runtime.h"
#include "shared/strings.h"
#include "ui/menus.h"
#include "world/octree.h"

// Keeps a list of named greyscale brushes and stamps the selected one into the blend map at the
// aimed point, once on the key press and then on a timer run from the frame update. Each stamp
// passes the permission checks, places the brush, writes through paintblendrect and relights the
// touched box. The selection is an index into the list, so code that adds or removes brushes
// clamps or resets it. Textures serve just the preview and are built from the brush bytes on
// demand.
growarray<blendbrush *> blendbrushes;
int blendbrushindex = -1;
int blendpaintstart = 0, blendpaintlast = 0;

// Switching the mode to 0 also drops a held key, so choosing a mode again does not resume the
// repeat.
VARF(blendpaintmode, 0, 0, 5, {
    if(!blendpaintmode) stopblendpaint();
});
VAR(paintblendmapdelay, 1, 500, 3000);
VAR(paintblendmapinterval, 1, 30, 3000);

namespace
{
    enum { maxbrushside = 4096 };

    // The multiplayer refusal is printed once per key press, not on every
    // repeat while the key is held.
    bool mprefusalshown = false;
    // The paint key is held.
    bool blendpaintheld = false;

    // Must follow a change of the list's length. With three brushes and index 2, deleting one
    // gives 1; the first brush added to an empty list moves -1 to 0 and so becomes selected.
    void clampbrushindex()
    {
        if(blendbrushes.empty()) blendbrushindex = -1;
        else blendbrushindex = std::clamp(blendbrushindex, 0, blendbrushes.length - 1);
    }

    blendbrush *currentbrush()
    {
        return blendbrushes.inrange(blendbrushindex) ? blendbrushes[blendbrushindex] : nullptr;
    }

    // The brush's corner in texels, centred on the aimed point.
    void brushcorner(const blendbrush &b, int &x, int &y)
    {
        // Halving turns world units into texels. Clamping first keeps the brush centre on the map
        // when the aim lies outside. Aim 100 with a 16 wide brush gives 50 - 8 = 42; a 5 wide one
        // gives 47.5, floored to 47.
        float ax = std::clamp(aimpos.x, 0.0f, float(mapsize)), ay = std::clamp(aimpos.y, 0.0f, float(mapsize));
        x = int(std::floor(ax / 2 - b.w / 2.0f));
        y = int(std::floor(ay / 2 - b.h / 2.0f));
    }
}

blendbrush::blendbrush(const char *n, int width, int height)
    : name(dupstring(n)), w(width), h(height), data(new uchar[size_t(width) * height]), tex(0)
{
}

blendbrush::~blendbrush()
{
    cleanup();
    deletearray(name);
    deletearray(data);
}

void blendbrush::cleanup()
{
    if(tex && glversion) glDeleteTextures(1, &tex);
    tex = 0;
}

void blendbrush::gentexture()
{
    if(tex || !glversion) return;
    uchar *inverted = new uchar[size_t(w) * h];
    for(int i = 0; i < w * h; i++) inverted[i] = uchar(255 - data[i]);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Rows are packed without padding, so the default alignment of 4 would misread widths that are
    // not multiples of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = hastexturerg ? GL_RED : GL_LUMINANCE;
    glTexImage2D(GL_TEXTURE_2D, 0, hastexturerg ? GL_R8 : GL_LUMINANCE, w, h, 0, format, GL_UNSIGNED_BYTE, inverted);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const GLfloat border[4] = {0, 0, 0, 0};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    delete[] inverted;
}

bool addblendbrushsurface(const char *name, SDL_Surface *s, const char *file)
{
    if(std::max(s->w, s->h) > maxbrushside)
    {
        conprintf(conmsgerror, "blend brush image size exceeded %dx%d pixels: %s", int(maxbrushside),
                  int(maxbrushside), file);
        return false;
    }
    blendbrush *b = new blendbrush(name, s->w, s->h);
    int bpp = s->format->BytesPerPixel;
    const uchar *pixels = static_cast<const uchar *>(s->pixels);
    // Rows are pitch bytes apart, which can exceed width times pixel size. The first byte of each
    // pixel is taken: with 3 bytes per pixel, x = 2 reads byte 6 of the row.
    for(int y = 0; y < s->h; y++)
        for(int x = 0; x < s->w; x++) b->data[y * s->w + x] = pixels[size_t(y) * s->pitch + size_t(x) * bpp];
    blendbrushes.add(b);
    clampbrushindex();
    return true;
}

void delblendbrush(const char *name)
{
    // Walking backwards keeps the indices still to visit valid after a removal; every brush with
    // the name goes.
    for(int i = blendbrushes.length - 1; i >= 0; i--)
        if(!strcmp(blendbrushes[i]->name, name))
        {
            delete blendbrushes[i];
            blendbrushes.remove(i);
        }
    clampbrushindex();
}

void clearblendbrushes()
{
    for(blendbrush *b : blendbrushes) delete b;
    blendbrushes.shrink(0);
    blendbrushindex = -1;
}

static void addblendbrush(const char *name, const char *file)
{
    // The old brush goes before the file is read, so a failed load leaves none of that name.
    delblendbrush(name);
    fixedstring path;
    copybounded(path, file);
    normalizepath(path);
    bool toolarge = false;
    SDL_Surface *s = loadsurface(path, &toolarge);
    if(!s)
    {
        if(toolarge)
            conprintf(conmsgerror, "blend brush image size exceeded %dx%d pixels: %s", int(maxbrushside),
                      int(maxbrushside), path);
        else conprintf(conmsgerror, "could not load blend brush image %s", path);
        return;
    }
    addblendbrushsurface(name, s, path);
    SDL_FreeSurface(s);
}
COMMAND(addblendbrush, "ss");
COMMAND(delblendbrush, "s");
COMMAND(clearblendbrushes, "");

// A dir of 0 counts as forward. With three brushes, forward from 2 wraps to 0.
ICOMMAND(nextblendbrush, "i", (int *dir), {
    if(blendbrushes.empty())
    {
        blendbrushindex = -1;
        return;
    }
    blendbrushindex += *dir < 0 ? -1 : 1;
    if(blendbrushindex >= blendbrushes.length) blendbrushindex = 0;
    else if(blendbrushindex < 0) blendbrushindex = blendbrushes.length - 1;
});

ICOMMAND(setblendbrush, "s", (char *name), {
    for(int i = 0; i < blendbrushes.length; i++)
        if(!strcmp(blendbrushes[i]->name, name))
        {
            blendbrushindex = i;
            return;
        }
});

ICOMMAND(getblendbrushname, "i", (int *n), {
    returnstring(dupstring(blendbrushes.inrange(*n) ? blendbrushes[*n]->name : ""));
});

ICOMMAND(curblendbrush, "", (), returnint(blendbrushindex));

void rotateblendbrush(int r)
{
    if(editblocked(true)) return;
    if(nompedit && isremotegame(true)) return;
    if(!blendpaintmode)
    {
        conprintf(conmsgerror, "operation only allowed in blend paint mode");
        return;
    }
    blendbrush *b = currentbrush();
    if(!b)
    {
        conprintf(conmsgerror, "no blend brush selected");
        return;
    }
    int row = r < 0 ? 3 : r == 0 ? 1 : std::min(r, 7);
    const texrotation &t = texrotationtable[row];
    int w = b->w, h = b->h, nw = t.swapxy ? h : w;
    uchar *rotated = new uchar[size_t(w) * h];
    for(int y = 0; y < h; y++)
        for(int x = 0; x < w; x++)
        {
            // Flips act on source coordinates and the swap comes after, so the target row length
            // is the old height when swapping. In a 3 by 2 brush with flipx and swapxy, pixel (0,
            // 1) becomes (2, 1), then (1, 2), stored at 2 * 2 + 1 = 5.
            int nx = t.flipx ? w - 1 - x : x, ny = t.flipy ? h - 1 - y : y;
            if(t.swapxy) std::swap(nx, ny);
            rotated[ny * nw + nx] = b->data[y * w + x];
        }
    delete[] b->data;
    b->data = rotated;
    if(t.swapxy) std::swap(b->w, b->h);
    // gentexture returns early while a texture exists, so the stale one must be deleted first.
    if(b->tex)
    {
        b->cleanup();
        b->gentexture();
    }
}
ICOMMAND(rotateblendbrush, "i", (int *r), rotateblendbrush(*r));

bool canpaintblendmap(bool msg)
{
    if(editblocked(true, msg)) return false;
    if(nompedit && isremotegame(false))
    {
        if(!mprefusalshown) conprintf(conmsgerror, "operation not available in multiplayer");
        mprefusalshown = true;
        return false;
    }
    if(!blendpaintmode)
    {
        if(msg) conprintf(conmsgerror, "operation only allowed in blend paint mode");
        return false;
    }
    if(!currentbrush())
    {
        if(msg) conprintf(conmsgerror, "no blend brush selected");
        return false;
    }
    return true;
}

void dopaintblendmap(bool msg)
{
    if(!canpaintblendmap(msg)) return;
    blendbrush &b = *currentbrush();
    int x, y;
    brushcorner(b, x, y);
    paintblendrect(b.data, x, y, b.w, b.h, blendpaintmode);
    // Doubling gives world units, with one texel of margin because bilinear sampling lets a
    // changed texel affect its neighbours. For x = 42 and w = 16 the box spans 82 to 118 in x.
    relightblend(ivec3(2 * x - 2, 2 * y - 2, 0), ivec3(2 * x + 2 * b.w + 2, 2 * y + 2 * b.h + 2, mapsize));
}

void paintblendmap(bool pressed)
{
    if(pressed)
    {
        if(blendpaintheld) return;
        mprefusalshown = false;
        dopaintblendmap(true);
        blendpaintstart = totalmillis;
        // Set even when the first step was refused, so the repeat keeps trying while the key is
        // down.
        blendpaintheld = true;
    }
    else stopblendpaint();
}
ICOMMAND(paintblendmap, "D", (int *down), paintblendmap(*down != 0));

void updateblendpaint()
{
    if(!editmode || hidehud || mainmenu || !blendpaintmode || !blendpaintheld) return;
    if(totalmillis - blendpaintstart < paintblendmapdelay) return;
    if(!blendpaintlast) blendpaintlast = totalmillis;
    else
    {
        int since = totalmillis - blendpaintlast;
        if(since < paintblendmapinterval) return;
        // Carrying the remainder keeps the rate steady across uneven frames. With an interval of
        // 30 and 47 ms elapsed, the clock is set 17 ms back and the next step is due in 13 ms.
        blendpaintlast = totalmillis - since % paintblendmapinterval;
    }
    dopaintblendmap(false);
}

void stopblendpaint()
{
    // updateblendpaint reads 0 as no repeat yet, so the next press waits out the full delay again.
    blendpaintstart = blendpaintlast = 0;
    blendpaintheld = false;
}

void cleanupblendbrushes()
{
    for(blendbrush *b : blendbrushes) b->cleanup();
}

bool blendbrushpreview(int &w, int &h, unsigned &tex)
{
    w = h = 0;
    tex = 0;
    blendbrush *b = blendpaintmode ? currentbrush() : nullptr;
    if(!b) return false;
    b->gentexture();
    w = b->w;
    h = b->h;
    tex = b->tex;
    return true;
}
