// Render targets: off-screen pictures the renderer draws into and then reads
// as textures (the glare target, the depth-effects target, the shadow map).
//
// A `rendertarget` owns a framebuffer with a colour texture and a depth
// renderbuffer, chooses formats that make the framebuffer complete (the
// first of its subclass's lists that works, remembered across resizes),
// limits drawing to the part that changed (a scissor box in -1..1 screen
// coordinates and a 32 x 32 grid of tiles, both filled by the subclass while
// it decides what to draw), blurs the result with the two-pass Gaussian blur
// and shows the texture on the HUD for debugging. Subclasses say what is
// drawn and answer a few yes/no questions through the virtual operations.
// A target holds no GL objects until its first `render`; `cleanup` releases
// them (the destructor does not). Main thread only, with the GL context
// current.
#pragma once

#include "gl/glfuncs.h"
#include "shared/containers.h"

struct rendertarget
{
    int texw = 0, texh = 0;          // size of the allocated textures
    int vieww = 0, viewh = 0;        // size drawn this time
    GLenum colorfmt = 0, depthfmt = 0;   // chosen formats, 0 before the first choice
    GLuint rendertex = 0, renderfb = 0, renderdb = 0;
    GLuint blurtex = 0, blurfb = 0, blurdb = 0;   // the blur's second texture (framebuffer only for swapping targets)
    int blursize = 0;                // blur radius the weights are for (0 none)
    float blursigma = 0;
    float blurweights[8] = {}, bluroffsets[8] = {};
    // The changed area in -1..1 screen coordinates, empty while x1 >= x2 or
    // y1 >= y2.
    float scissorx1 = 1, scissory1 = 1, scissorx2 = -1, scissory2 = -1;
    // One bit per tile of a 32 x 32 grid, one word per row (bit k column k,
    // row 0 at the bottom), then a word that stays 0.
    uint blurtiles[33] = {};
    bool initialized = false;        // something was drawn since the textures were made
    bool started = false;            // bound and cleared in this `render`
    bool scissored = false;          // its scissor test is on
    bool holdsdrawing = false;       // the texture holds more than a clear
    int blurwanted = 0;              // the blur radius of this `render`

    virtual ~rendertarget() {}

    // Where the colour texture is attached.
    virtual GLenum attachment() const { return GL_COLOR_ATTACHMENT0; }
    // 0-terminated lists of formats to try, best first.
    virtual const GLenum *colorformats() const;
    virtual const GLenum *depthformats() const;
    // Asked of no operation; every target answers yes.
    virtual bool depthtest() const { return true; }
    // The result is drawn into the blur texture's place, the two swapped.
    virtual bool swaptexs() const { return false; }
    // Draws the content; false when nothing was drawn (then no blur).
    virtual bool dorender() { return true; }
    // Whether to draw this time; may fill the scissor box and tiles.
    virtual bool shouldrender() { return true; }
    // The blur of a drawn target.
    virtual void doblur(int blursize, float blursigma);
    // Rectangles (pixels) scissoring the drawing and the blur; false for none.
    virtual bool scissorrender(int &x, int &y, int &w, int &h);
    virtual bool scissorblur(int &x, int &y, int &w, int &h);
    // Clears the target before drawing.
    virtual void doclear() {}
    // The target is bound and cleared only when `begindraw` is first called
    // during `dorender`: a pass that draws nothing then costs no framebuffer
    // switch or clear (a target left holding a drawing is cleared anyway).
    virtual bool deferstart() const { return false; }
    // The target is never larger than the screen.
    virtual bool screenrect() const { return false; }
    // Linear filtering, and a blur is allowed.
    virtual bool filter() const { return true; }
    // Extra drawing over the debug view (w x h HUD units).
    virtual void dodebug(int w, int h) { (void)w; (void)h; }
    // The debug view shows the texture upside down.
    virtual bool flipdebug() const { return true; }

    // Draws the target at w x h (limited by the card and, for screen-sized
    // targets, the screen), blurred with blursize (0 none) and blursigma.
    void render(int w, int h, int blursize = 0, float blursigma = 0);
    // Binds and clears the target (and sets its scissor) once per `render`;
    // for deferred targets, called before the first drawing.
    void begindraw();
    // Releases the framebuffers, textures and renderbuffers; fullclean also
    // forgets the colour format.
    void cleanup(bool fullclean = false);
    // The steps of `render`: formats, textures and framebuffers; the blur's
    // objects; the two blur passes over a pixel rectangle; the quads of the
    // set tiles (or one quad over the view).
    void setup(int w, int h);
    void setupblur();
    void cleanupblur();
    void blur(int blursize, float blursigma, int x, int y, int w, int h, bool scissor);
    void rendertiles();
    // Records a changed screen rectangle (-1..1) with a margin in pixels;
    // false when it lies wholly off the screen.
    bool addscissorbox(float x1, float y1, float x2, float y2, int margin = 0);
    bool scissorempty() const { return scissorx1 >= scissorx2 || scissory1 >= scissory2; }
    // The texture on the HUD (the debug views); outlines of the scissor box
    // and of the tiles over it, for `dodebug`.
    void debug();
    void debugscissor(int w, int h, bool lines = false);
    void debugblurtiles(int w, int h, bool lines = false);
};
