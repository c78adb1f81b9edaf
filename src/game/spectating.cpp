// Spectating, remote players' movement, taunts and team marking.
#include "game/spectating.h"

#include <cstdio>

#include "game/clientqueries.h"
#include "game/life.h"
#include "game/messagequeue.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "net/client.h"
#include "net/messages.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "shell/startup.h"
#include "ui/console.h"

namespace game
{
    int following = -1, followdir = 0;
    // A value of 0 must never reach `smoothplayer`, which divides by it; `moveremoteplayers` tests
    // for that first.
    VARP(smoothmove, 0, 75, 100);
    VARP(smoothdist, 0, 32, 64);
    VARP(teamsounds, 0, 1, 1);

    namespace
    {
        bool isspectator(const gameplayer *d) { return d && d->state == statespectator; }

        // Three static buffers take turns, so one print can hold up to three marked texts. A
        // fourth call overwrites the first, so callers must not keep the pointer.
        char *nextbuf()
        {
            static char bufs[3][260];
            static int next = 0;
            next = (next + 1) % 3;
            return bufs[next];
        }

        int lasttauntof(const physobj &obj)
        {
            const gameplayer *d = asplayer(obj);
            return d ? d->lasttaunt : 0;
        }

        bool isownbot(const physobj &obj)
        {
            const gameplayer *d = asplayer(obj);
            return d && ownbot(d);
        }

        void physicssound(int sound, physobj &obj) { broadcastsound(sound, &obj); }

        // The movement step asks about taunts and bots and reports its sounds;
        // these are the only answers it gets. Only listed players are read as
        // players: other bodies of the player kind (previews, the HUD gun's
        // body) have no game fields.
        bool hooked = (physgame.lasttaunt = lasttauntof, physgame.isbot = isownbot,
                       physgame.broadcastsound = physicssound, true);
    }

    // Asks afresh on each call and leaves `following` alone, so a followed player who turns
    // spectator gives null for now and is shown again once back in play. The local player's own
    // number gives null too, since it is spectating itself.
    gameplayer *followingplayer()
    {
        gameplayer *local = localgameplayer;
        if(!local || local->state != statespectator || following < 0) return nullptr;
        gameplayer *d = following == local->clientnum ? local : playerbynum(following);
        return d && !isspectator(d) ? d : nullptr;
    }

    dynent *viewedplayer()
    {
        if(thirdperson) return localplayer;
        gameplayer *d = followingplayer();
        return d ? d : localplayer;
    }

    void stopfollowing()
    {
        // Keeps the message from being printed when nobody was followed.
        if(following < 0) return;
        following = -1;
        followdir = 0;
        coninfo("follow off");
    }

    void nextfollow(int direction)
    {
        int n = playersbynum.length;
        if(localgameplayer->state == statespectator && n)
        {
            // The loop steps before it looks, so a forward start with nobody followed tries slot 1
            // first and slot 0 last.
            int start = following >= 0 ? following : direction < 0 ? n - 1 : 0;
            for(int i = 0; i < n; i++)
            {
                // Adding `n` keeps a backward step from going negative: with 4 slots, from 0 by
                // -1, it gives 3. After `n` steps the search is back at its start, so the only
                // player in play stays followed.
                start = ((n + start + direction) % n + n) % n;
                gameplayer *d = playersbynum[start];
                if(!d || isspectator(d)) continue;
                if(following < 0) coninfo("follow on");
                following = start;
                followdir = direction;
                return;
            }
        }
        // Reached when the local player is not spectating or no slot holds someone in play; an
        // earlier choice is then dropped.
        stopfollowing();
    }

    void followview()
    {
        gameplayer *d = followingplayer();
        if(!d || d == localgameplayer) return;
        gameplayer *local = localgameplayer;
        local->yaw = d->yaw;
        local->pitch = d->state == statedead ? 0 : d->pitch;
        local->pos = d->pos;
        // The simulated position and the offset are set along with `pos`, so no older correction
        // is left to pull the view away from the followed player.
        local->simpos = local->pos;
        local->interpoffset = vec3f(0, 0, 0);
    }

    bool thirdpersonallowed()
    {
        int state = localgameplayer->state;
        return !isremotegame() || state == stateediting || state == statespectator || m_edit(activemode);
    }

    bool viewedplayerdead()
    {
        const dynent *d = viewedplayer();
        return d && d->state == statedead;
    }

    bool cameracollides()
    {
        int state = localgameplayer->state;
        if(state == stateediting) return false;
        // A spectator flying freely passes through walls; one following a player has a camera that
        // collides.
        return state != statespectator || followingplayer();
    }

    // Physics runs on the uncorrected position kept in `simpos`, and the fading correction is
    // added only to what is shown. Starting from last frame's `pos` instead would feed the old
    // correction into the movement and add it again.
    void smoothplayer(gameplayer *d)
    {
        d->pos = d->simpos;
        d->yaw = d->newyaw;
        d->pitch = d->newpitch;
        d->roll = d->newroll;
        for(int i = 0; i < physstepcount; i++) movephysobj(*d, 1);
        d->simpos = d->pos;
        // The share of the correction still to show: 25 ms into a `smoothmove` of 75 it is 2/3, so
        // an offset of 6 adds 4. From 75 ms on, the simulated position stands as it is.
        float f = 1 - float(gamemillis - d->smoothmillis) / float(smoothmove);
        if(f <= 0) return;
        d->pos += d->interpoffset * f;
        d->yaw += d->deltayaw * f;
        // Brings the sum back into 0 to 360: 355 plus 10 becomes 5.
        if(d->yaw < 0) d->yaw += 360;
        else if(d->yaw >= 360) d->yaw -= 360;
        d->pitch += d->deltapitch * f;
        d->roll += d->deltaroll * f;
    }

    void moveremoteplayers()
    {
        for(gameplayer *d : playerlist)
        {
            if(d == localgameplayer || ownbot(d)) continue;
            if(d->state == statedead && hasragdoll(d)) moveragdoll(d);
            else if(!inintermission)
            {
                if(gamemillis - d->lastaction >= d->gunwait) d->gunwait = 0;
                if(d->quadmillis) tickquad(framestep, d);
            }
            // A record that arrived this frame already gives the current position, so moving the
            // body as well would carry it too far.
            if(d->lastupdate == totalmillis || inintermission) continue;
            // Lag is timed with `totalmillis`, the clock `lastupdate` uses, not with game time. A
            // lagged player matches none of the movement cases below and stands still, though
            // `damaged` still accepts hits on it.
            if(totalmillis - d->lastupdate > 1000 && d->state == statealive)
            {
                d->state = statelagged;
                continue;
            }
            if(d->state == statealive || d->state == stateediting)
            {
                if(smoothmove && d->smoothmillis > 0) smoothplayer(d);
                else for(int i = 0; i < physstepcount; i++) movephysobj(*d, 1);
            }
            else if(d->state == statedead && !hasragdoll(d) && gamemillis - d->lastpain < 2000)
                stepphysobj(*d, 1, true);
        }
    }

    void taunt()
    {
        gameplayer *d = localgameplayer;
        if(d->state != statealive || d->physstate < physslope) return;
        // Zero means no taunt yet. The gap of 1000 ms equals the time `allowmove` holds the
        // player, so a new taunt can start as soon as movement is allowed again.
        if(d->lasttaunt && gamemillis - d->lasttaunt < 1000) return;
        d->lasttaunt = gamemillis;
        composemessage(msgtaunt, "rc", static_cast<const dynent *>(d));
    }

    bool allowmove(const physobj &obj)
    {
        int last = lasttauntof(obj);
        return !last || gamemillis - last >= 1000;
    }

    // Messages go out only for the local player and this client's bots; a sound of any other body
    // is just played at its position. The local player's own sound is played without a position.
    void broadcastsound(int sound, physobj *obj)
    {
        gameplayer *d = obj ? asplayer(*obj) : nullptr;
        if(!obj || d == localgameplayer)
        {
            composemessage(msgsound, "ci", static_cast<const dynent *>(localgameplayer), sound);
            playsound(sound);
        }
        else if(d && ownbot(d))
        {
            composemessage(msgsound, "ci", static_cast<const dynent *>(d), sound);
            playsound(sound, &d->pos);
        }
        else playsound(sound, &obj->pos);
    }

    const char *teamcolor(const char *text, bool own, const char *alt)
    {
        // Done before the mode test, so an enemy's alternative text is used even when colouring is
        // off or the mode has no teams.
        if(!own && alt) text = alt;
        if(!teamcolortext || !m_teammode(activemode)) return text;
        char *buf = nextbuf();
        snprintf(buf, 260, "\fs%s%s\fr", own ? "\f1" : "\f3", text);
        return buf;
    }

    const char *teamcolored(const char *text, const char *team, const char *alt)
    {
        bool own = team && m_teammode(activemode) && !strcmp(team, localgameplayer->team);
        return teamcolor(text, own, alt);
    }

    // Outside team modes even an own sound gets 2; the 4 needs both `own` and a team mode.
    int teamsoundflag(bool own) { return teamsounds ? (own && m_teammode(activemode) ? 4 : 2) : 0; }

    void teamsound(bool own, int sound, const vec3f *pos) { playsound(sound, pos, nullptr, teamsoundflag(own)); }

    void playerteamsound(const gameplayer *d, int sound, const vec3f *pos)
    {
        teamsound(m_teammode(activemode) && !strcmp(d->team, localgameplayer->team), sound, pos);
    }
}

// An empty argument stops following and works in any state, while choosing a player needs the
// local one to be spectating. One's own number counts as following nobody.
ICOMMAND(follow, "s", (char *arg), {
    gameplayer *local = game::localgameplayer;
    if(arg[0] ? local->state != statespectator : game::following < 0) return;
    game::following = arg[0] ? game::parseplayer(arg) : -1;
    if(game::following == local->clientnum) game::following = -1;
    game::followdir = 0;
    coninfo("follow %s", game::following < 0 ? "off" : "on");
});

ICOMMAND(nextfollow, "i", (int *dir), game::nextfollow(*dir < 0 ? -1 : 1));

// Goes through `followingplayer`, so it returns -1 when the chosen player cannot be shown, even if
// `following` still holds a number.
ICOMMAND(getfollow, "", (), {
    gameplayer *d = game::followingplayer();
    returnint(d ? d->clientnum : -1);
});

ICOMMAND(taunt, "", (), game::taunt());
