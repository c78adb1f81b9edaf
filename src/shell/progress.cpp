// The progress screen: a framed bar over the game frame or the background,
// throttled to the frame-rate limit, keeping the client's connection alive.
#include "shell/loading.h"
#include "shell/loading_local.h"

#include <SDL.h>
#include <enet/enet.h>

#include "gl/gl.h"
#include "gl/texture.h"
#include "net/client.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/containers.h"
#include "shell/clock.h"
#include "shell/mainloop.h"
#include "shell/quitsignal.h"
#include "shell/window.h"
#include "ui/font.h"

VARP(progressbackground, 0, 0, 1);
int lastprogress = 0;

namespace
{
    // The limit progress screens keep: the menu's, or the general one when
    // that is lower; 0 = none.
    int progressrate()
    {
        if(menufps) return maxfps && maxfps < menufps ? maxfps : menufps;
        return maxfps;
    }

    // True when this update is to be skipped; stamps the ones drawn.
    bool throttled(float fraction)
    {
        int now = int(SDL_GetTicks());
        int rate = progressrate();
        if(rate && fraction > 0)
        {
            int gap = int(unsigned(now) - unsigned(lastprogress));
            if(gap < (rate + 999) / rate) return true;
        }
        lastprogress = now;
        return false;
    }

    void drawbar(float x, float y, float fw, float fh, float fraction, const char *caption)
    {
        float bx = x + fw * 17 / 511, e = fw * 7 / 511, b = fw * 477 / 511 - 2 * e;
        float by = y + fh * 4 / 13, bh = fh * 5 / 13;
        if(fraction > 0)
        {
            float mw = maximum(b * minimum(fraction, 1.0f), e);
            settexture("data/loading_bar.png", 3);
            loadingquad(bx, by, e, bh, 0, 0, 0.21875f, 0.625f);
            loadingquad(bx + e, by, mw, bh, 0.21875f, 0, 0.71875f, 0.625f);
            loadingquad(bx + e + mw, by, e, bh, 0.71875f, 0, 0.9375f, 0.625f);
        }
        float lh = float(FONTH);
        if(caption && lh > 0)
        {
            float tw = 0, th = 0;
            textbounds(caption, tw, th);
            float s = 0.8f * bh / lh;
            if(tw * s > b) s = b / tw;
            drawloadingtext(caption, bx + e, by + (bh - lh * s) / 2, s);
        }
    }
}

// The foundation's loading bar (shared/runtime.h) is drawn here.
static void drawprogress(float fraction, const char *caption, unsigned int mapshot, bool forcebackground)
{
    // Long loads update the screen often: a stop signal is taken here too.
    pollquitsignal();
    if(!betweenframes || viewtarget) return;
    if(throttled(fraction)) return;

    // Acknowledges and pings without taking events, so a peer does not time
    // the client out during a long load.
    if(clientnethost) enet_host_service(clientnethost, nullptr, 0);

    bool redraw = progressbackground || (mesa_swap_bug && (curvsync > 0 || totalmillis == 1));
    if(forcebackground || redraw) restorebackground(redraw);

    int w, h;
    beginloadingscreen(w, h);
    float m = float(minimum(w, h));
    float fh = 0.075f * m, fw = 10 * fh;
    float x, y;
    if(renderedframe)
    {
        x = w - fw - fh / 4;
        y = fh / 4;
    }
    else
    {
        x = (w - fw) / 2;
        y = h - 1.5f * fh;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    settexture("data/loading_frame.png", 3);
    bgquad(x, y, fw, fh, 0.998046875f, 0.8125f);
    drawbar(x, y, fw, fh, fraction, caption);
    glDisable(GL_BLEND);

    if(mapshot)
    {
        float q = 0.35f * m, sx = (w - q) / 2, sy = m / 2 - q / 15;
        glBindTexture(GL_TEXTURE_2D, mapshot);
        bgquad(sx, sy, q, q);
        glEnable(GL_BLEND);
        settexture("data/mapshot_frame.png", 3);
        bgquad(sx, sy, q, q);
        glDisable(GL_BLEND);
    }

    swapframe(false);
}
static bool progresshookset = setprogresshook(drawprogress);
