// Bot goals: the search of a waiting bot for items, the mode's goals and
// team mates to guard, the interest state, and the reaction to an item that
// respawned.
#include "game/bots.h"

#include <cstring>

#include "game/modeinterface.h"
#include "game/players.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "shared/runtime.h"
#include "world/entities.h"

namespace game
{
    // Rebuilt by each botfindgoals call and filled by botadditem, which writes here directly. The
    // entry with the lowest score is tried first.
    growarray<botinterest> botinterests;

    namespace
    {
        vec3f feetof(const gameplayer *d) { return d->pos - vec3f(0, 0, d->eyeheight); }

        // There is no range check, so the type has to be known as an item's before the call.
        const itemspec &itemof(int type) { return itemtable[type - firstitemtype]; }

        // Compares names without regard to the mode, so callers test m_teammode as well.
        bool sameteam(const gameplayer *a, const gameplayer *b) { return !strcmp(a->team, b->team); }

        // Relies on the ammo types lying side by side in the enumeration, shells first and
        // cartridges last.
        bool isammotype(int type) { return type >= entshells && type <= entcartridges; }
    }

    bool botwellarmed(const gameplayer *d)
    {
        // One shot for any gun from shotgun to rifle is enough. Grenades count from six, so five
        // alone leave the bot poorly armed.
        for(int gun = gunshotgun; gun <= gunrifle; gun++)
            if(d->ammo[gun] > 0) return true;
        return d->ammo[gungrenade] > 5;
    }

    // Adds an interest unless the bot has no use for the item. The score is squared distance
    // divided by weight: yellow armour of weight 100 at 100 units scores 10000 / 100 = 100, and
    // quad damage of weight 1000 at 300 units scores 90000 / 1000 = 90, so the farther item wins.
    // The bot must have a mind.
    void botadditem(gameplayer *d, const worldent &e, int index)
    {
        const botmind *m = d->botmindpointer;
        if(!isitemtype(e.type)) return;
        const itemspec &is = itemof(e.type);
        float weight = 0;
        switch(e.type)
        {
            case enthealth:
                // A bot of skill 40 wants health only below 40; from skill 75 on the threshold
                // stays at 75.
                if(d->health >= minimum(d->skill, 75)) return;
                weight = 1000;
                break;
            case enthealthboost: weight = 100; break;
            case entgreenarmour:
                if(d->armour >= 50) return;
                weight = 10;
                break;
            case entyellowarmour:
                if(d->armourtype >= armouryellow && d->armour >= 50) return;
                // Replacing a lesser armour type is worth ten times as much as topping up yellow
                // armour.
                weight = d->armourtype < armouryellow ? 100 : 10;
                break;
            case entquaddamage: weight = 1000; break;
            default:
            {
                int gun = is.info;
                if(d->ammo[gun] >= is.max) return;
                // The huge weight puts ammo for the preferred gun before nearly everything: even
                // 10000 units away it scores 1. Cartridges are wanted for that gun alone.
                if(gun == m->preferredgun) weight = 1e8f;
                else if(e.type == entcartridges) return;
                else weight = botwellarmed(d) ? 100 : 10000;
                break;
            }
        }
        botinterest &n = botinterests.add();
        n.state = botstateinterest;
        // This may yield no usable waypoint; the entry is still added, and botfindgoals drops it
        // when routing fails.
        n.node = closestwaypoint(e.o, 64, true);
        n.target = index;
        n.targtype = bottargetentity;
        n.score = feetof(d).squareddist(e.o) / weight;
    }

    void botteaminterests(gameplayer *d, growarray<botinterest> &interests, bool includebots)
    {
        if(!m_teammode(activemode)) return;
        // A well armed bot scores a mate 1000 units away at 0.01, ahead of most items. A poorly
        // armed one scores the same mate at 10000 and so tends to fetch weapons first.
        float scale = botwellarmed(d) ? 1e-8f : 0.01f;
        for(gameplayer *p : playerlist)
        {
            if(p == d || !sameteam(p, d) || (p->bottype && !includebots)) continue;
            botinterest &n = interests.add();
            n.state = botstatedefend;
            n.node = p->lastwaypoint;
            n.target = p->clientnum;
            n.targtype = bottargetplayer;
            n.score = d->pos.squareddist(p->pos) * scale;
        }
    }

    // Collects the living team mates who guard a goal, without d. Those with a mind count by their
    // top state, which must be defending this very target; the others count by standing within
    // radius of the spot. Earlier contents of guards are dropped, and outside team modes the list
    // stays empty.
    void botgoalguards(const gameplayer *d, int target, const vec3f &spot, float radius, growarray<gameplayer *> &guards)
    {
        guards.shrink(0);
        if(!m_teammode(activemode)) return;
        for(gameplayer *p : playerlist)
        {
            if(p == d || p->state != statealive || !sameteam(p, d)) continue;
            bool guarding = false;
            if(p->botmindpointer)
            {
                const botstate *top = topbotstate(p);
                guarding = top && top->state == botstatedefend && top->targtype == bottargetaffinity && top->target == target;
            }
            else guarding = feetof(p).dist(spot) <= radius;
            if(guarding && guards.find(p) < 0) guards.add(p);
        }
    }

    void botgiveup(gameplayer *d)
    {
        // Just leaves a request. The state stack is untouched here, so a caller's reference into
        // it stays valid; restart clears the flag.
        if(d->botmindpointer) d->botmindpointer->resetrequested = true;
    }

    // Gathers items, the mode's goals and team mates into one list, then takes them by rising
    // score until one can be reached. The state changes only after a route was found, so a failed
    // search leaves the bot's state as it was.
    bool botfindgoals(gameplayer *d, botstate &b)
    {
        botmind *m = d->botmindpointer;
        int at = int(&b - m->states.buf);
        botinterests.shrink(0);
        if(!m_noitems(activemode))
        {
            // A bot short of weapons, in a mode that has ammo, or short of health searches the
            // whole map. At skill 80 health is short below 65, the smaller of 80 - 15 and 75.
            // Otherwise just the items close by are considered.
            bool everywhere = (!(activemodeflags() & modeflagnoammo) && !botwellarmed(d)) ||
                              d->health < minimum(d->skill - 15, 75);
            if(everywhere)
            {
                for(int i = 0; i < worldents.length; i++)
                {
                    const worldent &e = *worldents[i];
                    if(isitemtype(e.type) && (e.flags & entflagspawned) && d->mayclaimitem(e.type)) botadditem(d, e, i);
                }
            }
            else
            {
                growarray<int> near;
                findnearitems(feetof(d), vec3f(32, 32, 24), near);
                // An item can be listed more than once; it is scored once.
                for(int k = 0; k < near.length; k++)
                {
                    int i = near[k];
                    if(near.find(i) == k && worldents.inrange(i) && d->mayclaimitem(worldents[i]->type))
                        botadditem(d, *worldents[i], i);
                }
            }
        }
        if(activeclientmode) activeclientmode->botaddinterests(d, botinterests);
        if(m_teammode(activemode)) botteaminterests(d, botinterests, false);
        while(!botinterests.empty())
        {
            int best = botinterests.length - 1;
            for(int i = 0; i < botinterests.length - 1; i++)
                if(botinterests[i].score < botinterests[best].score) best = i;
            // Must be a copy, because the next line overwrites the slot.
            botinterest n = botinterests[best];
            botinterests[best] = botinterests.last();
            botinterests.pop();
            if(n.state == botstatedefend)
            {
                // A defend goal is dropped if another living bot of the team already defends it; a
                // negative target or type matches any. The count includes d itself, so a lone
                // player skips such goals, and outside team modes it stays 0 and rules them all
                // out.
                int team = 0;
                botbusy.shrink(0);
                for(gameplayer *p : playerlist)
                {
                    if(!m_teammode(activemode) || !sameteam(p, d)) continue;
                    team++;
                    const botstate *top = p != d && p->botmindpointer && p->state == statealive ? topbotstate(p) : nullptr;
                    if(top && top->state == botstatedefend && (n.target < 0 || top->target == n.target) &&
                       (n.targtype < 0 || top->targtype == n.targtype))
                        botbusy.add(p->clientnum);
                }
                if(!botbusy.empty() || team < 2) continue;
            }
            if(validwaypoint(d->lastwaypoint) && botroutetowaypoint(d, m->states[at], n.node, true, 0))
            {
                m->switchstate(m->states[at], n.state, n.targtype, n.target);
                return true;
            }
        }
        return false;
    }

    // A node target means the bot is wandering, so it uses the time to look for a goal, then for
    // an enemy. Returning 0 says that nothing holds the bot in this state any more.
    int botinterestheld(gameplayer *d, botstate &b)
    {
        if(d->state != statealive) return 0;
        if(b.targtype == bottargetnode)
        {
            if(activeclientmode && activeclientmode->botcheckstate(d, b)) return 1;
            botmind *m = d->botmindpointer;
            // Both values are saved because the searches below may change the state or move the
            // stack.
            int at = int(&b - m->states.buf), target = b.target;
            if(botfindgoals(d, b)) return 1;
            // Level 4 demands a route to the enemy, and sight and distance are ignored.
            if(botseekenemy(d, m->states[at], 4, true, 0)) return 1;
            // The distance is squared, so the walk goes on until the bot is within 32 units of the
            // node.
            if(validwaypoint(target) && feetof(d).squareddist(waypointlist[target].o) > 1024)
                return botroutetopoint(d, m->states[at], waypointlist[target].o) ? 1 : 0;
            return 0;
        }
        if(b.targtype == bottargetentity && worldents.inrange(b.target))
        {
            const worldent &e = *worldents[b.target];
            // An ammo item holds the bot while it is spawned and there is room for more of that
            // ammo.
            if(isammotype(e.type) && (e.flags & entflagspawned) && d->ammo[itemof(e.type).info] < itemof(e.type).max)
                return botroutetopoint(d, b, e.o) ? 1 : 0;
        }
        return 0;
    }

    // Sends bots that are in need to an item that has just appeared, with no route search here.
    // Bots busy with an affinity target are left alone.
    void botnoteitem(int index)
    {
        if(!worldents.inrange(index) || !isitemtype(worldents[index]->type)) return;
        const worldent &e = *worldents[index];
        const itemspec &is = itemof(e.type);
        for(gameplayer *d : playerlist)
        {
            botmind *m = d->botmindpointer;
            if(!m || !d->mayclaimitem(e.type)) continue;
            switch(e.type)
            {
                case enthealth:
                case enthealthboost:
                    // The weaker the bot, the earlier it reacts: at skill 51 it goes at health 15
                    // or less, at skill 11 at 25 or less.
                    if(d->skill > 100 || d->health > (111 - d->skill) / 4) continue;
                    break;
                case entgreenarmour:
                case entyellowarmour:
                case entquaddamage: continue;
                default:
                {
                    // Ammo counts as low up to one pickup for the preferred gun and half a pickup
                    // for others, so 20 per pickup gives 20 and 10. The range test comes before
                    // the ammo is read.
                    int gun = is.info, amount = gun == m->preferredgun ? is.add : is.add / 2;
                    if(gun < gunshotgun || gun > gungrenade || d->ammo[gun] > amount) continue;
                    break;
                }
            }
            botstate *top = topbotstate(d);
            if(!top || top->targtype == bottargetaffinity) continue;
            if(top->state == botstateinterest && top->targtype == bottargetentity)
            {
                // A bot already after an item changes over just for a nearer one, and the entry is
                // then rewritten in place.
                if(worldents.inrange(top->target) &&
                   d->pos.squareddist(e.o) < d->pos.squareddist(worldents[top->target]->o))
                    m->switchstate(*top, botstateinterest, bottargetentity, index);
            }
            else m->switchstate(*top, botstateinterest, bottargetentity, index);
        }
    }
}
