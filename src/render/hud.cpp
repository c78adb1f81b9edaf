// HUD matrix stack, the screen quad and the HUD quad.
#include "render/hud.h"

#include <cmath>

#include "gl/gl.h"

// Keeps the 2D matrix with its save stack and draws the quads that fill the viewport or a HUD
// rectangle. A matrix change takes two steps: it is written to the global parameter first and
// reaches the bound shader only at a flush. The screen quad lives in a static buffer made on
// demand, while the HUD quad is sent in immediate mode.
mat4f hudmatrix;

namespace
{
    enum { hudstacksize = 64 };

    // Per frame: the saved matrices and the counted depth.
    mat4f hudstack[hudstacksize];
    int hudstackdepth = 0;

    // Per GL context: the quad's vertex buffer, 0 while absent.
    GLuint screenquadvbo = 0;

    globalparamref hudmatrixparam("hudmatrix");
    localparamref screentexcoordparam("screentexcoord0");
}

void resethudmatrix()
{
    hudstackdepth = 0;
    setglobalparamv(hudmatrixparam, hudmatrix.data(), 16);
}

void pushhudmatrix()
{
    if(hudstackdepth >= 0 && hudstackdepth < hudstacksize) hudstack[hudstackdepth] = hudmatrix;
    hudstackdepth++;
}

void flushhudmatrix(bool flushparams)
{
    setglobalparamv(hudmatrixparam, hudmatrix.data(), 16);
    if(flushparams && boundshader) flushshaderparams();
}

void pophudmatrix(bool flushparams)
{
    hudstackdepth--;
    // The 65th push stores nothing at depth 64, and its pop comes back to 64 and returns here,
    // leaving the lower entries matched.
    if(hudstackdepth < 0 || hudstackdepth >= hudstacksize) return;
    hudmatrix = hudstack[hudstackdepth];
    flushhudmatrix(flushparams);
}

int hudmatrixdepth() { return hudstackdepth; }

void setupscreenquad()
{
    if(screenquadvbo) return;
    static const float verts[8] = {1, -1, -1, -1, 1, 1, -1, 1};
    glGenBuffers(1, &screenquadvbo);
    glBindBuffer(GL_ARRAY_BUFFER, screenquadvbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(verts), verts, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void cleanupscreenquad()
{
    if(screenquadvbo) glDeleteBuffers(1, &screenquadvbo);
    // The name must return to 0, because setupscreenquad takes anything else for an existing
    // buffer.
    screenquadvbo = 0;
}

void drawscreenquad()
{
    setupscreenquad();
    guarddisableattribs();
    glBindBuffer(GL_ARRAY_BUFFER, screenquadvbo);
    attribpointer(attribvertex, 2, GL_FLOAT, 2 * sizeof(float), nullptr);
    enableattrib(attribvertex);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    disableattrib(attribvertex);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void setscreentexcoords(float sw, float sh)
{
    // Half scale plus half offset turns positions -1..1 into 0..sw. With sh = -1 the y scale is
    // -0.5 and the offset still 0.5, so y runs 1..0.
    setlocalparam(screentexcoordparam, sw / 2, sh / 2, sw / 2, std::fabs(sh) / 2);
}

void screenquad(float sw, float sh)
{
    setscreentexcoords(sw, sh);
    drawscreenquad();
}

void screenquadflipped(float sw, float sh)
{
    setlocalparam(screentexcoordparam, sw / 2, -sh / 2, sw / 2, std::fabs(sh) / 2);
    drawscreenquad();
}

void hudquad(float x, float y, float w, float h, float ty, float th)
{
    defvertex(2);
    deftexcoord0();
    beginprim(GL_TRIANGLE_STRIP);
    attribf(x + w, y); attribf(1, ty);
    attribf(x, y); attribf(0, ty);
    attribf(x + w, y + h); attribf(1, ty + th);
    attribf(x, y + h); attribf(0, ty + th);
    endimmediate();
}
