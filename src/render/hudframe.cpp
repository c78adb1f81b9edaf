// The HUD layer over every frame: damage screen and compass, statistics
// lines and clock, the edit and game HUDs, console, crosshair; the crosshair
// slots; polygon offset and model previews.
#include "render/hud.h"

#include <cctype>
#include <cmath>
#include <ctime>

#include "edit/blendbrush.h"
#include "edit/texturegui.h"
#include "edit/selection.h"
#include "edit/editmode.h"
#include "effects/depthfx.h"
#include "effects/glare.h"
#include "effects/liquids.h"
#include "effects/particles/particles.h"
#include "game/hud.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "lighting/lightmaps.h"
#include "lighting/maplighting.h"
#include "lighting/pvs.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "render/shadowmap.h"
#include "script/script.h"
#include "shared/stream.h"
#include "shared/strings.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "ui/consoleviews.h"
#include "ui/font.h"
#include "ui/gui.h"
#include "ui/menus.h"
#include "world/world.h"

// Draws the flat layer in a fixed order: edit aids in the world, damage effects, text and game
// HUD, then console and crosshair on top. In drawhud the variable `left` is the lowest free text
// line; it moves up as blocks are stacked from the bottom, and the console gets what remains.
// Damage calls only record an end time and sector strengths, which later frames draw and fade.
// Polygon offset and model previews save global camera state in a single slot each, so their start
// and end calls must pair up and cannot nest.
VAR(hidehud, 0, 0, 1);
VAR(hidestats, 0, 0, 1);
VARP(showfps, 0, 1, 1);
VARP(showfpsrange, 0, 0, 1);
VAR(showeditstats, 0, 0, 1);
// The minimum of 1 matters: shownstats::update divides by this value.
VAR(statrate, 1, 200, 1000);
VARP(wallclock, 0, 0, 1);
VARP(wallclock24, 0, 0, 1);
VARP(wallclocksecs, 0, 0, 1);
FVARP(conscale, 1e-3f, 0.33f, 1e3f);
VARP(crosshairsize, 0, 15, 50);
VARP(cursorsize, 0, 30, 50);
VARP(crosshairfx, 0, 1, 1);
VARP(crosshaircolors, 0, 1, 1);
// Clearing the end time stops a running flash at once, since drawdamagescreen tests only the time
// and not this setting.
VARFP(damagescreen, 0, 1, 1, { if(!damagescreen) damageblendmillis = 0; });
VARP(damagescreenfactor, 1, 7, 100);
VARP(damagescreenalpha, 1, 45, 100);
VARP(damagescreenfade, 0, 125, 1000);
VARP(damagescreenmin, 1, 10, 1000);
VARP(damagescreenmax, 1, 100, 1000);
VARP(damagecompass, 0, 1, 1);
VARP(damagecompassfade, 1, 1000, 10000);
VARP(damagecompasssize, 1, 30, 100);
VARP(damagecompassalpha, 1, 25, 100);
VARP(damagecompassmin, 1, 25, 1000);
VARP(damagecompassmax, 1, 200, 1000);
FVAR(polygonoffsetfactor, -1e4f, -3.0f, 1e4f);
FVAR(polygonoffsetunits, -1e4f, -3.0f, 1e4f);
FVAR(depthoffset, -1e4f, 0.01f, 1e4f);
VAR(modelpreviewfov, 10, 20, 100);
VAR(modelpreviewpitch, -90, -15, 90);

int damageblendmillis = 0;
float damagedirs[8] = {0, 0, 0, 0, 0, 0, 0, 0};

namespace
{
    enum { numcrosshairs = 4 };
    // A null slot has not been loaded yet; drawcrosshair fills it with the default image when it
    // is first needed.
    gltexture *crosshairs[numcrosshairs] = {nullptr, nullptr, nullptr, nullptr};

    const char *defaultcrosshair(int slot)
    {
        switch(slot)
        {
            case 1: return "data/teammate.png";
            case 2: return "data/hit.png";
            default: return "data/crosshair.png";
        }
    }

    gltexture *hudtexture(const char *name)
    {
        return loadtexture(name, 3, true, false);
    }

    // Shown values refresh at most every `statrate` ms: each period the
    // shown values become the previous ones, and a value follows the newest
    // reading only while it still equals its previous one.
    struct shownstats
    {
        int shown[8] = {}, previous[8] = {};
        int lastrefresh = 0;

        void update(const int *now, int count)
        {
            if(totalmillis - lastrefresh >= statrate)
            {
                for(int i = 0; i < count; i++) previous[i] = shown[i];
                // Rounding down keeps refreshes on multiples of statrate: with 200, a refresh at
                // 1130 records 1000, so the next is due at 1200 and not at 1330.
                lastrefresh = totalmillis - totalmillis % statrate;
            }
            // If 60 is shown and 58 arrives, 58 is shown while the previous value stays 60, so
            // later readings are ignored until the next refresh. Callers may pass at most 8
            // values.
            for(int i = 0; i < count; i++) if(shown[i] == previous[i]) shown[i] = now[i];
        }
    };
    shownstats fpsshown, editshown;
    long long clockoffset = 0;

    // Local time of the clock, "%H:%M" style, in lower case without a
    // leading zero in the 12-hour form.
    void formatclock(char *out, size_t len)
    {
        // The offset between system time and program time is taken once, so the clock then
        // advances with totalmillis alone. Zero means not yet taken, which is why a computed 0 is
        // stored as 1.
        if(!clockoffset)
        {
            clockoffset = (long long)time(nullptr) - totalmillis / 1000;
            if(!clockoffset) clockoffset = 1;
        }
        time_t now = time_t(clockoffset + totalmillis / 1000);
        struct tm local;
        localtime_r(&now, &local);
        const char *fmt = wallclock24 ? (wallclocksecs ? "%H:%M:%S" : "%H:%M") : (wallclocksecs ? "%I:%M:%S%p" : "%I:%M%p");
        char buf[64];
        // strftime returns 0 when the text does not fit and leaves the buffer undefined, so it is
        // emptied.
        if(!strftime(buf, sizeof(buf), fmt, &local)) buf[0] = '\0';
        // In the 12-hour form "09:05PM" becomes "9:05pm". The copy below keeps one byte for the
        // terminator, so len must be at least 1.
        const char *start = !wallclock24 && buf[0] == '0' ? buf + 1 : buf;
        size_t i = 0;
        for(; start[i] && i + 1 < len; i++) out[i] = char(tolower(uchar(start[i])));
        out[i] = '\0';
    }

    void drawdamagescreen(int w, int h)
    {
        if(gamemillis >= damageblendmillis) return;
        bindshader(hudshader);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gltexture *t = hudtexture("packages/hud/damage.png");
        glBindTexture(GL_TEXTURE_2D, t ? t->id : 0);
        float a = damagescreenalpha / 100.0f;
        int remaining = damageblendmillis - gamemillis;
        // With the default fade of 125 and alpha of 45, 50 ms before the end gives 0.45 * 0.4 =
        // 0.18. A fade of 0 never reaches the division, because remaining is at least 1 here.
        if(remaining < damagescreenfade) a *= float(remaining) / damagescreenfade;
        // The colour is scaled along with alpha because the GL_ONE source factor does not multiply
        // by alpha itself.
        glVertexAttrib4f(attribcolor, a, a, a, a);
        hudquad(0, 0, float(w), float(h));
    }

    void drawdamagecompass(int w, int h)
    {
        bool started = false;
        float m = float(minimum(w, h)), b = damagecompasssize * m * 0.005f;
        for(int i = 0; i < 8; i++)
        {
            float &v = damagedirs[i];
            if(v <= 0) continue;
            // State is set up at the first live sector, so a frame without recent damage starts no
            // primitive.
            if(!started)
            {
                bindshader(hudnotextureshader);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glVertexAttrib4f(attribcolor, 1, 0, 0, damagecompassalpha / 100.0f);
                defvertex(3);
                beginprim(GL_TRIANGLES);
                started = true;
            }
            // The arrow size l is logarithmic, which keeps weak hits visible: strength 1/31
            // already gives 0.2, and strength 1 gives 1.
            float l = std::log(1 + 31 * v) / std::log(32.0f);
            float angle = float(i * 45 * M_PI / 180), s = std::sin(angle), c = std::cos(angle);
            // On a 600-unit short side with size 30, b is 90 and the tips lie 195 units from the
            // centre.
            float r = b / 2 + m / 4;
            vec2f tip(w / 2.0f + r * s, h / 2.0f - r * c);
            // For sector 0 the two base corners lie l * b below the tip and l * b to either side,
            // so the arrow points away from the centre. The other sectors rotate this shape.
            attribf(tip.x + l * b * (c - s), tip.y + l * b * (s + c), 0);
            attribf(tip.x + l * b * (-c - s), tip.y + l * b * (c - s), 0);
            attribf(tip.x, tip.y, 0);
            // The size, not the strength, shrinks linearly: a full arrow is gone after
            // damagecompassfade ms. The next line inverts the logarithm to store the strength
            // again.
            l -= float(framestep) / damagecompassfade;
            v = l > 0 ? (std::pow(32.0f, l) - 1) / 31 : 0;
        }
        if(started) endimmediate();
    }

    void drawcrosshair(int w, int h)
    {
        float cx = 0.5f, cy = 0.5f;
        bool cursor = (guis2d.length && guimousefocus) || (focusedgui && !focusedgui->is2d);
        if(cursor) g3d_cursorpos(cx, cy);
        gltexture *t = nullptr;
        float r = 1, g = 1, b = 1, size;
        vec2f corner;
        if(cursor)
        {
            t = hudtexture("data/guicursor.png");
            size = w * cursorsize / 900.0f;
            // The pointer's top left corner marks the spot, so unlike the crosshair it is not
            // centred. This branch also comes before the hidehud test, so the cursor shows even
            // over a hidden HUD.
            corner = vec2f(w * cx, h * cy);
        }
        else
        {
            if(hidehud || mainmenu) return;
            int slot = game::selectcrosshair(r, g, b);
            if(slot < 0) return;
            // The game is asked even with effects off, because a negative slot still means that no
            // crosshair is drawn.
            if(!crosshairfx) slot = 0, r = g = b = 1;
            if(!crosshaircolors) r = g = b = 1;
            slot = clampvalue(slot, 0, numcrosshairs - 1);
            if(!crosshairs[slot]) crosshairs[slot] = hudtexture(defaultcrosshair(slot));
            t = crosshairs[slot];
            size = w * crosshairsize / 900.0f;
            corner = vec2f(w / 2.0f - size / 2, h / 2.0f - size / 2);
        }
        if(!t) return;
        // An image with bpp below 4 is added to the screen, so its black parts leave no mark.
        if(t->bpp < 4) glBlendFunc(GL_ONE, GL_ONE);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        bindshader(hudshader);
        glVertexAttrib4f(attribcolor, r, g, b, 1);
        glBindTexture(GL_TEXTURE_2D, t->id);
        hudquad(corner.x, corner.y, size, size);
    }

    // Lines of text rounded up to whole lines, at least one.
    int textlines(const char *text, int maxwidth)
    {
        int tw = 0, th = 0;
        textbounds(text, tw, th, maxwidth);
        // The result is a height, not a line count: with a FONTH of 64, a text height of 65 gives
        // 128 and an empty text gives 64.
        return maximum((th + FONTH - 1) / FONTH, 1) * FONTH;
    }

    void loadcrosshair_(const char *name, int slot)
    {
        if(slot < 0 || slot >= numcrosshairs) return;
        gltexture *t = hudtexture(name);
        // An image that cannot be loaded is replaced by the slot's default. That may itself be
        // notexture, which writecrosshairs then skips.
        if(t == notexture) t = hudtexture(defaultcrosshair(slot));
        crosshairs[slot] = t;
    }

    void loadcrosshair(char *name, int *slot) { loadcrosshair_(name, *slot); }
    COMMAND(loadcrosshair, "si");

    void getcrosshair(int *slot) { returncopy(getcrosshairname(*slot)); }
    COMMAND(getcrosshair, "i");
}

const char *getcrosshairname(int slot)
{
    if(slot < 0 || slot >= numcrosshairs) return "";
    return crosshairs[slot] ? crosshairs[slot]->name : defaultcrosshair(slot);
}

void writecrosshairs(stream *f)
{
    // Slots still null are left out and keep using their defaults, but a default that has been
    // drawn once is stored in its slot and so is written too.
    for(int i = 0; i < numcrosshairs; i++)
        if(crosshairs[i] && crosshairs[i] != notexture) f->printf("loadcrosshair %s %d\n", escapestring(crosshairs[i]->name), i);
    f->printf("\n");
}
// The variable exists so that the writer is registered during static initialisation.
static bool crosshairswritten = addconfigwriter(configcrosshairs, writecrosshairs);

void damageblend(int n)
{
    if(!damagescreen || minimized) return;
    n = clampvalue(n, damagescreenmin, damagescreenmax);
    // Time is added to the later of the running end and now, so quick hits add up and an old end
    // time does not shorten a new flash. With the defaults, 30 points add 210 ms.
    damageblendmillis = maximum(damageblendmillis, gamemillis) + n * damagescreenfactor;
}

void adddamagecompass(int n, const vec3f &from)
{
    if(!damagecompass || minimized || !curcamera) return;
    vec3f d = from - curcamera->pos;
    float yaw = 0;
    // Within 4 units of the camera the direction means little, so yaw stays 0 and the hit counts
    // as straight ahead.
    if(d.squaredlen() > 16)
    {
        yaw = float(-std::atan2(d.x, d.y) * 180 / M_PI) - curcamera->yaw;
        yaw = std::fmod(yaw, 360.0f);
        // fmod keeps the sign of its input, so negative angles are lifted to 0..360; a negative
        // yaw could otherwise index before the array.
        if(yaw < 0) yaw += 360;
    }
    // Adding half a sector centres each one on its direction: yaw 350 becomes 372, wraps to 12 and
    // gives sector 0, while yaw 30 gives 52 and sector 1.
    int sector = (int(yaw + 22.5f) % 360) / 45;
    // With the defaults a hit of 10 counts as 25 and adds 0.125. The cap keeps the strength within
    // the 0..1 that the arrow's logarithm expects.
    damagedirs[sector] = minimum(damagedirs[sector] + float(maximum(n, damagecompassmin)) / damagecompassmax, 1.0f);
}

// The brush over the blend-map cells around the aim point: two world units
// per cell, on even coordinates.
static void drawblendbrushpreview()
{
    int bw = 0, bh = 0;
    GLuint tex = 0;
    if(!blendbrushpreview(bw, bh, tex)) return;
    // Aim x 101 with a brush 4 cells wide gives 50.5 - 2 = 48.5, floored to cell 48 and so x = 96;
    // the brush then covers 96..104.
    int x = 2 * int(std::floor(clampvalue(aimpos.x, 0.0f, float(mapsize)) / 2 - bw / 2.0f)),
        y = 2 * int(std::floor(clampvalue(aimpos.y, 0.0f, float(mapsize)) / 2 - bh / 2.0f));
    int w = 2 * bw, h = 2 * bh;
    if(maximum(x, y) >= mapsize || minimum(x + w, y + h) <= 0 || w <= 0 || h <= 0) return;
    renderblendbrush(tex, float(x), float(y), float(w), float(h));
}

void drawhud()
{
    int w = screenw, h = screenh;
    if(aspect) w = int(std::ceil(h * aspect));
    if(editmode && !hidehud && !mainmenu)
    {
        // These aids belong to the world, so they are drawn before the flat matrix is set, tested
        // against the scene's depth but not written to it.
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        drawblendbrushpreview();
        rendereditcursor();
        glDepthMask(GL_TRUE);
        glDisable(GL_DEPTH_TEST);
    }
    if(w < 640 || h < 480)
    {
        // Small windows get a larger unit space of the same shape: 320 x 240 becomes 640 x 480,
        // and 500 x 800 becomes 640 x 1024. In each branch the side computed from the other's old
        // value must be assigned first.
        if(w * 480 / maximum(h, 1) >= 640)
        {
            w = w * 480 / maximum(h, 1);
            h = 480;
        }
        else
        {
            h = h * 640 / maximum(w, 1);
            w = 640;
        }
    }
    if(w <= 0 || h <= 0 || !hudshader) return;
    // The viewport stays in real pixels; w and h are only HUD units, with the origin at the top
    // left.
    glViewport(0, 0, screenw, screenh);
    hudmatrix.ortho(0, float(w), float(h), 0, -1, 1);
    resethudmatrix();
    glVertexAttrib4f(attribcolor, 1, 1, 1, 1);

    // The render targets' debug views.
    if(debugsm && shadowmap) drawshadowmapdebug();
    showdepthfx();
    if(debugglare) viewglaretex();

    glEnable(GL_BLEND);
    if(!mainmenu)
    {
        drawdamagescreen(w, h);
        drawdamagecompass(w, h);
    }
    bindshader(hudshader);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if(debugparticles && !mainmenu) drawparticledebug();
    const int fh = FONTH;
    // Text is laid out in units enlarged by 1 / conscale, and scaling the matrix's x and y columns
    // by conscale brings it back: at 0.33 a width of 1920 gives 5818 units.
    int cw = int(w / conscale), ch = int(h / conscale);
    int left = ch - fh, hudtop = ch - fh;
    if(!hidehud && !mainmenu)
    {
        bool editstats = editmode || showeditstats;
        if(!hidestats)
        {
            pushhudmatrix();
            hudmatrix.a *= conscale;
            hudmatrix.b *= conscale;
            flushhudmatrix();
            int roffset = 0;
            if(showfps)
            {
                int now[3];
                fpsstats(now[0], now[1], now[2]);
                fpsshown.update(now, 3);
                if(showfpsrange)
                    drawtextf("fps %d+%d-%d", float(cw - 7 * fh), ch - 3 * fh / 2.0, fpsshown.shown[0], fpsshown.shown[1], fpsshown.shown[2]);
                else drawtextf("fps %d", float(cw - 5 * fh), ch - 3 * fh / 2.0, fpsshown.shown[0]);
                roffset += fh;
            }
            if(wallclock)
            {
                char clock[64];
                formatclock(clock, sizeof(clock));
                // "10:06:40am" is wider than the five font heights the clock
                // is given; such a clock moves left rather than off the screen.
                int tw = 0, th = 0;
                textbounds(clock, tw, th);
                drawtext(clock, float(cw - maximum(5 * fh, tw + fh / 2)), float(ch - 3 * fh / 2 - roffset), 255, 255, 255);
                roffset += fh;
            }
            if(editstats)
            {
                // The divisors are raised to 1 so that an empty world shows 0 percent instead of
                // dividing by zero.
                int now[8] = {worldtrisdrawn * 100 / maximum(worldtricount, 1), worldvertsdrawn * 100 / maximum(worldvertcount, 1),
                              othertris / 1024, extraverts / 1024, drawcalls, batchbinds, queriesthisframe(), nreflections};
                editshown.update(now, 8);
                const int *s = editshown.shown;
                left -= 2 * fh;
                drawtextf("wtr:%dk(%d%%) wvt:%dk(%d%%) evt:%dk eva:%dk", fh / 2.0f, left, worldtricount / 1024, s[0],
                          worldvertcount / 1024, s[1], s[2], s[3]);
                drawtextf("ond:%d va:%d gl:%d(%d) oq:%d lm:%d rp:%d pvs:%d", fh / 2.0f, left + fh, 8 * cubeoctetcount,
                          vertexarraycount, s[4], s[5], s[6], lightmapcount(), s[7], getnumviewcells());
            }
            // Taken before the edit lines below, so edit text of changing height moves the console
            // but not the GUI scale limit.
            hudtop = left;
            if(editmode)
            {
                const char *material = nullptr;
                int count = editselectioncount(material);
                left -= fh;
                // A negative count is shown as a fraction: -8 prints "1/8".
                drawtextf("diza %s%d%s%s", fh / 2.0f, left, count < 0 ? "1/" : "", abs(count), material ? " " : "",
                          material ? material : "");
                char *edithud = identexists("edithud") ? runscriptstr("edithud") : nullptr;
                if(edithud && edithud[0])
                {
                    // The text's height is taken off first because drawtext is then given the new
                    // top line. The string is owned here and released below; delete[] accepts
                    // null.
                    left -= textlines(edithud, cw - fh);
                    drawtext(edithud, fh / 2.0f, float(left), 255, 255, 255, 255, -1, cw - fh);
                }
                delete[] edithud;
            }
            else if(identexists("gamehud"))
            {
                char *gamehud = runscriptstr("gamehud");
                if(gamehud && gamehud[0])
                {
                    int tw = 0, th = 0;
                    textbounds(gamehud, tw, th);
                    drawtext(gamehud, float(cw - maximum(5 * fh, tw + 2 * fh)),
                             float(ch - fh / 2 - roffset - textlines(gamehud, -1)), 255, 255, 255);
                }
                delete[] gamehud;
            }
            pophudmatrix();
        }
        if(hidestats || !editstats)
        {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            game::drawgamehud(w, h);
            const physobj *d = curcamera;
            bool free = d && (d->state == stateediting || d->state == statespectator);
            // The bottom twelfth is kept free for the game's HUD, except while editing or
            // spectating: of 1200 units, text may use 1100.
            left = hudtop = minimum(left, free ? ch : ch * 11 / 12);
        }
        rendertexturepanel(w, h);
    }
    // This is the share of the height that a vertically centred panel can fill without passing
    // hudtop: 1100 of 1200 gives about 0.83.
    g3d_limitscale((2 * hudtop - ch) / float(maximum(ch, 1)));

    pushhudmatrix();
    hudmatrix.a *= conscale;
    hudmatrix.b *= conscale;
    bindshader(hudshader);
    flushhudmatrix();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    left -= drawcommandline(fh / 2, left - fh / 2, cw - fh);
    // The full console is drawn even when the HUD is hidden.
    if(!hidehud || fullconsole) drawconsole(cw, ch, left - fh / 2);
    pophudmatrix();

    drawcrosshair(w, h);
    glDisable(GL_BLEND);
}

// ---------------------------------------------------------------------------
// Polygon offset and model previews

namespace
{
    mat4f offsetprojection;

    struct previewstate
    {
        physobj camera;
        physobj *oldcamera = nullptr;
        float fov = 0, fovy = 0, aspect = 0, farplane = 0;
    } preview;
}

void enablepolygonoffset(GLenum mode)
{
    // Both calls branch on depthoffset, so it must keep its zero or non-zero state between enable
    // and disable. When it is non-zero, the mode is not used.
    if(!depthoffset)
    {
        glPolygonOffset(polygonoffsetfactor, polygonoffsetunits);
        glEnable(mode);
        return;
    }
    offsetprojection = projmatrix;
    // Clip z is c.z * z + d.z, so this acts like moving every point by depthoffset along view z,
    // for depth only; x, y and w are unchanged and nothing shifts on screen.
    projmatrix.d.z += depthoffset * projmatrix.c.z;
    setcameramatrices(false, true);
}

void disablepolygonoffset(GLenum mode)
{
    if(!depthoffset)
    {
        glDisable(mode);
        return;
    }
    projmatrix = offsetprojection;
    setcameramatrices(false, true);
}

void startmodelpreview(int x, int y, int w, int h, bool background)
{
    viewtarget = 3;
    glViewport(x, y, w, h);
    glScissor(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    // The globals are saved before any is overwritten. The preview camera is stored statically
    // because curcamera keeps pointing at it until endmodelpreview.
    preview.oldcamera = curcamera;
    preview.fov = curfov;
    preview.fovy = fovy;
    preview.aspect = curaspect;
    preview.farplane = farplane;
    if(curcamera) preview.camera = *curcamera;
    resetcameraobject(preview.camera);
    preview.camera.pos = vec3f(0, 0, 0);
    preview.camera.yaw = 0;
    preview.camera.pitch = float(modelpreviewpitch);
    preview.camera.roll = 0;
    curcamera = &preview.camera;
    fovy = float(modelpreviewfov);
    curaspect = float(w) / float(maximum(h, 1));
    // Derives the horizontal angle from the vertical one: 20 degrees stays 20 at aspect 1 and
    // becomes about 38.9 at aspect 2.
    curfov = float(std::atan2(std::tan(fovy / 2 * M_PI / 180), 1.0 / curaspect) * 360 / M_PI);
    farplane = 1024;
    setfogparams(0, 1000000);
    setfogcolor(vec3f(0, 0, 0));
    glClearColor(0, 0, 0, 1);
    // glClear ignores the viewport, so the scissor test enabled above is what confines the clear
    // to the rectangle. Depth is always cleared, or the world's depth could hide the model.
    glClear(GL_DEPTH_BUFFER_BIT | (background ? GL_COLOR_BUFFER_BIT : 0));
    projmatrix.perspective(fovy, curaspect, nearplane, farplane);
    setcameramatrices(true, false);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
}

void endmodelpreview()
{
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    resetfog();
    curaspect = preview.aspect;
    farplane = preview.farplane;
    curfov = preview.fov;
    fovy = preview.fovy;
    curcamera = preview.oldcamera;
    viewtarget = 0;
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, screenw, screenh);
}

vec3f calcmodelpreviewpos(const vec3f &radius, float &yaw)
{
    // One turn takes 10 seconds of game time.
    yaw = std::fmod(gamemillis * 0.036f, 360.0f);
    // Call this between startmodelpreview and endmodelpreview, as it reads the preview's angle,
    // aspect and camera. Dividing by the sine fits the bounding sphere into the vertical angle,
    // and the aspect term moves wide models back in narrow rectangles. A radius of length 10 at 20
    // degrees gives about 66, including the 15 percent margin.
    float dist = maximum(radius.magnitude(), std::sqrt(radius.x * radius.x + radius.y * radius.y) / curaspect) * 1.15f /
                 std::sin(fovy / 2 * float(M_PI) / 180);
    float p = (curcamera ? curcamera->pitch : 0) * float(M_PI) / 180;
    // The point lies along the camera's pitched view direction, so the model stays centred; a
    // pitch of -15 puts it below the camera.
    return vec3f(0, std::cos(p) * dist, std::sin(p) * dist);
}
