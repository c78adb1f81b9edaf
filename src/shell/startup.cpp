// Start-up: every subsystem brought up in its fixed order, then the loop.
#include "shell/startup.h"

#include <SDL.h>
#include <enet/enet.h>
#include <cstdio>
#include <cstdlib>

#include "effects/decals.h"
#include "effects/particles/particles.h"
#include "game/game.h"
#include "game/mapchange.h"
#include "game/session.h"
#include "gl/gl.h"
#include "gl/texture.h"
#include "net/gameserver.h"
#include "net/server.h"
#include "net/serverlog.h"
#include "physics/physics.h"
#include "render/render.h"
#include "script/script.h"
#include "shared/files.h"
#include "shell/loading.h"
#include "shell/clock.h"
#include "shell/fatal.h"
#include "shell/input.h"
#include "shell/mainloop.h"
#include "shell/quitsignal.h"
#include "shell/sound.h"
#include "shell/window.h"
#include "ui/font.h"
#include "ui/menus.h"
#include "world/worldops.h"

int initphase = 0;
bool headlessclient = false;
// The declared range is 1 to 16, the same as the clamp that `shellmain` applies to SDL's count, so
// a machine reporting 32 processors gets 16.
VAR(numcpus, 1, 1, 16);

// Runs the user's configuration: "config.cfg", or at the first start the
// defaults, which are then saved as "restore.cfg"; then "autoexec.cfg".
static void runuserconfig()
{
    // The persist bit is on just around the user's own scripts, so the data scripts run before
    // them do not see it. `shellmain` sets it again, and leaves it set, once rendering is up.
    identflags |= identpersist;
    if(!runscriptfile("config.cfg", false))
    {
        runscriptfile("data/defaults.cfg", true);
        writecfg("restore.cfg");
    }
    runscriptfile("autoexec.cfg", false);
    identflags &= ~identpersist;
}

// "once.cfg" runs at the next start only: it is deleted where it was found.
static void runoncecfg()
{
    // A file that could not be run ends the step here, with nothing deleted. Otherwise
    // `locatefile` supplies the path to delete, because the bare name would refer to the working
    // folder alone.
    if(!runscriptfile("once.cfg", false)) return;
    const char *path = locatefile("once.cfg", "rb");
    if(path) remove(path);
}

int shellmain(int argc, char **argv, const char *programpath)
{
    installcrashguard();
    installquitsignals();
    initargidents();
    resetclocks();

    // Options and "init.cfg": the settings the window and sound open with.
    openserverlog(nullptr);
    // At phase 3 a level 3 `initwarning` finds 3 < 3 false, so a resolution set by "init.cfg" is
    // taken without a pending change.
    initphase = 3;
    // The home folder has to be known before "init.cfg" is looked up. The main pass over the
    // options comes after that file, so the command line has the last word.
    prepassoptions(argc, argv);
    runscriptfile("init.cfg", false);
    startoptions opts;
    parseoptions(argc, argv, opts);
    addprogramcontent(programpath);

    initphase = 0;
    numcpus = clampvalue(SDL_GetCPUCount(), 1, 16);

    if(opts.dedicated <= 1)
    {
        headlessclient = opts.headless;
        // The final 0 keeps a driver the user has already named. The variable must be set before
        // `SDL_Init`, which chooses the video driver from it.
        if(headlessclient) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        serverlog("init: sdl");
        if(SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO) < 0) fatalerror("Unable to initialize SDL: %s", SDL_GetError());
    }

    serverlog("init: net");
    if(enet_initialize() < 0) fatalerror("Unable to initialise network module");
    atexit(enet_deinitialize);
    enet_time_set(0);

    serverlog("init: game");
    server::parsegameoptions();
    // The option value becomes two flags: 0 gives false and false, 1 gives true and false, 2 gives
    // true and true.
    setupserver(opts.dedicated > 0, opts.dedicated > 1);
    game::createlocalplayer();

    serverlog("init: video");
    SDL_SetHint("SDL_GRAB_KEYBOARD", "0");
    createwindow();
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StopTextInput();

    serverlog("init: gl");
    checkglcaps();
    initglstate();
    notexture = loadtexture("packages/textures/notexture.png", 0, true, false);
    if(!notexture) fatalerror("could not find core textures");

    serverlog("init: console");
    if(!runscriptfile("data/stdlib.cfg", false)) fatalerror("cannot find data files (you are running from the wrong folder, try .bat file in the main folder)");
    if(!runscriptfile("data/font.cfg", false)) fatalerror("cannot find font definitions");
    if(!setfont("default")) fatalerror("no default font specified");

    betweenframes = true;
    showbackground("initializing...");

    serverlog("init: world");
    localplayer = game::dynentbyindex(0);
    curcamera = localplayer;
    createemptymap(0, true, nullptr, false);

    serverlog("init: sound");
    initsound();

    serverlog("init: cfg");
    // While the phase is not 0, gamma and vsync settings are stored without being applied, and a
    // changed resolution becomes a pending change because 2 < 3.
    initphase = 2;
    runscriptfile("data/keymap.cfg", true);
    runscriptfile("data/stdedit.cfg", true);
    runscriptfile("data/sounds.cfg", true);
    runscriptfile("data/menus.cfg", true);
    runscriptfile("data/heightmap.cfg", true);
    runscriptfile("data/blendbrush.cfg", true);
    fixedstring gamecfg;
    formatfixed(gamecfg, "data/game_%s.cfg", "fps");
    runscriptfile(gamecfg, true);
    runscriptfile("servers.cfg", false);
    runuserconfig();
    allowquitsignal();

    initphase = 1;
    game::afterconfig();
    // `restoregamma` and `restorevsync` return at once in any other phase, so this must come
    // before they apply what the configuration stored.
    initphase = 0;

    serverlog("init: render");
    restoregamma();
    restorevsync();
    loadshaders();
    initparticles();
    initdecals();
    identflags |= identpersist;

    serverlog("init: mainloop");
    runoncecfg();

    if(opts.loadmap)
    {
        serverlog("init: localconnect");
        game::loadstartmap(opts.loadmap);
    }
    if(opts.initscript) runscript(opts.initscript);

    initmumble();
    resetfpshistory();
    inputgrabbed = true;
    grabinput(true);
    flushmousemotion();

    mainloop();
}
