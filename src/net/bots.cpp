// The game server's bot manager.
#include "net/bots.h"

#include <cstring>

#include "game/modeinterface.h"
#include "game/tables.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/random.h"
#include "shared/runtime.h"

namespace server
{
    // An entry keeps its index for life because the client number is made from it. deletebot
    // leaves a null that createbot can fill, and only clearbots shortens the list.
    growarray<servplayer *> botslots;
    bool botbalance = true;
    VAR(serverbotlimit, 0, 8, 32);

    namespace
    {
        // maxbots limits the bots that have a host; maxbotslots limits the length of the slot
        // list.
        enum { maxbots = 32, maxbotslots = 128 };

        // The range test turns away orphans (-1) and numbers that belong to bots, so the result is
        // a human client or null.
        servplayer *hostof(const servplayer *bot)
        {
            servplayer *host = bot->hostnumber >= 0 && bot->hostnumber < botnumberbase ? playerbynumber(bot->hostnumber) : nullptr;
            return host && !host->isbot() ? host : nullptr;
        }

        // A bot still marked for refresh has not entered play under its present host, so the mode
        // is not told that it leaves. An orphan was taken out when it lost its host.
        void leavesplay(servplayer *bot)
        {
            if(bot->hostnumber >= 0 && !bot->botrefresh && activemode) activemode->leaveplay(bot, true);
        }

        int botskill(int skill) { return skill > 0 ? clampvalue(skill, 1, 101) : 51 + randombelow(50); }

        void announce(const servplayer *bot)
        {
            // The "i6" covers the message number and the five integers after it; a field added
            // here needs the format changed with it.
            sendformatted(-1, channelmessages, "ri6ss", msginitbot, bot->clientnumber, bot->hostnumber, bot->bottype, bot->skill,
                          bot->modelindex, bot->name, bot->team);
        }
    }

    servplayer *botbyindex(int index) { return botslots.inrange(index) ? botslots[index] : nullptr; }

    bool mayhostbots(const servplayer *ci)
    {
        if(ci->isbot() || ci->clientnumber < 0 || ci->bottype) return false;
        return ci->playstate != statespectator || ci->islocal || (ci->privilege && !ci->mapwarned);
    }

    servplayer *pickbothost(const servplayer *exclude)
    {
        servplayer *best = nullptr;
        // The strict comparison keeps the earliest client in the list when several run equally few
        // bots.
        for(servplayer *ci : servplayers)
            if(ci != exclude && mayhostbots(ci) && (!best || ci->bots.length < best->bots.length)) best = ci;
        return best;
    }

    void teamsizes(growarray<teamsize> &sizes)
    {
        sizes.shrink(0);
        for(const servplayer *ci : servplayers)
        {
            // Bots are counted like humans; spectators and clients without a team are left out.
            if(ci->playstate == statespectator || !ci->team[0]) continue;
            bool found = false;
            for(teamsize &t : sizes)
                if(!strcmp(t.team, ci->team))
                {
                    t.count++;
                    found = true;
                    break;
                }
            if(found) continue;
            teamsize &t = sizes.add();
            copybounded(t.team, ci->team);
            t.count = 1;
        }
        // Largest first, ties by name.
        for(int i = 1; i < sizes.length; i++)
            for(int j = i; j > 0; j--)
            {
                teamsize &a = sizes[j - 1], &b = sizes[j];
                // Insertion sort: an entry moves forward until the one before it is larger, or
                // equal in size with a name that sorts no later.
                if(a.count > b.count || (a.count == b.count && strcmp(a.team, b.team) <= 0)) break;
                swapvalues(a, b);
            }
        // The zero entries go at the end, so the order holds. With nobody playing the list is
        // "good", "evil", and createbot, which takes the last team, puts the first bot on "evil".
        for(const char *name : {"good", "evil"})
        {
            if(sizes.length >= 2) break;
            bool found = false;
            for(const teamsize &t : sizes) found |= !strcmp(t.team, name);
            if(found) continue;
            teamsize &t = sizes.add();
            copybounded(t.team, name);
            t.count = 0;
        }
    }

    bool createbot(int skill, int limit)
    {
        // `active` counts only bots with a host. `slot` ends as the lowest index that is free or
        // holds an orphan, or -1 when each slot has an active bot.
        int active = 0, slot = -1;
        for(int i = 0; i < botslots.length; i++)
        {
            if(botslots[i] && botslots[i]->hostnumber >= 0) active++;
            else if(slot < 0) slot = i;
        }
        if(active >= (limit < 0 ? maxbots : minimum(limit, int(maxbots)))) return false;
        // A bot nobody can run would only be deleted again at the next refresh.
        servplayer *host = pickbothost(nullptr);
        if(!host) return false;
        if(slot < 0)
        {
            if(botslots.length >= maxbotslots) return false;
            slot = botslots.length;
            botslots.add(nullptr);
        }
        // An orphan keeps its record, name, team and client number; only its host and skill
        // change. This saves it from deletion at the next refresh.
        if(servplayer *orphan = botslots[slot])
        {
            orphan->hostnumber = host->clientnumber;
            host->bots.add(orphan);
            orphan->skill = botskill(skill);
            // A mark of 2 makes refreshbots reset the bot and send its state as well as announce
            // it; another nonzero mark would only announce it.
            orphan->botrefresh = 2;
            botrefresh = true;
            return true;
        }
        servplayer *ci = newservplayer();
        if(m_teammode(gamemode))
        {
            // The new bot is not in servplayers yet, so the sizes are those before it joins, and
            // the last entry is the smallest team.
            growarray<teamsize> sizes;
            teamsizes(sizes);
            copybounded(ci->team, sizes.last().team, 5);
        }
        botslots[slot] = ci;
        ci->clientnumber = botnumberbase + slot;
        ci->bottype = 1;
        ci->hostnumber = host->clientnumber;
        host->bots.add(ci);
        ci->skill = botskill(skill);
        servplayers.add(ci);
        ci->joined = true;
        ci->connecttime = totalmillis;
        copybounded(ci->name, "bot");
        // The bot starts dead, so its first refresh broadcasts its state and does not send a
        // spawn.
        ci->playstate = statedead;
        ci->modelindex = randombelow(128);
        ci->botrefresh = 2;
        botrefresh = true;
        return true;
    }

    // The mode and the clients are told while the record is still whole. Then the bot is unlinked
    // from its host, the player list and its slot, and only after that is it deleted, so none of
    // the three keeps a stale pointer. The slot list is not shortened, which lets callers go on
    // looping over it by index.
    void deletebot(servplayer *bot)
    {
        leavesplay(bot);
        sendformatted(-1, channelmessages, "ri2", msgclientleft, bot->clientnumber);
        if(servplayer *host = hostof(bot)) host->bots.removevalue(bot);
        servplayers.removevalue(bot);
        int slot = bot->clientnumber - botnumberbase;
        if(botslots.inrange(slot) && botslots[slot] == bot) botslots[slot] = nullptr;
        deleteservplayer(bot);
        botrefresh = true;
    }

    bool removelastbot()
    {
        // Orphans are passed over because the next refresh deletes them anyway; removing one would
        // not lower the number of active bots.
        for(int i = botslots.length - 1; i >= 0; i--)
            if(botslots[i] && botslots[i]->hostnumber >= 0)
            {
                deletebot(botslots[i]);
                return true;
            }
        return false;
    }

    void clearbots()
    {
        for(int i = botslots.length - 1; i >= 0; i--)
            if(botslots[i]) deletebot(botslots[i]);
        botslots.shrink(0);
    }

    void setbothost(servplayer *bot, servplayer *host)
    {
        // Kept by its own host: nothing moves (it stays in the host's list).
        if(host && host->clientnumber == bot->hostnumber && host->bots.find(bot) >= 0)
        {
            botrefresh = true;
            return;
        }
        // This must come before the host number changes, because leavesplay and hostof both read
        // the old one.
        leavesplay(bot);
        if(servplayer *old = hostof(bot)) old->bots.removevalue(bot);
        if(host)
        {
            bot->botrefresh = 2;
            bot->hostnumber = host->clientnumber;
            host->bots.add(bot);
        }
        else
        {
            // Without a host there is nothing to announce; refreshbots sees the -1 and deletes the
            // bot unless createbot hands it out first.
            bot->botrefresh = 0;
            bot->hostnumber = -1;
        }
        botrefresh = true;
    }

    void shiftbotsof(servplayer *ci)
    {
        for(int i = ci->bots.length - 1; i >= 0; i--)
        {
            if(i >= ci->bots.length) continue;
            servplayer *bot = ci->bots[i];
            // Taken off the list first, so setbothost cannot treat the bot as already settled. The
            // new host is picked afresh for each bot: two bots and two other hosts without any end
            // with one bot each.
            ci->bots.remove(i);
            setbothost(bot, pickbothost(ci));
        }
    }

    void balanceteams()
    {
        growarray<teamsize> sizes;
        teamsizes(sizes);
        growarray<servplayer *> bots;
        // Orphans are included, and each bot leaves this list when it moves, so none is moved
        // twice in a call.
        for(servplayer *bot : botslots)
            if(bot) bots.add(bot);
        while(!bots.empty() && !sizes.empty())
        {
            teamsize &large = sizes[0], &small = sizes.last();
            // Teams of 5 and 1 go to 4 and 2, then 3 and 3, as long as the large team has bots to
            // give. With one team left, both references name the same entry and the loop ends
            // here.
            if(large.count <= small.count + 1) break;
            int found = -1;
            for(int i = 0; i < bots.length && found < 0; i++)
                if(!strcmp(bots[i]->team, large.team)) found = i;
            if(found < 0)
            {
                // A team with no bot left to give is set aside, and the next one in the list is
                // tried.
                sizes.remove(0);
                continue;
            }
            servplayer *bot = bots.remove(found);
            large.count--;
            small.count++;
            // `small` refers to a place in the list, and the swaps below can put another team
            // there, so the name is copied first.
            fixedstring newteam;
            copybounded(newteam, small.team);
            for(int i = sizes.length - 1; i > 0 && sizes[i - 1].count < sizes[i].count; i--) swapvalues(sizes[i - 1], sizes[i]);
            // The mode hears of the switch while the bot's record still names its old team.
            if(activemode && bot->playstate == statealive) activemode->onteamswitch(bot, bot->team, newteam);
            copybounded(bot->team, newteam, 5);
            sendformatted(-1, channelmessages, "riisi", msgsetteam, bot->clientnumber, bot->team, 0);
        }
    }

    void refreshbots()
    {
        // Balancing comes before the announcements, so they carry the team the bot ends up in.
        if(m_teammode(gamemode) && botbalance) balanceteams();
        for(int i = botslots.length - 1; i >= 0; i--)
        {
            servplayer *ci = botslots[i];
            if(!ci) continue;
            if(ci->hostnumber < 0)
            {
                deletebot(ci);
                continue;
            }
            if(!ci->botrefresh) continue;
            announce(ci);
            if(ci->botrefresh == 2)
            {
                // The play state is saved across the reset and written back, as it decides whether
                // the bot is spawned or only has its state broadcast.
                int state = ci->playstate;
                ci->resetgame();
                ci->playstate = ci->editprevstate = state;
                if(state == statealive) sendspawnstate(ci);
                else broadcastplayerstate(ci);
            }
            ci->botrefresh = 0;
        }
    }

    void checkbots()
    {
        // Cleared before the work, so that a bot deleted or moved below sets it again and gets
        // another check in the next frame.
        botrefresh = false;
        bool human = false;
        for(const servplayer *ci : servplayers) human |= !ci->isbot() && ci->clientnumber != -1;
        // Without a connected human no client could run a bot, so all are deleted, as they are in
        // an invalid mode or one flagged demo or local.
        if(!validmode(gamemode) || (modeflags(gamemode) & (modeflagdemo | modeflaglocal)) || !human)
        {
            clearbots();
            return;
        }
        refreshbots();
        // Spread the bots so that no host runs two more than another. Each
        // move shortens the fullest list; the bound only guards a list that
        // would not change.
        for(int moves = 0; moves < 256; moves++)
        {
            servplayer *fewest = nullptr, *most = nullptr;
            for(servplayer *ci : servplayers)
            {
                if(!mayhostbots(ci)) continue;
                if(!fewest || ci->bots.length < fewest->bots.length) fewest = ci;
                if(!most || ci->bots.length > most->bots.length) most = ci;
            }
            // `most` and `fewest` are set together, so testing one for null is enough. Hosts with
            // 5 and 1 bots end at 3 and 3.
            if(!most || most->bots.length - fewest->bots.length < 2) return;
            // refreshbots has already run in this check, so a bot moved here is announced in the
            // next one.
            setbothost(most->bots.last(), fewest);
        }
    }
}
