// The per-frame game update, a new game's start and the engine's hooks
// around them.
#include "game/session.h"

#include <climits>

#include "game/bots.h"
#include "game/gamecontrol.h"
#include "game/weapons.h"
#include "game/life.h"
#include "game/mapchange.h"
#include "game/messagequeue.h"
#include "game/modeinterface.h"
#include "game/monsters.h"
#include "game/movables.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/scoreboard.h"
#include "game/spectating.h"
#include "game/positions.h"
#include "game/waypoints.h"
#include "game/projectiles.h"
#include "game/tables.h"
#include "net/client.h"
#include "net/gameserver.h"
#include "net/messages.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/console.h"

namespace game
{
    // A `maptime` of 0 also means that the map has not begun; frameupdate then records the start
    // time.
    int maptime = 0, maprealtime = 0, maplimit = -1, lastregen = 0;
    bool inintermission = false;

    static void slowmospchanged();
    VARFP(slowmosp, 0, 0, 1, slowmospchanged());

    namespace
    {
        bool singleplayermode() { return (activemodeflags() & (modeflagdmsp | modeflagclassicsp)) != 0; }

        void runaliasifexists(const char *name)
        {
            if(identexists(name)) runscript(name);
        }

        // The local server's speed follows the wanted one; every client of
        // the local server hears of the change.
        void setlocalspeed(int speed)
        {
            // singleplayerrules calls this every frame, so the comparison keeps an unchanged speed
            // from being set again and again.
            if(speed != server::gamespeed) server::setgamespeed(speed);
        }

        void singleplayerrules(gameplayer *d)
        {
            if(slowmosp)
            {
                // The speed follows health in percent within 25 to 200: health 60 gives 60, health
                // 10 gives 25.
                int speed = inintermission ? 100 : clampvalue(d->health, 25, 200);
                setlocalspeed(clampvalue(speed, 10, 1000));
                // The wait for the next point is half the square of the health in milliseconds, so
                // a weak player recovers faster: more than 50 ms at health 10, more than 1250 ms
                // at 50. Taking the later of the last regeneration and the map's start keeps time
                // before this map from counting.
                if(d->health < d->maxhealth && gamemillis - maximum(lastregen, maptime) > d->health * d->health / 2)
                {
                    lastregen = gamemillis;
                    d->health++;
                }
            }
            if(activemodeflags() & modeflagclassicsp) checktriggers();
        }

        // Moves the local player and checks what it touches; a dead one only
        // falls for two seconds after its death.
        void movelocalplayer(gameplayer *d)
        {
            if(d->state == statedead)
            {
                if(hasragdoll(d)) moveragdoll(d);
                else if(gamemillis - d->lastpain < 2000)
                {
                    // Cleared so that movement keys still held do not push the body while it
                    // falls.
                    d->move = d->strafe = 0;
                    stepphysobj(*d, 10, true);
                }
                return;
            }
            if(inintermission) return;
            // A ragdoll left from the last death is removed before the living player moves again.
            if(hasragdoll(d)) deleteragdoll(d);
            stepphysobj(*d, 10, true);
            updatesway(framestep);
            // Runs after the physics step, so that touches are judged at the new position.
            touchentities(d);
        }

        void sendframe(gameplayer *d)
        {
            // Sends at most about 30 times a second, and not before the client has a number. The
            // interval is measured in `totalmillis`, so sending goes on while game time stands
            // still.
            if(d->clientnum < 0 || totalmillis - lastsendmillis < 33) return;
            lastsendmillis = totalmillis;
            sendpositions();
            sendqueuedmessages();
            flushclient();
        }
    }

    static void slowmospchanged()
    {
        // With the variable off, singleplayerrules no longer adjusts the speed, so the last slowed
        // or quickened value would remain unless it is put back to 100 here.
        if(singleplayermode() && !slowmosp && server::gamespeed != 100) setlocalspeed(100);
    }

    void afterconfig()
    {
        runaliasifexists("playsong");
        runscriptfile("auth.cfg", false);
    }

    void loadingmap() { runaliasifexists("playsong"); }

    void startgame()
    {
        resetmovables();
        resetmonsters();
        clearprojectiles();
        clearbouncers();
        clearcorpses();
        clearteaminfos();
        for(gameplayer *d : playerlist)
        {
            d->frags = d->flags = d->deaths = d->totaldamage = d->totalshots = 0;
            d->maxhealth = 100;
            d->lifesequence = -1;
            d->respawnkey = d->suicidekey = -2;
        }
        // Chosen before the media and map spots are set up through it below. It can be null, for
        // modes without an object of their own, so each use tests it.
        activeclientmode = clientmodefor(activemode);
        inintermission = false;
        // Setting `maptime` to 0 makes the next frameupdate take the start time and do nothing
        // else in that frame.
        maprealtime = maptime = 0;
        maplimit = -1;
        if(activeclientmode)
        {
            activeclientmode->loadmodemedia(activemode);
            activeclientmode->setupmapspots();
        }
        conprintf(conmsggameinfo, "\f2game mode is %s", modename(activemode));
        if(singleplayermode())
        {
            fixedstring alias;
            formatfixed(alias, "bestscore_%s", curmapname);
            // The best score is kept in an alias named after the map, "bestscore_" followed by the
            // map name. A missing or empty alias prints nothing.
            const ident *id = lookupident(alias);
            const char *best = id && id->isalias() ? aliasstr(*id) : nullptr;
            if(best && *best) conprintf(conmsggameinfo, "\f2try to beat your best score so far: %s", best);
        }
        else if(const char *info = modedescription()) conprintf(conmsggameinfo, "\f0%s", info);
        if(localgameplayer && playermodel != localgameplayer->playermodelindex) switchplayermodel();
        hidescoreboard();
        disablezoom();
        lasthit = 0;
        // Run last, so that the script finds the scores, mode and timers of the new game already
        // in place.
        runaliasifexists("mapstart");
    }

    void frameupdate()
    {
        // The first frame of a map only notes the time. Should `gamemillis` still be 0, `maptime`
        // stays 0 and the next frame does the same again.
        if(!maptime)
        {
            maptime = gamemillis;
            maprealtime = totalmillis;
            return;
        }
        gameplayer *d = localgameplayer;
        // With no game time passing, nothing is simulated, but the connection is still serviced
        // and data sent.
        if(!framestep)
        {
            serviceclientconnection();
            sendframe(d);
            return;
        }
        startphysframe();
        trailallplayers();
        if(d->state != statedead && !inintermission && d->quadmillis) tickquad(framestep, d);
        updateweapons(framestep);
        moveremoteplayers();
        updatebots();
        updatecorpses();
        // Incoming messages are handled before the local player moves, so its move and touches
        // already see their effects.
        serviceclientconnection();
        updatemovables(framestep);
        updatemonsters(framestep);
        if(isconnected())
        {
            movelocalplayer(d);
            // The state is tested only now because the move and the entities touched in it may
            // have changed it.
            if(d->state != statedead && !inintermission)
            {
                if(singleplayermode()) singleplayerrules(d);
                else if(activeclientmode) activeclientmode->checkplayertouch(d);
            }
        }
        sendframe(d);
    }
}
