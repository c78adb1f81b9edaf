// The bake's quality preset, its poll timer and Escape check, and the
// progress screen.
#include "lighting/lightbake.h"

#include "gl/gl.h"
#include "gl/texture.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/runtime.h"
#include "shell/input.h"

// Sets the bake's three detail settings from a preset, turns a timer's request into an Escape
// check, and draws the progress bar with a preview of one light map. The timer callback does
// nothing but raise lightpollrequest; checklightabort does the polling and lowers the flag again
// unless the bake has been aborted. showlightprogress copies the workers' counters under
// lighttasklock, if that lock exists, and uploads the preview under it.
std::atomic<bool> lightpollrequest{false};
int lightpreviewticks = 0;

int bakeshadows = 2, bakeaa = 3, baketjoints = 1;
VAR(lmshadows, 0, 2, 2);
VAR(lmaa, 0, 3, 3);
VAR(lerptjoints, 0, 1, 1);

bool setlightquality(int quality, const char *command)
{
    // Preset 0 copies the script variables. A value outside -1..1 leaves the three settings as
    // they were.
    switch(quality)
    {
        case 0:
            bakeshadows = lmshadows;
            bakeaa = lmaa;
            baketjoints = lerptjoints;
            return true;
        case 1:
            bakeshadows = 2;
            bakeaa = 3;
            baketjoints = 1;
            return true;
        case -1:
            bakeshadows = 1;
            bakeaa = 0;
            baketjoints = 0;
            return true;
        default:
            conprintf(conmsgerror, "valid range for %s quality is -1..1", command);
            return false;
    }
}

Uint32 lightpolltimer(Uint32 interval, void *)
{
    lightpollrequest = true;
    // SDL repeats a timer with the interval its callback returns; 0 would end it.
    return interval;
}

void checklightabort()
{
    if(pollescape())
    {
        lightaborted = true;
        // allocresult tests its own worker's flag, so the global one alone would not end its loop.
        for(lightworker *w : lightworkers) w->aborted = true;
    }
    else if(!lightaborted) lightpollrequest = false;
}

void showlightprogress()
{
    int progress, page, pages;
    // The hand-over opens pages on the workers' threads.
    if(lighttasklock) SDL_LockMutex(lighttasklock);
    progress = lightprogress;
    page = lightpreviewpage;
    pages = lightmaps.length;
    if(lighttasklock) SDL_UnlockMutex(lighttasklock);
    // An empty count gives 0 instead of a division by zero; 50 of 200 gives 0.25, shown as 25%.
    float fraction = cubeoctetcount ? float(progress) / cubeoctetcount : 0;
    fixedstring caption;
    formatfixed(caption, "%d%% using %d textures", int(fraction * 100), pages);
    if(hwtexsize >= lightmapsize)
    {
        if(!lightpreviewtex)
        {
            glGenTextures(1, &lightpreviewtex);
            createtexture(lightpreviewtex, lightmapsize, lightmapsize, nullptr, 3, 1, GL_RGB);
        }
        // The tick is counted last, so aborted or pageless calls don't advance it; the 1st, 5th
        // and 9th counted calls upload.
        if(!lightaborted && page >= 0 && (lightpreviewticks++ % 4) == 0)
        {
            // The hand-over writes into the newest page while workers run:
            // the copy is taken under the lock.
            if(lighttasklock) SDL_LockMutex(lighttasklock);
            // The lock was released since page was read, so the index is tested again.
            if(lightmaps.inrange(page))
            {
                const lightmap &lm = lightmaps[page];
                glBindTexture(GL_TEXTURE_2D, lightpreviewtex);
                // Rows are tightly packed, and 3-byte texels need not fill a multiple of 4 bytes,
                // which is GL's default row alignment.
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexImage2D(GL_TEXTURE_2D, 0, lm.bpp == 4 ? GL_RGBA : GL_RGB, lightmapsize, lightmapsize, 0,
                             lm.bpp == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, lm.data);
            }
            if(lighttasklock) SDL_UnlockMutex(lighttasklock);
        }
    }
    showprogress(fraction, caption, lightpreviewticks > 0 ? lightpreviewtex : 0);
}

