// The GUI frame: queueing panels, the two passes, placing a panel in the
// world or on the screen, and the cursor test.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "edit/texturegui.h"
#include "game/scoreboard.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "lighting/light.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/hud.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/input.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "ui/font.h"
#include "ui/gui_local.h"
#include "ui/menus.h"
#include "ui/textedit.h"

// Works in two sweeps over the owners: the layout sweep measures and places every panel and finds
// the one under the cursor, then the draw sweep paints with those results from farthest to
// nearest. gui3dadd fills the arrays, which are sorted before either sweep, so focusedgui can
// point into them until the next frame starts. start and end bracket an owner's calls and share
// one set of globals, so a panel must be closed before the next one opens. Mouse bits gathered
// between frames last until drawing is over.
VARP(guiautotab, 6, 16, 40);
VARP(guiclicktab, 0, 0, 1);
VARP(guifadein, 0, 1, 1);
VARP(guipushdist, 1, 4, 64);
FVARP(guisens, 0.001f, 1.0f, 1000.0f);
VARP(guifollow, 0, 1, 1);
VARP(gui2d, 0, 1, 1);

growarray<gui> guis2d, guis3d;
gui *focusedgui = nullptr;
bool guimousefocus = false;
float guicursorx = 0.5f, guicursory = 0.5f;
int fieldmode = fieldshow;

bool guilayoutpass = false;
int curdepth = -1, curlist = -1;
int curx = 0, cury = 0, xsize = 0, ysize = 0;
int tabx = 0, tabheight = 0, tabpos = 0;
int *curtab = nullptr;
int tabcolor = 0xFFFFFF;
float hitx = 0, hity = 0;
float skinalpha = 0.8f;
vec3f guilight(1, 1, 1);
float guibasescale = 0;
bool guipassthrough = false;
bool guiautotabon = true, guimergehits = false;
mat4f guiprojection;
growarray<guilistrec> guilists;
int mousebuttons = 0;
bool actionon = false;
float pressx = 0, pressy = 0;
float guiscalelimit = 1;
bool fieldsactive = false;

namespace
{
    const float degtorad = float(M_PI / 180);

    vec3f camerapos() { return curcamera ? curcamera->pos : vec3f(0, 0, 0); }
}

void gui3dadd(g3d_callback *cb, vec3f &pos, int flags)
{
    // The main menu forces every panel onto the screen, whatever its flags say.
    bool is2d = (flags & guiscreen) || ((flags & guiscreenwhen2d) && gui2d) || mainmenu;
    if(!is2d && (flags & guifollowplayer) && guifollow && localplayer)
        pos.z = localplayer->pos.z - localplayer->eyeheight + 1;
    gui &g = (is2d ? guis2d : guis3d).add();
    g.cb = cb;
    g.origin = pos;
    // The address is kept because the wheel writes through it between frames, so pos must stay
    // alive until the next startguiframe. For a 2D panel end() replaces origin with screen
    // fractions; the stored position is then reachable only here.
    g.savedorigin = &pos;
    g.is2d = is2d;
    // Drawing runs from the last sorted entry to the first, so the huge distance puts a
    // guiscreenback panel beneath the others.
    g.dist = (flags & guiscreenback) && is2d ? 1e16f : camerapos().dist(g.origin);
}

void gui::start(int starttime, float initscale, int *tab, bool allowinput)
{
    if(is2d)
    {
        if(allowinput) guimousefocus = true;
        initscale *= 0.025f;
    }
    guibasescale = initscale;
    float curscale = scale.y;
    if(guilayoutpass)
    {
        // A start time in the future counts as just opened.
        float grow = clampvalue((totalmillis - starttime) / 300.0f, 0.0f, 1.0f);
        // Growth takes 300 ms: 150 ms after starttime grow is 0.5 and the panel has half its full
        // size.
        curscale = guifadein ? initscale * grow : initscale;
        scale = vec3f(curscale, curscale, curscale);
    }
    skinalpha = allowinput ? 0.8f : 0.6f;
    // A panel that is still growing cannot take the focus in end().
    guipassthrough = (guilayoutpass && curscale < guibasescale) || !allowinput;

    curdepth = -1;
    curlist = -1;
    tabpos = 0;
    tabx = 0;
    tabheight = 0;
    // A selected tab of 0 turns tabs off, in both passes: were it clamped to
    // the first tab at the end of the layout pass, it could never hold.
    curtab = tab && *tab ? tab : nullptr;
    tabcolor = 0xFFFFFF;
    pushlist();
    if(guilayoutpass)
    {
        firstlist = nextlist = curlist;
        memset(columns, 0, sizeof(columns));
        return;
    }

    cury = -ysize;
    curx = -(xsize / 2);

    if(is2d)
    {
        // Maps GUI units to screen fractions with y running down, using the origin and scale that
        // end() left in the layout pass.
        hudmatrix.ortho(0, 1, 1, 0, -1, 1);
        matrixtranslate(hudmatrix, origin);
        hudmatrix.a *= scale.x;
        hudmatrix.b *= scale.y;
        hudmatrix.c *= scale.z;
        guilight = vec3f(1, 1, 1);
    }
    else
    {
        vec3f cam = camerapos();
        // Only the horizontal direction counts, so the panel stays upright however far the camera
        // is above or below it.
        float yaw = std::atan2(origin.y - cam.y, origin.x - cam.x);
        hudmatrix = camprojmatrix;
        matrixtranslate(hudmatrix, origin);
        matrixrotatez(hudmatrix, yaw - 90 * degtorad);
        matrixrotatex(hudmatrix, -90 * degtorad);
        hudmatrix.a *= -scale.x;
        hudmatrix.b *= scale.y;
        hudmatrix.c *= scale.z;
        vec3f colour, dir;
        computelightat(origin, colour, dir, false, nullptr, 0.5f);
        guilight = colour * (1 + maximum(0.0f, std::cos(yaw) * dir.y - std::sin(yaw) * dir.x));
    }

    guiprojection = hudmatrix;
    resethudmatrix();
    guibindhud();
    int passes = is2d ? 1 : 2;
    drawskin(curx - 92, cury - 224, xsize, ysize, 0, 9, passes, guilight, skinalpha);
    // With tabs the top edge waits for end(), which draws only the part to the right of the
    // headers.
    if(!curtab) drawskin(curx - 476, cury - 224, xsize, 0, 9, 1, passes, guilight, skinalpha);
}

void gui::end()
{
    if(guilayoutpass)
    {
        finishcolumns(*this);
        // Headers may be wider than the page, and another page taller than the shown one; taking
        // the maximum keeps the window's size steady when the tab changes.
        xsize = maximum(xsize, tabx);
        ysize = maximum(maximum(ysize, tabheight), 192);
        // Written back to the owner: with three tabs a selected 5 becomes 3 and a -2 becomes 1.
        if(curtab) *curtab = clampvalue(*curtab, 1, maximum(tabpos, 1));
        if(is2d)
        {
            float h = ysize + (curtab ? FONTH : 0);
            float ratio = aspect ? 1 / aspect : (screenw > 0 ? screenh / float(screenw) : 1);
            // The fit is computed from the full scale, not the growing one, so it does not change
            // during the fade-in. A width of 1.25 screens gives fit 0.8; if the height is then 1.2
            // against a limit of 1, fit drops to about 0.67.
            float fit = 1, w = (xsize + 116) * ratio * guibasescale;
            if(w > 1) fit = 1 / w;
            float t = (h + 140) * guibasescale * fit;
            if(t > guiscalelimit) fit *= guiscalelimit / t;
            // Centres the span from h + 88 units above the origin to 52 below it. With h = 400 the
            // origin lies 218 units under the middle, so the span reaches 270 units either way.
            origin = vec3f(0.5f - 10 * ratio * scale.x * fit, ((h + 140) * 0.5f - 52) * scale.y * fit + 0.5f, 0);
            scale = vec3f(scale.x * ratio * fit, scale.y * fit, 1);
        }
        // Panels are laid out nearest first, 2D before 3D, so the first one hit keeps the focus
        // and hitx and hity stay in its units.
        if(!focusedgui && !guipassthrough)
        {
            float d = 0;
            if(is2d)
            {
                hitx = (guicursorx - origin.x) / scale.x;
                hity = (guicursory - origin.y) / scale.y;
            }
            else
            {
                vec3f cam = camerapos(), n = vec3f(origin.x - cam.x, origin.y - cam.y, 0);
                float len = n.magnitude();
                if(len > 0) n = n * (1 / len);
                float den = viewdir.x * n.x + viewdir.y * n.y;
                if(den != 0)
                {
                    // Distance along the view direction to the upright plane through the origin,
                    // negative when the plane is behind the camera. With the panel 100 units away
                    // along x and a view direction of (0.8, 0.6, 0), d is 125 and the ray lands 75
                    // units to the side.
                    d = ((origin.x - cam.x) * n.x + (origin.y - cam.y) * n.y) / den;
                    if(d >= 0)
                    {
                        vec3f p = cam + viewdir * d;
                        hity = (origin.z - p.z) / scale.y;
                        hitx = ((origin.x - p.x) * n.y + (p.y - origin.y) * n.x) / scale.x;
                    }
                }
            }
            if((mousebuttons & guipressed) && (std::fabs(hitx - pressx) > 2 || std::fabs(hity - pressy) > 2))
                mousebuttons |= guidragged;
            int half = xsize / 2;
            // The header strip above the content counts only as far as the headers reach: with
            // xsize 400 and tabx 300 it is hit from -200 to 100.
            if(d >= 0 && hitx >= -half && hitx <= half && hity <= 0 &&
               (hity >= -ysize || (curtab && hity >= -ysize - FONTH - 120 && hitx <= tabx - half)))
                focusedgui = this;
        }
    }
    else if(curtab && tabx < xsize)
    {
        drawskin(tabx + curx - 476, -ysize - 224, xsize - tabx, 0, 9, 1, is2d ? 1 : 2, guilight, skinalpha);
    }
    poplist();
}

void startguiframe()
{
    // Cleared first, since it points into the arrays emptied below.
    focusedgui = nullptr;
    // A press and release between two frames leaves both guidown and guiup set but not guipressed,
    // so a quick click still registers.
    if(actionon) mousebuttons |= guipressed;
    guis2d.shrink(0);
    guis3d.shrink(0);
    guilists.shrink(0);
}

void renderqueuedguis()
{
    auto nearer = [](const gui &a, const gui &b) { return a.dist < b.dist; };
    sortrange(guis2d.begin(), guis2d.end(), nearer);
    sortrange(guis3d.begin(), guis3d.end(), nearer);

    readyeditors();
    // Read before the sweeps, because building the fields may change fieldmode.
    bool wasediting = fieldmode != fieldshow;
    fieldsactive = false;
    guimousefocus = false;
    guilayoutpass = true;
    // All layout comes before any drawing, since items answer hits only once the focused panel is
    // known. Owners must not queue panels from gui(), which would change the arrays under these
    // loops.
    for(gui &g : guis2d) g.cb->gui(g, true);
    for(gui &g : guis3d) g.cb->gui(g, true);
    guilayoutpass = false;

    if(guis2d.length || guis3d.length)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if(guis3d.length)
        {
            glEnable(GL_DEPTH_TEST);
            // Panels neither test against nor write depth here; their order alone decides what
            // covers what.
            glDepthFunc(GL_ALWAYS);
            glDepthMask(GL_FALSE);
            for(int i = guis3d.length - 1; i >= 0; i--) guis3d[i].cb->gui(guis3d[i], false);
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
            glDisable(GL_DEPTH_TEST);
        }
        for(int i = guis2d.length - 1; i >= 0; i--) guis2d[i].cb->gui(guis2d[i], false);
        glDisable(GL_BLEND);
    }

    flusheditors();
    // If no field reported itself this frame, for example because its menu closed, editing ends
    // here.
    if(!fieldsactive) fieldmode = fieldshow;
    bool editing = fieldmode != fieldshow;
    if(editing != wasediting)
    {
        // The GUI's own bit of the text-input and key-repeat owners.
        textinput(editing, 0x2);
        keyrepeat(editing, 0x2);
    }
    // Clearing after the draw sweep delivers each press or release to exactly one frame.
    mousebuttons = 0;
}

void gui3drender()
{
    startguiframe();
    if(!mainmenu) queuetexturegui();
    queuetopmenu();
    if(!mainmenu) game::addscoreboardgui();
    renderqueuedguis();
}

void g3d_limitscale(float scale) { guiscalelimit = scale; }

int g3d_gui::textf(const char *fmt, int colour, const char *icon, ...)
{
    char buf[260];
    va_list args;
    va_start(args, icon);
    // Longer text is cut to fit and still terminated. The buffer is gone on return, so text() must
    // not keep the pointer.
    vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    return text(buf, colour, icon);
}

int g3d_gui::titlef(const char *fmt, int colour, const char *icon, ...)
{
    char buf[260];
    va_list args;
    va_start(args, icon);
    vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    return title(buf, colour, icon);
}
