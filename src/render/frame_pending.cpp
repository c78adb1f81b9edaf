// pending: the renderer core replaces these placeholders (camera set-up,
// frame drawing, world geometry and its GL clean-up). They are weak so that a
// real definition takes precedence; until then a frame is a cleared screen.
#include "render/frame_pending.h"

#include "gl/gl.h"

#define PENDING __attribute__((weak))

PENDING void updatecamera() {}
PENDING void drawmainmenuframe()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
PENDING void drawframe()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
PENDING void mousemove(int dx, int dy) { (void)dx; (void)dy; }
PENDING void cleanupva() {}
PENDING void cleanshadowmap() {}
PENDING void cleanupgl() {}
PENDING void rebuildgeometry(bool reloadtextures) { (void)reloadtextures; }
