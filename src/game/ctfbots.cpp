// Capture-the-flag, protect and hold: the goals the flags give the bots
// hosted here. A bot guards or recovers its own flag, chases the others
// and their carriers, and carries a taken flag home (protect and hold: to a
// team-mate).
#include "game/ctfclient.h"

#include <cstring>

#include "game/bots.h"
#include "game/flagscores.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "shared/random.h"
#include "shared/runtime.h"

namespace game
{
    namespace
    {
        // Turns the state of the flags into goals for one bot. botaddinterests lists scored goals
        // to choose from, botcheckstate breaks off for a flag that has been taken, and botdefend
        // and botpursue carry on a goal already chosen. These last three hand over to
        // botcarrierstep when the bot has a flag itself. A goal's target is a flag index or a
        // client number, depending on its targtype.
        enum { guardradius = 32, nodereach = 64 };

        // pos is at eye level, so the eye height comes off to get the floor point that flags and
        // waypoints are compared with.
        vec3f feetof(const gameplayer *d) { return d->pos - vec3f(0, 0, d->eyeheight); }

        bool teammates(const gameplayer *a, const gameplayer *b)
        {
            // Outside team modes nobody is a team-mate, even when the team names match.
            return m_teammode(activemode) && !strcmp(a->team, b->team);
        }

        // How long a bot guards a flag at home before it leaves it to others.
        int guardspan(const gameplayer *d) { return 6633 - 33 * d->skill; }

        bool routetoplace(gameplayer *d, botstate &b, const vec3f &place)
        {
            return botroutetowaypoint(d, b, closestwaypoint(place, nodereach, true), true, 0);
        }

        void sortinterests(growarray<botinterest> &list)
        {
            // Ascending, so the goal with the lowest score is tried first.
            sortrange(list.buf, list.buf + list.length,
                      [](const botinterest &a, const botinterest &b) { return a.score < b.score; });
        }
    }

    vec3f ctfclientmode::botflagplace(const clientflag &f) const
    {
        if(f.carrier) return feetof(f.carrier);
        return restingplace(f);
    }

    bool ctfclientmode::botcarries(const gameplayer *d) const
    {
        for(const clientflag &f : flags)
            if(f.carrier == d) return true;
        return false;
    }

    bool ctfclientmode::botownflag(const gameplayer *d, const clientflag &f) const
    {
        // In hold the flag belongs to no team, so this is false for every bot there.
        return !m_hold(activemode) && f.team == flagteamindex(d->team);
    }

    bool ctfclientmode::botcarrierstep(gameplayer *d, botstate &b)
    {
        botmind *m = d->botmindpointer;
        // b is an element of the states array. Its index is kept and the state looked up again at
        // each use, which stays right even if the array's storage moves.
        int at = int(&b - m->states.buf);
        if(m_protect(activemode) || m_hold(activemode))
        {
            growarray<botinterest> mates;
            for(int pass = 0; pass < 2; pass++)
            {
                mates.shrink(0);
                botteaminterests(d, mates, pass > 0);
                sortinterests(mates);
                for(const botinterest &n : mates)
                    if(botroutetowaypoint(d, m->states[at], n.node, true, 0))
                    {
                        m->switchstate(m->states[at], n.state, n.targtype, n.target);
                        return true;
                    }
            }
        }
        else
        {
            vec3f feet = feetof(d);
            for(int pass = 0; pass < 2; pass++)
            {
                int best = -1;
                float bestdist = 0;
                for(int i = 0; i < flags.length; i++)
                {
                    const clientflag &f = flags[i];
                    // The first pass takes only own flags standing at home; the second also
                    // accepts one that is carried or dropped.
                    if(!botownflag(d, f) || (pass == 0 && (f.carrier || f.dropped))) continue;
                    float dist = feet.squareddist(botflagplace(f));
                    if(best < 0 || dist < bestdist)
                    {
                        best = i;
                        bestdist = dist;
                    }
                }
                // Only an empty first pass leads to the second. A flag that was found but has no
                // route ends the search, and the bot falls back to the nearest waypoint below.
                if(best < 0) continue;
                if(routetoplace(d, m->states[at], botflagplace(flags[best])))
                {
                    m->switchstate(m->states[at], botstatepursue, bottargetaffinity, best);
                    return true;
                }
                break;
            }
        }
        int n = closestwaypoint(feetof(d), nodereach, true);
        if(!validwaypoint(n)) return false;
        m->switchstate(m->states[at], botstateinterest, bottargetnode, n);
        return true;
    }

    void ctfclientmode::botaddinterests(gameplayer *d, growarray<botinterest> &interests)
    {
        vec3f feet = feetof(d);
        bool passing = m_protect(activemode) || m_hold(activemode);
        growarray<gameplayer *> guards;
        for(int i = 0; i < flags.length; i++)
        {
            const clientflag &f = flags[i];
            // In protect and hold a flag this bot carries is no goal for it, since botcarrierstep
            // takes it to a team-mate instead.
            if(!inplay(f) || (passing && f.carrier == d)) continue;
            vec3f place = botflagplace(f);
            botgoalguards(d, i, place, guardradius, guards);
            float dist = feet.squareddist(place);
            if(botownflag(d, f))
            {
                // An own flag needs this bot when an enemy has it, when it lies dropped or when
                // nobody guards it.
                bool wanted = (f.carrier && !teammates(f.carrier, d)) || f.dropped || guards.empty();
                if(!wanted && !f.dropped)
                {
                    // Relieve a guard that has run dry, if this bot can fight.
                    bool armed = d->gunselect >= 0 && d->gunselect < numguns && d->ammo[d->gunselect] > 0;
                    bool guarddry = false;
                    for(const gameplayer *g : guards)
                        if(g->gunselect < 0 || g->gunselect >= numguns || g->ammo[g->gunselect] <= 0) guarddry = true;
                    wanted = armed && guarddry;
                }
                if(!wanted) continue;
                botinterest &n = interests.add();
                n.state = botstatedefend;
                n.node = closestwaypoint(place, nodereach, true);
                n.target = i;
                n.targtype = bottargetaffinity;
                // dist is squared, and the factor makes defending count as ten times nearer: an
                // own flag 1000 units away scores 10000, the same as another flag 100 units away.
                n.score = dist * 0.01f;
            }
            else if(guards.empty())
            {
                botinterest &n = interests.add();
                n.state = botstatepursue;
                n.node = closestwaypoint(place, nodereach, true);
                n.target = i;
                n.targtype = bottargetaffinity;
                n.score = dist;
            }
            else
            {
                // Others are already at this flag, so each of them becomes a goal to support,
                // placed at the guard's last waypoint and scored by the distance to the guard.
                for(const gameplayer *g : guards)
                {
                    botinterest &n = interests.add();
                    n.state = botstatedefend;
                    n.node = g->lastwaypoint;
                    n.target = g->clientnum;
                    n.targtype = bottargetplayer;
                    n.score = feet.squareddist(g->pos);
                }
            }
        }
    }

    bool ctfclientmode::botcheckstate(gameplayer *d, botstate &b)
    {
        if(botcarries(d)) return botcarrierstep(d, b);
        growarray<int> stolen;
        for(int i = 0; i < flags.length; i++)
        {
            const clientflag &f = flags[i];
            if(botownflag(d, f) && ((f.carrier && !teammates(f.carrier, d)) || f.dropped)) stolen.add(i);
        }
        if(stolen.empty()) return false;
        // A weak bot does not go after the flag. At skill 50 the limit is (111 - 50) / 4 = 15
        // health, at skill 100 it is 2, and above 100 health is not looked at.
        if(d->skill <= 100 && d->health <= (111 - d->skill) / 4) return false;
        // With one or two flags gone the first is taken; from three on a random pick spreads the
        // bots out.
        int pick = stolen.length >= 3 ? stolen[randombelow(stolen.length)] : stolen[0];
        d->botmindpointer->switchstate(b, botstatepursue, bottargetaffinity, pick);
        return true;
    }

    bool ctfclientmode::botdefend(gameplayer *d, botstate &b)
    {
        if(botcarries(d)) return botcarrierstep(d, b);
        if(!validflag(b.target)) return false;
        botmind *m = d->botmindpointer;
        int at = int(&b - m->states.buf);
        const clientflag &f = flags[b.target];
        if(f.dropped) return routetoplace(d, b, botflagplace(f));
        if(f.carrier) return botengage(d, b, f.carrier, 4);
        int walk = 0;
        // The span shrinks with skill: 6600 ms at skill 1, 3333 ms at skill 100.
        if(gamemillis - b.millis >= guardspan(d))
        {
            growarray<gameplayer *> guards;
            botgoalguards(d, b.target, botflagplace(f), guardradius, guards);
            if(!guards.empty())
            {
                // Someone else guards the flag, so this bot is free to leave.
                botgiveup(d);
                return true;
            }
            // Nobody would be left, so the bot stays, starts a new span and roams more widely.
            walk = 2;
            b.millis = gamemillis;
        }
        vec3f feet = feetof(d);
        for(const clientflag &g : flags)
        {
            vec3f place = botflagplace(g);
            // Squared distance, so this means flags within about 45 units.
            if(feet.squareddist(place) > 2048) continue;
            if(m_ctf(activemode) && !m_protect(activemode) && !m_hold(activemode) && g.carrier && teammates(g.carrier, d))
                walk = 1;
            if(g.dropped && routetoplace(d, m->states[at], place)) return true;
        }
        // The second radius grows with walk: 32 at 0, 64 at 1 and 96 at 2.
        return botfindenemy(d, m->states[at], botflagplace(f), guardradius, guardradius * (walk + 1), walk);
    }

    bool ctfclientmode::botpursue(gameplayer *d, botstate &b)
    {
        if(!validflag(b.target)) return false;
        const clientflag &f = flags[b.target];
        if(f.carrier == d) return botcarrierstep(d, b);
        if(botownflag(d, f) && !f.dropped)
        {
            if(f.carrier) return botengage(d, b, f.carrier, 4);
            // An own flag at home is worth going to only with another flag in hand, to bring that
            // one in.
            return botcarries(d) && routetoplace(d, b, botflagplace(f));
        }
        if(f.carrier) return botengage(d, b, f.carrier, 4);
        return botroutetopoint(d, b, botflagplace(f));
    }
}
