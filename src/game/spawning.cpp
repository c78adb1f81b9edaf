// A player's life: spawning, damage, death, respawn, suicide and the end of
// a match, and the personal statistics commands.
#include "game/life.h"

#include <climits>
#include <cstring>

#include "edit/editmode.h"
#include "game/bots.h"
#include "game/mapchange.h"
#include "game/messagequeue.h"
#include "game/modeinterface.h"
#include "game/monsters.h"
#include "game/movables.h"
#include "game/players.h"
#include "game/projectiles.h"
#include "game/scoreboard.h"
#include "game/session.h"
#include "game/shotfx.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "net/messages.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/hud.h"
#include "script/script.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "ui/console.h"
#include "world/worldops.h"

namespace game
{
    // `lasthit` is the `gamemillis` of the last hit made by a followed player, so that several
    // hits in one frame sound once. `lastspawnattempt` is set when the mode's own wait refuses a
    // respawn.
    int lasthit = 0, lastspawnattempt = 0;
    // Ammo the local player held at its last death, by gun. `markdead` fills it and `respawn`
    // reads it in classic single player, after the spawn kit has replaced the live counts.
    int savedammo[12];
    // Spawn entity `pickspawn` asks for when placing the local player; -1 leaves the choice open.
    // It is cleared on a new map, where an old index would mean another entity.
    int respawnent = -1;

    // A new map places the local player at a spawn.
    static void startplayer(const char *)
    {
        respawnent = -1;
        dynent *player = dynentbyindex(0);
        if(!player) return;
        // The mode number comes from the server: range-checked before use.
        bool valid = validmode(activemode);
        // An unknown mode counts as local, and the short circuit then keeps the table from being
        // indexed with it. Local modes spawn the player fully at once; otherwise only a spot is
        // chosen here, without kit or change of state.
        if(!valid || gamemodetable[activemode - firstgamemode].flags & modeflaglocal) placeatspawn(player);
        else pickspawnspot(player, -1, 0);
    }
    // The bool exists only so that its initialiser registers `startplayer` during static
    // initialisation.
    static bool playerstarted = addmapstart(mapstartplayer, startplayer);

    VARP(spawnwait, 0, 0, 1000);
    VARP(attackspawn, 0, 1, 1);
    VARP(jumpspawn, 0, 1, 1);
    VARP(deathscore, 0, 1, 1);
    VARP(hitsound, 0, 0, 1);
    VARP(teamcolorfrags, 0, 1, 1);

    namespace
    {
        enum
        {
            // Pain sounds for bodies other than the viewed one are the consecutive range 17 to 21,
            // so `soundpainfirst` and `soundpaincount` must change together.
            soundhit = 68, soundpainlocal = 22, soundpainfirst = 17, soundpaincount = 5, sounddie1 = 23, sounddie2 = 24
        };

        bool localonlymode() { return !validmode(activemode) || (activemodeflags() & modeflaglocal); }

        // The key of a request sent once per life and game second.
        int requestkey(const gameplayer *d) { return ((gamemillis / 1000) & 0xFFFF) | (d->lifesequence << 16); }

        gameplayer *viewed()
        {
            dynent *v = viewedplayer();
            return v ? static_cast<gameplayer *>(v) : localgameplayer;
        }

        void showscoreboardifwanted()
        {
            if(deathscore) showscoreboard();
        }
    }

    int lifestate(const dynent *d) { return d->state; }
    int localplayerextra() { return localgameplayer ? localgameplayer->privilege : 0; }

    // Only the local player uses `respawnent`. The tag comes from the client mode, or is 0 when no
    // mode object is active.
    void pickspawn(gameplayer *d)
    {
        int ent = d == localgameplayer && respawnent >= 0 ? respawnent : -1;
        int tag = activeclientmode ? activeclientmode->spawntag(d) : 0;
        pickspawnspot(d, ent, tag);
    }

    void resetforspawn(gameplayer *d)
    {
        d->reset();
        d->givespawnkit(activemode);
    }

    // `e` must really be a gameplayer, since the cast is unchecked. The state is settled last: the
    // local player returns to editing in edit mode and stays a spectator if it was one; otherwise
    // the body becomes alive.
    void placeatspawn(dynent *e)
    {
        gameplayer *d = static_cast<gameplayer *>(e);
        pickspawn(d);
        resetforspawn(d);
        if(d == localgameplayer && editmode) d->state = stateediting;
        else if(d != localgameplayer || d->state != statespectator) d->state = statealive;
    }

    // With `local` the damage is applied here and may lead to `killed`. Without it only the
    // feedback is given: health is not lowered and no death is declared, and hits by the local
    // player are dropped before any feedback.
    void damaged(int damage, gameplayer *target, gameplayer *attacker, bool local)
    {
        if((target->state != statealive && target->state != statespawning && target->state != statelagged) || inintermission)
            return;
        // `dodamage` returns the amount that the blend, compass and number below go on to show.
        if(local) damage = target->dodamage(damage);
        else if(attacker == localgameplayer) return;
        gameplayer *v = viewed();
        // Runs only while another player's view is shown, for that player's hits on others.
        // Comparing with `gamemillis` keeps a shot with many hits in one frame to one sound.
        if(v != localgameplayer && attacker == v && target != v)
        {
            if(hitsound && lasthit != gamemillis) playsound(soundhit);
            lasthit = gamemillis;
        }
        if(target == v)
        {
            damageblend(damage);
            if(attacker) adddamagecompass(damage, attacker->pos);
        }
        showdamage(damage, target, attacker, target != v);
        botonhurt(target, attacker);
        // Must come before the death test below: with `slowmosp` on in single player, the local
        // player's health is held at 1 and so never reaches that branch.
        if(m_sp(activemode) && slowmosp && target == localgameplayer && target->health < 1) target->health = 1;
        if(target->health <= 0)
        {
            if(local) killed(target, attacker);
            return;
        }
        if(target == v) playsound(soundpainlocal);
        else playsound(soundpainfirst + int((nextrandom() & 0x7FFFFFFF) % soundpaincount), &target->pos);
    }

    // `restore` marks a body dead without treating it as a new death: no gibs, no saved ammo and
    // no added death. The state, the sound and the clearing of input or smoothing happen either
    // way.
    void markdead(gameplayer *d, bool restore)
    {
        d->state = statedead;
        d->lastpain = gamemillis;
        // Gibs grow with the health below zero: -30 gives 30, while a body that dies with health
        // left gives 0.
        if(!restore) spawngibs(maximum(-d->health, 0), *d);
        int sound = (nextrandom() & 0x7FFFFFFF) % 2 ? sounddie2 : sounddie1;
        if(d == localgameplayer)
        {
            showscoreboardifwanted();
            disablezoom();
            if(!restore)
            {
                for(int i = 0; i < 12; i++) savedammo[i] = d->ammo[i];
                d->deaths++;
            }
            d->attacking = d->attackclicked = false;
            d->roll = 0;
            playsound(sound);
        }
        else
        {
            // Drops the correction still being spread and leaves the body at its simulated
            // position. A zero `smoothmillis` also keeps `moveremoteplayers` from smoothing it
            // again.
            d->pos = d->simpos;
            d->interpoffset = vec3f(0, 0, 0);
            d->move = d->strafe = 0;
            d->smoothmillis = 0;
            playsound(sound, &d->pos);
        }
    }

    void killed(gameplayer *victim, gameplayer *attacker)
    {
        // An editing player is not taken out of editing. The death is noted in `editstate`, and
        // nothing is printed and `markdead` is not run.
        if(victim->state == stateediting)
        {
            victim->editstate = statedead;
            if(victim == localgameplayer) victim->deaths++;
            else
            {
                victim->pos = victim->simpos;
                victim->interpoffset = vec3f(0, 0, 0);
            }
            return;
        }
        // A second report for a body already dead ends here, so one death is neither counted nor
        // printed twice.
        if(victim->state == statedead || victim->state == statespectator || inintermission) return;
        gameplayer *v = viewed();
        int contype = victim == v || attacker == v ? conmsgselffrag : conmsgotherfrag;
        bool teamnames = m_teammode(activemode) && teamcolorfrags;
        const char *vname = teamnames ? teamcolorname(victim, "you") : colorname(victim, nullptr, "", "", "you");
        const char *aname = !attacker ? "" : teamnames ? teamcolorname(attacker, "you") : colorname(attacker, nullptr, "", "", "you");
        // An empty team name matches nobody; without that test two players with no team would pass
        // for teammates.
        bool sameteam = attacker && m_teammode(activemode) && victim->team[0] && !strcmp(victim->team, attacker->team);
        // The order of these cases matters. A suicide has victim and attacker on the same team, so
        // it must be caught before the teammate case.
        if(attacker && attacker->kind == physmonster) conprintf(contype, "\f2%s got killed by %s!", vname, aname);
        else if(!attacker || attacker == victim || attacker->kind == physmovable)
            conprintf(contype, "\f2%s suicided%s", vname, victim == localgameplayer ? "!" : "");
        else if(sameteam)
        {
            contype |= conmsgteamkill;
            if(attacker == localgameplayer) conprintf(contype, "\f6%s fragged a teammate (%s)", aname, vname);
            else if(victim == localgameplayer) conprintf(contype, "\f6%s got fragged by a teammate (%s)", vname, aname);
            else conprintf(contype, "\f2%s fragged a teammate (%s)", aname, vname);
        }
        else if(victim == localgameplayer) conprintf(contype, "\f2%s got fragged by %s", vname, aname);
        else conprintf(contype, "\f2%s fragged %s", aname, vname);
        markdead(victim, false);
        if(victim->botmindpointer) victim->botmindpointer->restart(false);
    }

    // In local modes the player is placed at once. Otherwise this only sends a request, and the
    // player is still dead when it returns. Repeated presses within one life and game second share
    // a key and send one message.
    void respawnself()
    {
        if(ispaused) return;
        gameplayer *d = localgameplayer;
        if(localonlymode())
        {
            placeatspawn(d);
            hidescoreboard();
            lasthit = 0;
            if(activeclientmode) activeclientmode->onplayerspawned(d);
            return;
        }
        int key = requestkey(d);
        if(key != d->respawnkey)
        {
            composemessage(msgtryspawn, "rc", d);
            d->respawnkey = key;
        }
    }

    void respawn()
    {
        gameplayer *d = localgameplayer;
        if(d->state != statedead) return;
        // `doattack` sets both flags before it calls here, so clearing them stops the press that
        // asks for a respawn from also firing.
        d->attacking = d->attackclicked = false;
        if(activeclientmode && activeclientmode->respawnwaitseconds(d, 0) > 0)
        {
            lastspawnattempt = gamemillis;
            return;
        }
        // `markdead` put the time of death in `lastpain`: with a death at 10000 ms and `spawnwait`
        // at 500, tries before 10500 are ignored.
        if(gamemillis < d->lastpain + spawnwait) return;
        // This mode starts the whole map again instead of placing the player back in it.
        if(m_dmsp(activemode))
        {
            changemapclient(curmapname, activemode);
            return;
        }
        respawnself();
        if(m_classicsp(activemode))
        {
            conprintf(conmsggameinfo, "\f2You wasted another life! The monsters stole your armour and some ammo...");
            // Runs after `respawnself`, whose spawn kit would otherwise overwrite these counts.
            // The pistol keeps the kit's amount; for the others a saved 30 becomes 10, 12 becomes
            // 5 because a third would be 4, and 4 stays 4.
            for(int i = 0; i < 12; i++)
                if(i != gunpistol) d->ammo[i] = savedammo[i] > 5 ? maximum(5, savedammo[i] / 3) : savedammo[i];
        }
    }

    // Accepts different kinds of body, so `kind` is tested before each cast. Among players only
    // the local one and this client's own bots pass, and only while alive. Local modes kill at
    // once; otherwise the server is asked, at most once per key.
    void dosuicide(dynent *e)
    {
        if(e->kind == physmonster)
        {
            killmonster(*static_cast<monsterent *>(e));
            return;
        }
        if(e->kind == physmovable)
        {
            static_cast<movableent *>(e)->destroy();
            return;
        }
        if(e->kind != physplayer) return;
        gameplayer *d = static_cast<gameplayer *>(e);
        if(d != localgameplayer && !ownbot(d)) return;
        if(d->state != statealive) return;
        if(localonlymode())
        {
            killed(d, d);
            return;
        }
        int key = requestkey(d);
        if(key != d->suicidekey)
        {
            composemessage(msgsuicide, "rc", d);
            d->suicidekey = key;
        }
    }

    void timeupdate(int seconds)
    {
        // A positive count only moves the end of the match; zero or less starts the intermission.
        if(seconds > 0)
        {
            // The server's count, however large, ends at the clock's range.
            maplimit = int(minimum((long long)gamemillis + seconds * 1000LL, (long long)INT_MAX));
            return;
        }
        // From here on `damaged`, `killed`, `canjump` and `doattack` return early, so scores and
        // input stand still.
        inintermission = true;
        gameplayer *d = localgameplayer;
        d->attacking = d->attackclicked = false;
        conprintf(conmsggameinfo, "\f2intermission:");
        conprintf(conmsggameinfo, "\f2game has ended!");
        if(m_ctf(activemode)) conprintf(conmsggameinfo, "\f2player frags: %d, flags: %d, deaths: %d", d->frags, d->flags, d->deaths);
        else if(m_collect(activemode))
            conprintf(conmsggameinfo, "\f2player frags: %d, skulls: %d, deaths: %d", d->frags, d->flags, d->deaths);
        else conprintf(conmsggameinfo, "\f2player frags: %d, deaths: %d", d->frags, d->deaths);
        // `totalshots` is measured in damage, as the wasted figure shows. Dealing 150 of a
        // possible 400 gives 37, rounded down, and the floor of 1 avoids dividing by zero before
        // any shot.
        int accuracy = d->totaldamage * 100 / maximum(d->totalshots, 1);
        conprintf(conmsggameinfo, "\f2player total damage dealt: %d, damage wasted: %d, accuracy(%%): %d", d->totaldamage,
                  d->totalshots - d->totaldamage, accuracy);
        if(m_sp(activemode)) savebestscore(accuracy);
        showscoreboard();
        disablezoom();
        if(identexists("intermission")) runscript("intermission");
    }

    namespace
    {
        void physicsuicide(physobj &obj) { dosuicide(static_cast<dynent *>(&obj)); }

        // The state is read after `respawn`: a local respawn makes the player alive and lets the
        // same press jump, while a request to the server leaves it dead and the answer false.
        bool canjump()
        {
            if(!isconnected() || inintermission) return false;
            if(jumpspawn) respawn();
            return localgameplayer->state != statedead;
        }

        void doattack(bool down)
        {
            if(!isconnected() || inintermission) return;
            localgameplayer->attacking = down;
            // Releasing the button does not clear this flag here, so a press and release before
            // the next look at the input still leaves a trace.
            if(down) localgameplayer->attackclicked = true;
            if(down && attackspawn) respawn();
        }

        // A player whose position was lost to a non-finite number starts
        // again from a spawn spot; other objects are left to physics.
        void lostobject(physobj &obj)
        {
            // Only the spot changes; health, ammo and state are kept, as `resetforspawn` is not
            // called.
            if(gameplayer *d = asplayer(obj)) pickspawn(d);
        }

        // The physics calls back into the game through these; its questions
        // about taunts and bots are answered in spectating.cpp.
        bool hooked = (physgame.dosuicide = physicsuicide, physgame.canjump = canjump, physgame.doattack = doattack,
                       physgame.lostobject = lostobject, true);
    }
}

ICOMMAND(respawn, "", (), game::respawn());
ICOMMAND(suicide, "", (), game::dosuicide(game::localgameplayer));
ICOMMAND(getfrags, "", (), returnint(game::localgameplayer->frags));
ICOMMAND(getflags, "", (), returnint(game::localgameplayer->flags));
ICOMMAND(getdeaths, "", (), returnint(game::localgameplayer->deaths));
ICOMMAND(gettotaldamage, "", (), returnint(game::localgameplayer->totaldamage));
ICOMMAND(gettotalshots, "", (), returnint(game::localgameplayer->totalshots));
ICOMMAND(getaccuracy, "", (),
         returnint(game::localgameplayer->totaldamage * 100 / maximum(game::localgameplayer->totalshots, 1)));
