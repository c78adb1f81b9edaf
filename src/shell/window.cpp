// The window and GL context with their fall-backs, and the display settings.
#include "shell/window.h"

#include <SDL.h>

#include <cstring>

#include "gl/gl.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shared/containers.h"
#include "shell/fatal.h"
#include "shell/startup.h"
#include "ui/console.h"
#include "ui/menus.h"

// Program-long window state.
SDL_Window *screen = nullptr;
void *glcontext = nullptr;
int curgamma = 100, curvsync = -1;
// Set by a full-screen creation: the first switch to windowed mode centres
// the window once.
static bool initwindowpos = false;

bool initwarning(const char *desc, int level, int type)
{
    if(initphase < level)
    {
        addpendingchange(desc, type);
        return true;
    }
    return false;
}

VARR(desktopw, 0);
VARR(desktoph, 0);
VARF(scr_w, 320, -1, 10000, initwarning("screen resolution", 3, pendingdisplay));
VARF(scr_h, 200, -1, 10000, initwarning("screen resolution", 3, pendingdisplay));
VARF(depthbits, 0, 0, 32, initwarning("depth-buffer precision", 3, pendingdisplay));
VARF(fsaa, -1, -1, 16, initwarning("anti-aliasing", 3, pendingdisplay));
VARF(fullscreen, 0, 1, 1, setfullscreen(fullscreen != 0));
VARF(fullscreendesktop, 0, 0, 1, if(fullscreen) resetfullscreen());
VARCHANGED(displaygamma, "gamma", identpersist, 30, 100, 300,
{
    if(initphase != 0 || displaygamma == curgamma) return;
    curgamma = displaygamma;
    setgamma();
});
VARFP(vsync, 0, 0, 1, restorevsync());
VARFP(vsynctear, 0, 0, 1, if(vsync) restorevsync());

static bool isfullscreenwindow()
{
    return screen && (SDL_GetWindowFlags(screen) & SDL_WINDOW_FULLSCREEN) != 0;
}

// The largest window the desktop holds: in windowed mode its usable area
// (without panels and docks), in full screen the whole display.
static void desktoplimit(bool full, int &w, int &h)
{
    SDL_Rect usable;
    w = desktopw;
    h = desktoph;
    if(!full && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
    {
        w = minimum(w, usable.w);
        h = minimum(h, usable.h);
    }
}

// Keeps `scr_w` x `scr_h` within the desktop; a size that was asked for
// (not derived) is reported when it has to be cut.
static void fitdesktop(bool full, bool asked)
{
    int maxw, maxh;
    desktoplimit(full, maxw, maxh);
    if(maxw <= 0 || maxh <= 0 || (scr_w <= maxw && scr_h <= maxh)) return;
    int w = clampvalue(minimum(int(scr_w), maxw), 320, 10000), h = clampvalue(minimum(int(scr_h), maxh), 200, 10000);
    if(asked) conprintf(conmsgwarning, "%dx%d does not fit on the desktop, using %dx%d", int(scr_w), int(scr_h), w, h);
    scr_w = w;
    scr_h = h;
}

// The size of a plain full-screen window: the display mode nearest to the
// settings. Where the display cannot switch modes that is the desktop's, so
// the window, the drawable and what SDL reports all agree.
static void fullscreensize(int &w, int &h)
{
    SDL_DisplayMode want = { 0, int(scr_w), int(scr_h), 0, nullptr }, mode;
    if(SDL_GetClosestDisplayMode(0, &want, &mode))
    {
        w = mode.w;
        h = mode.h;
    }
    else
    {
        w = scr_w;
        h = scr_h;
    }
}

// Every pass draws at the drawable's real size: read it after each change.
static void readdrawablesize()
{
    if(!screen) return;
    SDL_GL_GetDrawableSize(screen, &screenw, &screenh);
    if(glcontext) glViewport(0, 0, screenw, screenh);
}

// Plain full screen at the mode nearest to the settings.
static void enterfullscreen()
{
    if(!fullscreendesktop)
    {
        int w, h;
        fullscreensize(w, h);
        SDL_SetWindowSize(screen, w, h);
    }
    SDL_SetWindowFullscreen(screen, fullscreendesktop ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN);
}

// Windowed size from the settings; centred once after a full-screen start.
static void applywindowedsize()
{
    fitdesktop(false, true);
    SDL_SetWindowSize(screen, scr_w, scr_h);
    if(initwindowpos)
    {
        SDL_SetWindowPosition(screen, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        initwindowpos = false;
    }
}

void setfullscreen(bool enable)
{
    if(!screen) return;
    if(enable) enterfullscreen();
    else
    {
        SDL_SetWindowFullscreen(screen, 0);
        applywindowedsize();
    }
    readdrawablesize();
}

void resetfullscreen()
{
    if(!screen) return;
    SDL_SetWindowFullscreen(screen, 0);
    applywindowedsize();
    enterfullscreen();
    readdrawablesize();
}

static void screenres(int *w, int *h)
{
    scr_w = clampvalue(*w, 320, 10000);
    scr_h = clampvalue(*h, 200, 10000);
    if(!screen)
    {
        initwarning("screen resolution", 3, pendingdisplay);
        return;
    }
    if(fullscreendesktop)
    {
        scr_w = minimum(scr_w, desktopw);
        scr_h = minimum(scr_h, desktoph);
    }
    bool full = isfullscreenwindow();
    fitdesktop(full, true);
    if(full)
    {
        if(fullscreendesktop) readdrawablesize();
        else resetfullscreen();
    }
    else
    {
        SDL_SetWindowSize(screen, scr_w, scr_h);
        readdrawablesize();
    }
}
COMMAND(screenres, "ii");

void setgamma()
{
    if(screen && SDL_SetWindowBrightness(screen, curgamma * 0.01f) < 0) conprintf(conmsgerror, "Could not set gamma: %s", SDL_GetError());
}

void restoregamma()
{
    if(initphase != 0 || displaygamma == 100) return;
    curgamma = displaygamma;
    setgamma();
}

void cleargamma()
{
    if(curgamma != 100 && screen) SDL_SetWindowBrightness(screen, 1.0f);
}

void restorevsync()
{
    if(initphase != 0 || !glcontext) return;
    if(!SDL_GL_SetSwapInterval(vsync ? (vsynctear ? -1 : 1) : 0)) curvsync = vsync;
}

// One attempt at a GL context on the window: the versions from 3.3 down to
// 2.0, core profile from 3.2 on. Sets `glcompat` for the version tried.
static SDL_GLContext creategl(SDL_Window *window)
{
    static const int versions[][2] = { { 3, 3 }, { 3, 2 }, { 3, 1 }, { 3, 0 }, { 2, 0 } };
    for(const auto &v : versions)
    {
        glcompat = v[0] * 10 + v[1] <= 30 ? 1 : 0;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v[0]);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v[1]);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, v[0] * 10 + v[1] >= 32 ? SDL_GL_CONTEXT_PROFILE_CORE : 0);
        if(SDL_GLContext ctx = SDL_GL_CreateContext(window)) return ctx;
    }
    return nullptr;
}

void closewindow()
{
    if(glcontext)
    {
        SDL_GL_DeleteContext(glcontext);
        glcontext = nullptr;
    }
    if(screen)
    {
        SDL_DestroyWindow(screen);
        screen = nullptr;
    }
}

void closewindowatexit()
{
    // Deleting the context frees every texture, buffer and shader in it one
    // by one, and so does a driver unloaded or an EGL display ended for each
    // context: most of the time quitting took. The context is left to the
    // process's end, which gives it all back at once.
    // The driver's own threads must be idle before its display ends: Mesa's
    // software rasterizer, ended with work still queued, has waited forever
    // on threads of its that had already left. SDL closes an X display at
    // shutdown, and ends an EGL display only below in leak-checked builds;
    // anywhere else the wait would just hold the exit up for the last frame.
    const char *driver = SDL_GetCurrentVideoDriver();
    if(glcontext && (platform::leakchecked || (driver && !strcmp(driver, "x11")))) glFinish();
    glcontext = nullptr;
    platform::keeplibrariesloaded();
    // One more load of the GL library keeps SDL from ending the EGL display
    // when the window goes and when it shuts down. SDL's record of the
    // driver is then never freed, which the leak checker would report: its
    // builds let the display end.
    if(!platform::leakchecked) SDL_GL_LoadLibrary(nullptr);
    closewindow();
}

void createwindow()
{
    closewindow();
    curvsync = -1;

    SDL_Rect desktop;
    if(SDL_GetDisplayBounds(0, &desktop) < 0) fatalerror("failed querying desktop bounds: %s", SDL_GetError());
    desktopw = desktop.w;
    desktoph = desktop.h;

    // A derived size fits the desktop quietly; one that was asked for is
    // cut with a line saying so.
    bool asked = scr_w >= 0 || scr_h >= 0;
    int limitw, limith;
    desktoplimit(fullscreen != 0, limitw, limith);
    int h = scr_h >= 0 ? scr_h : (fullscreen ? desktoph : minimum(768, limith));
    int w = scr_w >= 0 ? scr_w : (desktoph > 0 ? desktopw * h / desktoph : 1024);
    scr_w = clampvalue(w, 320, 10000);
    scr_h = clampvalue(h, 200, 10000);
    if(fullscreendesktop)
    {
        scr_w = minimum(scr_w, desktopw);
        scr_h = minimum(scr_h, desktoph);
    }
    fitdesktop(fullscreen != 0, asked);

    int winw = scr_w, winh = scr_h;
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if(fullscreen)
    {
        if(fullscreendesktop)
        {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            winw = desktopw;
            winh = desktoph;
        }
        else
        {
            flags |= SDL_WINDOW_FULLSCREEN;
            fullscreensize(winw, winh);
        }
        initwindowpos = true;
    }
    flags |= SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_INPUT_FOCUS | SDL_WINDOW_MOUSE_FOCUS;

    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if(!depthbits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    if(!fsaa)
    {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    }

    // Configurations as bits: 1 = the requested depth bits, 2 = multisampling.
    static const int configs[] = { 3, 2, 1, 0 };
    int config = 0;
    bool haswindow = false;
    for(int c : configs)
    {
        config = c;
        if((c & 1 && !depthbits) || (c & 2 && fsaa <= 0)) continue;
        if(depthbits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, c & 1 ? depthbits : 24);
        if(fsaa > 0)
        {
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, c & 2 ? 1 : 0);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, c & 2 ? fsaa : 0);
        }
        screen = SDL_CreateWindow("Vorn 2: Glimmerhavn", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, winw, winh, flags);
        if(!screen) continue;
        haswindow = true;
        glcontext = creategl(screen);
        if(glcontext) break;
        SDL_DestroyWindow(screen);
        screen = nullptr;
    }
    if(!haswindow) fatalerror("failed to create OpenGL window: %s", SDL_GetError());
    if(!glcontext) fatalerror("failed to create OpenGL context: %s", SDL_GetError());

    if(!(config & 1) && depthbits) conprintf(conmsgwarning, "%d bit z-buffer not supported - disabling", depthbits);
    if(!(config & 2) && fsaa > 0) conprintf(conmsgwarning, "%dx anti-aliasing not supported - disabling", fsaa);

    SDL_SetWindowMinimumSize(screen, 320, 200);
    SDL_SetWindowMaximumSize(screen, 10000, 10000);
    readdrawablesize();
}
