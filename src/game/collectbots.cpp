// Collect: the goals the skulls and bases give the bots hosted here. A bot
// with empty hands goes for skulls, the ones it can take first; one that
// carries skulls heads for an enemy base to deliver them. A bot's goal
// target is a skull id (above 0) or the complement of a base index.
#include "game/collectclient.h"

#include "game/bots.h"
#include "game/flagscores.h"
#include "game/players.h"
#include "game/session.h"
#include "game/waypoints.h"
#include "shared/runtime.h"

namespace game
{
    namespace
    {
        enum { nodereach = 64 };

        vec3f feetof(const gameplayer *d) { return d->pos - vec3f(0, 0, d->eyeheight); }

        // Skulls the bot cannot take count as farther away.
        float skullfactor(const gameplayer *d, const collecttoken &t)
        {
            int team = flagteamindex(d->team);
            bool untakeable = t.team == team || (t.team <= 0 && t.team != -team);
            return untakeable ? 1.0f : 0.1f;
        }
    }

    void collectclientmode::botaddinterests(gameplayer *d, growarray<botinterest> &interests)
    {
        vec3f feet = feetof(d);
        int team = flagteamindex(d->team);
        if(d->carriedtokens > 0)
        {
            float factor = d->carriedtokens < 3 ? 0.01f : 0.001f;
            for(int i = 0; i < bases.length; i++)
            {
                if(bases[i].team == team) continue;
                botinterest &n = interests.add();
                n.state = botstatepursue;
                n.node = closestwaypoint(bases[i].o, nodereach, true);
                n.target = -1 - i;
                n.targtype = bottargetaffinity;
                n.score = feet.squareddist(bases[i].o) * factor;
            }
        }
        if(d->carriedtokens > 4) return;
        for(const collecttoken &t : tokens)
        {
            botinterest &n = interests.add();
            n.state = botstatepursue;
            n.node = closestwaypoint(t.o, nodereach, true);
            n.target = t.id;
            n.targtype = bottargetaffinity;
            n.score = feet.squareddist(t.o) * skullfactor(d, t);
        }
    }

    bool collectclientmode::botcheckstate(gameplayer *d, botstate &b)
    {
        if(d->skill <= 100 && d->health <= (111 - d->skill) / 4) return false;
        int team = flagteamindex(d->team), target = 0;
        vec3f goal;
        float best = -1;
        if(d->carriedtokens <= 0)
        {
            for(const collecttoken &t : tokens)
            {
                float dist = d->pos.dist(t.o) * skullfactor(d, t);
                if(best < 0 || dist < best)
                {
                    best = dist;
                    target = t.id;
                    goal = t.o;
                }
            }
        }
        else
        {
            for(int i = 0; i < bases.length; i++)
            {
                if(bases[i].team == team) continue;
                float dist = d->pos.dist(bases[i].o);
                if(best < 0 || dist < best)
                {
                    best = dist;
                    target = -1 - i;
                    goal = bases[i].o;
                }
            }
        }
        if(best < 0) return false;
        botmind *m = d->botmindpointer;
        int node = closestwaypoint(goal, nodereach, true);
        if(!validwaypoint(d->lastwaypoint)) return false;
        if(m->route.length < 2 || m->route[0] != node)
        {
            if(routewaypoints(d, d->lastwaypoint, node, m->route, 0)) b.override = false;
            else if(!botroutetowaypoint(d, b, node, true, 0)) return false;
        }
        // A pursuit or a wander is refreshed in place, anything else keeps
        // its entry below the new pursuit.
        m->switchstate(b, botstatepursue, bottargetaffinity, target);
        return true;
    }

    bool collectclientmode::botpursue(gameplayer *d, botstate &b)
    {
        if(b.target < 0)
        {
            int i = -1 - b.target;
            if(d->carriedtokens <= 0 || i >= bases.length || bases[i].team == flagteamindex(d->team)) return false;
            return botroutetopoint(d, b, bases[i].o);
        }
        if(b.target > 0)
        {
            int at = findtoken(b.target);
            return at >= 0 && botroutetopoint(d, b, tokens[at].o);
        }
        return false;
    }
}
