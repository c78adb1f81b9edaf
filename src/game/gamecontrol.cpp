// Game speed, pause, server commands and view jumps.
#include "game/gamecontrol.h"

#include "edit/entedit.h"
#include "edit/selection.h"
#include "game/clientqueries.h"
#include "game/messagequeue.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/session.h"
#include "net/gameserver.h"
#include "net/messages.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/stream.h"
#include "world/entities.h"

namespace game
{
    namespace
    {
        // Bounds that the gamespeed command checks and clamps to before it asks for a new speed;
        // setgamespeed itself passes on whatever it is given.
        enum { minspeed = 10, maxspeed = 1000 };

        void setgamespeed(int speed)
        {
            if(!isconnected()) return;
            if(isremote()) composemessage(msggamespeed, "ri", speed);
            else server::setgamespeed(speed);
        }

        // Reports through scripterror only; the callers decide what happens to the value. The
        // identhex flag changes the upper bound to hexadecimal, the lower one stays decimal.
        void rangeerror(const ident &id, int lo, int hi)
        {
            if(id.flags & identhex) scripterror("valid range for %s is %d..0x%X", id.name, lo, hi);
            else scripterror("valid range for %s is %d..%d", id.name, lo, hi);
        }

        // An editing player may jump in either case, a spectator only where the caller passes
        // true: gotoplayer does, gotoselection does not. The local player must exist.
        bool jumpsallowed(bool spectating)
        {
            int state = localgameplayer->state;
            return state == stateediting || (spectating && state == statespectator);
        }
    }

    void pausegame(bool paused)
    {
        if(!isconnected()) return;
        if(isremote()) composemessage(msgpausegame, "ri", paused ? 1 : 0);
        else server::pausegame(paused);
    }

    void jumpviewto(const vec3f &target)
    {
        gameplayer *d = localgameplayer;
        vec3f dir;
        dirfromangles(d->yaw, d->pitch, 1, 0, dir);
        d->pos = target;
        d->pos -= dir * 32.0f;
        // The other two motion fields must follow pos, or a remainder of the old place would still
        // be in them after the jump.
        d->simpos = d->pos;
        d->interpoffset = vec3f(0, 0, 0);
    }

    void gotoplayer(const char *arg)
    {
        if(!jumpsallowed(true)) return;
        int cn = parseplayer(arg);
        // The bounds test has to come before the table access. The slot can still be empty, which
        // the null test after it catches.
        if(cn < 0 || cn >= playersbynum.length || cn == localgameplayer->clientnum) return;
        gameplayer *d = playersbynum[cn];
        if(!d || d == localgameplayer) return;
        jumpviewto(d->pos);
    }

    void gotoselection()
    {
        if(!jumpsallowed(false)) return;
        jumpviewto(entanchorpos());
    }
}

// The argument count selects the action: above 0 sets, 0 prints the variable, below 0 returns the
// speed as a result. An out of range value is reported and then still used: 5000 gives the error
// and asks for 1000.
ICOMMAND(gamespeed, "iN$", (int *value, int *numargs, ident *id), {
    if(*numargs > 0)
    {
        int speed = *value;
        if(speed < game::minspeed || speed > game::maxspeed)
        {
            game::rangeerror(*id, game::minspeed, game::maxspeed);
            speed = clampvalue(speed, int(game::minspeed), int(game::maxspeed));
        }
        game::setgamespeed(speed);
    }
    else if(!*numargs) printintvar(*id, gamespeed);
    else returnint(gamespeed);
});

// Uses the same three cases as gamespeed. A value other than 0 or 1 is reported but still acts by
// its sign, so 7 pauses and -1 resumes.
ICOMMAND(paused, "iN$", (int *value, int *numargs, ident *id), {
    if(*numargs > 0)
    {
        if(*value != 0 && *value != 1) game::rangeerror(*id, 0, 1);
        game::pausegame(*value > 0);
    }
    else if(!*numargs) printintvar(*id, game::ispaused ? 1 : 0);
    else returnint(game::ispaused ? 1 : 0);
});

ICOMMAND(pausegame, "i", (int *value), game::pausegame(*value > 0));

ICOMMAND(servcmd, "C", (char *text), game::composemessage(msgservcmd, "rs", text));

ICOMMANDS("goto", gotocommand, "s", (char *arg), game::gotoplayer(arg));

ICOMMAND(gotosel, "", (), game::gotoselection());

namespace game
{
    bool mayturnview() { return !(ispaused && isremote() && !m_edit(activemode)); }

    bool querypaused() { return ispaused; }

    void switchplayermodel()
    {
        if(!localgameplayer) return;
        localgameplayer->playermodelindex = playermodel;
        composemessage(msgswitchmodel, "ri", playermodel);
    }

    void writeclientinfo(stream *f)
    {
        // The name passes through escapestring because the line is script text, and a name may
        // hold characters that would otherwise split or end the argument.
        if(localgameplayer) f->printf("name %s\n", escapestring(localgameplayer->name));
    }
    // The configuration starts with the client's line.
    static bool clientinfowritten = addconfigwriter(configclientinfo, writeclientinfo);
}
