// Capture and regenerating capture: the goals the bases give the bots hosted
// here. A bot heads for bases that nobody of its team looks after and that
// need it (neutral, enemy-held or under attack), guards them while they
// convert, and leaves a base it guards to others after a while.
#include "game/captureclient.h"

#include <cstring>

#include "game/bots.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "shared/runtime.h"

namespace game
{
    namespace
    {
        enum { interestradius = 64, guardradius = 128, wanderstep = 128, nodereach = 64 };

        vec3f feetof(const gameplayer *d) { return d->pos - vec3f(0, 0, d->eyeheight); }

        // Regenerating capture sends a hurt bot to its own bases to heal.
        bool healing(const gameplayer *d) { return m_regencapture(activemode) && d->health < 100; }

        int guardspan(const gameplayer *d) { return 6633 - 33 * d->skill; }
    }

    void captureclientmode::botaddinterests(gameplayer *d, growarray<botinterest> &interests)
    {
        vec3f feet = feetof(d);
        bool hurt = healing(d);
        growarray<gameplayer *> guards;
        for(int i = 0; i < bases.length; i++)
        {
            const clientbase &b = bases[i];
            if(!b.valid()) continue;
            botgoalguards(d, i, b.o, interestradius, guards);
            bool own = !strcmp(b.owner, d->team);
            if(hurt)
            {
                if(!own) continue;
            }
            else if(!guards.empty() || (own && !b.enemy[0])) continue;
            botinterest &n = interests.add();
            n.state = botstatedefend;
            n.node = closestwaypoint(b.o, nodereach, true);
            n.target = i;
            n.targtype = bottargetaffinity;
            n.score = feet.squareddist(b.o) / (hurt ? 100.0f : 1.0f);
        }
    }

    bool captureclientmode::botdefend(gameplayer *d, botstate &b)
    {
        if(!validbase(b.target) || !bases[b.target].valid()) return false;
        const clientbase &base = bases[b.target];
        int walk = 0;
        bool own = base.owner[0] && !strcmp(base.owner, d->team);
        if(!healing(d) && own && !base.enemy[0])
        {
            growarray<gameplayer *> guards;
            botgoalguards(d, b.target, base.o, guardradius, guards);
            if(guards.empty())
            {
                walk = 1;
                b.millis = gamemillis;
            }
            else if(gamemillis - b.millis >= guardspan(d))
            {
                b.millis = gamemillis;
                botgiveup(d);
                return true;
            }
            else walk = 2;
        }
        return botfindenemy(d, b, base.o, interestradius, wanderstep * (walk + 1), walk);
    }

    bool captureclientmode::botpursue(gameplayer *d, botstate &b)
    {
        b.state = botstatedefend;
        return botdefend(d, b);
    }
}
