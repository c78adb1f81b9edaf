// Depth effects for soft fireballs.
#include "effects/depthfx.h"

#include <algorithm>
#include <cmath>

#include "effects/dynlights.h"
#include "effects/particles/fireball.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "script/script.h"
#include "shared/matrix.h"
#include "shared/runtime.h"

// Picks the fireballs that get soft edges each frame, draws the depth of the world around them
// into a small target and hands that target to the particle shaders. Depth is kept in one of three
// ways: whole in a float format, packed over 8-bit channels, or in one channel per fireball with
// its own range. The scales in dorender and setdepthfxparams must match for each way. shouldrender
// has to rebuild the ranges first, since the drawing, binding and parameter steps all read them.
VARP(depthfx, 0, 1, 1);
// The size is a power of two: 7 gives 128 by 128. A change releases the target, so the old size is
// not used again.
VARFP(depthfxsize, 6, 7, 12, cleanupdepthfx());
VARFP(fpdepthfx, 0, 0, 1, cleanupdepthfx());
VARP(depthfxemuprecision, 0, 1, 1);
VARP(depthfxfpscale, 1, 4096, 65536);
VARP(depthfxscale, 1, 64, 256);
VARP(depthfxblend, 1, 16, 64);
VARP(depthfxpartblend, 1, 8, 64);
VAR(depthfxmargin, 0, 16, 64);
VAR(depthfxbias, 0, 1, 64);
VAR(depthfxscissor, 0, 2, 2);
VARP(blurdepthfx, 0, 1, 7);
VARP(blurdepthfxsigma, 1, 50, 200);
VAR(debugdepthfx, 0, 0, 1);
// Saved with the configuration; nothing reads it.
VARP(depthfxparts, 0, 1, 1);

depthfxtexture depthfxtarget;

// Each list runs from preferred to fallback and ends in 0. The float lists fall back to 8-bit
// formats too, so fpdepthfx alone does not prove a float target; floattarget looks at the chosen
// format instead.
const GLenum *depthfxtexture::colorformats() const
{
    static const GLenum floatrg[] = {GL_RG16F, GL_RGB16F, GL_RGBA, GL_RGBA8, GL_RGB, GL_RGB8, 0};
    static const GLenum floatrgb[] = {GL_RGB16F, GL_RGBA, GL_RGBA8, GL_RGB, GL_RGB8, 0};
    static const GLenum plain[] = {GL_RGBA, GL_RGBA8, GL_RGB, GL_RGB8, 0};
    if(fpdepthfx && hastexturefloat) return hastexturerg ? floatrg : floatrgb;
    return plain;
}

bool depthfxtexture::floattarget() const { return colorfmt == GL_RG16F || colorfmt == GL_RGB16F; }

// Blur rules packing out: averaging each channel by itself would mix the high and low parts of
// different depths.
bool depthfxtexture::emulatedprecision() const { return depthfxemuprecision && !blurdepthfx && !floattarget(); }

void depthfxtexture::addfireball(const particle *p, const vec3f &o, float radius, float extent)
{
    if(extent < depthfxblend) return;
    // A single 8-bit channel spans depthfxscale units, so a fireball with a radius above 63 at the
    // defaults (64 - 1) is left out.
    if(!floattarget() && !emulatedprecision() && radius > depthfxscale - depthfxbias) return;
    if(isfoggedsphere(radius, o)) return;
    if(!spheretouchesworld(o, radius)) return;
    if(depthfxscissor == 2)
    {
        float sx1, sy1, sx2, sy2;
        calcspherescissor(o, radius, sx1, sy1, sx2, sy2);
        if(!addscissorbox(sx1, sy1, sx2, sy2)) return;
    }
    // The box grows before a range is sought, so a fireball that finds all four taken still has
    // its surroundings drawn.
    for(int k = 0; k < 3; k++)
    {
        bbmin[k] = std::min(bbmin[k], o[k] - radius);
        bbmax[k] = std::max(bbmax[k], o[k] + radius);
    }
    vec3f cam = curcamera ? curcamera->pos : vec3f(0, 0, 0), towards = cam - o;
    float len = towards.magnitude();
    // The sphere's point nearest the camera; a camera exactly at the centre would divide by zero.
    // A point behind the camera counts as depth 0.
    vec3f nearest = len > 0 ? o + towards * (radius / len) : o;
    float depth = std::max(0.0f, -viewmatrix.transform(nearest).z);
    int k = 0;
    while(k < numranges && ranges[k] <= depth) k++;
    if(k >= maxdepthfxranges) return;
    // With ranges 10, 20, 30, 40 and a new depth of 25, k is 2: 30 moves to the last slot, 25
    // takes its place and 40 drops out. Owners move along, so each range keeps its particle.
    int last = std::min(numranges, int(maxdepthfxranges) - 1);
    for(int i = last; i > k; i--)
    {
        ranges[i] = ranges[i - 1];
        owners[i] = owners[i - 1];
    }
    ranges[k] = depth;
    owners[k] = p;
    numranges = std::min(numranges + 1, int(maxdepthfxranges));
}

void depthfxtexture::finddepthfxranges()
{
    numranges = 0;
    bbmin = vec3f(1e16f, 1e16f, 1e16f);
    bbmax = vec3f(0, 0, 0);
    for(fireballrenderer *r : {&fireballs, &bluefireballs})
        for(particlenode *n = r->list; n; n = n->next)
        {
            const particle &p = n->p;
            int age = p.fade <= 5 ? 1 : gamemillis - p.millis;
            addfireball(&p, p.o, 1.25f * fireballrenderer::radiusat(p, age), 2.5f * (p.growth + p.size));
        }
    float m = float(depthfxmargin);
    vec3f margin(m, m, m);
    bbmin -= margin;
    bbmax += margin;
    if(depthfxscissor < 2 && numranges > 0)
    {
        float sx1 = 1, sy1 = 1, sx2 = -1, sy2 = -1;
        // The bits of i choose the corner: 5 takes the largest x, the smallest y and the largest
        // z. The one rectangle covers the whole box, where mode 2 added one per fireball.
        for(int i = 0; i < 8; i++)
        {
            vec3f c(i & 1 ? bbmax.x : bbmin.x, i & 2 ? bbmax.y : bbmin.y, i & 4 ? bbmax.z : bbmin.z);
            vec4f v = camprojmatrix.transform(c);
            if(v.w == 0) continue;
            sx1 = std::min(sx1, v.x / v.w);
            sy1 = std::min(sy1, v.y / v.w);
            sx2 = std::max(sx2, v.x / v.w);
            sy2 = std::max(sy2, v.y / v.w);
        }
        addscissorbox(sx1, sy1, sx2, sy2);
    }
}

bool depthfxtexture::shouldrender()
{
    // Rebuilt before the answer, so a frame without fireballs leaves numranges at 0 and
    // binddepthfx refuses the old picture.
    finddepthfxranges();
    return (numranges > 0 && !scissorempty()) || debugdepthfx;
}

void depthfxtexture::doclear()
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool depthfxtexture::dorender()
{
    // While this is set, binddepthfx and setdepthfxparams do nothing, so the target is not read
    // while it is drawn. It is reset to 0, not to its former value, so this must not run inside a
    // refraction pass.
    inrefraction = -1;
    if(floattarget()) renderdepthobstacles(bbmin, bbmax, float(depthfxfpscale), nullptr, 0);
    else if(emulatedprecision()) renderdepthobstacles(bbmin, bbmax, float(depthfxfpscale), nullptr, -3);
    else renderdepthobstacles(bbmin, bbmax, float(depthfxscale), ranges, numranges);
    inrefraction = 0;
    return numranges > 0;
}

void depthfxtexture::dodebug(int w, int h)
{
    if(!numranges) return;
    glVertexAttrib4f(attribcolor, 0, 1, 0, 1);
    debugscissor(w, h);
    glVertexAttrib4f(attribcolor, 0, 0, 1, 1);
    debugblurtiles(w, h);
    glVertexAttrib4f(attribcolor, 1, 1, 1, 1);
}

void renderdepthfx()
{
    if(!depthfx) return;
    int size = 1 << depthfxsize;
    depthfxtarget.render(size, size, blurdepthfx, blurdepthfxsigma / 100.0f);
}

// The frame drawer's hook for the target.
void renderdepthfxtarget() { renderdepthfx(); }

void showdepthfx()
{
    if(depthfx && debugdepthfx) depthfxtarget.debug();
}

bool binddepthfx()
{
    if(inreflection || inrefraction || !depthfx || !depthfxtarget.rendertex || !depthfxtarget.numranges) return false;
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, depthfxtarget.rendertex);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

// With a float or packed target wholebox decides and p is ignored; with one channel per fireball p
// decides and wholebox is ignored. blend must not be 0.
void setdepthfxparams(float blend, float alphascale, bool wholebox, const particle *p)
{
    const depthfxtexture &t = depthfxtarget;
    if(inreflection || inrefraction || !depthfx || !t.rendertex || !t.numranges) return;
    float e = 1 / blend;
    static localparamref params("depthfxparams"), select("depthfxselect");
    if(t.floattarget())
    {
        if(wholebox) setlocalparam(params, e, 0, depthfxfpscale * e, alphascale);
        else setlocalparam(params, 0, -1, 0, alphascale);
        return;
    }
    float sel[4] = {0, 0, 0, 0}, g = 0;
    if(t.emulatedprecision())
    {
        if(wholebox)
        {
            // Weights that put the packed depth together again: at a blend of 16 and the default
            // scale of 4096 they are 256, 1 and 1/256.
            float s = depthfxfpscale * e;
            sel[0] = s;
            sel[1] = s / 256;
            sel[2] = s / 65536;
        }
        else
        {
            e = 0;
            g = -1;
        }
    }
    else
    {
        int i = 0;
        while(i < t.numranges && t.owners[i] != p) i++;
        if(p && i < t.numranges)
        {
            // Only the particle's own channel gets a weight. With blend 16, scale 64, bias 1 and a
            // range of 100, the weight is 4 and g is -99/16. A particle without a range takes the
            // other branch, where depth has no influence.
            sel[i] = depthfxscale * e;
            g = (depthfxbias - t.ranges[i]) * e;
        }
        else
        {
            e = 0;
            g = -1;
        }
    }
    setlocalparam(select, sel[0], sel[1], sel[2], sel[3]);
    setlocalparam(params, e, g, 0, alphascale);
}

void cleanupdepthfx() { depthfxtarget.cleanup(true); }
