// The mode and map commands and the client's side of a map change.
#include "game/mapchange.h"

#include <cstdio>

#include "edit/editmode.h"
#include "game/life.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "net/client.h"
#include "net/gameserver.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/mapfile.h"
#include "world/worldops.h"

namespace game
{
    fixedstring curmapname = "";

    // A new map's name, and what the server learns of it.
    static void startsession(const char *mname)
    {
        copybounded(curmapname, mname ? mname : "");
        // Without a connection only the name is recorded. Otherwise the two flags merely mark what
        // is still to be sent.
        if(!isconnected()) return;
        sendcrcpending = true;
        dynent *player = dynentbyindex(0);
        // State 5 is spectator. On a remote server a spectator without privilege does not offer
        // the item list; every other player does.
        bool quietspectator = player && lifestate(player) == 5 && localplayerextra() == 0 && isremote();
        if(!quietspectator) senditemspending = true;
    }
    // The variable exists only so that the registration runs during static initialisation, before
    // any map can start.
    static bool sessionstarted = addmapstart(mapstartsession, startsession);

    static void mapname() { returncopy(curmapname); }
    COMMAND(mapname, "");

    namespace
    {
        void refusemode(int mode)
        {
            conprintf(conmsgerror, "mode %s (%d) not supported in multiplayer", modename(mode), mode);
        }

        // The first mode of the table that may be played with remote clients.
        int firstmultiplayermode()
        {
            // Takes the first valid entry without the local-only flag; changemaplocal falls back
            // on it when the mode asked for is refused.
            for(int m = firstgamemode; m <= lastgamemode; m++)
                if(!(modeflags(m) & modeflaglocal)) return m;
            return 0;
        }

        // The mode `map` and the start map use: the chosen one, else ffa on a
        // remote server and coop edit in local play.
        int requestedmode() { return validmode(nextmode) ? nextmode : isremote() ? 0 : 1; }
    }

    bool modeallowed(int mode)
    {
        // Without remote players every number passes, even one outside the table; otherwise the
        // mode must be valid and not local-only.
        return !isremotegame() || (validmode(mode) && !(modeflags(mode) & modeflaglocal));
    }

    // On a remote server this only votes and changes nothing here. In local play the server is
    // told directly, and a local client is added afterwards if there is neither a server peer nor
    // a client yet.
    void changemapclient(const char *name, int mode)
    {
        if(isremote())
        {
            // The server ignores an unprivileged spectator's vote anyway.
            if(localgameplayer->state != statespectator || localgameplayer->privilege)
                composemessage(msgmapvote, "rsi", name, mode);
            return;
        }
        server::forcemap(name, mode);
        if(!serverpeer && !haslocalclients()) addlocalclient();
    }

    void changemaplocal(const char *name, int mode)
    {
        if(!modeallowed(mode))
        {
            refusemode(mode);
            mode = firstmultiplayermode();
        }
        // Both are set so that a later `map` command without a new `mode` stays in the mode now
        // played, including the fallback one.
        activemode = nextmode = mode;
        if(editmode) switcheditmode(true);
        if(m_demo(mode))
        {
            // The demo's own data follows from the server.
            for(worldent *e : worldents) e->flags &= ~entflagspawned;
            return;
        }
        // An empty name skips the read, and a file that cannot be read falls through as well, so
        // both cases end in the empty map below.
        if(!(m_edit(mode) && !name[0]) && name[0] && readmapfile(name))
        {
            startgame();
            return;
        }
        createemptymap(0, true, name, true);
        // Has to follow the creation of the map, because startsession can raise this flag at a map
        // start and an empty map has no items to report.
        senditemspending = false;
        startgame();
    }

    void loadstartmap(const char *name) { changemapclient(name, requestedmode()); }

    void startcoopedit() { changemapclient("", 1); }

    void forceintermission()
    {
        // With a remote server or remote clients the request travels as a message; purely local
        // play calls the server code directly.
        if(isremote() || remoteclientcount) composemessage(msgforceintermission, "r");
        else server::forceintermission();
    }

    void noticemapstart()
    {
        if(!isconnected()) return;
        sendcrcpending = true;
        // Same rule as in startsession, but the map's name is left alone.
        if(!(isremote() && localgameplayer->state == statespectator && !localgameplayer->privilege)) senditemspending = true;
    }

    // Never negative, and part seconds are dropped: 59999 ms left give 59.
    int secondsremaining() { return maximum(maplimit - gamemillis, 0) / 1000; }
}

// The mode is not checked here; a local-only one chosen earlier is caught in changemaplocal.
ICOMMAND(map, "s", (char *name), game::changemapclient(name, game::requestedmode()));

// Only stores the mode for the next map and leaves the running game as it is. Returns 1 when
// accepted; a refused mode returns 0 and keeps the earlier choice.
ICOMMAND(mode, "i", (int *mode), {
    if(!game::modeallowed(*mode))
    {
        game::refusemode(*mode);
        returnint(0);
        return;
    }
    game::nextmode = *mode;
    returnint(1);
});

ICOMMAND(getmode, "", (), returnint(game::activemode));

// With 125 seconds left, argument 0 (or none) returns the number 125, any other the text "2:05".
ICOMMAND(timeremaining, "i", (int *formatted), {
    int secs = game::secondsremaining();
    if(!*formatted)
    {
        returnint(secs);
        return;
    }
    char text[32];
    snprintf(text, sizeof(text), "%d:%02d", secs / 60, secs % 60);
    returncopy(text);
});

ICOMMAND(checkmaps, "", (), game::composemessage(msgcheckmaps, "r"));
