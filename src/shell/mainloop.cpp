// The main loop: one frame of every subsystem's per-frame work, in order.
#include "shell/mainloop.h"

#include <SDL.h>

#include "edit/blendbrush.h"
#include "effects/emitters.h"
#include "game/gamecontrol.h"
#include "game/session.h"
#include "gl/gl.h"
#include "net/client.h"
#include "net/server.h"
#include "render/camera.h"
#include "render/frame.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/input.h"
#include "shell/movie.h"
#include "shell/quitsignal.h"
#include "shell/sound.h"
#include "shell/startup.h"
#include "shell/window.h"
#include "ui/menus.h"

// Adds the requested delay to the reading instead of asking the clock again, so any oversleep
// shows up in the next frame's time.
void framelimit(int &reading)
{
    int delay = framelimitdelay(framelimitrate(mainmenu != 0, minimized), reading);
    if(delay > 0)
    {
        SDL_Delay(Uint32(delay));
        reading += delay;
    }
}

void advanceclocks(int reading)
{
    // Needs the old `totalmillis`, which is why that is stored last: 1000 followed by a reading of
    // 1016 gives 16.
    elapsedmillis = reading - totalmillis;
    framestep = gametimestep(elapsedmillis, gamespeed, stepcarry, isremotegame(), game::querypaused());
    gamemillis += framestep;
    totalmillis = reading;
}

void swapframe(bool overlay)
{
    // Must come before the swap, while the finished picture is still in the back buffer.
    if(movieencoder::isrecording()) movieencoder::capture(overlay);
    if(enabledattribs) disableattribs();
    SDL_GL_SwapWindow(screen);
}

void runframe()
{
    pollquitsignal();
    checkclockrebase();
    int reading = clockmillis();
    framelimit(reading);
    advanceclocks(reading);
    tickservseconds();

    pumpevents();
    menuprocess();
    updateblendpaint();
    if(gamemillis) game::frameupdate();
    runsleeps();
    serverframe(false, 0);
    recordframetime(elapsedmillis);

    updatecamera();
    updateparticles();
    updatesounds();

    // Game, server and sound have already run, so a minimised window skips only the drawing.
    if(minimized || headlessclient) return;
    // While this is false, unforced background screens are refused and the movie recorder stamps
    // frames with `totalmillis`.
    betweenframes = false;
    if(mainmenu) drawmainmenuframe();
    else drawframe();
    swapframe(true);
    betweenframes = true;
    renderedframe = true;
}

void mainloop()
{
    for(;;) runframe();
}
