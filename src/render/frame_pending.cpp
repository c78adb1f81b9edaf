// pending: the renderer core replaces these placeholders (frame drawing with its HUD, world geometry and its GL clean-up). They are
// weak so that a real definition takes precedence; until then a frame is a
// cleared screen with the GUI panels and the console views, so menus,
// commands and their output show.
#include "render/frame_pending.h"

#include "gl/envmaps.h"
#include "gl/gl.h"
#include "render/hud.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "ui/consoleviews.h"
#include "ui/font.h"
#include "ui/gui.h"

#define PENDING __attribute__((weak))

// The console and the open command line at the bottom left, in the HUD's text
// space at the usual text scale, over a black screen.
static void drawconsoleframe()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if(!hudshader || screenw <= 0 || screenh <= 0) return;
    glViewport(0, 0, screenw, screenh);
    gui3drender();
    const float scale = 0.33f;
    hudmatrix.ortho(0, float(screenw), float(screenh), 0, -1, 1);
    hudmatrix.a *= scale;
    hudmatrix.b *= scale;
    resethudmatrix();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    bindshader(hudshader);
    flushhudmatrix();
    int cw = int(screenw / scale), ch = int(screenh / scale), fh = FONTH;
    int left = ch - fh;
    left -= drawcommandline(fh / 2, left - fh / 2, cw - fh);
    drawconsole(cw, ch, left - fh / 2);
    glDisable(GL_BLEND);
}

PENDING int explicitsky = 0;
PENDING double skyarea = 0;

PENDING void drawmainmenuframe() { drawconsoleframe(); }
PENDING void drawframe()
{
    if(envmapspending) genallenvmaps();
    drawconsoleframe();
}
PENDING void cleanshadowmap() {}
PENDING void cleanupgl() {}

// Until the world is drawn, a face holds the clear colour.
PENDING void drawcubemapface(const vec3f &origin, float yaw, float pitch, const cubeside &side)
{
    (void)origin;
    (void)yaw;
    (void)pitch;
    (void)side;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

PENDING bool envmapspending = false;

PENDING void genallenvmaps()
{
    if(minimized)
    {
        envmapspending = true;
        return;
    }
    envmapspending = false;
    genenvmaps();
}

// No shadow map or glare pass is drawn yet; the polygon offset is GL's own
// at the renderer's default factor and units.
PENDING bool inshadowmap = false;
PENDING bool inglarepass = false;
PENDING mat4f shadowmatrix;
PENDING void enablepolygonoffset(GLenum mode)
{
    glPolygonOffset(-3, -3);
    glEnable(mode);
}
PENDING void disablepolygonoffset(GLenum mode) { glDisable(mode); }
