// The map's game entities: touching items, teleports, jump pads and respawn
// points, their effects, item presence, quad time, and the level triggers
// of classic single player.
#include "game/life.h"

#include <cmath>

#include "game/messagequeue.h"
#include "game/monsters.h"
#include "game/movables.h"
#include "game/players.h"
#include "game/positions.h"
#include "game/projectiles.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "net/client.h"
#include "net/gameserver.h"
#include "net/messages.h"
#include "net/server.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/worldops.h"

#include <enet/enet.h>

namespace game
{
    // Tells a level_trigger alias why it runs; runleveltrigger sets it just before the call. It is
    // 1 when a trigger starts, 0 when it resets and -1 when a locked one is touched.
    VAR(triggerstate, -1, 0, 1);

    namespace
    {
        enum
        {
            soundteleport = 14, soundjumppad = 50, soundrespawnpoint = 59, soundquadover = 16, soundrumble = 31,
            soundhealthboost = 55, soundquad = 57
        };
        // Milliseconds. The first is the length of the move in both directions. The second counts
        // from triggertime, which is the start of the move, so it includes the first 1000 ms.
        enum { triggeringtime = 1000, autoresettime = 6000 };
        enum
        {
            // Solid models collide while closed, toggle ones stay in the triggered state, rearm
            // and autoreset ones can act again, and locked ones start only through trigger(). A
            // type combines these bits freely.
            triggersolid = 0x1, triggertoggle = 0x2, triggerrearm = 0x4, triggerdisappear = 0x8, triggerautoreset = 0x10,
            triggerrumble = 0x20, triggerlocked = 0x40, triggerendlevel = 0x80
        };
        // The numeric values matter: the trigger command passes 0 to 3 as plain numbers and
        // sendentedit resets with 0, so the order must stay.
        enum { statereset = 0, statetriggering, statetriggered, stateresetting, statedisappeared };

        // Indexed by the low five bits of a map model's attr3. An entry of -1 means that the model
        // is no trigger, while 0 is a valid trigger without any special behaviour.
        const int triggertypes[32] = {-1,   0x0,  0x20, 0x2,  0x22, 0x4, 0x24, 0x6, 0x26, 0x23, 0x33,
                                      0x63, 0x8,  0x28, 0x49, -1,   -1,  -1,   -1,  -1,   -1,   -1,
                                      -1,   -1,   -1,   -1,   -1,   -1,  -1,   0xA8, -1,   -1};

        bool valident(int i, int type) { return worldents.inrange(i) && worldents[i]->type == type; }

        // The feet of a player.
        vec3f feet(const gameplayer *d) { return vec3f(d->pos.x, d->pos.y, d->pos.z - d->eyeheight); }

        // A teleport's or jump pad's sound: attr4 below 0 none, 0 the game's
        // default, above 0 one of the map's own sounds.
        void entitysound(const worldent &e, int fallback, const vec3f *at)
        {
            if(e.attr4 < 0) return;
            // A number beyond the map's registered sounds stays silent, as the bound is tested
            // before the sound is asked for.
            if(!e.attr4) playsound(fallback, at);
            else if(e.attr4 < mapsounds.configs.length) playsound(e.attr4, at, nullptr, soundmap);
        }

        // The position record first, then the notice, reliably on channel 0.
        void sendnotice(gameplayer *d, int type, int a, int b, bool two)
        {
            sendposition(d);
            packetwriter p(32, ENET_PACKET_FLAG_RELIABLE);
            if(!p.packet) return;
            p.packint(type);
            p.packint(d->clientnum);
            p.packint(a);
            // With two set the notice carries only the first value; b is then ignored, as for jump
            // pads.
            if(!two) p.packint(b);
            sendpackettoserver(p.finishpacket(), channelpositions);
            flushclient();
        }

        // Tests only the upper end of the ammunition types, so the callers check isitemtype first.
        bool ammoskipped(int type)
        {
            return type <= entcartridges && (activemodeflags() & (modeflagnoitems | modeflagnoammo));
        }

        // Solid triggers use a wider radius because the player is held outside the model. The 20
        // units match the distance used in blocked().
        float touchradius(int bits) { return bits & triggersolid ? 20.0f : 12.0f; }

        // Some object stands within 20 units of the model: a solid one does
        // not close on it.
        bool blocked(const worldent &e)
        {
            // The distance is reduced by the object's radius: at 23 units with radius 4 the result
            // is 19, which blocks. Dead objects and spectators do not count.
            for(int i = 0; dynent *o = dynentbyindex(i); i++)
                if(o->state != statedead && o->state != statespectator && e.o.dist(o->pos) - o->radius < 20) return true;
            return false;
        }

        // Sets the start time that all later phases are measured from. The entity's collision
        // flags are not changed here; updatetriggerflags derives them while checktriggers steps
        // the move.
        void starttrigger(worldent &e, int state, int bits)
        {
            e.triggertime = gamemillis;
            e.triggerstate = state;
            if(bits & triggerrumble) playsound(soundrumble, &e.o);
        }

    }

    // Only finds what the player's feet are close to; trypickup decides what a touch does and
    // holds the repeat delays, so this can run for a player who stays in place.
    void touchentities(gameplayer *d)
    {
        if(d->state != statealive) return;
        vec3f f = feet(d);
        for(int i = 0; i < worldents.length; i++)
        {
            const worldent &e = *worldents[i];
            if(!e.type) continue;
            bool special = e.type == entteleport || e.type == entjumppad || e.type == entrespawnpoint;
            // Teleports, jump pads and respawn points work without the spawned flag. Everything
            // else must be present to be touched.
            if(!special && !(e.flags & entflagspawned)) continue;
            float radius = e.type == entteleport ? 16 : 12;
            if(e.o.dist(f) < radius) trypickup(i, d);
        }
    }

    // The index is used unchecked, so the caller must pass a valid one.
    void trypickup(int i, gameplayer *d)
    {
        worldent &e = *worldents[i];
        switch(e.type)
        {
            case entteleport:
            {
                // The delay applies only when the last touch was of the same kind. Without it a
                // player who arrives beside another teleport would be sent on at once.
                if(d->lasttouchtype == entteleport && gamemillis - d->lasttouchmillis < 500) return;
                if(e.attr3 > 0)
                {
                    fixedstring alias;
                    formatfixed(alias, "can_teleport_%d", e.attr3);
                    // A map script can refuse the teleport by returning 0; without such an alias
                    // it goes ahead. This runs before the touch is recorded, so a refused player
                    // is asked again at the next touch instead of after 500 ms.
                    if(identexists(alias) && !runscript(alias)) return;
                }
                d->lasttouchtype = entteleport;
                d->lasttouchmillis = gamemillis;
                teleport(i, d);
                return;
            }
            case entjumppad:
            {
                if(d->lasttouchtype == entjumppad && gamemillis - d->lasttouchmillis < 300) return;
                d->lasttouchmillis = gamemillis;
                d->lasttouchtype = entjumppad;
                jumppadeffects(d, i, true);
                // The pad replaces the velocity instead of adding to it, and clears the fall
                // velocity, so the push is the same however the player came onto it.
                d->physstate = physfall;
                d->airtime = 1;
                d->fallvel = vec3f(0, 0, 0);
                d->vel = jumppadpush(e);
                return;
            }
            case entrespawnpoint:
                // Only the local player sets a respawn point, and standing on the current one does
                // not repeat the message and the sound.
                if(d != localgameplayer || i == respawnent) return;
                respawnent = i;
                conprintf(conmsggameinfo, "\f2respawn point set!");
                playsound(soundrespawnpoint);
                return;
            default:
                if(!isitemtype(e.type) || !d->mayclaimitem(e.type)) return;
                // This only asks for the item; the player receives it in pickupeffects. Clearing
                // the flag at once keeps the next touch from sending the same request again.
                composemessage(msgitempickup, "rci", d, i);
                e.flags &= ~entflagspawned;
                return;
        }
    }

    // Uses the first destination whose attr2 equals the teleport's attr1. When several share the
    // tag, the later ones are never reached.
    void teleport(int i, gameplayer *d)
    {
        const worldent &t = *worldents[i];
        int dest = -1;
        for(int j = 0; j < worldents.length; j++)
            if(worldents[j]->type == entteledest && worldents[j]->attr2 == t.attr1)
            {
                dest = j;
                break;
            }
        if(dest < 0)
        {
            conprintf(conmsgwarning, "no teleport destination for tag %d", t.attr1);
            return;
        }
        // Must come before the move: the notice sends a position record first, and that record
        // still has to hold the place of departure.
        teleporteffects(d, i, dest, true);
        const worldent &e = *worldents[dest];
        d->pos = e.o;
        d->yaw = e.attr1;
        // An attr3 below 1 stops the player. Otherwise the horizontal speed is kept and turned to
        // the destination's yaw, with z untouched: velocity (30, 40, 5) has speed 50 and at yaw 90
        // becomes about (-50, 0, 5).
        if(e.attr3 < 1) d->vel = vec3f(0, 0, 0);
        else
        {
            float s = std::sqrt(d->vel.x * d->vel.x + d->vel.y * d->vel.y);
            float yaw = d->yaw * float(M_PI / 180);
            d->vel.x = -std::sin(yaw) * s;
            d->vel.y = std::cos(yaw) * s;
        }
        // The search for a free spot can still change the position, so the entry in the object
        // grid is renewed after it.
        findfreespot(d, false);
        griddynobj(*d);
        bridgewaypoints(d, t.o, e.o);
    }

    void teleporteffects(gameplayer *d, int teleport, int destination, bool local)
    {
        // Notices relayed from other clients name any index: only a teleport
        // makes a sound, and only a destination that is one is heard there.
        if(!valident(teleport, entteleport)) return;
        const worldent &t = *worldents[teleport];
        // The local player's own sound has no position. Another player's teleport is heard at the
        // entrance and again at the exit.
        if(d == localgameplayer) entitysound(t, soundteleport, nullptr);
        else
        {
            entitysound(t, soundteleport, &t.o);
            if(valident(destination, entteledest)) entitysound(t, soundteleport, &worldents[destination]->o);
        }
        // A notice goes out only for a teleport that happened here. Sending one for a relayed
        // teleport too would echo it back.
        if(local && d->clientnum >= 0) sendnotice(d, msgrelaythree, teleport, destination, false);
    }

    void jumppadeffects(gameplayer *d, int pad, bool local)
    {
        if(!valident(pad, entjumppad)) return;
        const worldent &e = *worldents[pad];
        entitysound(e, soundjumppad, d == localgameplayer ? nullptr : &e.o);
        if(local && d->clientnum >= 0) sendnotice(d, msgrelaytwo, pad, 0, true);
    }

    void pickupeffects(int i, gameplayer *d)
    {
        if(!worldents.inrange(i) || !isitemtype(worldents[i]->type)) return;
        worldent &e = *worldents[i];
        // The item disappears even when no player is given; only the sound and the gain need one.
        e.flags &= ~entflagspawned;
        if(!d) return;
        const itemspec &item = itemtable[e.type - firstitemtype];
        if(d == localgameplayer) playsound(item.sound, nullptr, nullptr, 0, 0, 0, -1, 0, 1500);
        else playsound(item.sound, &d->pos, nullptr, 0, 0, 0, -1, 0, 1500);
        // The gain is applied for every player, while the messages after it are for the local one
        // alone.
        d->claimitem(e.type);
        if(d != localgameplayer) return;
        if(e.type == enthealthboost)
        {
            conprintf(conmsggameinfo, "\f2you got the health boost!");
            playsound(soundhealthboost, nullptr, nullptr, 0, 0, 0, -1, 0, 3000);
        }
        else if(e.type == entquaddamage)
        {
            conprintf(conmsggameinfo, "\f2you got the quad!");
            playsound(soundquad, nullptr, nullptr, 0, 0, 0, -1, 0, 3000);
        }
    }

    void tickquad(int millis, gameplayer *d)
    {
        if(!d->quadmillis) return;
        d->quadmillis -= millis;
        if(d->quadmillis > 0) return;
        // The rest can go below zero: 30 ms left minus a 50 ms frame gives -20. Setting it to 0
        // makes the first test return from now on, so the ending is announced once.
        d->quadmillis = 0;
        if(d == localgameplayer)
        {
            playsound(soundquadover);
            conprintf(conmsggameinfo, "\f2quad damage is over");
        }
        else playsound(soundquadover, &d->pos);
    }

    void spawnitems(bool force)
    {
        if(activemodeflags() & modeflagnoitems) return;
        for(worldent *e : worldents)
        {
            if(!isitemtype(e->type) || ammoskipped(e->type)) continue;
            // The types from the health boost to quad damage are held back in multiplayer unless
            // forced, and setspawn can bring them in later. In single player they are present from
            // the start.
            bool announced = e->type >= enthealthboost && e->type <= entquaddamage;
            if(force || m_sp(activemode) || !announced) e->flags |= entflagspawned;
        }
    }

    // The list is made of index and type pairs and ends with -1, which cannot be an index. It
    // names the items whether or not they are currently spawned.
    void putitems(packetwriter &p)
    {
        p.packint(msgitemlist);
        for(int i = 0; i < worldents.length; i++)
        {
            int t = worldents[i]->type;
            if(isitemtype(t) && !ammoskipped(t))
            {
                p.packint(i);
                p.packint(t);
            }
        }
        p.packint(-1);
    }

    void setspawn(int i)
    {
        if(worldents.inrange(i)) worldents[i]->flags |= entflagspawned;
    }

    // The mask keeps the table access in range for any attr3, so 33 selects entry 1. Callers test
    // for a result below 0, since 0 is a trigger too.
    int triggerbits(const worldent &e) { return e.type == entmapmodel ? triggertypes[e.attr3 & 31] : -1; }

    int triggerbits(int i) { return worldents.inrange(i) ? triggerbits(*worldents[i]) : -1; }

    vec3f jumppadpush(const worldent &e)
    {
        // The low bytes of attr3 and attr2 are read as signed, so 255 means -1 and pushes by -10.
        // The upward part is attr1 times 12.5: 20 gives 250.
        return vec3f(int((signed char)(e.attr3 & 0xFF)) * 10.0f, int((signed char)(e.attr2 & 0xFF)) * 10.0f, e.attr1 * 12.5f);
    }

    void updatetriggerflags(int i)
    {
        int bits = triggerbits(i);
        if(bits < 0) return;
        worldent &e = *worldents[i];
        // The flags are rebuilt from the type and the state at every call, so nothing of an
        // earlier state remains.
        e.flags = (e.flags & ~(entflagnodraw | entflagnoshadow | entflagnocollide)) | entflagtrigger;
        if(bits & (triggersolid | triggerdisappear)) e.flags |= entflagnoshadow;
        if(!(bits & triggersolid)) e.flags |= entflagnocollide;
        switch(e.triggerstate)
        {
            case statetriggering:
                // A solid model lets players through from the middle of its opening move. While
                // resetting it collides from the start, which is why blocked() is asked before a
                // reset begins.
                if((bits & triggersolid) && gamemillis - e.triggertime >= 500) e.flags |= entflagnocollide;
                break;
            case statetriggered:
                if(bits & triggersolid) e.flags |= entflagnocollide;
                break;
            case statedisappeared: e.flags |= entflagnodraw | entflagnocollide; break;
        }
    }

    void resettriggers()
    {
        for(int i = 0; i < worldents.length; i++)
        {
            if(triggerbits(i) < 0) continue;
            worldents[i]->triggerstate = statereset;
            updatetriggerflags(i);
        }
    }

    void runleveltrigger(int tag, int state)
    {
        fixedstring alias;
        formatfixed(alias, "level_trigger_%d", tag);
        if(!identexists(alias)) return;
        // Set before the alias runs, as the script reads it to tell the cases apart.
        triggerstate = state;
        runscript(alias);
    }

    // Moves the locked triggers with this tag that are in state from. Others with the same tag are
    // left alone, as they start by touch.
    void trigger(int tag, int from, int to)
    {
        for(int i = 0; i < worldents.length; i++)
        {
            int bits = triggerbits(i);
            worldent &e = *worldents[i];
            if(bits < 0 || !(bits & triggerlocked) || e.attr4 != tag || e.triggerstate != from) continue;
            // A solid model with somebody in its way is passed over and stays as it is; this call
            // does not try it again.
            if(to == stateresetting && (bits & triggersolid) && blocked(e)) continue;
            starttrigger(e, to, bits);
        }
    }

    // Steps each trigger by the local player's touch and the time since triggertime. In the reset
    // and triggered states a triggertime of 0 means ready, and another value means that the
    // current touch has been used.
    void checktriggers()
    {
        gameplayer *d = localgameplayer;
        if(d->state != statealive) return;
        vec3f f = feet(d);
        for(int i = 0; i < worldents.length; i++)
        {
            int bits = triggerbits(i);
            if(bits < 0) continue;
            worldent &e = *worldents[i];
            int tag = e.attr4;
            bool touching = e.o.dist(f) - d->radius < touchradius(bits);
            switch(e.triggerstate)
            {
                case statereset:
                    // Without rearm, autoreset or locked the time is never cleared here, so such a
                    // trigger fires once. With one of them it becomes ready when the player steps
                    // away.
                    if(!e.triggertime && touching)
                    {
                        // A locked trigger does not move when touched. It runs its alias with -1
                        // once per touch, and without a tag it does nothing.
                        if(bits & triggerlocked)
                        {
                            if(!tag) break;
                            e.triggertime = gamemillis;
                            runleveltrigger(tag, -1);
                            break;
                        }
                        starttrigger(e, statetriggering, bits);
                        if(bits & triggerendlevel) endlevel(false);
                        if(tag) runleveltrigger(tag, 1);
                    }
                    else if(e.triggertime && (bits & (triggerrearm | triggerautoreset | triggerlocked)) && !touching)
                        e.triggertime = 0;
                    break;
                case statetriggering:
                case stateresetting:
                    if(gamemillis - e.triggertime >= triggeringtime)
                    {
                        bool opening = e.triggerstate == statetriggering;
                        // Locked triggers with the same tag follow when this move ends, not when
                        // it starts. The trigger itself is still in its moving state here, so it
                        // does not match the state searched for.
                        if(tag) trigger(tag, opening ? statereset : statetriggered, opening ? statetriggering : stateresetting);
                        // Disappearing wins over toggling. A trigger with neither goes back to
                        // reset, where its triggertime still marks it as used.
                        if(bits & triggerdisappear) e.triggerstate = statedisappeared;
                        else if(opening && (bits & triggertoggle)) e.triggerstate = statetriggered;
                        else e.triggerstate = statereset;
                    }
                    // Runs every frame of the move, after a possible change of state, so both the
                    // 500 ms point and the final state reach the flags.
                    updatetriggerflags(i);
                    break;
                case statetriggered:
                {
                    // With autoreset the trigger resets when the player is away and 6000 ms have
                    // passed. With rearm alone, leaving clears the time and the next touch resets
                    // it.
                    bool reset = false;
                    if(!touching)
                    {
                        if(!(bits & triggerautoreset))
                        {
                            if(bits & triggerrearm) e.triggertime = 0;
                            break;
                        }
                        reset = gamemillis - e.triggertime >= autoresettime;
                    }
                    else reset = !e.triggertime;
                    // While something is in the way of a solid model the reset waits, and is tried
                    // again in the next frame for as long as its condition holds.
                    if(!reset || ((bits & triggersolid) && blocked(e))) break;
                    starttrigger(e, stateresetting, bits);
                    if(bits & triggerendlevel) endlevel(false);
                    if(tag) runleveltrigger(tag, 0);
                    break;
                }
            }
        }
    }
}

namespace game
{
    void sendentedit(int i, bool local)
    {
        if(!worldents.inrange(i)) return;
        worldent &e = *worldents[i];
        // An edit can turn a model into a trigger or back, so the flags are either derived anew
        // from the reset state or removed.
        if(triggerbits(i) >= 0)
        {
            e.triggerstate = 0;
            e.triggertime = 0;
            updatetriggerflags(i);
        }
        else e.flags &= ~(entflagnodraw | entflagnoshadow | entflagnocollide | entflagtrigger);
        // Coordinates travel as integers in sixteenths of a unit: 100.5 is sent as 1608. Changes
        // with local false are applied without being sent on.
        if(local)
            composemessage(msgeditent, "rii3ii5", i, int(e.o.x * 16), int(e.o.y * 16), int(e.o.z * 16), int(e.type),
                           int(e.attr1), int(e.attr2), int(e.attr3), int(e.attr4), int(e.attr5));
    }
}

namespace game
{
    // Adapts stored entities of old maps. Versions up to 30 turn the listed types by half a
    // circle, and versions up to 31 also round the yaw of box to elevator types to steps of 15
    // degrees: 37 becomes 30, 38 becomes 45 and -10 becomes 345.
    void fixentyaw(storedent &e, int version)
    {
        int t = e.type;
        if(version <= 30 && (t == entteledest || t == entmonster || (t >= entrespawnpoint && t <= entflag)))
            e.attr1 = short((e.attr1 + 180) % 360);
        if(version <= 31 && t >= entbox && t <= entelevator) e.attr1 = short(((e.attr1 % 360 + 360) % 360 + 7) / 15 * 15);
    }

    void resetsingleplayer()
    {
        // Movables, monsters and triggers are reset in classic single player alone; projectiles
        // and bouncers are cleared in whichever mode this is called.
        if(m_classicsp(activemode))
        {
            resetmovables();
            resetmonsters();
            resettriggers();
        }
        clearprojectiles();
        clearbouncers();
    }
}

// A nonzero state starts the locked triggers with the tag from reset, and zero sends triggered
// ones back.
ICOMMAND(trigger, "ii", (int *tag, int *state), {
    if(*state) game::trigger(*tag, 0, 1);
    else game::trigger(*tag, 2, 3);
});
