// The orderly exit: "init.cfg", the configuration, and releasing everything.
#include "shell/window.h"

#include <SDL.h>
#include <cstdlib>

#include "edit/blendbrush.h"
#include "gl/slots.h"
#include "models/model.h"
#include "net/browser.h"
#include "net/client.h"
#include "net/server.h"
#include "net/serverlog.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shared/stream.h"
#include "shell/movie.h"
#include "shell/sound.h"
#include "ui/keys.h"
#include "ui/menus.h"
#include "world/entities.h"
#include "world/octree.h"

void writeinitcfg()
{
    stream *f = openutf8stream("init.cfg", "w");
    if(!f) return;
    f->printf("// automatically written on exit, DO NOT MODIFY\n// modify settings in game\n");
    f->printf("fullscreen %d\n", fullscreen);
    f->printf("fullscreendesktop %d\n", fullscreendesktop);
    f->printf("scr_w %d\n", scr_w);
    f->printf("scr_h %d\n", scr_h);
    f->printf("depthbits %d\n", depthbits);
    f->printf("fsaa %d\n", fsaa);
    f->printf("usesound %d\n", usesound);
    f->printf("soundchans %d\n", soundchans);
    f->printf("soundfreq %d\n", soundfreq);
    f->printf("soundbufferlen %d\n", soundbufferlen);
    if(audiodriver && audiodriver[0]) f->printf("audiodriver %s\n", escapestring(audiodriver));
    f->close();
    delete f;
}

void cleanup()
{
    movieencoder::stop();
    shutdownserverhost();
    if(SDL_WasInit(SDL_INIT_VIDEO))
    {
        SDL_ShowCursor(SDL_ENABLE);
        SDL_SetRelativeMouseMode(SDL_FALSE);
        if(screen) SDL_SetWindowGrab(screen, SDL_FALSE);
    }
    cleargamma();
    freecubeoctet(worldroot);
    worldroot = nullptr;
    while(!worldents.empty()) delete worldents.pop();
    clearslots();
    // Their textures go while the context is still current.
    clearblendbrushes();
    clearaliases();
    freekeynodes();
    clearmodels();
    // Nothing after this draws; the sound device finishes closing meanwhile.
    closewindowatexit();
    clearsoundatexit();
    clearserverentries(true);
    closepingsocket();
    closeserverlog();
    // A sound device still closing plays out its last buffers on its own
    // thread: the audio subsystem (and the events it uses) end with the
    // process instead of being waited for.
    if(soundstillclosing())
    {
        const Uint32 others = SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC | SDL_INIT_SENSOR;
        SDL_QuitSubSystem(SDL_WasInit(others));
    }
    else SDL_Quit();
}

void quit()
{
    // The recorder mixes from the sound device: it stops first.
    movieencoder::stop();
    beginclosingsound();
    writeinitcfg();
    saveserverlist();
    cancelconnectattempt();
    closeconnection(false, true);
    droplocalclients(false);
    writecfg(nullptr);
    cleanup();
    // All that is left is memory and the GL driver's threads, which the
    // system takes back sooner than the libraries' teardown at exit would.
    platform::endprocess(EXIT_SUCCESS);
}
COMMAND(quit, "");
