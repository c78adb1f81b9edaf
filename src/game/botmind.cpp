// The bot mind and its state stack.
#include "game/bots.h"

#include "game/players.h"
#include "render/camera.h"
#include "shared/random.h"
#include "shared/runtime.h"

// Both tables are indexed by enumeration values, so their order has to follow them. The target
// names have one entry more, for none.
const char *const botstatenames[numbotstates] = {"wait", "defend", "pursue", "interest"};
const char *const bottargetnames[numbottargets + 1] = {"none", "node", "player", "affinity", "entity"};

namespace
{
    // Restarts the state's clock and clears idle and override, even when the new state equals the
    // old one.
    botstate &setstate(botstate &b, int state, int targtype, int target)
    {
        b.state = state;
        b.millis = gamemillis;
        b.targtype = targtype;
        b.target = target;
        b.idle = 0;
        b.override = false;
        return b;
    }
}

// Adding may move the array, so references to entries taken earlier must not be used afterwards.
botstate &botmind::pushstate(int state, int targtype, int target) { return setstate(states.add(), state, targtype, target); }

botstate &botmind::switchstate(botstate &b, int state, int targtype, int target)
{
    // A wandering entry is overwritten by whatever comes next, as is one with the same state and
    // target type. Anything else goes on top: changing from one pursued player to another reuses
    // the entry, while going from defend to pursue keeps the defend entry below.
    bool wandering = b.state == botstateinterest && b.targtype == bottargetnode;
    if((b.state == state && b.targtype == targtype) || wandering) return setstate(b, state, targtype, target);
    return pushstate(state, targtype, target);
}

// Leaves one wait state, so the stack is not empty afterwards, but references into it are void.
// The recent waypoints survive, so new routes still avoid the place where the bot got stuck.
void botmind::restart(bool keep)
{
    route.shrink(0);
    states.shrink(0);
    pushstate(botstatewait, bottargetnone, -1);
    resetrequested = false;
    if(!keep) standstill = false;
    goalpitch = 0;
    goalyaw = float(randombelow(360));
}

void botmind::destroy(botmind *m) { delete m; }

bool botmind::isrecent(int n) const
{
    for(int r : recentwaypoints) if(r == n) return true;
    return false;
}

void botmind::noterecent(int n)
{
    // Staying at one waypoint must not push the others out. Noting 7 on 5, 3, 8 gives 7, 5, 3 at
    // the front; the shift runs from the end so that no entry is overwritten before it is copied.
    if(recentwaypoints[0] == n) return;
    for(int k = botrecentcount - 1; k > 0; k--) recentwaypoints[k] = recentwaypoints[k - 1];
    recentwaypoints[0] = n;
}

namespace game
{
    // May be called again after a change of skill: an existing mind is kept and just its sight is
    // set anew. At skill 50 wideangle is 90, narrowangle 67.5 and the view distance 512, or less
    // in thicker fog.
    void createbotmind(gameplayer *d)
    {
        if(!d->botmindpointer)
        {
            botmind *m = new botmind;
            m->nextjumpcheck = m->lastthink = gamemillis;
            m->nextrandomjump = gamemillis + 5000;
            m->pushstate(botstatewait, bottargetnone, -1);
            m->goalyaw = float(randombelow(360));
            d->botmindpointer = m;
        }
        botmind *m = d->botmindpointer;
        if(d->skill > 100)
        {
            m->wideangle = 180;
            m->viewdistance = float(fog);
        }
        else
        {
            m->wideangle = clampvalue(1.8f * d->skill, 90.0f, 180.0f);
            m->viewdistance = maximum(minimum(10.24f * d->skill, float(fog)), 64.0f);
        }
        m->narrowangle = m->wideangle * 0.75f;
    }

    // Null without a mind or with an empty stack. The pointer holds until the stack is next
    // changed.
    botstate *topbotstate(gameplayer *d)
    {
        botmind *m = d->botmindpointer;
        return m && !m->states.empty() ? &m->states.last() : nullptr;
    }
}
