// The background screen: backdrop, decals, logo, caption and the map square.
#include "shell/loading.h"
#include "shell/loading_local.h"

#include <cmath>

#include "gl/gl.h"
#include "gl/texture.h"
#include "render/hud.h"
#include "render/camera.h"
#include "shared/random.h"
#include "shared/strings.h"
#include "shell/clock.h"
#include "shell/mainloop.h"
#include "shell/quitsignal.h"
#include "shell/sound.h"
#include "shell/window.h"
#include "ui/font.h"
#include "ui/menus.h"

namespace
{
    // Program-long: the background last drawn without the restore flag, so
    // that progress updates can draw it again.
    struct rememberedbackground
    {
        fixedstring caption = "";
        // Keeps a null caption apart from an empty one, since the copied string cannot show the
        // difference.
        bool hascaption = false;
        // Held as a plain pointer and not freed here, so the texture has to outlive its use as the
        // remembered one.
        gltexture *mapshot = nullptr;
        fixedstring mapname = "";
        bool hasmapname = false;
        char *mapinfo = nullptr;   // owned
    } remembered;

    // Program-long: the background's random layout, made again when the
    // virtual size changes or a game frame was shown since.
    enum { maxdecals = 12 };
    struct decal
    {
        // Centre and half the side length: drawbackground makes the quad 2 * size wide.
        float x, y, size;
        bool mirror;
    };
    struct
    {
        float u = 0, v = 0, detailu = 0, detailv = 0;
        decal decals[maxdecals];
        int numdecals = 0;
        // No real size matches -1, so the first updatelayout rolls a layout.
        int w = -1, h = -1;         // the virtual size they were made for
        int gamemillis = -1;        // the game time they were made at
    } layout;

    // Uniform in [0, 1) from 31 random bits.
    float randomunit() { return float(double(nextrandom() & 0x7FFFFFFF) / 2147483648.0); }

    void rolllayout(int w, int h)
    {
        float m = float(minimum(w, h));
        layout.u = randomunit();
        layout.v = randomunit();
        layout.detailu = randomunit();
        layout.detailv = randomunit();
        // At least 4 and, with randombelow(9) giving at most 8, no more than the 12 that `decals`
        // holds. A larger range needs a larger maxdecals.
        layout.numdecals = 4 + randombelow(9);
        for(int i = 0; i < layout.numdecals; i++)
        {
            decal &d = layout.decals[i];
            d.x = randomunit() * w;
            d.y = randomunit() * h;
            // Between 1/32 and 1/16 of the shorter side: 24 to 48 at a height of 768, so decals
            // are drawn 48 to 96 wide.
            d.size = m / 32 + randomunit() * (m / 32);
            d.mirror = nextrandom() & 1;
        }
        layout.w = w;
        layout.h = h;
        layout.gamemillis = gamemillis;
    }

    // A new size rolls at once, because positions depend on it. Otherwise a changed game time
    // rolls only if a game frame was shown outside the main menu. While no game frame has been
    // shown, the time is just noted, so repeated progress updates keep the same picture.
    void updatelayout(int w, int h)
    {
        if(w != layout.w || h != layout.h) rolllayout(w, h);
        else if(gamemillis != layout.gamemillis)
        {
            if(renderedframe && !mainmenu) rolllayout(w, h);
            else if(!renderedframe) layout.gamemillis = gamemillis;
        }
    }

    // The larger logo only where the texture limit allows it and the window
    // is large enough to show the difference.
    bool largelogo()
    {
        // The smaller of the two limits, where a maxtexsize of 0 means no limit of its own: 512
        // against a hardware 4096 gives 512 and so the small logo.
        int limit = maxtexsize && maxtexsize < hwtexsize ? maxtexsize : hwtexsize;
        return limit >= 1024 && (screenw > 1280 || screenh > 800);
    }

    void drawmapsquare(int w, int h, float logotop, gltexture *mapshot, const char *mapname, const char *mapinfo)
    {
        float m = float(minimum(w, h)), fh = float(FONTH);
        // The square is 0.35 of the shorter side and overlaps the bottom of the logo, which is m /
        // 2 high, by a fifteenth of its own side.
        float q = 0.35f * m, x = (w - q) / 2, y = logotop + m / 2 - q / 15;
        float k = 0, infow = 0, infoh = 0;
        if(mapinfo && fh > 0)
        {
            // The text wraps at 12 font heights and one more is the gap, so 13 of them fill what
            // the square leaves of 0.75 m. Moving x left by half the scaled text and gap keeps the
            // pair centred.
            k = (0.75f * m - q) / (13 * fh);
            textbounds(mapinfo, infow, infoh, int(12 * fh));
            x -= (infow + fh) * k / 2;
        }
        if(mapshot && mapshot != notexture)
        {
            glBindTexture(GL_TEXTURE_2D, mapshot->id);
            bgquad(x, y, q, q);
        }
        else if(fh > 0)
        {
            float qw = 0, qh = 0;
            textbounds("?", qw, qh);
            // The larger of the glyph's width and height takes up half the square.
            float s = 0.5f * q / maximum(qw, fh);
            drawloadingtext("?", x + (q - qw * s) / 2, y + (q - qh * s) / 2, s);
        }
        settexture("data/mapshot_frame.png", 3);
        bgquad(x, y, q, q);
        if(mapname && fh > 0)
        {
            float tw = 0, th = 0;
            textbounds(mapname, tw, th);
            // One line is an eighth of the square high, and the name ends 0.1 q from the right and
            // bottom edges.
            float t = q / (8 * fh), tx = 0.9f * q - tw * t, ty = 0.9f * q - fh * t;
            if(tx < 0.1f * q)
            {
                t = 0.1f * q / tw;
                tx = 0.1f;
            }
            drawloadingtext(mapname, x + tx, y + ty, t);
        }
        if(mapinfo && fh > 0) drawloadingtext(mapinfo, x + q + fh * k, y, k, int(12 * fh));
    }

    // Paints from back to front: the opaque backdrop with blending off, then the blended layers.
    // Blending is off again on return. `mapinfo` shows only along with a mapshot or a map name.
    void drawbackground(int w, int h, const char *caption, gltexture *mapshot, const char *mapname, const char *mapinfo)
    {
        float m = float(minimum(w, h));
        glDisable(GL_BLEND);
        settexture("data/background.png", 0);
        // bgquad starts its texture coordinates at 0, so these are the repeats across the screen:
        // at a width of 1024, 2.68 plus the random part.
        bgquad(0, 0, w, h, w * 0.67f / 256 + layout.u, h * 0.67f / 256 + layout.v);

        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        settexture("data/background_detail.png", 0);
        bgquad(0, 0, w, h, w * 0.4f / 256 + layout.detailu, h * 0.4f / 256 + layout.detailv);

        settexture("data/background_decal.png", 0);
        for(int i = 0; i < layout.numdecals; i++)
        {
            const decal &d = layout.decals[i];
            // Decal centres are rolled anywhere on the screen; clamping here pulls those near an
            // edge in, so that the whole decal shows.
            float cx = clampvalue(d.x, d.size, w - d.size), cy = clampvalue(d.y, d.size, h - d.size);
            if(d.mirror) loadingquad(cx - d.size, cy - d.size, 2 * d.size, 2 * d.size, 1, 0, 0, 1);
            else loadingquad(cx - d.size, cy - d.size, 2 * d.size, 2 * d.size, 0, 0, 1, 1);
        }

        float logox = (w - m) / 2, logoy = (h - m) / 4;
        if(largelogo()) settexture("data/logo_1024.png", 3);
        else settexture("data/logo.png", 0);
        bgquad(logox, logoy, m, m / 2);

        float fh = float(FONTH);
        if(caption && fh > 0)
        {
            float tw = 0, th = 0;
            textbounds(caption, tw, th);
            float s = 0.04f * m / fh;
            // Sized by the shorter side: at 1024 x 768 the text is 30.72 high and starts at y =
            // 643.2.
            drawloadingtext(caption, (w - tw * s) / 2, h - m * 0.1125f - fh * 1.25f * s, s);
        }
        if(mapshot || mapname) drawmapsquare(w, h, logoy, mapshot, mapname, mapinfo);
        glDisable(GL_BLEND);
    }

    void remember(const char *caption, gltexture *mapshot, const char *mapname, const char *mapinfo)
    {
        // The background now counts as the latest picture, which lets restorebackground show it
        // again.
        renderedframe = false;
        remembered.hascaption = caption != nullptr;
        copybounded(remembered.caption, caption ? caption : "");
        remembered.mapshot = mapshot;
        remembered.hasmapname = mapname != nullptr;
        copybounded(remembered.mapname, mapname ? mapname : "");
        // Copied before the old string is freed, so the remembered text itself may be passed in.
        char *info = mapinfo ? dupstring(mapinfo) : nullptr;
        deletearray(remembered.mapinfo);
        remembered.mapinfo = info;
    }
}

// Gives the virtual size for drawing, at least 1024 x 768 before fitbackgroundsize adjusts it.
// Divisions round up: 1280 x 720 is short in height only and becomes 1366 x 768, while 800 x 600
// becomes exactly 1024 x 768. An empty window returns early, before its sides are used as
// divisors.
void loadingscreensize(int &w, int &h)
{
    w = aspect ? int(std::ceil(screenh * aspect)) : screenw;
    h = screenh;
    if(w <= 0 || h <= 0) return;
    // Scaled up by the larger of the two factors, in whole numbers: the
    // comparison 1024 / w against 768 / h is made exactly.
    if(w < 1024 || h < 768)
    {
        long long lw = w, lh = h;
        if(w < 1024 && (h >= 768 || 1024 * lh >= 768 * lw))
        {
            h = int((lh * 1024 + lw - 1) / lw);
            w = 1024;
        }
        else
        {
            w = int((lw * 768 + lh - 1) / lh);
            h = 768;
        }
    }
    fitbackgroundsize(w, h);
}

void beginloadingscreen(int &w, int &h)
{
    loadingscreensize(w, h);
    setfullviewport();
    // The origin is the top left corner and y runs downwards.
    hudmatrix.ortho(0, float(w), float(h), 0, -1, 1);
    resethudmatrix();
    bindshader(hudshader);
    glVertexAttrib4f(attribcolor, 1, 1, 1, 1);
}

void loadingquad(float x, float y, float w, float h, float s0, float t0, float s1, float t1)
{
    defvertex(2);
    deftexcoord0();
    beginprim(GL_TRIANGLE_STRIP);
    // Each vertex gives position, then texture coordinate, in the order declared above; the
    // corners zigzag as a triangle strip needs.
    attribf(x, y); attribf(s0, t0);
    attribf(x + w, y); attribf(s1, t0);
    attribf(x, y + h); attribf(s0, t1);
    attribf(x + w, y + h); attribf(s1, t1);
    endimmediate();
}

void bgquad(float x, float y, float w, float h, float s, float t)
{
    loadingquad(x, y, w, h, 0, 0, s, t);
}

void drawloadingtext(const char *text, float x, float y, float scale, int maxwidth)
{
    pushhudmatrix();
    matrixtranslate(hudmatrix, vec3f(x, y, 0));
    // Scaling the two axis columns after the translation enlarges the text about (x, y).
    // `maxwidth` is therefore in unscaled font units.
    hudmatrix.a *= scale;
    hudmatrix.b *= scale;
    flushhudmatrix();
    drawtext(text, 0, 0, 255, 255, 255, 255, -1, maxwidth);
    pophudmatrix();
    glVertexAttrib4f(attribcolor, 1, 1, 1, 1);
}

// Polls for a quit request even when nothing is drawn. Between frames it draws freely; at other
// times only `force` gets through. A fresh background is drawn and swapped three times, a restored
// one once and without replacing what is remembered.
void showbackground(const char *caption, gltexture *mapshot, const char *mapname, const char *mapinfo, bool restore, bool force)
{
    pollquitsignal();
    if(!betweenframes && !force) return;
    if(!restore || force) stopchannels();
    int w, h;
    loadingscreensize(w, h);
    updatelayout(w, h);
    for(int i = restore ? 1 : 3; i > 0; i--)
    {
        beginloadingscreen(w, h);
        drawbackground(w, h, caption, mapshot, mapname, mapinfo);
        swapframe(false);
    }
    // Has to follow updatelayout, which reads the renderedframe flag that remember clears; the
    // other way round, a game frame shown since would not lead to a new layout.
    if(!restore) remember(caption, mapshot, mapname, mapinfo);
}

// Draws just the plain background and leaves the swap to the caller; the remembered one stays as
// it is.
void drawbackgroundframe()
{
    int w, h;
    loadingscreensize(w, h);
    updatelayout(w, h);
    beginloadingscreen(w, h);
    drawbackground(w, h, nullptr, nullptr, nullptr, nullptr);
}

void restorebackground(bool force)
{
    if(renderedframe)
    {
        // A game frame has been shown since: the remembered background is stale.
        if(!force) return;
        // Forgets the old caption and map, so a forced restore shows the plain background, and
        // clears renderedframe.
        setbackgroundinfo();
    }
    const rememberedbackground &r = remembered;
    showbackground(r.hascaption ? r.caption : nullptr, r.mapshot, r.hasmapname ? r.mapname : nullptr, r.mapinfo, true);
}

// Changes what the next restorebackground shows without drawing anything now.
void setbackgroundinfo(const char *caption, gltexture *mapshot, const char *mapname, const char *mapinfo)
{
    remember(caption, mapshot, mapname, mapinfo);
}
