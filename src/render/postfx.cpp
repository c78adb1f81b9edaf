/*
 * Turns script commands into a list of shader passes and runs that list over the current
 * framebuffer. The commands go through parsepostfxinputs and addpostfxpass, which mask and clamp
 * the numbers, so renderpostfx can index its bind table with them unchecked. While drawing, the
 * local table binds maps bind numbers to pool indices, and the user field of a pooled texture
 * mirrors it; the two have to change together, or a texture still to be read could be handed out
 * again. The pool is dropped when the screen size changes, but the pass list outlives it.
 */
#include "render/postfx.h"

#include "gl/gl.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "render/hud.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "ui/console.h"

growarray<postfxpass> postfxpasses;
growarray<postfxtex> postfxtexs;
GLuint postfxfb = 0;
int postfxw = 0, postfxh = 0;

namespace
{
    const int allbinds = (1 << postfxbinds) - 1;

    // The floor of 1 keeps small screens valid: 1080 >> 12 is 0, which would give a texture
    // without pixels.
    int scaledsize(int size, int scale) { return maximum(size >> scale, 1); }

    void deletepostfxtextures()
    {
        for(int i = 0; i < postfxtexs.length; i++) glDeleteTextures(1, &postfxtexs[i].id);
        postfxtexs.shrink(0);
        // The zero size matches no real screen, so the next renderpostfx records the size afresh
        // before it allocates.
        postfxw = postfxh = 0;
    }
}

// For example "01+2" gives inputs 7 (binds 0, 1 and 2) and freeinputs 3, so bind 2 is read but
// stays available to later passes. Characters other than digits and the two signs are skipped, and
// a text without digits, such as "+", reads nothing.
void parsepostfxinputs(const char *text, int &inputs, int &freeinputs)
{
    inputs = freeinputs = 0;
    if(!text || !*text)
    {
        inputs = freeinputs = 1;
        return;
    }
    bool freemode = true;
    for(const char *c = text; *c; c++)
    {
        if(*c >= '0' && *c <= '9')
        {
            int bit = 1 << (*c - '0');
            inputs |= bit;
            if(freemode) freeinputs |= bit;
        }
        else if(*c == '+') freemode = false;
        else if(*c == '-') freemode = true;
    }
    inputs &= allbinds;
    freeinputs &= allbinds;
}

bool addpostfxpass(const char *name, int outputbind, int outputscale, int inputs, int freeinputs, const float *params)
{
    if(!name || !*name) return false;
    shaderprogram *s = lookupshader(name);
    if(!s)
    {
        conprintf(4, "no such postfx shader: %s", name);
        return false;
    }
    if(!s->detailshader) resolvedetailshader(s, true, true);
    s->forced = true;
    postfxpass &p = postfxpasses.add();
    p.shader = s;
    for(int i = 0; i < 4; i++) p.params[i] = params ? params[i] : 0;
    p.inputs = inputs & allbinds;
    p.freeinputs = freeinputs & allbinds;
    p.outputbind = clampvalue(outputbind, 0, postfxbinds - 1);
    // A shift by the word size or more is undefined; beyond this the output
    // is 1 x 1 on any screen anyway.
    p.outputscale = clampvalue(outputscale, 0, int(postfxmaxscale));
    return true;
}

void clearpostfx()
{
    postfxpasses.shrink(0);
    deletepostfxtextures();
}

// The new entry is returned still free (user -1). The caller has to set user before it allocates
// again, or the same index comes back.
int allocatepostfxtexture(int scale)
{
    for(int i = 0; i < postfxtexs.length; i++)
        if(postfxtexs[i].scale == scale && postfxtexs[i].user < 0) return i;
    postfxtex &t = postfxtexs.add();
    t.scale = scale;
    t.user = -1;
    glGenTextures(1, &t.id);
    createtexture(t.id, scaledsize(screenw, scale), scaledsize(screenh, scale), nullptr, 3, bilinear ? 1 : 0, GL_RGB);
    return postfxtexs.length - 1;
}

void cleanuppostfx(bool fullclean)
{
    if(fullclean && postfxfb)
    {
        glDeleteFramebuffers(1, &postfxfb);
        postfxfb = 0;
    }
    deletepostfxtextures();
}

void renderpostfx()
{
    if(postfxpasses.empty()) return;
    if(screenw != postfxw || screenh != postfxh)
    {
        deletepostfxtextures();
        postfxw = screenw;
        postfxh = screenh;
    }
    int binds[postfxbinds];
    for(int &b : binds) b = -1;
    // Holds left over from the previous frame are dropped here, so its textures are reused instead
    // of new ones being made.
    for(int i = 0; i < postfxtexs.length; i++) postfxtexs[i].user = -1;

    // The frame may be drawn into a framebuffer other than the window's; the
    // last pass goes back to it.
    GLint screenfb = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screenfb);

    binds[0] = allocatepostfxtexture(0);
    postfxtexs[binds[0]].user = 0;
    glBindTexture(GL_TEXTURE_2D, postfxtexs[binds[0]].id);
    // The copy reads the framebuffer that is bound now, so it has to come before postfxfb is bound
    // below.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, screenw, screenh);

    bool multipass = postfxpasses.length > 1;
    if(multipass)
    {
        if(!postfxfb) glGenFramebuffers(1, &postfxfb);
        glBindFramebuffer(GL_FRAMEBUFFER, postfxfb);
    }

    GLOBALPARAMF(millis, gamemillis / 1000.0f, 0, 0, 0);

    for(int i = 0; i < postfxpasses.length; i++)
    {
        postfxpass &p = postfxpasses[i];
        int tex = -1, w = screenw, h = screenh;
        if(i + 1 == postfxpasses.length)
        {
            if(multipass) glBindFramebuffer(GL_FRAMEBUFFER, GLuint(screenfb));
        }
        else
        {
            // The output is taken while the inputs still hold their textures, so a pass cannot be
            // given a texture that it also reads.
            tex = allocatepostfxtexture(p.outputscale);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, postfxtexs[tex].id, 0);
            w = scaledsize(screenw, p.outputscale);
            h = scaledsize(screenh, p.outputscale);
        }
        glViewport(0, 0, w, h);
        bindshader(p.shader);
        LOCALPARAMF(params, p.params[0], p.params[1], p.params[2], p.params[3]);

        int unit = 0;
        for(int b = 0; b < postfxbinds; b++)
        {
            // Inputs are packed into consecutive texture units: with binds 0 and 3 in use, bind 3
            // is read from unit 1. A bind that holds nothing takes no unit.
            if(!(p.inputs & (1 << b)) || binds[b] < 0) continue;
            if(unit == 0)
            {
                // The viewport is already set, so w and h are reused for the size of the first
                // input, from which postfxscale gets its texel size. A pass without inputs keeps
                // the output size.
                w = scaledsize(screenw, postfxtexs[binds[b]].scale);
                h = scaledsize(screenh, postfxtexs[binds[b]].scale);
            }
            glActiveTexture(GL_TEXTURE0 + unit++);
            glBindTexture(GL_TEXTURE_2D, postfxtexs[binds[b]].id);
        }
        if(unit) glActiveTexture(GL_TEXTURE0);

        LOCALPARAMF(postfxscale, 1.0f / w, 1.0f / h);
        LOCALPARAMF(screentexcoord0, 0.5f, 0.5f, 0.5f, 0.5f);
        drawscreenquad();

        for(int b = 0; b < postfxbinds; b++)
        {
            if(!(p.freeinputs & (1 << b)) || binds[b] < 0) continue;
            postfxtexs[binds[b]].user = -1;
            binds[b] = -1;
        }
        if(tex >= 0)
        {
            // A texture still held under the output number goes back to the pool, as nothing could
            // reach it once the bind is overwritten.
            if(binds[p.outputbind] >= 0) postfxtexs[binds[p.outputbind]].user = -1;
            binds[p.outputbind] = tex;
            postfxtexs[tex].user = p.outputbind;
        }
    }
}

ICOMMAND(clearpostfx, "", (), clearpostfx());

ICOMMAND(addpostfx, "siisffff", (char *name, int *bind, int *scale, char *inputtext, float *x, float *y, float *z, float *w),
{
    int inputs, freeinputs;
    parsepostfxinputs(inputtext, inputs, freeinputs);
    float params[4] = {*x, *y, *z, *w};
    addpostfxpass(name, *bind, *scale, inputs, freeinputs, params);
});

// Replaces the whole chain by one pass that reads and frees bind 0. An empty name just clears the
// chain.
ICOMMAND(setpostfx, "sffff", (char *name, float *x, float *y, float *z, float *w),
{
    clearpostfx();
    float params[4] = {*x, *y, *z, *w};
    if(*name) addpostfxpass(name, 0, 0, 1, 1, params);
});
