// The message handler's game parts: what the server decides about the match
// (map, items, spawns, shots, damage, deaths, scores, time) and the messages
// of the modes with objectives.
#include "game/gamemessages.h"

#include <cstdio>
#include <cstring>

#include "edit/editmode.h"
#include "effects/particles/particles.h"
#include "game/bots.h"
#include "game/captureclient.h"
#include "game/collectclient.h"
#include "game/ctfclient.h"
#include "game/life.h"
#include "game/mapchange.h"
#include "game/messagequeue.h"
#include "game/editing.h"
#include "game/modeinterface.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/projectiles.h"
#include "game/scoreboard.h"
#include "game/session.h"
#include "game/shotfx.h"
#include "game/tables.h"
#include "game/spectating.h"
#include "net/messages.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/charset.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/mapfile.h"
#include "world/worldops.h"

namespace game
{
    // The arguments are minimum, default and maximum. hitpush() multiplies by this once the
    // target's health is zero or less and by 1 before that, so with a minimum of 1 a corpse is
    // never pushed less than a living target.
    VARP(deadpush, 1, 2, 20);

    namespace
    {
        // Numbers given to playsound(). All four lie inside the ranges that preloadsounds() in
        // gamescene.cpp loads (0 to 28 and 55 to 58); a new number outside those ranges needs an
        // entry there to be preloaded as well.
        enum { soundweaponchange = 8, sounditemspawn = 13, soundhealthsoon = 56, soundquadsoon = 58 };
        // Characters kept of a team name, without the terminator; buffers for it need one more.
        enum { maxteamlength = 4 };

        // Shared scratch for strings read from a message. The next read overwrites it, so nothing
        // may keep a pointer into it.
        char textbuf[messagebufsize];

        // Lookup for the resume list and forced deaths, which go through clientslot() where
        // getclient() asks playerbynum(). The test for cn >= 0 keeps a negative number from
        // matching the local player while its own clientnum is negative.
        gameplayer *newclient(int cn)
        {
            if(cn >= 0 && cn == localgameplayer->clientnum) return localgameplayer;
            return clientslot(cn);
        }

        // The result can be null, so handlers read all fields of their message first and only then
        // test it.
        gameplayer *getclient(int cn)
        {
            if(cn >= 0 && cn == localgameplayer->clientnum) return localgameplayer;
            return playerbynum(cn);
        }

        // The result is stored in gunselect and indexes guntable, so it has to be a gun a player
        // can hold: a number below gunfist becomes gunfist, one above gunpistol becomes gunpistol.
        int playergun(int gun) { return clampvalue(gun, int(gunfist), int(gunpistol)); }

        // A spawn state into d, or into a scratch record for an unknown
        // player. The local player keeps its own state, quad time, gun and
        // ammunition in the resume form: it knows them better than a record
        // the server sent before it last fired.
        void parsestate(gameplayer *d, bytebuf &p, bool resume)
        {
            // Takes the fields of an unknown player so that the buffer still ends up at the next
            // message. Its contents carry over between calls and mean nothing.
            static gameplayer scratch;
            bool local = d == localgameplayer;
            if(!d) d = &scratch;
            if(resume)
            {
                int state = p.unpackint();
                // A state outside this range leaves the player's old state in place.
                if(!local && state >= statealive && state <= statespectator) d->state = state;
                d->frags = p.unpackint();
                d->flags = p.unpackint();
                int quad = p.unpackint();
                // The value is read for every player and only the storing depends on who it is;
                // skipping the read would shift all later fields.
                if(!local) d->quadmillis = quad;
            }
            d->lifesequence = p.unpackint();
            d->health = p.unpackint();
            d->maxhealth = p.unpackint();
            d->armour = p.unpackint();
            d->armourtype = p.unpackint();
            int gun = playergun(p.unpackint());
            // Read into a local array first, because the ammunition must be consumed even when it
            // is not kept. Entries below gunshotgun stay unset and are not copied.
            int ammo[numplayerguns];
            for(int i = gunshotgun; i <= gunpistol; i++) ammo[i] = p.unpackint();
            // By now health, armour and lifesequence have been taken over for the local player
            // too; only gun and ammunition are kept. In the spawn form the local player goes on
            // and gets both from the server.
            if(resume && local) return;
            d->gunselect = gun;
            for(int i = gunshotgun; i <= gunpistol; i++) d->ammo[i] = ammo[i];
        }

        // The server gives a player run by this client, the local one or one of its bots, a new
        // life. The spawn point is chosen here and the answer is a msgspawn. Spawns announced by
        // other clients go through spawnelsewhere() instead.
        void spawnstate(bytebuf &p)
        {
            gameplayer *d = getclient(p.unpackint());
            if(!d)
            {
                // The state still has to be read past, or the next message would be read from the
                // middle of this one.
                parsestate(nullptr, p, false);
                return;
            }
            // Has to run while d is still the dead player; the lines below reset it and make it
            // alive.
            if(d->state == statedead && d->lastpain) saveragdoll(*d);
            if(d == localgameplayer)
            {
                if(editmode) switcheditmode(true);
                stopfollowing();
            }
            d->reset();
            // Comes after reset(), so the server's values are the ones that remain.
            parsestate(d, p, false);
            d->state = statealive;
            pickspawn(d);
            if(d == localgameplayer)
            {
                hidescoreboard();
                lasthit = 0;
            }
            if(activeclientmode) activeclientmode->onplayerspawned(d);
            if(ownbot(d)) botonspawn(d);
            // Sent last because it carries the lifesequence and gun that parsestate() has just
            // stored.
            composemessage(msgspawn, "rcii", d, d->lifesequence, d->gunselect);
        }

        // Handles a spawn reported for the message's own player. It ends in statespawning, which
        // renderplayers() in gamescene.cpp skips, so the player is not drawn until its state
        // changes again. With a null d the fields go to the scratch record.
        void spawnelsewhere(gameplayer *d, bytebuf &p)
        {
            if(d)
            {
                if(d->state == statedead && d->lastpain && d->ragdoll) saveragdoll(*d);
                d->reset();
            }
            parsestate(d, p, false);
            if(d) d->state = statespawning;
        }

        // Sets the dead state directly, without killed(), so no actor is involved and no frag
        // count changes here.
        void forcedead(bytebuf &p)
        {
            gameplayer *d = newclient(p.unpackint());
            if(!d) return;
            if(d == localgameplayer)
            {
                if(editmode) switcheditmode(true);
                stopfollowing();
                if(deathscore) showscoreboard();
            }
            else
            {
                // Drops the smoothing offset and puts the body where the simulation has it, so it
                // does not lie at an interpolated place.
                d->pos = d->simpos;
                d->interpoffset = vec3f(0, 0, 0);
            }
            d->state = statedead;
        }

        void shotfx(bytebuf &p)
        {
            // Declarators are evaluated from left to right, so these reads follow the order of the
            // fields in the message.
            int cn = p.unpackint(), gun = p.unpackint(), id = p.unpackint();
            vec3f from = unpackpos(p), to = unpackpos(p);
            gameplayer *d = getclient(cn);
            if(!d) return;
            // Only guns with counted ammunition lose a round, and the count stops at zero.
            if(gun >= gunshotgun && gun <= gunpistol && d->ammo[gun] > 0) d->ammo[gun]--;
            // The clamped number goes into the player's state and the raw one to the effects: a
            // gun above gunpistol but below numguns is stored as gunpistol and still drawn as
            // itself.
            int shown = playergun(gun);
            d->gunselect = shown;
            d->gunwait = guntable[shown].attackdelay;
            // Kept before lastaction is overwritten, because shoteffects() takes the time of the
            // action before this shot.
            int prevaction = d->lastaction;
            d->lastaction = gamemillis;
            d->lastattackgun = shown;
            // Only guns of the table are drawn: the number is the sender's.
            if(gun >= 0 && gun < numguns) shoteffects(gun, from, to, *d, false, id, prevaction);
        }

        void damage(bytebuf &p)
        {
            int tcn = p.unpackint(), acn = p.unpackint(), amount = p.unpackint();
            int armour = p.unpackint(), health = p.unpackint();
            gameplayer *target = getclient(tcn), *actor = getclient(acn);
            if(!target || !actor) return;
            // Armour and health arrive as results, not differences, so they are assigned, and the
            // amount is only passed on. Both are set before damaged() so that it works with the
            // server's values.
            target->armour = armour;
            target->health = health;
            if(target->state == statealive && actor != localgameplayer) target->lastpain = gamemillis;
            damaged(amount, target, actor, false);
        }

        void hitpush(bytebuf &p)
        {
            int tcn = p.unpackint(), gun = p.unpackint(), amount = p.unpackint();
            vec3f dir;
            // The direction travels in hundredths: 100 is 1.0 and -50 is -0.5.
            dir.x = p.unpackint() / 100.0f;
            dir.y = p.unpackint() / 100.0f;
            dir.z = p.unpackint() / 100.0f;
            gameplayer *d = getclient(tcn);
            // The gun indexes the push table: a number outside it pushes nothing.
            if(!d || gun < 0 || gun >= numguns || d->weight <= 0) return;
            // Uses the health that the last msgdamage or state message stored, so the order of
            // messages decides whether deadpush applies.
            float f = d->health <= 0 ? deadpush : 1;
            // For example, an amount of 50, a table push of 80 and a weight of 100 add 40 along
            // dir, or 80 for a dead target with deadpush at 2.
            d->vel += dir * (float(amount) * f * guntable[gun].hitpush / d->weight);
        }

        void died(bytebuf &p)
        {
            int vcn = p.unpackint(), acn = p.unpackint(), frags = p.unpackint(), teamfrags = p.unpackint();
            gameplayer *victim = getclient(vcn), *actor = getclient(acn);
            // Without a known actor nothing is scored. An unknown victim only skips killed() at
            // the end; the scores are still updated.
            if(!actor) return;
            actor->frags = frags;
            if(m_teammode(activemode)) setteamscore(actor->team, teamfrags);
            // The new frag count floats above the actor's head, but not for the local player, nor
            // in modes with team scores while hidefrags is set.
            if(actor != localgameplayer && !(activeclientmode && activeclientmode->hasteamscores() && hidefrags))
            {
                char text[16];
                snprintf(text, sizeof(text), "%d", actor->frags);
                vec3f pos = actor->pos;
                pos.z += actor->headroom + 4;
                particletextcopy(pos, text, 2000, 0x32FF64, 4.0f, -8);
            }
            if(victim) killed(victim, actor);
        }

        // Reads pairs of team name and score up to an empty name. The overread test ends the loop
        // on a message that was cut short.
        void teamscores(bytebuf &p)
        {
            for(;;)
            {
                unpackstring(textbuf, p);
                if(p.overread() || !textbuf[0]) break;
                int score = p.unpackint();
                // Tested after the score has been read, so the list is consumed in modes without
                // teams too.
                if(!m_teammode(activemode)) continue;
                char team[maxteamlength + 1];
                sanitizetext(team, textbuf, false, false, maxteamlength);
                setteamscore(team, score);
            }
        }

        void itemspawn(bytebuf &p)
        {
            int i = p.unpackint();
            // The index is the server's and may not fit the loaded map; such an item is ignored.
            if(!worldents.inrange(i)) return;
            setspawn(i);
            botnoteitem(i);
            playsound(sounditemspawn, &worldents[i]->o);
        }

        void announce(bytebuf &p)
        {
            // The value is an entity type, not an item index; other types are passed over
            // silently.
            switch(p.unpackint())
            {
                case entquaddamage:
                    playsound(soundquadsoon);
                    conprintf(conmsggameinfo, "\f2quad damage will spawn in 10 seconds!");
                    break;
                case enthealthboost:
                    playsound(soundhealthsoon);
                    conprintf(conmsggameinfo, "\f2health boost will spawn in 10 seconds!");
                    break;
                default: break;
            }
        }
    }

    // Each case must read exactly the fields of its message, since the next message starts where
    // it stops. Types not listed go on to handleeditmessage(), whose result is returned.
    bool handlegamemessage(int type, messagecontext &c, bytebuf &p)
    {
        gameplayer *d = c.d;
        switch(type)
        {
            case msgmapchange:
            {
                char name[messagebufsize];
                unpackstring(name, p);
                int mode = p.unpackint();
                // Checked before anything is changed, so a message cut short does not load a map.
                if(p.overread()) return false;
                filtermapname(name);
                changemaplocal(name, mode);
                // Lets a later msgitemlist with the same context mark items as spawned; without it
                // that list is read and has no effect.
                c.mapchanged = true;
                if(p.unpackint()) spawnitems(false);
                else senditemspending = false;
                return true;
            }
            case msgforcedead: forcedead(p); return true;
            case msgitemlist:
                for(;;)
                {
                    // Pairs of item index and a second number, which is read past; a negative
                    // index ends the list.
                    int i = p.unpackint();
                    if(i < 0 || p.overread()) break;
                    p.unpackint();
                    if(c.mapchanged && worldents.inrange(i)) worldents[i]->flags |= entflagspawned;
                }
                return true;
            case msgspawnstate: spawnstate(p); return true;
            case msgspawn: spawnelsewhere(d, p); return true;
            case msgresume:
                for(;;)
                {
                    // A negative client number ends the list; every other one is followed by a
                    // state in the resume form.
                    int cn = p.unpackint();
                    if(cn < 0 || p.overread()) break;
                    parsestate(newclient(cn), p, true);
                }
                return true;
            case msgshotfx: shotfx(p); return true;
            case msgexplodefx:
            {
                int cn = p.unpackint(), gun = p.unpackint(), id = p.unpackint();
                gameplayer *owner = getclient(cn);
                if(owner && gun >= 0 && gun < numguns) explodeeffects(gun, *owner, id);
                return true;
            }
            case msgdamage: damage(p); return true;
            case msghitpush: hitpush(p); return true;
            case msgdied: died(p); return true;
            case msgteamscores: teamscores(p); return true;
            case msggunselect:
                // Without a player the gun stays unread, so the rest of the buffer cannot be
                // followed and is given up.
                if(!d) return false;
                d->gunselect = playergun(p.unpackint());
                playsound(soundweaponchange, &d->pos);
                return true;
            case msgtaunt:
                if(!d) return false;
                d->lasttaunt = gamemillis;
                return true;
            case msgitemspawn: itemspawn(p); return true;
            case msgitemacquired:
            {
                // Read in its own statement, because C++ does not fix the order in which the
                // arguments of a call are evaluated.
                int i = p.unpackint();
                pickupeffects(i, getclient(p.unpackint()));
                return true;
            }
            case msgtimeleft: timeupdate(p.unpackint()); return true;
            case msgannounce: announce(p); return true;

            case msgbaselist:
            case msgbaseinfo:
            case msgbasescore:
            case msgrepammo:
            case msgbaseregen: readbasemessage(type, p); return true;
            case msgtakeflag:
            case msgreturnflag:
            case msgresetflag:
            case msgflagvisibility:
            case msgflagdropped:
            case msgflagscore:
            case msgflaglist: readflagmessage(type, p); return true;
            case msgtokenlist:
            case msgtaketoken:
            case msgexpiretokens:
            case msgdroptokens:
            case msgdeposittokens:
            case msgstealtokens: readtokenmessage(type, p); return true;
        }
        return handleeditmessage(type, c, p);
    }
}

namespace game
{
    // A packed 328 becomes 20.5, and the smallest step is 0.0625. The separate statements keep the
    // reads in the order x, y, z.
    vec3f unpackpos(bytebuf &p)
    {
        vec3f v;
        v.x = p.unpackint() / 16.0f;
        v.y = p.unpackint() / 16.0f;
        v.z = p.unpackint() / 16.0f;
        return v;
    }
}
