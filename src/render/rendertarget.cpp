// Render targets: formats that complete the framebuffer, the scissor box and
// tiles, the separable blur, and the debug views.
#include "render/rendertarget.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "render/hud.h"
#include "shell/window.h"

namespace
{
    // The 0 at the end stops the loops in setup. Formats are tried in this order and the first
    // that completes the framebuffer wins.
    const GLenum basecolorformats[] = {GL_RGB, GL_RGB8, 0};
    const GLenum basedepthformats[] = {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT32, 0};

    // Defines the colour texture at w x h in an internal format; the
    // external format and type follow from it.
    void definetexture(GLuint tex, int w, int h, GLenum format, int filter)
    {
        createtexture(tex, w, h, nullptr, 3, filter, format, GL_TEXTURE_2D, 0, 0, 0, false);
    }

    bool framebuffercomplete() { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }

    // The framebuffer that was bound when a target started drawing, bound
    // again when it ends, so that a pass drawing into a framebuffer of its
    // own gets it back.
    GLuint boundframebuffer()
    {
        GLint fb = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
        return GLuint(fb);
    }

    // The merged runs of set tiles: each run of set bits c0..c1 of a row,
    // with the rows above holding all of its bits, becomes one rectangle
    // (columns c0..c1, rows r..r+n-1); the run's bits are cleared in them.
    template<class F> void eachtilerun(uint *tiles, F &&f)
    {
        // With rows 0 and 1 both 0b0110, the run is columns 1..2, the mask is 6 and f gets (1, 2,
        // 0, 2). The inner loop clears at least the run in row r, so the while loop ends. The
        // array is used up by this and needs 33 words.
        for(int r = 0; r < 32; r++)
        {
            while(uint row = tiles[r])
            {
                int c0 = 0;
                while(!(row & (1u << c0))) c0++;
                int c1 = c0;
                while(c1 + 1 < 32 && row & (1u << (c1 + 1))) c1++;
                // Column 31 is a case of its own because shifting a 32-bit value by 32 is
                // undefined.
                uint mask = (c1 == 31 ? ~0u : (1u << (c1 + 1)) - 1) & ~((1u << c0) - 1);
                int n = 0;
                // The 33rd word is always 0 and ends every run.
                while((tiles[r + n] & mask) == mask)
                {
                    tiles[r + n] &= ~mask;
                    n++;
                }
                f(c0, c1, r, n);
            }
        }
    }

    // The HUD-space rectangle of a -1..1 box in a w x h debug view.
    void debugrect(float x1, float y1, float x2, float y2, int w, int h, bool flip, bool lines)
    {
        float x = (x1 + 1) / 2 * w, y = (y1 + 1) / 2 * h, rw = (x2 - x1) / 2 * w, rh = (y2 - y1) / 2 * h;
        // Mirrors the rectangle top to bottom: y becomes the distance of its far edge from the
        // other side of the view.
        if(flip) y = h - y - rh;
        defvertex(2);
        if(lines)
        {
            beginprim(GL_LINE_LOOP);
            attribf(x, y);
            attribf(x + rw, y);
            attribf(x + rw, y + rh);
            attribf(x, y + rh);
        }
        else
        {
            beginprim(GL_TRIANGLE_STRIP);
            attribf(x + rw, y);
            attribf(x, y);
            attribf(x + rw, y + rh);
            attribf(x, y + rh);
        }
        endimmediate();
    }
}

const GLenum *rendertarget::colorformats() const { return basecolorformats; }
const GLenum *rendertarget::depthformats() const { return basedepthformats; }

void rendertarget::cleanupblur()
{
    if(blurfb) glDeleteFramebuffers(1, &blurfb);
    if(blurtex) glDeleteTextures(1, &blurtex);
    if(blurdb) glDeleteRenderbuffers(1, &blurdb);
    blurfb = blurtex = blurdb = 0;
    // With the size at 0, the next blur of a nonzero size computes its weights again.
    blursize = 0;
    blursigma = 0;
}

void rendertarget::cleanup(bool fullclean)
{
    if(renderfb) glDeleteFramebuffers(1, &renderfb);
    if(renderdb) glDeleteRenderbuffers(1, &renderdb);
    if(rendertex) glDeleteTextures(1, &rendertex);
    renderfb = renderdb = rendertex = 0;
    texw = texh = 0;
    cleanupblur();
    // The colour format survives a plain cleanup, so a resize tries the known format first.
    if(fullclean) colorfmt = 0;
}

void rendertarget::setupblur()
{
    // Relies on setup having chosen colorfmt and set texw and texh. When a framebuffer is made, it
    // is left bound, so the caller has to bind its own again.
    if(!blurtex) glGenTextures(1, &blurtex);
    definetexture(blurtex, texw, texh, colorfmt, bilinear ? 1 : 0);
    // Without swapping, or with a shared framebuffer, blurtex is attached to the target's own
    // framebuffer when needed, so no second one is made.
    if(!swaptexs() || rtsharefb) return;
    if(!blurfb) glGenFramebuffers(1, &blurfb);
    glBindFramebuffer(GL_FRAMEBUFFER, blurfb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment(), GL_TEXTURE_2D, blurtex, 0);
    if(!blurdb) glGenRenderbuffers(1, &blurdb);
    glBindRenderbuffer(GL_RENDERBUFFER, blurdb);
    if(depthfmt) glRenderbufferStorage(GL_RENDERBUFFER, depthfmt, texw, texh);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, blurdb);
}

// Colour is settled before depth, since each depth candidate is judged together with the colour
// texture already attached. Framebuffer 0 is bound at the end, which is why render binds the
// previous one again after a setup.
void rendertarget::setup(int w, int h)
{
    if(!renderfb) glGenFramebuffers(1, &renderfb);
    glBindFramebuffer(GL_FRAMEBUFFER, renderfb);
    if(!rendertex) glGenTextures(1, &rendertex);

    // A remembered format is tried first; when it no longer completes the
    // framebuffer (a new size, another context) it is forgotten and the list
    // is tried again, so the target does not stay incomplete for good.
    int texfilter = filter() ? 1 : 0;
    GLenum found = 0;
    if(colorfmt)
    {
        definetexture(rendertex, w, h, colorfmt, texfilter);
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment(), GL_TEXTURE_2D, rendertex, 0);
        if(framebuffercomplete()) found = colorfmt;
    }
    if(!found)
    {
        GLenum tried = colorfmt;
        colorfmt = 0;
        for(const GLenum *f = colorformats(); *f; f++)
        {
            // The remembered format has just failed at this size, so it is not tried twice.
            if(*f == tried) continue;
            definetexture(rendertex, w, h, *f, texfilter);
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment(), GL_TEXTURE_2D, rendertex, 0);
            if(framebuffercomplete())
            {
                found = *f;
                break;
            }
        }
        colorfmt = found;
    }

    if(!renderdb)
    {
        glGenRenderbuffers(1, &renderdb);
        // A new renderbuffer has no storage yet; clearing the format sends it through the loop
        // below, which allocates it.
        depthfmt = 0;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, renderdb);
    if(!depthfmt)
    {
        for(const GLenum *f = depthformats(); *f; f++)
        {
            glRenderbufferStorage(GL_RENDERBUFFER, *f, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderdb);
            if(framebuffercomplete())
            {
                depthfmt = *f;
                break;
            }
        }
    }
    else glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderdb);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    texw = w;
    texh = h;
    initialized = false;
    holdsdrawing = true;   // cleared before its first use
}

// The scissor box grows to the union of the boxes, clipped to the view, while the tiles mark each
// box separately. A box wholly outside the view, or just touching its edge, changes nothing and
// returns false.
bool rendertarget::addscissorbox(float x1, float y1, float x2, float y2, int margin)
{
    if(x1 >= 1 || y1 >= 1 || x2 <= -1 || y2 <= -1) return false;
    scissorx1 = minimum(scissorx1, maximum(x1, -1.0f));
    scissory1 = minimum(scissory1, maximum(y1, -1.0f));
    scissorx2 = maximum(scissorx2, minimum(x2, 1.0f));
    scissory2 = maximum(scissory2, minimum(y2, 1.0f));
    // The -1..1 range is two units wide, so dividing by the view size widens each side by half of
    // this many pixels: margin + 2 * blursize. With a 512 pixel view, blursize 4 and no margin, dx
    // is 0.03125, or 8 pixels. A box from x 0 to 0.25 then covers columns int(15.5) = 15 to
    // int(20.5) = 20.
    float pixels = float(2 * margin + 4 * blursize);
    float dx = pixels / maximum(vieww, 1), dy = pixels / maximum(viewh, 1);
    int tx1 = clampvalue(int((x1 - dx + 1) * 16), 0, 31), tx2 = clampvalue(int((x2 + dx + 1) * 16), 0, 31),
        ty1 = clampvalue(int((y1 - dy + 1) * 16), 0, 31), ty2 = clampvalue(int((y2 + dy + 1) * 16), 0, 31);
    uint mask = (tx2 == 31 ? ~0u : (1u << (tx2 + 1)) - 1) & ~((1u << tx1) - 1);
    for(int y = ty1; y <= ty2; y++) blurtiles[y] |= mask;
    return true;
}

// False means that no scissor is needed because the view fills the texture. The box is wider than
// that of scissorblur by 2 * blursize pixels a side, so that the blur finds drawn samples beyond
// its own edge. With a 512 pixel view, a box of -0.5..0.5 and blursize 4, x is 128 - 8 = 120 and w
// is 392 - 120 = 272; scissorblur gives 128 and 256.
bool rendertarget::scissorrender(int &x, int &y, int &w, int &h)
{
    if(scissorempty())
    {
        if(vieww >= texw && viewh >= texh) return false;
        x = y = 0;
        w = vieww;
        h = viewh;
        return true;
    }
    x = maximum(int(std::floor((scissorx1 + 1) / 2 * vieww)) - 2 * blursize, 0);
    y = maximum(int(std::floor((scissory1 + 1) / 2 * viewh)) - 2 * blursize, 0);
    w = minimum(int(std::ceil((scissorx2 + 1) / 2 * vieww)) + 2 * blursize, vieww) - x;
    h = minimum(int(std::ceil((scissory2 + 1) / 2 * viewh)) + 2 * blursize, viewh) - y;
    return true;
}

bool rendertarget::scissorblur(int &x, int &y, int &w, int &h)
{
    if(scissorempty())
    {
        if(vieww >= texw && viewh >= texh) return false;
        x = y = 0;
        w = vieww;
        h = viewh;
        return true;
    }
    x = maximum(int(std::floor((scissorx1 + 1) / 2 * vieww)), 0);
    y = maximum(int(std::floor((scissory1 + 1) / 2 * viewh)), 0);
    w = minimum(int(std::ceil((scissorx2 + 1) / 2 * vieww)), vieww) - x;
    h = minimum(int(std::ceil((scissory2 + 1) / 2 * viewh)), viewh) - y;
    return true;
}

void rendertarget::rendertiles()
{
    // Scale and offset that take -1..1 positions to the part of the texture the view covers: 0.5
    // each when the view fills it, 0.25 when it covers half.
    float sx = float(vieww) / texw * 0.5f, sy = float(viewh) / texh * 0.5f;
    if(blurtile && !scissorempty())
    {
        LOCALPARAMF(screentexcoord0, sx, sy, sx, sy);
        // Works on a copy, because eachtilerun clears the bits and the blur draws the same tiles
        // in both of its passes.
        uint tiles[33];
        memcpy(tiles, blurtiles, sizeof(tiles));
        defvertex(2);
        beginprim(GL_QUADS);
        eachtilerun(tiles, [](int c0, int c1, int r, int n) {
            attribf(c0 / 16.0f - 1, r / 16.0f - 1);
            attribf((c1 + 1) / 16.0f - 1, r / 16.0f - 1);
            attribf((c1 + 1) / 16.0f - 1, (r + n) / 16.0f - 1);
            attribf(c0 / 16.0f - 1, (r + n) / 16.0f - 1);
        });
        endimmediate();
    }
    else
    {
        LOCALPARAMF(screentexcoord0, sx, sy, sx, std::fabs(sy));
        drawscreenquad();
    }
}

// Pass 0 blurs along x from rendertex into blurtex, and pass 1 along y back again, so the result
// ends in rendertex. Depth test and face culling are switched on afterwards whatever their state
// was before.
void rendertarget::blur(int size, float sigma, int x, int y, int w, int h, bool scissor)
{
    if(!blurtex) setupblur();
    if(size != blursize || (size && sigma != blursigma))
    {
        calcblurweights(size, sigma, blurweights, bluroffsets);
        blursize = size;
        blursigma = sigma;
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    if(scissor)
    {
        glScissor(x, y, w, h);
        glEnable(GL_SCISSOR_TEST);
    }
    for(int i = 0; i < 2; i++)
    {
        setupblurshader(i, i ? texh : texw, blursize, blurweights, bluroffsets);
        GLuint dst = i ? rendertex : blurtex, src = i ? blurtex : rendertex;
        // With one framebuffer the destination texture is attached to whatever is bound, so the
        // target's framebuffer has to be bound on entry. With two, each keeps its own texture and
        // binding is enough.
        if(!swaptexs() || rtsharefb) glFramebufferTexture2D(GL_FRAMEBUFFER, attachment(), GL_TEXTURE_2D, dst, 0);
        else glBindFramebuffer(GL_FRAMEBUFFER, i ? renderfb : blurfb);
        glBindTexture(GL_TEXTURE_2D, src);
        rendertiles();
    }
    if(scissor) glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

void rendertarget::doblur(int size, float sigma)
{
    int x = 0, y = 0, w = vieww, h = viewh;
    bool scissor = rtscissor && scissorblur(x, y, w, h) && w > 0 && h > 0;
    // A box that rounds to no pixels falls back to the whole view without a scissor.
    if(!scissor)
    {
        x = y = 0;
        w = vieww;
        h = viewh;
    }
    blur(size, sigma, x, y, w, h, scissor);
}

void rendertarget::render(int w, int h, int size, float sigma)
{
    // Has to be read before setup, which changes the binding.
    GLuint previous = boundframebuffer();
    w = minimum(w, hwtexsize);
    h = minimum(h, hwtexsize);
    if(screenrect())
    {
        w = minimum(w, screenw);
        h = minimum(h, screenh);
    }
    vieww = w;
    viewh = h;
    // A swapping target has a blur framebuffer of its own exactly while
    // `rtsharefb` is off; a change of it makes the blur objects anew.
    bool wantblurfb = swaptexs() && !rtsharefb;
    // Textures are sized exactly to the view, so any change of size drops them, and setup below
    // makes them again.
    if(w != texw || h != texh || (blurtex && wantblurfb != (blurfb != 0))) cleanup(false);
    if(!filter())
    {
        if(blurtex) cleanupblur();
        size = 0;
    }
    bool made = !rendertex;
    if(made) setup(w, h);

    // The box starts inside out, so the minimum and maximum in addscissorbox take the edges of the
    // first box as they are.
    scissorx1 = scissory1 = 1;
    scissorx2 = scissory2 = -1;
    memset(blurtiles, 0, sizeof(blurtiles));

    if(!shouldrender())
    {
        glBindFramebuffer(GL_FRAMEBUFFER, previous);
        return;
    }
    if(size && !blurtex)
    {
        setupblur();
        made = true;
    }
    // begindraw reads this to decide whether to swap, so it has to be set before either begindraw
    // or dorender runs.
    blurwanted = size;
    started = false;
    // A target that defers its start leaves begindraw to dorender, which can add its scissor boxes
    // first. If it never calls it, started stays false and the texture is left untouched.
    if(!deferstart()) begindraw();
    bool drawn = dorender();
    // Taken before the clearing call below, which also sets started; otherwise a texture that was
    // merely cleared would count as holding a drawing and be cleared again next time.
    bool drewany = started;
    if(!started && holdsdrawing) begindraw();   // back to a clear texture
    if(started)
    {
        if(scissored) glDisable(GL_SCISSOR_TEST);
        holdsdrawing = deferstart() ? drewany : drawn;
        if(drawn)
        {
            initialized = true;
            if(size) doblur(size, sigma);
        }
    }
    // The binding changed only if drawing started or objects were made, so otherwise there is
    // nothing to put back.
    if(started || made) glBindFramebuffer(GL_FRAMEBUFFER, previous);
    started = false;
    glViewport(0, 0, screenw, screenh);
}

void rendertarget::begindraw()
{
    // A second call in the same render must do nothing, since it would swap the textures back and
    // clear what was drawn.
    if(started) return;
    started = true;
    bool swapped = swaptexs() && blurwanted;
    if(swapped)
    {
        std::swap(rendertex, blurtex);
        if(!rtsharefb)
        {
            // Framebuffer and depth buffer move along with their texture, so each framebuffer
            // keeps the attachments it was set up with.
            std::swap(renderfb, blurfb);
            std::swap(renderdb, blurdb);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, renderfb);
    // The shared framebuffer still has the other texture attached after the swap, so the new
    // rendertex is attached here.
    if(swapped && rtsharefb) glFramebufferTexture2D(GL_FRAMEBUFFER, attachment(), GL_TEXTURE_2D, rendertex, 0);
    glViewport(0, 0, vieww, viewh);
    // Clearing comes before the scissor test is enabled, so this frame's box does not limit it and
    // nothing old remains outside the box.
    doclear();

    int sx = 0, sy = 0, sw = 0, sh = 0;
    scissored = rtscissor && scissorrender(sx, sy, sw, sh) && sw > 0 && sh > 0;
    if(scissored)
    {
        glScissor(sx, sy, sw, sh);
        glEnable(GL_SCISSOR_TEST);
    }
}

void rendertarget::debug()
{
    if(!rendertex) return;
    // The view is half the shorter screen side wide and keeps the screen's shape: 540 x 303 on a
    // 1920 x 1080 screen.
    int w = minimum(screenw, screenh) / 2, h = w * screenh / maximum(screenw, 1);
    bindshader(hudshader);
    glVertexAttrib4f(attribcolor, 1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, rendertex);
    if(flipdebug()) hudquad(0, 0, float(w), float(h), 1, -1);
    else hudquad(0, 0, float(w), float(h), 0, 1);
    bindshader(hudnotextureshader);
    dodebug(w, h);
}

void rendertarget::debugscissor(int w, int h, bool lines)
{
    if(!rtscissor || scissorempty()) return;
    debugrect(scissorx1, scissory1, scissorx2, scissory2, w, h, flipdebug(), lines);
}

void rendertarget::debugblurtiles(int w, int h, bool lines)
{
    if(!blurtile) return;
    bool flip = flipdebug();
    eachtilerun(blurtiles, [&](int c0, int c1, int r, int n) {
        // Each tile spans 1/16 of the -1..1 range, so columns 8..11 become x -0.5 to -0.25.
        float x1 = c0 / 16.0f - 1, x2 = (c1 + 1) / 16.0f - 1, y1 = r / 16.0f - 1, y2 = (r + n) / 16.0f - 1;
        if(lines) debugrect(x1, y1, x2, y2, w, h, flip, true);
        else
        {
            // The fill is drawn first so that the white outline stays visible on top; white is
            // also the colour left set for later drawing.
            glVertexAttrib4f(attribcolor, 1, 1, 0.5f, 1);
            debugrect(x1, y1, x2, y2, w, h, flip, false);
            glVertexAttrib4f(attribcolor, 1, 1, 1, 1);
            debugrect(x1, y1, x2, y2, w, h, flip, true);
        }
    });
}
