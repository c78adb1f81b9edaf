// Reading, queueing and running the clients' game events.
#include "net/gameevents.h"

#include <bitset>

#include "net/damage.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "world/entities.h"

namespace server
{
    namespace
    {
        enum { maxqueuedevents = 100 };
        // Events of the last life may still run this long after a death.
        enum { deathgrace = 300 };
        // Client numbers a hit can name: 128 slots and the bots above them.
        enum { maxtargetnumber = 256 };
        // Units a shot's origin may lie from the shooter's known position, and
        // a target beyond the gun's range from that origin.
        enum { shotslack = 64 };

        // Reads up to `count` hits, keeping the first `keep`; the rest of the
        // announced hits are read and ignored. Stops when the packet runs out.
        void readhits(bytebuf &p, int count, int keep, growarray<shothit> &hits)
        {
            for(int i = 0; i < count && !p.overread(); i++)
            {
                shothit h;
                h.target = p.unpackint();
                h.lifeseq = p.unpackint();
                h.distance = p.unpackint() / 16.0f;
                h.rays = p.unpackint();
                for(int k = 0; k < 3; k++) h.direction[k] = p.unpackint() / 100.0f;
                if(p.overread()) break;
                if(hits.length < keep) hits.add(h);
            }
        }

        vec3f readposition(bytebuf &p)
        {
            vec3f v;
            for(int k = 0; k < 3; k++) v[k] = p.unpackint() / 16.0f;
            return v;
        }

        // The server time of a shot or explosion stamped `stamp` by the
        // client: on the client's clock while it is in step with ours, else
        // now, and the clock offset is taken afresh. Stamps are whatever the
        // client sent: the sums wrap, as a clock that ran round would.
        int eventtime(servplayer *ci, int stamp)
        {
            if(ci->clocksynced && (!ci->events.empty() || gametime - ci->lastshottime < ci->life.gunwait))
                return int(uint(stamp) + uint(ci->clockoffset));
            ci->clockoffset = int(uint(gametime) - uint(stamp));
            ci->clocksynced = true;
            return gametime;
        }

        bool validplayergun(int gun) { return gun >= 0 && gun < numplayerguns; }

        // The gun's rays, or 0 for a number no player fires.
        int raysof(int gun) { return validplayergun(gun) ? guntable[gun].rays : 0; }

        // Alive, or dead so recently that the report may still be of the life.
        bool passesalive(const servplayer *ci)
        {
            return ci->playstate == statealive || (ci->playstate == statedead && gametime - ci->deathtime <= deathgrace);
        }

        // A hit's target when it is a living player of the life the client saw.
        servplayer *livingtarget(const shothit &h)
        {
            servplayer *target = playerbynumber(h.target);
            if(!target || target->playstate != statealive || target->lifeseq != h.lifeseq) return nullptr;
            return target;
        }

        int quadfactor(const servplayer *ci) { return ci->life.quadmillis ? 4 : 1; }
    }

    bool gameevent::flush(servplayer *ci, int time)
    {
        (void)time;
        process(ci);
        return true;
    }

    bool timedevent::flush(servplayer *ci, int until)
    {
        if(time > until) return false;
        if(time >= ci->lastrunevent)
        {
            ci->lastrunevent = time;
            process(ci);
        }
        return true;
    }

    void servplayer::queueevent(gameevent *e)
    {
        if(playstate == statespectator || events.length > maxqueuedevents) delete e;
        else events.add(e);
    }

    void servplayer::dropfirstevent()
    {
        if(events.empty()) return;
        delete events.remove(0);
    }

    void servplayer::dropstaleevents()
    {
        int kept = 0;
        for(gameevent *e : events)
            if(e->keepafterrespawn()) events[kept++] = e;
            else delete e;
        events.shrink(kept);
        clocksynced = false;
    }

    void receivefire(bytebuf &p, servplayer *ci)
    {
        shotevent *shot = new shotevent;
        shot->id = p.unpackint();
        shot->gun = p.unpackint();
        shot->from = readposition(p);
        shot->to = readposition(p);
        int count = p.unpackint();
        readhits(p, count, raysof(shot->gun), shot->hits);
        if(!ci)
        {
            delete shot;
            return;
        }
        shot->shooterpos = ci->lastpos;
        shot->time = eventtime(ci, shot->id);
        ci->queueevent(shot);
        ci->notepush();
    }

    void receiveexplode(bytebuf &p, servplayer *ci)
    {
        explodeevent *exp = new explodeevent;
        int stamp = p.unpackint();
        exp->gun = p.unpackint();
        exp->id = p.unpackint();
        int count = p.unpackint();
        readhits(p, count, maxexplosionhits, exp->hits);
        if(!ci)
        {
            delete exp;
            return;
        }
        exp->time = eventtime(ci, stamp);
        ci->queueevent(exp);
    }

    void receivesuicide(servplayer *ci)
    {
        if(ci) ci->queueevent(new suicideevent);
    }

    void receivepickup(bytebuf &p, servplayer *ci)
    {
        int item = p.unpackint();
        if(!ci) return;
        pickupevent *e = new pickupevent;
        e->item = item;
        ci->queueevent(e);
    }

    void shotevent::process(servplayer *ci)
    {
        if(!passesalive(ci) || (long long)time - ci->lastshottime < ci->life.gunwait || !validplayergun(gun) || ci->life.ammo[gun] <= 0)
            return;
        const gunspec &g = guntable[gun];
        if(g.range && from.dist(to) > g.range + 1) return;
        if(gun != gunfist) ci->life.ammo[gun]--;
        ci->lastshottime = time;
        ci->life.gunwait = g.attackdelay;
        sendformatted(-1, channelmessages, "rii9x", msgshotfx, ci->clientnumber, gun, id,
                      packedcoord(from.x), packedcoord(from.y), packedcoord(from.z),
                      packedcoord(to.x), packedcoord(to.y), packedcoord(to.z), ci->hostnumber);
        ci->damagefired += g.damage * g.rays * quadfactor(ci);
        // The client says where the shot began and whom it hit; the server
        // holds that against the positions it was sent itself. The slack
        // covers the gun's place beside the eye and honest players' lag.
        // The local client is the server's own and is taken at its word.
        bool trusted = ci->islocal;
        if(!trusted && from.dist(shooterpos) > shotslack) return;
        switch(gun)
        {
            case gunrocket: ci->rocketids.add(id); return;
            case gungrenade: ci->grenadeids.add(id); return;
        }
        int total = 0;
        for(const shothit &h : hits)
        {
            servplayer *target = livingtarget(h);
            if(!target || h.rays < 1 || h.distance > g.range + 1) continue;
            if(!trusted && target->lastpos.dist(from) > g.range + shotslack) continue;
            // Once past the gun's rays the total only grows, so no later hit
            // counts (and reported counts cannot overflow it).
            if(h.rays > g.rays - total) break;
            total += h.rays;
            target->takedamage(ci, h.rays * g.damage * quadfactor(ci), gun, h.direction);
        }
    }

    void explodeevent::process(servplayer *ci)
    {
        bool known = false;
        switch(gun)
        {
            case gunrocket: known = ci->rocketids.remove(id); break;
            case gungrenade: known = ci->grenadeids.remove(id); break;
        }
        if(!known) return;
        sendformatted(-1, channelmessages, "ri4x", msgexplodefx, ci->clientnumber, gun, id, ci->hostnumber);
        const gunspec &g = guntable[gun];
        // Each target once per explosion, whatever its other hits say; a
        // number beyond the table names no player and is skipped anyway.
        std::bitset<maxtargetnumber> named;
        for(const shothit &h : hits)
        {
            bool repeated = false;
            if(h.target >= 0 && h.target < maxtargetnumber)
            {
                repeated = named[h.target];
                named[h.target] = true;
            }
            servplayer *target = livingtarget(h);
            if(!target || repeated || h.distance < 0 || h.distance > g.exprad) continue;
            int damage = int(float(g.damage * quadfactor(ci)) * (1 - h.distance * 0.6666667f / g.exprad));
            if(target == ci) damage /= 2;
            target->takedamage(ci, damage, gun, h.direction);
        }
    }

    void suicideevent::process(servplayer *ci) { killself(ci); }

    int itemrespawndelay(int type)
    {
        if(modeflags(gamemode) & modeflagclassicsp) return 2147483647;
        int players = 0;
        for(const servplayer *ci : servplayers)
            if(ci->clientnumber != -1 && ci->playstate != statespectator) players++;
        int factor = players < 3 ? 4 : players <= 4 ? 3 : 2;
        switch(type)
        {
            case entshells: case entbullets: case entrockets: case entriflerounds: case entgrenades: case entcartridges:
                return factor * 4000;
            case enthealth: return factor * 5000;
            case enthealthboost: return 60000;
            case entgreenarmour: return 20000;
            case entyellowarmour: return 30000;
            case entquaddamage: return 70000;
            default: return 0;
        }
    }

    void pickupevent::process(servplayer *ci)
    {
        if(!(modeflags(gamemode) & modeflaglocal) && !passesalive(ci)) return;
        if(timedmatch() && gametime >= timelimit) return;
        if(!serveritems.inrange(item) || !serveritems[item].spawned) return;
        serveritem &it = serveritems[item];
        if(!ci->islocal && !ci->life.mayclaimitem(it.type)) return;
        it.spawned = false;
        it.respawntime = itemrespawndelay(it.type);
        sendformatted(-1, channelmessages, "ri3", msgitemacquired, item, ci->clientnumber);
        ci->life.claimitem(it.type);
    }

    void flushevents(servplayer *ci, int time)
    {
        while(!ci->events.empty())
        {
            if(!ci->events[0]->flush(ci, time)) break;
            ci->dropfirstevent();
        }
    }

    void runclientevents()
    {
        for(servplayer *ci : servplayers)
        {
            if(framestep > 0 && ci->life.quadmillis) ci->life.quadmillis = maximum(ci->life.quadmillis - framestep, 0);
            flushevents(ci, gametime);
        }
    }
}
