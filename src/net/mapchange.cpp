// Map changes, the map rotation, map votes and the intermission.
#include "net/gameserver.h"

#include <cstring>

#include "game/modeinterface.h"
#include "game/tables.h"
#include "net/bots.h"
#include "net/damage.h"
#include "net/demos.h"
#include "net/gameevents.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/modemask.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/random.h"
#include "world/entities.h"
#include "world/mapfile.h"

namespace server
{
    // Picks the next map and mode and takes the server into them. The rotation is one flat list in
    // which an entry with a zero mode mask closes a group; rotationpos marks the current entry,
    // and searches try its group before the rest of the list. Passed votes, forced changes and the
    // rotation itself all end in changemap, which replaces the match state in a fixed order: the
    // old match is wound up first, then the globals and items are set, then clients are told and
    // respawned. A non-zero intermission marks a match as over.
    growarray<rotationentry> maprotationlist;
    // rotationmodes gathers the modes named by entries without the wildcard bit; effectivemask
    // takes them away from the wildcard entries.
    int rotationpos = 0, rotationmodes = 0;
    VAR(lockmaprotation, 0, 0, 2);

    extern int serverbotbalance;

    namespace
    {
        // An invalid mode gives 0, which matches no mask, so a search for it finds nothing.
        int modebit(int mode) { return validmode(mode) ? 1 << (mode - firstgamemode) : 0; }
        bool inlist(int i) { return i >= 0 && i < maprotationlist.length; }
        const char *mapornew(const char *map) { return map[0] ? map : "[new map]"; }

        // The first entry of the group that entry i belongs to.
        int groupstart(int i)
        {
            while(i > 0 && maprotationlist[i - 1].modemask) i--;
            return i;
        }

        // A missing name on either side matches: an open entry takes any map, and an empty map
        // asks for any entry of the mode.
        bool fits(const rotationentry &e, int bit, const char *map)
        {
            return (effectivemask(e) & bit) && (!e.map[0] || !map[0] || !strcmp(e.map, map));
        }

        // The rotation's map for a vote or a forced change without a name:
        // false when the rotation has none for the mode.
        bool rotationmapfor(int mode, char *map)
        {
            int i = findrotationentry(mode, mapname);
            if(i < 0 && mapname[0]) i = findrotationentry(mode, "");
            if(i < 0) return false;
            copybounded(map, maprotationlist[i].map);
            return true;
        }

        // Goes by the mode passed in, so it has to be given the old mode before gamemode is
        // replaced.
        void stopdemos(int mode)
        {
            if(modehas(mode, modeflagdemo)) stopdemoplayback();
            else stopdemorecord();
        }
    }

    int effectivemask(const rotationentry &e)
    {
        // Worked out at lookup, so entries added after the wildcard one still count. If a wildcard
        // entry has mode bits 0111 and rotationmodes is 0010, 0101 is left.
        return e.modemask & wildcardmodebit ? e.modemask & ~rotationmodes : e.modemask;
    }

    // Returns an index, or -1 if nothing fits. The search runs from rotationpos to the end of its
    // group, then over the group's earlier entries, then over the whole list. With a group at 4 to
    // 7 and rotationpos 6, the order is 6, 7, 4, 5.
    int findrotationentry(int mode, const char *map)
    {
        int bit = modebit(mode);
        const growarray<rotationentry> &list = maprotationlist;
        // The clamp can give list.length itself; groupstart then looks only at the entry before
        // it.
        int start = clampvalue(rotationpos, 0, list.length);
        for(int i = start; i < list.length && list[i].modemask; i++)
            if(fits(list[i], bit, map)) return i;
        for(int i = groupstart(start); i < start; i++)
            if(fits(list[i], bit, map)) return i;
        int best = -1;
        for(int i = 0; i < list.length; i++)
        {
            if(!fits(list[i], bit, map)) continue;
            if(best < 0)
            {
                best = i;
                continue;
            }
            // A mask that is a subset of the best one's wins: 0010 replaces 0110, while 0011
            // against 0110 leaves the earlier entry. The masks are compared as stored, not as
            // effectivemask gives them.
            int mask = list[i].modemask, bestmask = list[best].modemask;
            // Prefer a named map to an open one, and an entry for fewer modes.
            if((mask == bestmask && list[i].map[0] && !list[best].map[0]) || (mask != bestmask && !(mask & ~bestmask)))
                best = i;
        }
        return best;
    }

    void nextrotationentry()
    {
        int pos = rotationpos + 1;
        // Wraps inside the group: with entries 0 to 2 and the closing entry at 3, position 2 steps
        // to 3, meets a zero mask and goes back to 0.
        if(!inlist(pos) || !maprotationlist[pos].modemask) pos = inlist(rotationpos) ? groupstart(rotationpos) : 0;
        rotationpos = pos;
    }

    // An entry left without a mode is refused, since a stored zero mask would end the group early.
    bool addrotationentry(int mask, const char *map)
    {
        // Only an edit mode can start from an empty map.
        if(!map[0])
            for(int m = firstgamemode; m <= lastgamemode; m++)
                if(!modehas(m, modeflagedit)) mask &= ~modebit(m);
        // The wildcard bit alone names no mode.
        if(!(mask & ~wildcardmodebit)) return false;
        if(!(mask & wildcardmodebit)) rotationmodes |= mask;
        rotationentry &e = maprotationlist.add();
        e.modemask = mask;
        copybounded(e.map, map, sizeof(e.map));
        return true;
    }

    static void maprotation(scriptvalue *args, int n)
    {
        // Arguments come in pairs of modes and maps; a last mode list without maps gives an open
        // entry.
        for(int k = 0; k < n; k += 2)
        {
            int mask = genmodemask(valuestr(args[k]));
            const char *maps = k + 1 < n ? valuestr(args[k + 1]) : "";
            growarray<char *> names;
            explodelist(maps, names);
            if(names.empty()) addrotationentry(mask, "");
            for(char *name : names)
            {
                addrotationentry(mask, name);
                // The strings from explodelist are released here; the entry holds its own copy of
                // the name.
                deletearray(name);
            }
        }
        // Closes the group, so the next call starts a new one. Testing the last mask avoids a
        // second closing entry when this call added nothing.
        if(!maprotationlist.empty() && maprotationlist.last().modemask) maprotationlist.add() = rotationentry();
    }
    COMMANDN(maprotation, maprotation, "ss2V");

    // rotationmodes has to go with the list, or the old entries would keep narrowing new wildcard
    // ones.
    static void maprotationreset()
    {
        maprotationlist.setlength(0);
        rotationpos = 0;
        rotationmodes = 0;
    }
    COMMANDN(maprotationreset, maprotationreset, "");

    // Once intermission is set, further calls return at once, so the end of the match is announced
    // a single time.
    void checkmatchend()
    {
        if(gametime < timelimit || intermission) return;
        sendformatted(-1, channelmessages, "ri2", msgtimeleft, 0);
        if(gamespeed != 100)
        {
            gamespeed = 100;
            sendformatted(-1, channelmessages, "ri3", msggamespeed, 100, -1);
        }
        intermission = gametime + 10000;
    }

    // Pulls timelimit down to the current time so that the test in checkmatchend passes; a limit
    // already lower stays.
    void forceintermission()
    {
        timelimit = minimum(timelimit, gametime);
        checkmatchend();
    }

    // Without next, the entry at rotationpos is loaded as it stands. With it, the position is
    // first worked out from the map being played, which a vote may have taken away from
    // rotationpos.
    void rotatemap(bool next)
    {
        if(!inlist(rotationpos))
        {
            changemap("", 1);
            return;
        }
        if(next)
        {
            int pos = findrotationentry(gamemode, mapname);
            if(pos < 0)
            {
                // The current map is not in the rotation: take an entry for this mode, or else the
                // start of the list. That entry itself is played, with no step past it.
                pos = mapname[0] ? findrotationentry(gamemode, "") : 0;
                if(pos < 0) pos = 0;
            }
            else
            {
                pos++;
                // pos - 1 is the entry just found, so the wrap stays in its group.
                if(!inlist(pos) || !maprotationlist[pos].modemask) pos = groupstart(pos - 1);
            }
            rotationpos = pos;
        }
        const rotationentry &e = maprotationlist[rotationpos];
        int mask = effectivemask(e), mode = gamemode;
        // The running mode is kept if the entry allows it; otherwise the lowest mode the entry
        // allows is taken.
        if(!(mask & modebit(mode)))
            for(int m = firstgamemode; m <= lastgamemode; m++)
                if(mask & modebit(m))
                {
                    mode = m;
                    break;
                }
        fixedstring map;
        copybounded(map, e.map);
        changemap(map, mode);
    }

    // A local player, or a privileged one while mastermode is above 0, changes the map at once;
    // any other accepted vote is stored and tallied.
    void onmapvote(const char *map, int mode, int voter)
    {
        servplayer *ci = playerbynumber(voter);
        if(!ci) return;
        if(ci->playstate == statespectator && !ci->privilege && !ci->islocal) return;
        if(!validmode(mode) || (!ci->islocal && modehas(mode, modeflaglocal))) return;
        fixedstring name;
        copybounded(name, map);
        // Filling in the name before the lock check lets a nameless vote through the lock, because
        // the name then comes from the rotation.
        if(!name[0] && !modehas(mode, modeflagedit) && !rotationmapfor(mode, name)) return;
        // At 1 the lock yields to privmaster, at 2 only to privadmin; a pair that the rotation
        // lists needs no privilege.
        if(lockmaprotation && !ci->islocal && ci->privilege < (lockmaprotation > 1 ? privadmin : privmaster) &&
           findrotationentry(mode, name) < 0)
        {
            // The answer to a bot's vote goes to the client that hosts it.
            int to = ci->isbot() ? ci->hostnumber : ci->clientnumber;
            if(to >= 0) sendformatted(to, channelmessages, "ris", msgservertext, "This server has locked the map rotation.");
            return;
        }
        copybounded(ci->votedmap, name);
        ci->votedmode = mode;
        if(!ci->islocal && (!ci->privilege || mastermode <= 0))
        {
            broadcasttext("%s suggests %s on map %s (select map to vote)", displayname(ci), modename(mode), mapornew(name));
            tallyvotes(false);
            return;
        }
        if(demorecording()) stopdemorecord();
        if(!ci->islocal || hasremoteclients())
            broadcasttext("%s forced %s on map %s", displayname(ci), modename(mode), mapornew(name));
        changemap(name, mode);
    }

    void tallyvotes(bool force)
    {
        struct votecount
        {
            const char *map;
            int mode, count;
        };
        growarray<votecount> counts;
        int total = 0;
        for(const servplayer *ci : servplayers)
        {
            if(ci->isbot() || (ci->playstate == statespectator && !ci->privilege && !ci->islocal)) continue;
            // Players who have not voted count too, so the majority is one of everyone able to
            // vote: with 4 players half is 2 and 3 votes are needed, with 5 players also 3.
            total++;
            if(!validmode(ci->votedmode)) continue;
            votecount *found = nullptr;
            for(votecount &v : counts)
                if(v.mode == ci->votedmode && !strcmp(v.map, ci->votedmap)) found = &v;
            if(found) found->count++;
            else counts.add({ci->votedmap, ci->votedmode, 1});
        }
        const votecount *best = nullptr;
        for(const votecount &v : counts)
            if(!best || v.count > best->count || (v.count == best->count && (nextrandom() & 1))) best = &v;
        int half = total / 2;
        // With force no majority is needed, but the leading pair must have at least two votes;
        // otherwise the rotation moves on.
        if(!force && (!best || best->count <= half)) return;
        if(demorecording()) stopdemorecord();
        if(best && best->count > (force ? 1 : half))
        {
            sendservertext(force ? "vote passed by default" : "vote passed by majority");
            // The map change clears the votes the pair points into.
            fixedstring map;
            copybounded(map, best->map);
            changemap(map, best->mode);
        }
        else rotatemap(true);
    }

    bool itemallowed(int type)
    {
        if(!isitemtype(type) || m_noitems(gamemode)) return false;
        // Relies on the order of the item types: in modes without ammo only those from enthealth
        // upwards remain.
        return !(modeflags(gamemode) & modeflagnoammo) || type >= enthealth;
    }

    // index is the entity's place in the map's list, so skipped places are filled with default
    // items to keep both lists aligned.
    void prepareitem(int index, int type)
    {
        if(index < 0 || index >= maxserveritems) return;
        while(serveritems.length <= index) serveritems.add() = serveritem();
        serveritem &it = serveritems[index];
        it = serveritem();
        it.type = type;
        if(!itemallowed(type)) return;
        it.spawned = true;
        // In local modes each allowed item is there from the start; elsewhere the kinds tested
        // below first wait out a respawn delay.
        if(!validmode(gamemode) || modehas(gamemode, modeflaglocal)) return;
        if(type == enthealthboost || type == entquaddamage ||
           ((type == entgreenarmour || type == entyellowarmour) && !modehas(gamemode, modeflagclassicsp)))
        {
            it.spawned = false;
            it.respawntime = itemrespawndelay(type);
        }
    }

    // waitingforitems is lowered only once the map's entities have been read; edit modes, a
    // nameless map and an unreadable file leave it set.
    void loadmapitems()
    {
        waitingforitems = true;
        servmapcrc = 0;
        servmapentities.setlength(0);
        serveritems.setlength(0);
        if(modehas(gamemode, modeflagedit) || !mapname[0]) return;
        copybounded(servmapname, mapname);
        if(!readmapents()) return;
        for(int i = 0; i < servmapentities.length; i++)
            if(itemallowed(servmapentities[i].type)) prepareitem(i, servmapentities[i].type);
        waitingforitems = false;
    }

    void changemap(const char *map, int mode)
    {
        // The steps down to resetmodestate still act on the old match, so they must come before
        // gamemode and activemode are replaced.
        stopdemos(gamemode);
        if(gamepaused)
        {
            gamepaused = false;
            sendformatted(-1, channelmessages, "ri3", msgpausegame, 0, -1);
        }
        if(gamespeed != 100)
        {
            gamespeed = 100;
            sendformatted(-1, channelmessages, "ri3", msggamespeed, 100, -1);
        }
        if(activemode) activemode->resetmodestate();
        clearbots();

        // Play time is counted up to the end of the old match's clock.
        int oldtime = gametime;
        gamemode = mode;
        gametime = 0;
        // Flag 0x800 would mark a long match; no mode of the table has it.
        timelimit = modeflags(mode) & 0x800 ? 900000 : 600000;
        intermission = 0;
        speedcheckdue = 0;
        // The name passes through a local copy, so map may point at mapname itself.
        fixedstring name;
        copybounded(name, map);
        copybounded(mapname, name, sizeof(mapname));

        // Works from the new gamemode and mapname, so both must be set by now.
        loadmapitems();
        savedscores.setlength(0);
        clearteamkills();
        // A player who started at 120000 in a match stopped at 600000 gains 480000; playstart
        // moves to the new clock further down.
        for(servplayer *ci : servplayers) ci->playtime += oldtime - ci->playstart;

        bool localonly = !validmode(mode) || modehas(mode, modeflaglocal);
        if(localonly)
        {
            // Dropping takes a client off its list, so collect first.
            growarray<int> remote;
            for(const growarray<servplayer *> *list : {&servplayers, &connectingplayers})
                for(const servplayer *ci : *list)
                    if(!ci->isbot() && !ci->islocal) remote.add(ci->clientnumber);
            for(int cn : remote) dropclient(cn, disconnectlocalmode);
        }

        sendformatted(-1, channelmessages, "risii", msgmapchange, mapname, gamemode, 1);
        clearteamscores();
        if(m_teammode(gamemode)) autoteam();
        activemode = servmodefor(gamemode);
        if(validmode(gamemode) && timedmatch() && mapname[0])
        {
            // Whole seconds, but at least 1 while the match runs, since 0 is what checkmatchend
            // sends for its end.
            int left = gametime >= timelimit || intermission ? 0 : maximum((timelimit - gametime) / 1000, 1);
            sendformatted(-1, channelmessages, "ri2", msgtimeleft, left);
        }
        for(servplayer *ci : servplayers)
        {
            ci->resetgame();
            ci->playstart = gametime;
            if(!localonly && ci->playstate != statespectator) sendspawnstate(ci);
        }

        botrefresh = true;
        bool override = false;
        // The server's own bot balance setting comes back only when no local or privileged person
        // is present.
        for(const servplayer *ci : servplayers) override |= !ci->isbot() && (ci->islocal || ci->privilege);
        if(!override && botbalance != (serverbotbalance != 0))
        {
            botbalance = serverbotbalance != 0;
            broadcasttext("bot team balancing is now %s", botbalance ? "enabled" : "disabled");
        }

        if(modehas(gamemode, modeflagdemo))
        {
            if(!servplayers.empty()) startdemoplayback();
        }
        else if(demonextmatch)
        {
            // The request is used up by this change, even if the new mode is one that is not
            // recorded.
            demonextmatch = false;
            if(!modehas(gamemode, modeflaglocal) && !modehas(gamemode, modeflagedit)) startdemorecord();
        }
        if(activemode) activemode->loadmapspots();
    }

    // The voting rules and the rotation lock of onmapvote do not apply here. If the rotation has
    // no map to fill in for an empty name, the current map goes on with its demo already stopped.
    void forcemap(const char *map, int mode)
    {
        stopdemos(gamemode);
        fixedstring name;
        copybounded(name, map);
        if(!name[0] && !modehas(mode, modeflagedit) && !rotationmapfor(mode, name)) return;
        if(hasremoteclients())
            broadcasttext("local player forced %s on map %s", modename(mode), mapornew(name));
        changemap(name, mode);
    }
}
