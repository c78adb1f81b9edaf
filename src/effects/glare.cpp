// The glare target, its pass and its composition over the frame.
#include "effects/glare.h"

#include "effects/liquids.h"
#include "effects/matrender.h"
#include "effects/particles/particles.h"
#include "effects/sky.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "render/mapmodels.h"
#include "script/script.h"

// Renders the scene's glare into a square texture and adds it to the frame. drawglaretex has the
// target filled through dorender and blurred, and addglare later blends that texture over the
// screen, so it must come second. Changing glaresize releases the target through cleanupglare.
VARP(glare, 0, 0, 1);
VARFP(glaresize, 6, 8, 10, cleanupglare());
VARP(blurglare, 0, 4, 7);
VARP(blurglaresigma, 1, 50, 200);
FVARP(glarescale, 0, 1, 8);
VAR(debugglare, 0, 0, 1);

glaretexture glaretarget;

glaretexture::~glaretexture() {}

bool glaretexture::dorender()
{
    inglarepass = true;
    int oldrefraction = inrefraction;
    inrefraction = -1;
    glClearColor(0, 0, 0, 1);
    // Black adds nothing in addglare, so pixels left at the clear colour do not change the frame.
    glClear(GL_DEPTH_BUFFER_BIT | (skyboxglare ? 0 : GL_COLOR_BUFFER_BIT));
    drawworldgeometry(0, false);
    if(skyboxglare) drawskybox(int(farplane), false);
    // Models have no glare shading: they only hide the glare behind them.
    // The game's share marks the frame's effects as drawn; that is the main
    // pass's to say.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    drawmapmodels();
    bool effectsdrawn = noeffects;
    rendergame(false);
    noeffects = effectsdrawn;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    renderwater();
    rendermaterials();
    drawalphageometry(false);
    renderparticles(false);
    // Both pass flags are global and steer other drawing code, so they must be put back before
    // returning.
    inrefraction = oldrefraction;
    inglarepass = false;
    return true;
}

void drawglaretex()
{
    if(!glare) return;
    // The default of 8 gives 256 pixels a side; a blurglaresigma of 50 is passed as 0.5.
    int size = 1 << glaresize;
    glaretarget.render(size, size, blurglare, blurglaresigma * 0.01f);
}

void addglare()
{
    if(!glare) return;
    static shaderprogram *screenrect = nullptr;
    // A failed lookup leaves the pointer null, so the next call tries again.
    if(!screenrect) screenrect = lookupvalidshader("screenrect");
    glEnable(GL_BLEND);
    // Pure addition: the frame can get brighter but not darker, and a glarescale of 0 leaves it as
    // it was.
    glBlendFunc(GL_ONE, GL_ONE);
    if(screenrect) bindshader(screenrect);
    glBindTexture(GL_TEXTURE_2D, glaretarget.rendertex);
    glVertexAttrib4f(attribcolor, glarescale, glarescale, glarescale, 1);
    LOCALPARAMF(screentexcoord0, 0.5f, 0.5f, 0.5f, 0.5f);
    drawscreenquad();
    glDisable(GL_BLEND);
}

void viewglaretex()
{
    if(glare) glaretarget.debug();
}

void cleanupglare()
{
    glaretarget.cleanup(false);
    glaretarget.initialized = glaretarget.holdsdrawing = false;
    glaretarget.vieww = glaretarget.viewh = 0;
}
