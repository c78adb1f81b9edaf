/*
 * Feeds SDL's events to key, text, mouse and window handling. `pumpevents` drains `eventqueue`
 * before it asks SDL, so events set aside by `pollescape` or `mergemotion` are handled before
 * newer ones. Both of those and the pump read SDL through `pollsdl`, so a warp echo is dropped
 * whoever reads it. `grabinput` sets cursor and relative mode but leaves `inputgrabbed` alone: the
 * callers here set that flag first, then call it.
 */
#include "shell/input.h"

#include <SDL.h>
#include <cstring>

#include "gl/gl.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/charset.h"
#include "shared/containers.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "ui/commandline.h"
#include "ui/gui.h"
#include "ui/keys.h"

// Program-long input state.
bool inputgrabbed = false, shouldgrab = false, relativemouseactive = false, canrelativemouse = true;
int textinputmask = 0, keyrepeatmask = 0;
// SDL tick at which text input last went from no owner to one; `typedtext` measures from it.
static int textinputtime = 0;
// Events kept by `pollescape` and by motion merging, consumed before SDL's.
static growarray<SDL_Event> eventqueue;
// The key `pollescape` searched for last (0 before the first call).
static int escapesearch = 0;

// Milliseconds after the start of text input during which typed text is dropped.
VAR(textinputfilter, 0, 5, 1000);
VARP(relativemouse, 0, 1, 1);

void pushevent(const SDL_Event &e) { eventqueue.add(e); }

// Without relative mode the pump warps the pointer back to the centre after
// motion; the motion event of that warp comes back and must be ignored.
static bool warping() { return inputgrabbed && !relativemouseactive && !(SDL_GetWindowFlags(screen) & SDL_WINDOW_FULLSCREEN); }
static bool iswarpecho(const SDL_Event &e)
{
    // `screen` is tested before `warping`, which hands it to SDL. The centre is computed exactly
    // as in the warp at the end of `pumpevents`; the two must stay the same or echoes would turn
    // the view.
    return e.type == SDL_MOUSEMOTION && screen && warping() && e.motion.x == screenw / 2 && e.motion.y == screenh / 2;
}

// The next event from SDL, warp echoes skipped.
static bool pollsdl(SDL_Event &e)
{
    while(SDL_PollEvent(&e)) if(!iswarpecho(e)) return true;
    return false;
}

void grabinput(bool on)
{
    if(on)
    {
        SDL_ShowCursor(SDL_DISABLE);
        if(canrelativemouse && relativemouse)
        {
            if(SDL_SetRelativeMouseMode(SDL_TRUE) == 0)
            {
                if(screen) SDL_SetWindowGrab(screen, SDL_TRUE);
                relativemouseactive = true;
            }
            else
            {
                if(screen) SDL_SetWindowGrab(screen, SDL_FALSE);
                // SDL returned an error, so later calls skip the attempt and `warping` takes over
                // as the way to keep the pointer inside.
                canrelativemouse = false;
                relativemouseactive = false;
            }
        }
    }
    else
    {
        SDL_ShowCursor(SDL_ENABLE);
        if(relativemouseactive)
        {
            SDL_SetRelativeMouseMode(SDL_FALSE);
            if(screen) SDL_SetWindowGrab(screen, SDL_FALSE);
            relativemouseactive = false;
        }
    }
    // Cleared on release too, so losing focus cancels a grab that was still waiting for motion.
    shouldgrab = false;
}

void flushmousemotion()
{
    // Brings pending system events into SDL's queue first, so that their motion is flushed as
    // well. `eventqueue` is not touched.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_MOUSEMOTION);
}

bool pollescape()
{
    // The first call searches the whole queue; later ones only what they add.
    int start = escapesearch == SDLK_ESCAPE ? eventqueue.length : 0;
    escapesearch = SDLK_ESCAPE;
    SDL_Event e;
    while(pollsdl(e)) if(e.type != SDL_MOUSEMOTION) eventqueue.add(e);
    // With four events kept by earlier calls and two added now, a later call looks at indices 4
    // and 5 only.
    for(int i = start; i < eventqueue.length; i++)
    {
        const SDL_Event &q = eventqueue[i];
        if(q.type == SDL_KEYDOWN && q.key.keysym.sym == SDLK_ESCAPE)
        {
            // Only this key press is taken out; its release and all other kept events still reach
            // the pump.
            eventqueue.remove(i);
            return true;
        }
    }
    return false;
}

// SDL's text input runs while at least one owner bit is set. With owners 1 and 2 on, the mask is
// 3; dropping 1 leaves 2 and input stays on; dropping 2 gives 0 and stops it.
void textinput(bool on, int mask)
{
    if(on)
    {
        if(!textinputmask)
        {
            SDL_StartTextInput();
            textinputtime = int(SDL_GetTicks());
        }
        textinputmask |= mask;
    }
    else if(textinputmask)
    {
        textinputmask &= ~mask;
        if(!textinputmask) SDL_StopTextInput();
    }
}

void keyrepeat(bool on, int mask)
{
    if(on) keyrepeatmask |= mask;
    else keyrepeatmask &= ~mask;
}

// Typed text, after the filter, in the game character set for the console's
// text input.
static void typedtext(const SDL_TextInputEvent &t)
{
    // Both times are SDL ticks. At a filter of 5, text stamped 3 ms after the start is dropped and
    // text at 5 ms passes.
    if(!textinputmask || int(t.timestamp) - textinputtime < textinputfilter) return;
    uchar buf[32];
    // One byte is held back for the terminator written below.
    size_t len = utf8tocharset(buf, sizeof(buf) - 1, reinterpret_cast<const uchar *>(t.text), strlen(t.text));
    if(!len) return;
    buf[len] = '\0';
    consoletextinput(reinterpret_cast<const char *>(buf), int(len));
}

// Folds all queued motion into one turn: first the kept events at the front of
// `eventqueue`, then (when all of it was motion) SDL's queue up to the first
// other event, which is kept for the next round.
static void mergemotion(int &dx, int &dy)
{
    while(eventqueue.length && eventqueue[0].type == SDL_MOUSEMOTION)
    {
        dx += eventqueue[0].motion.xrel;
        dy += eventqueue[0].motion.yrel;
        eventqueue.remove(0);
    }
    // Another kind of event waits at the front; folding in SDL's newer motion now would move it
    // ahead of that event.
    if(eventqueue.length) return;
    SDL_Event e;
    while(pollsdl(e))
    {
        if(e.type != SDL_MOUSEMOTION)
        {
            eventqueue.add(e);
            break;
        }
        dx += e.motion.xrel;
        dy += e.motion.yrel;
    }
}

static void handlewindow(const SDL_WindowEvent &w)
{
    switch(w.event)
    {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            SDL_GL_GetDrawableSize(screen, &screenw, &screenh);
            // A desktop full screen has the desktop's size, which must not replace the chosen
            // window size.
            if(!fullscreendesktop || !(SDL_GetWindowFlags(screen) & SDL_WINDOW_FULLSCREEN))
            {
                // Only the settings are clamped: a window 300 wide stores 320 while `screenw`
                // stays 300.
                scr_w = clampvalue(screenw, 320, 10000);
                scr_h = clampvalue(screenh, 200, 10000);
            }
            glViewport(0, 0, screenw, screenh);
            break;
        case SDL_WINDOWEVENT_MINIMIZED: minimized = true; break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: minimized = false; break;
        case SDL_WINDOWEVENT_ENTER:
            inputgrabbed = true;
            grabinput(true);
            break;
        case SDL_WINDOWEVENT_LEAVE:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            inputgrabbed = false;
            grabinput(false);
            break;
        // Focus alone does not take the mouse; the next motion in `pumpevents` does.
        case SDL_WINDOWEVENT_FOCUS_GAINED: shouldgrab = true; break;
        case SDL_WINDOWEVENT_CLOSE: quit();
        default: break;
    }
}

void pumpevents()
{
    bool mousemoved = false;
    for(;;)
    {
        SDL_Event e;
        if(eventqueue.length)
        {
            e = eventqueue[0];
            // The event was copied out first, because removal shifts the rest of the array down.
            eventqueue.remove(0);
        }
        else if(!pollsdl(e)) break;

        switch(e.type)
        {
            case SDL_QUIT: quit();
            case SDL_WINDOWEVENT: handlewindow(e.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Repeats are dropped while no owner wants them; first presses and releases go
                // through.
                if(!keyrepeatmask && e.key.repeat) break;
                processkey(e.key.keysym.sym, e.key.state == SDL_PRESSED);
                break;
            case SDL_TEXTINPUT: typedtext(e.text); break;
            case SDL_MOUSEMOTION:
            {
                if(!inputgrabbed)
                {
                    // The motion that triggers the grab is itself discarded, so the view does not
                    // jump.
                    if(shouldgrab)
                    {
                        inputgrabbed = true;
                        grabinput(true);
                    }
                    break;
                }
                int dx = e.motion.xrel, dy = e.motion.yrel;
                // Motions (3, 0) and (2, 1) followed by a key become one turn of (5, 1), and the
                // key is handled next.
                mergemotion(dx, dy);
                // The cursor of the GUI gets the motion first; the view turns only when it is
                // refused.
                if(!g3d_movecursor(dx, dy)) mousemove(dx, dy);
                mousemoved = true;
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            {
                // SDL numbers the buttons from 1 as left, middle, right, x1, x2, hence the index
                // minus one below.
                static const int codes[] = { mouseleft, mousemiddle, mouseright, mousex1, mousex2 };
                if(e.button.button >= 1 && e.button.button <= 5) processkey(codes[e.button.button - 1], e.button.state == SDL_PRESSED);
                break;
            }
            case SDL_MOUSEWHEEL:
                // One press and release per event, whatever the amount.
                if(e.wheel.y > 0)
                {
                    processkey(mousewheelup, true);
                    processkey(mousewheelup, false);
                }
                else if(e.wheel.y < 0)
                {
                    processkey(mousewheeldown, true);
                    processkey(mousewheeldown, false);
                }
                break;
            default: break;
        }
    }
    // One warp after the whole queue is enough, and its echo arrives in a later poll.
    if(mousemoved && screen && warping()) SDL_WarpMouseInWindow(screen, screenw / 2, screenh / 2);
}
