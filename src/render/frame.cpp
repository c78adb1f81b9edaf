// One game frame and one main-menu frame in pass order, motion blur and the
// renderer's share of a GL reset.
#include "render/frame.h"

#include <cmath>

#include "edit/editmode.h"
#include "effects/decals.h"
#include "effects/depthfx.h"
#include "effects/dynlights.h"
#include "effects/glare.h"
#include "effects/grass.h"
#include "effects/liquids.h"
#include "effects/matrender.h"
#include "effects/particles/particles.h"
#include "effects/sky.h"
#include "game/gamescene.h"
#include "game/gamecontrol.h"
#include "game/session.h"
#include "gl/envmaps.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "render/mapmodels.h"
#include "render/minimap.h"
#include "render/occlusion.h"
#include "render/postfx.h"
#include "render/shadowmap.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/loading.h"
#include "shell/window.h"
#include "ui/gui.h"
#include "world/world.h"

int explicitsky = 0;
double skyarea = 0;
// Set when genallenvmaps is called while minimized; drawframe then makes up for it.
bool envmapspending = false;

VAR(wireframe, 0, 0, 1);
// Switching the blur off frees its texture at once.
VARFP(motionblur, 0, 0, 1, { if(!motionblur) cleanupmotionblur(); });
VARP(motionblurmillis, 1, 5, 1000);
FVARP(motionblurscale, 0, 0.5f, 1);
VAR(reflectclip, 0, 6, 64);
VAR(reflectclipavatar, -64, 0, 64);
VARP(reflectmms, 0, 1, 1);
VARM(refractsky, 0, 0, 1);
VARP(skyboxglare, 0, 1, 1);

namespace
{
    GLuint motiontex = 0;
    int motionw = 0, motionh = 0, lastmotion = 0;

    shaderprogram *screenrectshader()
    {
        static shaderprogram *s = nullptr;
        // A failed lookup isn't kept, so the next call tries again.
        if(!s) s = lookupvalidshader("screenrect");
        return s;
    }

    // The frame counters the HUD shows.
    void zerostats()
    {
        drawcalls = batchbinds = othertris = extraverts = 0;
        clearvisiblebuckets();
    }
}

// A pass's own camera starts as a still copy of the player that touches
// nothing.
void resetcameraobject(physobj &o)
{
    // Position, angles and body size stay as copied; a caller sets those its pass needs.
    o.vel = o.fallvel = vec3f(0, 0, 0);
    o.airtime = 0;
    o.inliquid = 0;
    o.jumping = false;
    o.move = o.strafe = 0;
    o.physstate = physfall;
    o.floornormal = vec3f(0, 0, 1);
    o.kind = physcamera;
}

void rendergame(bool mainpass)
{
    game::rendergamescene(mainpass);
    // Stays set for the passes after the game's objects, until drawframe clears it at its end.
    noeffects = true;
}

void genallenvmaps()
{
    if(minimized)
    {
        envmapspending = true;
        return;
    }
    envmapspending = false;
    genenvmaps();
    drawminimap();
}

void drawcubemapface(const vec3f &origin, float yaw, float pitch, const cubeside &side)
{
    static physobj facecamera;
    // Keeps calcviewmatrix from moving aimpos to what this face looks at.
    viewtarget = 1;
    physobj *oldcamera = curcamera;
    if(oldcamera) facecamera = *oldcamera;
    resetcameraobject(facecamera);
    facecamera.pos = origin;
    facecamera.yaw = yaw;
    facecamera.pitch = pitch;
    facecamera.roll = 0;
    curcamera = &facecamera;

    // Rounds down rather than towards zero, so -0.5 falls in cell -1 and not in cell 0.
    setfog(materialat(ivec3(int(std::floor(origin.x)), int(std::floor(origin.y)), int(std::floor(origin.z)))) & 0x1F, 1, 0);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Six square views of 90 degrees meet at their edges and cover every direction.
    projmatrix.perspective(90, 1, nearplane, float(2 * mapsize));
    // An axis is mirrored when its flip flag is not set; with both flags set the factors would be
    // 1, so the step is left out. Scaling a whole row of the matrix mirrors clip x or y.
    if(!side.flipx || !side.flipy)
    {
        float sx = side.flipx ? 1 : -1, sy = side.flipy ? 1 : -1;
        projmatrix.a.x *= sx; projmatrix.b.x *= sx; projmatrix.c.x *= sx; projmatrix.d.x *= sx;
        projmatrix.a.y *= sy; projmatrix.b.y *= sy; projmatrix.c.y *= sy; projmatrix.d.y *= sy;
    }
    // Exchanges the rows for clip x and y, which swaps the picture's axes, after the mirroring has
    // been applied.
    if(side.swapxy)
    {
        std::swap(projmatrix.a.x, projmatrix.a.y);
        std::swap(projmatrix.b.x, projmatrix.b.y);
        std::swap(projmatrix.c.x, projmatrix.c.y);
        std::swap(projmatrix.d.x, projmatrix.d.y);
    }
    setcameramatrices(true, false);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    zerostats();
    calcfrustumplanes();
    classifyvertexarrays(rootvertexarrays, false);
    sortvisiblearrays();

    // The sky is drawn once, either before the world or after it, as renderskyfirst decides.
    bool limited = renderskyfirst();
    if(limited) drawskybox(2 * mapsize, true);
    drawworldgeometry(0, false);
    if(!limited) drawskybox(2 * mapsize, false);
    drawmapmodels();
    drawalphageometry(false);

    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    // Only the camera and the target are put back. The matrices and the fog remain those of the
    // face, so the next pass must set its own.
    curcamera = oldcamera;
    viewtarget = 0;
}

void cleanupmotionblur()
{
    if(motiontex) glDeleteTextures(1, &motiontex);
    motiontex = 0;
    // Zero sizes make the next drawmotionblur create its texture again, and a zero lastmotion
    // keeps the empty texture from showing.
    motionw = motionh = lastmotion = 0;
}

void drawmotionblur()
{
    if(!motionblur || maximum(screenw, screenh) > hwtexsize) return;
    if(game::querypaused())
    {
        // Forgets the stored picture, so the first frame after a pause isn't blended with an old
        // one.
        lastmotion = 0;
        return;
    }
    if(!motiontex) glGenTextures(1, &motiontex);
    if(motionw != screenw || motionh != screenh)
    {
        motionw = screenw;
        motionh = screenh;
        // The new texture holds no picture yet; lastmotion 0 gives it alpha 0 below.
        lastmotion = 0;
        createtexture(motiontex, motionw, motionh, nullptr, 3, 0, GL_RGB);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, motiontex);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if(shaderprogram *s = screenrectshader()) bindshader(s);
    // The old picture fades with the time since it was stored: at scale 0.5 and 5 ms, 10 ms give
    // 0.5 squared = 0.25. The lower limit of 1 keeps alpha from rising above the scale on short
    // gaps.
    float alpha = lastmotion ? std::pow(motionblurscale, maximum(float(gamemillis - lastmotion) / motionblurmillis, 1.0f)) : 0;
    glVertexAttrib4f(attribcolor, 1, 1, 1, alpha);
    LOCALPARAMF(screentexcoord0, 0.5f, 0.5f, 0.5f, 0.5f);
    drawscreenquad();
    glDisable(GL_BLEND);
    if(gamemillis - lastmotion >= motionblurmillis)
    {
        // Rounded down to a whole step (1003 becomes 1000 at 5 ms), so late frames don't push the
        // following copies back. The copy takes the already blended screen, so older pictures
        // linger in it.
        lastmotion = gamemillis - gamemillis % motionblurmillis;
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, screenw, screenh);
    }
}

void drawframe()
{
    // Must come before the frame's own setup, because drawing cube map faces changes the fog and
    // the matrices.
    if(envmapspending) genallenvmaps();
    updatedynlights();
    // The world pass, like the HUD's, covers the drawable as it is now.
    glViewport(0, 0, screenw, screenh);

    curaspect = aspect ? aspect : float(screenw) / float(maximum(screenh, 1));
    // Turns the horizontal field of view into the vertical one: 100 degrees at aspect 1.6 gives
    // about 73.4.
    fovy = float(std::atan2(std::tan(curfov / 2 * M_PI / 180), double(curaspect)) * 360 / M_PI);

    // The liquid the camera is in, and how far below its top.
    vec3f eye = curcamera ? curcamera->pos : vec3f(0, 0, 0);
    int fogmat = materialat(ivec3(int(std::floor(eye.x)), int(std::floor(eye.y)), int(std::floor(eye.z)))) & 0x1F;
    int abovemat = 0;
    float fogblend = 1, causticsblend = 0;
    if((fogmat & matvolume) != matwater && (fogmat & matvolume) != matlava) fogmat = 0;
    else
    {
        float top = findliquidtop(fogmat, abovemat);
        // Within 0.1 of the surface the eye counts as being out of the liquid already. Below that
        // the liquid's fog fades in over one unit: with the top at 100, an eye at 99.5 gives 0.4.
        if(eye.z >= top - 0.1f)
        {
            fogmat = abovemat;
            fogblend = 1;
        }
        else fogblend = minimum(top - 0.1f - eye.z, 1.0f);
        // Caustics start one unit deeper than the fog and fade in over another: an eye at 98.4
        // under a top of 100 gives 0.5.
        if(caustics && (fogmat & matvolume) == matwater && eye.z < top - 1.1f)
            causticsblend = minimum(top - 1.1f - eye.z, 1.0f);
    }
    setfog(fogmat, fogblend, abovemat);
    // In a liquid the view sways by up to 2 degrees and 0.1 of aspect in opposite phase. Near an
    // open surface fogblend weakens it, so it doesn't set in with a jolt; under another liquid it
    // has full strength.
    if(fogmat)
    {
        float t = float(double(gamemillis) / 1000);
        float b = abovemat ? 1 : fogblend;
        fovy += std::sin(t) * b * 2;
        curaspect += std::sin(t + float(M_PI)) * b * 0.1f;
    }

    farplane = float(2 * mapsize);
    projmatrix.perspective(fovy, curaspect, nearplane, farplane);
    setcameramatrices(true, false);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);

    zerostats();
    calcfrustumplanes();
    classifyvertexarrays(rootvertexarrays, false);
    sortvisiblearrays();

    bool lines = editmode && wireframe;
    // Lines leave most pixels untouched, so without a colour clear the previous frame would show
    // between them.
    glClear(GL_DEPTH_BUFFER_BIT | (lines ? GL_COLOR_BUFFER_BIT : 0));
    if(lines) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

    bool limited = renderskyfirst();
    if(limited) drawskybox(int(farplane), true);
    drawworldgeometry(causticsblend, false);
    if(editmode && !wireframe && outline) drawworldoutline();
    queryreflections();
    generategrass();
    if(!limited) drawskybox(int(farplane), false);
    renderdecals(true);
    drawmapmodels();
    rendergame(true);
    renderavatar();
    // The glare, depth and reflection passes next are drawn filled; lines return for the water and
    // the passes after it.
    if(lines) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    drawglaretex();
    renderdepthfxtarget();

    drawreflections();
    if(lines) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // Blended surfaces come after the opaque scene, which has to be on the screen for them to
    // blend with.
    renderwater();
    rendergrass();
    rendermaterials();
    drawalphageometry(false);
    if(lines) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    renderparticles(true);

    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    // Comes before the HUD and the menus, so the stored picture doesn't hold them and they don't
    // smear.
    drawmotionblur();

    addglare();

    if(fogmat & matvolume) drawfogoverlay(fogmat, fogblend, abovemat);

    renderpostfx();
    gui3drender();
    drawhud();
    // Undoes what rendergame set, so the next frame starts with effects on.
    noeffects = false;
}

void drawmainmenuframe()
{
    zerostats();
    // The background as the loading screens draw it, but inside this frame:
    // the main loop swaps.
    drawbackgroundframe();
    renderpostfx();
    gui3drender();
    drawhud();
}

void cleanupgl()
{
    cleanupmotionblur();
    cleanupminimap();
    cleanupscreenquad();
    cleanupcaustics();
}
