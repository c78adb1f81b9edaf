// The particle pass: every renderer updated and drawn in table order, with
// blending, fog colour and shader switched only where the next renderer
// needs other ones; and the renderers' descriptions over the HUD.
#include "effects/particles/particles.h"

#include <cmath>

#include "effects/depthfx.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "script/script.h"
#include "shell/window.h"
#include "ui/font.h"

VARP(particleglare, 0, 2, 100);
VAR(debugparticles, 0, 0, 1);
bool particlestep = true;

namespace
{
    shaderprogram *plainshader = nullptr, *untexturedshader = nullptr, *softshader = nullptr, *soft8shader = nullptr;

    // Soft particles fade where they meet the world's depth held by the
    // depth-effects target, when it holds any this frame.
    shaderprogram *particleshader(int f)
    {
        if(f & partuntextured) return untexturedshader;
        if((f & partsoft) && binddepthfx())
        {
            shaderprogram *s = depthfxtarget.floattarget() ? softshader : soft8shader;
            if(s) return s;
        }
        return plainshader;
    }

    void blendfor(int state)
    {
        if(state & partalphablend) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        else if(state & partmodulate) glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        else glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }
}

void lookupparticleshaders()
{
    plainshader = lookupshader("particle");
    untexturedshader = lookupshader("particlenotexture");
    softshader = lookupshader("particlesoft");
    soft8shader = lookupshader("particlesoft8");
}

void describerenderers()
{
    for(partrenderer *r : particlerenderers) r->describerenderer();
}

void renderparticles(bool step)
{
    particlestep = step;
    if(debugparticles && step) describerenderers();
    if(inglarepass && !particleglare) return;
    for(partrenderer *r : particlerenderers)
        if(!inglarepass || r->type & partglareflag) r->update();

    const int mask = partmodulate | partalphablend | partuntextured | partownshader | partsoft;
    int state = partalphablend | partownshader;
    bool drawn = false;
    for(partrenderer *r : particlerenderers)
    {
        if(inglarepass && !(r->type & partglareflag)) continue;
        if(!r->hasparticles()) continue;
        if(!drawn)
        {
            disableattribs();
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            float c = inglarepass ? float(particleglare) : 1.0f;
            GLOBALPARAMF(colorscale, c, c, c, 1);
            drawn = true;
        }
        int f = r->type & mask;
        if(f != state)
        {
            int changed = f ^ state;
            // Additive and modulated particles must not add fog: their fog
            // colour is black.
            if(changed & partalphablend) setfogcolor(f & partalphablend ? curfogcolor : vec3f(0, 0, 0));
            if(changed & (partalphablend | partmodulate)) blendfor(f);
            if(!(r->type & partownshader) && changed & (partownshader | partuntextured | partsoft | partalphablend))
            {
                shaderprogram *s = particleshader(f);
                if(s && s != boundshader) bindshader(s);
                if(s && s != plainshader && s != untexturedshader) setdepthfxparams(float(depthfxpartblend), 0, true, nullptr);
            }
            if(boundshader) flushshaderparams();
        }
        r->draw();
        state = f;
    }
    if(!drawn) return;
    // The texts and meters leave the immediate layer's arrays set up.
    disableattribs();
    if(state & (partalphablend | partmodulate)) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    if(!(state & partalphablend)) setfogcolor(curfogcolor);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void drawparticledebug()
{
    int fh = FONTH;
    if(fh <= 0 || screenh <= 0) return;
    // 48 lines high; the width follows the screen's shape.
    float h = float(48 * fh), w = h * float(screenw) / float(screenh);
    pushhudmatrix();
    hudmatrix.ortho(0, w, h, 0, -1, 1);
    flushhudmatrix();
    for(int i = 0; i < partrenderercount; i++) drawtext(particlerenderers[i]->info, float(fh), float((12 + i) * fh), 255, 255, 255);
    pophudmatrix();
}
