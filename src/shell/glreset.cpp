// The full GL reset: every subsystem's GL objects released, a new window and
// context, then everything rebuilt from what is kept in memory.
#include "shell/window.h"

#include "edit/blendbrush.h"
#include "edit/prefab.h"
#include "effects/blobs.h"
#include "effects/decals.h"
#include "effects/depthfx.h"
#include "effects/glare.h"
#include "effects/liquids.h"
#include "effects/particles/particles.h"
#include "effects/sky.h"
#include "gl/gl.h"
#include "gl/texture.h"
#include "lighting/maplighting.h"
#include "models/model.h"
#include "render/frame.h"
#include "render/shadowmap.h"
#include "script/script.h"
#include "shared/files.h"
#include "shell/loading.h"
#include "shell/clock.h"
#include "shell/fatal.h"
#include "shell/input.h"
#include "shell/movie.h"
#include "ui/font.h"
#include "ui/menus.h"

// Releases in a fixed order: what uses shaders and textures before them, the
// renderer's own buffers last.
static void releasegl()
{
    movieencoder::cleanupgl();
    cleanupva();
    cleanupparticles();
    cleanupdecals();
    cleanupblobs();
    cleanupsky();
    cleanupmodels();
    cleanupprefabs();
    cleanuptextures();
    deletelightmaptextures();
    cleanupblendbrushes();
    cleanshadowmap();
    cleanreflections();
    cleanupglare();
    cleanupdepthfx();
    cleanupshaders();
    cleanupimmediate();
    cleanupgl();
}

// The screens' textures come back only when they were loaded before.
static void reloadcoretextures()
{
    static const char *const coretextures[] = {
        "data/logo.png", "data/logo_1024.png", "data/background.png", "data/background_detail.png",
        "data/background_decal.png", "data/mapshot_frame.png", "data/loading_frame.png", "data/loading_bar.png"
    };
    if(!notexture || !reloadtexture(*notexture)) fatalerror("failed to reload core texture");
    for(const char *name : coretextures)
    {
        gltexture *t = texturetable.find(normalizedcopy(name));
        if(t && !reloadtexture(*t)) fatalerror("failed to reload core texture");
    }
    if(!reloadfonts()) fatalerror("failed to reload font texture");
}

static void reloadtexturetable()
{
    int done = 0, total = texturetable.count;
    for(gltexture &t : texturetable)
    {
        loadprogress = float(done++) / float(total);
        reloadtexture(t);
    }
    loadprogress = 0;
}

void resetgl()
{
    // Without a window there is no GL to rebuild (and none to release).
    if(!screen) return;
    clearpendingchanges(pendingdisplay);
    showbackground("resetting OpenGL");

    releasegl();

    createwindow();
    grabinput(inputgrabbed);
    initglstate();

    betweenframes = false;
    reloadcoretextures();
    betweenframes = true;
    showbackground("initializing...");

    restoregamma();
    restorevsync();
    reloadshaders();
    reloadtexturetable();
    applylightmaps();
    rebuildgeometry(true);
}
COMMAND(resetgl, "");
