// Damage, deaths and frags; team totals; team-kill counting and kicking.
#include "net/damage.h"

#include <cmath>
#include <cstring>

#include "game/modeinterface.h"
#include "net/gameserver.h"
#include "net/messages.h"
#include "net/modemask.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/serverlog.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shell/serverwindow.h"

namespace server
{
    // A team without an entry here scores nothing: addtoteam looks totals up but adds no entry, so
    // addteamscore must have run for a team before its frags can count.
    chainedhash<teamscoreentry> teamscores(1024);
    growarray<teamkillrecord> teamkillrecords;
    growarray<teamkillrule> teamkillrules;
    bool teamkillcheckdue = false;
    VAR(ctftkpenalty, 0, 1, 1);

    namespace
    {
        // Outside team modes this is false for any pair. In team modes it is also true for a
        // player and himself, which is why takedamage tests `this != actor` separately before it
        // counts a team kill.
        bool sameteam(const servplayer *a, const servplayer *b)
        {
            return m_teammode(gamemode) && !strcmp(a->team, b->team);
        }

        int fragvalue(servplayer *victim, servplayer *actor)
        {
            // An active mode object decides the value alone; the -1 for suicides and team kills
            // and the 1 for enemies apply only without one.
            if(activemode) return activemode->fragpoints(victim, actor);
            return victim == actor || sameteam(victim, actor) ? -1 : 1;
        }

        // Adds v to the team's total in team modes and gives the total to
        // announce; 0 outside team modes or for a team without an entry.
        int addtoteam(const char *team, int v)
        {
            if(!m_teammode(gamemode)) return 0;
            teamscoreentry *e = teamscores.find(team);
            if(!e) return 0;
            e->score += v;
            return e->score;
        }

        // How much one frag weighs: many friends against few enemies counts less.
        float fragweight(const servplayer *actor)
        {
            int friends = 0, enemies = 0;
            if(m_teammode(gamemode))
            {
                for(const servplayer *ci : servplayers)
                    if(!strcmp(ci->team, actor->team)) friends++;
                    else enemies++;
            }
            else
            {
                friends = 1;
                enemies = servplayers.length - 1;
            }
            // The floor of 1 keeps the division defined when there is no opponent. Two on the
            // actor's side against four gives 0.5, four against two gives 2.0.
            return float(friends) / float(maximum(enemies, 1));
        }
    }

    // The name is cut to the entry's own size before the lookup, so "crimson" is searched and
    // stored as "crim" and finds the same entry next time. A known team is found before the limit
    // is looked at, so a full table refuses new names only.
    teamscoreentry *addteamscore(const char *team)
    {
        if(!team[0]) return nullptr;
        char name[sizeof(teamscoreentry::team)];
        copybounded(name, team, sizeof(name));
        if(teamscoreentry *e = teamscores.find(name)) return e;
        if(teamscores.count >= maxteamscores && !purgeteamscores()) return nullptr;
        teamscoreentry *e = teamscores.insertnode(teamscores.bucketof(name));
        copybounded(e->team, name, sizeof(e->team));
        // The key has to point into the entry's own buffer; the local `name` is gone once the
        // function returns.
        e->key = e->team;
        e->score = 0;
        return e;
    }

    void clearteamscores() { teamscores.clear(); }

    void servplayer::takedamage(servplayer *actor, int damage, int gun, const vec3f &pushdir)
    {
        // Health and armour change first because the damage message below reports what is left,
        // and the death test relies on it too.
        life.dodamage(damage);
        if(this != actor && !sameteam(this, actor)) actor->damagedealt += damage;
        sendformatted(-1, channelmessages, "ri6", msgdamage, clientnumber, actor->clientnumber, damage, life.armour, life.health);
        if(this == actor) notepush();
        else if(!pushdir.iszero())
        {
            vec3f v = pushdir;
            // The direction is scaled to length 100 before it is cut to integers, so (0, 3, 4)
            // goes out as (0, 60, 80). The magnitude test keeps a tiny vector from being divided
            // by almost nothing.
            if(v.magnitude() > 1e-6f) v *= 100 / v.magnitude();
            int x = int(v.x), y = int(v.y), z = int(v.z);
            // A hostless bot has nobody to tell unless everybody is told.
            if(life.health <= 0) sendformatted(-1, channelmessages, "ri7", msghitpush, clientnumber, gun, damage, x, y, z);
            else if(hostnumber >= 0) sendformatted(hostnumber, channelmessages, "ri7", msghitpush, clientnumber, gun, damage, x, y, z);
            notepush();
        }
        if(life.health > 0) return;
        deaths++;
        int v = fragvalue(this, actor);
        actor->frags += v;
        // Only positive values touch the rating, so a suicide or team kill costs frags but leaves
        // fragrating as it was.
        if(v > 0) actor->fragrating += v * fragweight(actor);
        int total = addtoteam(actor->team, v);
        sendformatted(-1, channelmessages, "ri5", msgdied, clientnumber, actor->clientnumber, actor->frags, total);
        if(dedicatedserver && actor != this)
            serverlog("%s%s fragged %s%s", actor->name, actor->bottype ? " (bot)" : "", name, bottype ? " (bot)" : "");
        posbuffer.setlength(0);
        // The mode object is told before playstate changes, so during ondied the victim is not yet
        // marked dead.
        if(activemode) activemode->ondied(this, actor);
        deathtime = gametime;
        playstate = statedead;
        if(this != actor && sameteam(this, actor))
        {
            actor->teamkills++;
            countteamkill(actor, this);
        }
        // The 300 ms equal the event code's deathgrace, during which shots and pickups of the
        // ended life are still accepted.
        flushuntil = deathtime + 300;
    }

    void killself(servplayer *ci)
    {
        // Suicide events can be queued more than once; only the first finds the player alive, so
        // frags and deaths count once.
        if(ci->playstate != statealive) return;
        int v = activemode ? activemode->fragpoints(ci, ci) : -1;
        ci->frags += v;
        ci->deaths++;
        int total = addtoteam(ci->team, v);
        sendformatted(-1, channelmessages, "ri5", msgdied, ci->clientnumber, ci->clientnumber, ci->frags, total);
        ci->posbuffer.setlength(0);
        if(activemode) activemode->ondied(ci, nullptr);
        ci->deathtime = gametime;
        ci->freshlife();
        // Set after freshlife so that the player ends up dead whatever the reset does to the
        // state.
        ci->playstate = statedead;
    }

    void countteamkill(servplayer *actor, servplayer *victim)
    {
        if(!timedmatch() || actor->isbot() || actor->islocal || actor->privilege || victim->isbot()) return;
        // The kick is left to checkteamkills. This runs from inside takedamage, while
        // runclientevents is still walking servplayers, and dropping a client there would change
        // that list under the loop.
        teamkillcheckdue = true;
        // Counting by address means a player who reconnects keeps his count, and players behind
        // one address share it.
        uint address = getclientip(actor->clientnumber);
        for(teamkillrecord &r : teamkillrecords)
            if(r.address == address)
            {
                r.count++;
                return;
            }
        teamkillrecords.add({address, 1});
    }

    void checkteamkills()
    {
        const teamkillrule *rule = nullptr;
        if(timedmatch())
        {
            // Bit 0 stands for firstgamemode. An invalid mode gives 0, which matches no rule.
            int bit = validmode(gamemode) ? 1 << (gamemode - firstgamemode) : 0;
            for(const teamkillrule &r : teamkillrules)
            {
                // With masks 0111 and then 0011 the second rule wins in a mode both cover. An
                // equal mask, or one that only overlaps, leaves the earlier rule in place.
                if(!(r.modemask & bit)) continue;
                // A later rule for fewer of the modes is the more specific one.
                if(!rule || (r.modemask != rule->modemask && !(r.modemask & ~rule->modemask))) rule = &r;
            }
        }
        if(rule)
        {
            // Walking backwards lets the last record fill a removed slot, since that record has
            // already been checked.
            for(int i = teamkillrecords.length - 1; i >= 0; i--)
            {
                teamkillrecord r = teamkillrecords[i];
                if(r.count < rule->limit) continue;
                if(rule->bantime > 0) addban(r.address, rule->bantime);
                // Dropping takes the client off its list, so collect first.
                growarray<int> kicked;
                // Clients still connecting from the address are kicked as well. Bots, local
                // clients and admins are spared; lower privileges do not protect here.
                for(const growarray<servplayer *> *list : {&servplayers, &connectingplayers})
                    for(const servplayer *ci : *list)
                        if(!ci->isbot() && ci->privilege != privadmin && !ci->islocal && getclientip(ci->clientnumber) == r.address)
                            kicked.add(ci->clientnumber);
                for(int cn : kicked) dropclient(cn, disconnectkicked);
                teamkillrecords[i] = teamkillrecords.last();
                teamkillrecords.pop();
            }
        }
        // Records below the limit, or without a matching rule, stay and keep counting until the
        // next team kill asks for another check.
        teamkillcheckdue = false;
    }

    void clearteamkills()
    {
        teamkillrecords.setlength(0);
        teamkillcheckdue = false;
    }

    // Mode list, limit, ban in minutes (0: 30 minutes, below 0: no ban).
    static void teamkillkick(const char *modes, int *limit, int *ban)
    {
        // Minutes beyond the int range of ms ban for as long as it holds.
        int bantime = *ban > 0 ? int(minimum(*ban * 60000LL, 2147483647LL)) : *ban < 0 ? 0 : 1800000;
        // The ban is stored in milliseconds: 5 becomes 300000, 0 becomes 1800000, -1 becomes 0,
        // and 40000 is held at 2147483647 instead of overflowing.
        teamkillrules.add({genmodemask(modes), *limit, bantime});
    }
    COMMANDN(teamkillkick, teamkillkick, "sii");

    static void teamkillkickreset() { teamkillrules.setlength(0); }
    COMMANDN(teamkillkickreset, teamkillkickreset, "");
}
