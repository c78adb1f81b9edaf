// The bots' think step and per-frame update, a hosted bot's spawn, the
// bot-info message and the bot commands.
#include "game/bots.h"

#include <cstdlib>

#include "game/messagequeue.h"
#include "game/modeinterface.h"
#include "game/players.h"
#include "game/projectiles.h"
#include "game/session.h"
#include "game/tables.h"
#include "game/waypoints.h"
#include "net/messages.h"
#include "net/server.h"
#include "script/script.h"
#include "shared/random.h"
#include "shared/runtime.h"
#include "ui/console.h"

namespace game
{
    // Drives the hosted bots from frame to frame. updatebots hands each player that has a mind to
    // botthink, where the handlers work down the state stack from its top and botact carries out
    // the entry they settle on. Decisions are spread out: the shared counter botdecideturn picks
    // at most one bot per frame, and the others just act on their top entry. Minds come and go in
    // assignbot, which must store the skill before it makes one, and botonspawn resets a mind for
    // a new life. The commands at the end send requests to the server.
    VAR(aidebug, 0, 0, 6);
    VAR(aiforcegun, -1, -1, 11);

    int botdecideturn = 0, botdecidecyclestart = 0, botobstaclestime = 0, botforcedgun = -1;

    namespace
    {
        // The wait decision of a bot on its turn; the wait entry is at `at`.
        void waitdecision(gameplayer *d, int at)
        {
            // The steps run from most to least urgent, and the first that succeeds ends the
            // decision; if none does, the wait entry stays for the next turn. The entry is looked
            // up by index for each call because a push may move the stack and leave a reference
            // dangling.
            botmind *m = d->botmindpointer;
            for(int &r : m->recentwaypoints) r = -1;
            m->route.shrink(0);
            if(activeclientmode && activeclientmode->botcheckstate(d, m->states[at])) return;
            if(botfindgoals(d, m->states[at])) return;
            if(botseekenemy(d, m->states[at], 4, false, 0)) return;
            if(botseekenemy(d, m->states[at], 4, true, 0)) return;
            // route[0] is the destination. A wait entry matches neither case that switchstate
            // refreshes in place, so this pushes a new entry above it.
            if(botstartwander(d, m->states[at]))
                m->switchstate(m->states[at], botstateinterest, bottargetnode, m->route.empty() ? -1 : m->route[0]);
        }

        bool mayrespawn(gameplayer *d)
        {
            const botmind *m = d->botmindpointer;
            // The mark holds the life sequence of the last request, so one life sends one respawn
            // request however many frames the bot stays dead.
            return m->respawnmark != d->lifesequence &&
                   (!activeclientmode || activeclientmode->respawnwaitseconds(d, 250) < 1) && gamemillis - d->lastpain >= 500;
        }
    }

    void botthink(gameplayer *d, bool decide)
    {
        botmind *m = d->botmindpointer;
        if(m->states.empty()) m->pushstate(botstatewait, bottargetnone, -1);
        bool renew = false;
        for(int i = m->states.length - 1; i >= 0; i--)
        {
            // Set when the entry above was dropped: the one now exposed counts as started now, so
            // time spent under the other is not held against it.
            if(renew)
            {
                m->states[i].millis = gamemillis;
                m->states[i].override = false;
                renew = false;
            }
            if(d->state == statedead && mayrespawn(d))
            {
                composemessage(msgtryspawn, "rc", d);
                m->respawnmark = d->lifesequence;
                botact(d, m->states[i]);
                break;
            }
            // Without the turn, just the top entry is acted on and the stack is left as it is.
            if(d->state != statealive || !decide)
            {
                botact(d, m->states[i]);
                break;
            }
            m->states[i].idle = 0;
            int result = 1;
            switch(m->states[i].state)
            {
                case botstatedefend: result = botdefend(d, m->states[i]); break;
                case botstatepursue: result = botpursue(d, m->states[i]); break;
                case botstateinterest: result = botinterestheld(d, m->states[i]); break;
                default: waitdecision(d, i); break;
            }
            // A stuck remedy or a mode may have emptied the stack meanwhile.
            if(!m->states.inrange(i)) break;
            if(result > 0 || m->states[i].state == botstatewait)
            {
                // An entry the handler pushed above i is not acted on yet; it becomes the top for
                // the next think step.
                botact(d, m->states[i]);
                break;
            }
            // Goes on to the entry below while keeping this one, and without renewing the lower
            // one.
            if(result == -1) continue;
            m->states.remove(i);
            if(m->states.empty())
            {
                m->pushstate(botstatewait, bottargetnone, -1);
                // The loop's decrement turns 1 into 0, so the fresh wait entry gets its decision
                // in this same step.
                i = 1;
            }
            renew = true;
        }
        // Done after the loop, so that a request made by a handler does not empty the stack while
        // entries are still being walked.
        if(m->resetrequested)
        {
            m->route.shrink(0);
            m->states.shrink(0);
            m->pushstate(botstatewait, bottargetnone, -1);
            m->resetrequested = false;
        }
        m->lastthink = gamemillis;
    }

    void buildobstacles()
    {
        obstacleset.clear();
        // One set serves all bots, so the local player's radius stands in for that of whichever
        // bot steers around the obstacle. Without a local player nothing is added.
        float guess = localgameplayer ? localgameplayer->radius : 0;
        for(gameplayer *d : playerlist)
            if(d->state == statealive)
                obstacleset.addobstacle(d, d->pos.z + d->headroom + 1, d->pos - vec3f(0, 0, d->eyeheight), d->radius + guess);
        obstacleset.merge(offworldavoid);
        shotobstacles(obstacleset, guess);
        // The forced gun applies to purely local games. It is copied here, so a changed setting
        // reaches spawning bots at the next rebuild.
        botforcedgun = isremote() || hasremoteclients() ? -1 : aiforcegun;
        botobstaclestime = totalmillis;
    }

    void updatebots()
    {
        if(inintermission)
        {
            // No think step runs during intermission, so the last inputs would otherwise stay
            // held.
            for(gameplayer *d : playerlist)
                if(d->botmindpointer)
                {
                    d->jumping = false;
                    d->move = d->strafe = 0;
                    d->keyleft = d->keyright = d->keyforward = d->keybackward = false;
                }
            return;
        }
        if(totalmillis - botobstaclestime > 1000) buildobstacles();
        // A new cycle needs the old one finished and more than a second since it began; with more
        // bots than frames in that second, it follows at once.
        if(!botdecideturn && totalmillis - botdecidecyclestart > 1000)
        {
            botdecidecyclestart = totalmillis;
            botdecideturn = 1;
        }
        int count = 0;
        for(int i = 0; i < playerlist.length; i++)
        {
            gameplayer *d = playerlist[i];
            if(!d->botmindpointer) continue;
            count++;
            botthink(d, count == botdecideturn);
        }
        // Between cycles the counter stays 0 until the next second.
        if(botdecideturn) botdecideturn = count < botdecideturn + 1 ? 0 : botdecideturn + 1;
    }

    void botonspawn(gameplayer *d)
    {
        botmind *m = d->botmindpointer;
        if(!m) return;
        m->lookpoint = m->movetarget = vec3f(0, 0, 0);
        m->nextjumpcheck = m->lastthink = gamemillis;
        m->nextrandomjump = gamemillis + 5000;
        m->preferredgun = gunpistol;
        m->sametargettime = m->sametargetstage = m->blockedtime = m->nomovestage = 0;
        m->enemyseen = m->enemysince = m->lastroutecheck = m->lastmovetime = 0;
        m->enemy = m->targetwaypoint = m->lasttargetwaypoint = -1;
        // Passing true leaves standstill as it was before the spawn.
        m->restart(true);
        m->lastthink = gamemillis;
        // Instagib outranks the forced gun, which outranks the mode's own choice. The last case
        // draws one of five consecutive gun numbers starting at the shotgun.
        if(m_insta(activemode)) m->preferredgun = gunrifle;
        else if(botforcedgun >= 0 && botforcedgun < numguns) m->preferredgun = botforcedgun;
        else if(m_noammo(activemode)) m->preferredgun = -1;
        else m->preferredgun = gunshotgun + randombelow(5);
        botlookpoint(d, d->pos, d->yaw, d->pitch);
    }

    void assignbot(gameplayer *d, int owner, int type, int skill, int model, const char *name, const char *team)
    {
        readwaypointfile(false, nullptr);
        d->bottype = type;
        skill = clampvalue(skill, 1, 101);
        // An empty name marks a record not filled in before. This and the comparisons below need
        // the old values, so they come before the fields are overwritten.
        bool fresh = !d->name[0];
        gameplayer *host = owner >= 0 ? playerbynum(owner) : nullptr;
        if(!fresh)
        {
            if(owner != d->ownernum && aidebug)
                conprintf(conmsginfo, "%s reassigned to %s", colorname(d, name), host ? colorname(host) : "?");
            if(skill != d->skill && aidebug) conprintf(conmsginfo, "%s changed skill to %d", colorname(d, name), skill);
        }
        else if(aidebug)
            conprintf(conmsginfo, "%s assigned to %s at skill %d", colorname(d, name), host ? colorname(host) : "?", skill);
        else conprintf(conmsginfo, "\f0join:\f7 %s", colorname(d, name));
        bool moved = fresh || owner != d->ownernum;
        copybounded(d->name, name);
        copybounded(d->team, team);
        d->ownernum = owner;
        d->poslag = 0;
        d->skill = skill;
        // Masking first keeps the index within 0 to 4 even for a negative model: 0x10007 becomes 7
        // and gives 2, and -1 becomes 65535 and gives 0.
        d->playermodelindex = (model & 0xFFFF) % 5;
        if(moved) removeshotsby(*d);
        // The check on owner keeps a negative owner from matching a negative client number. A mind
        // already here is kept, with its view set again from the skill.
        if(localgameplayer && owner >= 0 && owner == localgameplayer->clientnum) createbotmind(d);
        else if(d->botmindpointer)
        {
            botmind::destroy(d->botmindpointer);
            // updatebots and botonspawn take a null pointer to mean that the bot is not run here.
            d->botmindpointer = nullptr;
        }
    }

    int botskillarg(const char *text)
    {
        if(!text || !text[0]) return -1;
        // Base 0 also accepts hexadecimal and octal, so "0x10" gives 16. Text without a number
        // gives 0 and is raised to 1; "-5" wraps to a huge unsigned value and ends at 101.
        unsigned long v = strtoul(text, nullptr, 0);
        return int(clampvalue(v, 1UL, 101UL));
    }
}

// No bot is made here; its record is filled in when assignbot runs.
ICOMMAND(addbot, "s", (char *skill), game::composemessage(msgaddbot, "ri", game::botskillarg(skill)));
ICOMMAND(delbot, "", (), game::composemessage(msgdelbot, "r"));
ICOMMAND(botlimit, "i", (int *limit), game::composemessage(msgbotlimit, "ri", *limit));
ICOMMAND(botbalance, "i", (int *on), game::composemessage(msgbotbalance, "ri", *on));
