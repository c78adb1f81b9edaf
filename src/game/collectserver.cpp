// Collect on the server.
#include "game/collectmode.h"
#include "game/flagscores.h"

#include <climits>
#include <cstring>

#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/serverlog.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "shared/packing.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "shell/serverwindow.h"
#include "world/entities.h"
#include "world/mapfile.h"

namespace server
{
    // Decides pickups, deliveries, steals and expiry of skulls in a collect match and announces
    // the results to the clients. Client requests enter through readcollectmessage, while deaths,
    // departures, map loads and updates arrive through the servmode overrides. Both work on the
    // same lists of bases and skulls, the two scores and each player's tokens count. The bases
    // must be settled first, from the map's entities or from one accepted client list: while
    // awaitingbases is set, drops, pickups, deliveries, steals and expiry do nothing.
    collectservmode collectmode;

    namespace
    {
        struct registration
        {
            // Runs during static initialization; collectmode is defined earlier in the same
            // source, so it is constructed before its address is stored.
            registration()
            {
                servmodeobjects[collectmodeobject] = &collectmode;
                modemessagereaders[collectmodeobject] = readcollectmessage;
            }
        } registered;

        // Positions travel as sixteenths of a unit; negatives read as 0.
        float readcoord(bytebuf &p)
        {
            // A sent 40 becomes 2.5 units.
            int v = p.unpackint();
            return v < 0 ? 0.0f : v / 16.0f;
        }

        void packpos(packetwriter &p, const vec3f &o)
        {
            p.packint(packedcoord(o.x));
            p.packint(packedcoord(o.y));
            p.packint(packedcoord(o.z));
        }

        void sendpacket(packetwriter &p) { sendpackettoclients(-1, channelmessages, p.finishpacket()); }

        // An empty team name counts as not playing, even for a living player.
        bool playing(const servplayer *ci) { return ci->playstate == statealive && ci->team[0]; }
    }

    // Leaves awaitingbases and the players' tokens alone; callers set the flag themselves.
    // takenids has to go together with nextid, since ids start again at 1 and an old entry would
    // match a new skull.
    void collectservmode::clearall()
    {
        bases.setlength(0);
        tokens.setlength(0);
        takenids.setlength(0);
        scores[0] = scores[1] = 0;
        nextid = 0;
    }

    int collectservmode::findtoken(int id) const
    {
        for(int i = 0; i < tokens.length; i++)
            if(tokens[i].id == id) return i;
        return -1;
    }

    // Needs a valid index. The order of the list changes and a reference to slot i no longer means
    // the removed skull, so callers read its fields first. Loops that remove run downwards: the
    // skull moved into slot i has then already been visited.
    void collectservmode::removetoken(int i)
    {
        tokens[i] = tokens[tokens.length - 1];
        tokens.setlength(tokens.length - 1);
    }

    bool collectservmode::addbase(int i, const vec3f &o, int team)
    {
        if(i < 0 || i >= maxbases) return false;
        // Fills the gap up to i with team 0 bases, which deposittokens refuses. Adding base 2 to
        // an empty list creates 0, 1 and 2.
        while(bases.length <= i)
        {
            servcollectbase &b = bases.add();
            b = servcollectbase();
            b.index = bases.length - 1;
        }
        servcollectbase &b = bases[i];
        b.index = i;
        b.team = team;
        b.o = o;
        b.lastactivity = 0;
        return true;
    }

    servcollecttoken &collectservmode::addtoken(const vec3f &o, int yaw, int team, int dropper)
    {
        servcollecttoken &t = tokens.add();
        t = servcollecttoken();
        // Ids rise with each skull, starting at 1 after clearall, and stay positive, which leaves
        // -1 free to end id lists in messages.
        nextid = nextid + 1 < 0 ? 1 : nextid + 1;
        t.id = nextid;
        t.team = team;
        t.droptime = gametime;
        t.o = o;
        t.yaw = yaw;
        t.dropper = dropper;
        return t;
    }

    void collectservmode::resetmodestate()
    {
        clearall();
        awaitingbases = true;
    }

    void collectservmode::clearmapspots()
    {
        clearall();
        // With no bases and no waiting, a client's base list is ignored until loadmapspots or
        // resetmodestate sets the flag again.
        awaitingbases = false;
    }

    void collectservmode::loadmapspots()
    {
        clearall();
        awaitingbases = true;
        // Without the map's own entities the first accepted base list serves.
        if(strcmp(servmapname, mapname) || servmapentities.empty()) return;
        for(const storedent &e : servmapentities)
        {
            if(e.type != entflag || (e.attr2 != 1 && e.attr2 != 2)) continue;
            // Using the current length as index numbers the bases without gaps, in entity order;
            // addbase refuses the 21st, which ends the loop.
            if(!addbase(bases.length, e.o, e.attr2)) break;
        }
        // Holds even when the map has no usable flag: its entities are the authority and no client
        // list is taken.
        awaitingbases = false;
    }

    // Consumes the entries even when they are not used, so that the buffer stands at the next
    // message afterwards. The overread test stops a count larger than the data from looping on.
    void collectservmode::readbasespots(bytebuf &p, bool accept)
    {
        int count = p.unpackint();
        bool use = accept && awaitingbases;
        for(int i = 0; i < count && !p.overread(); i++)
        {
            int team = p.unpackint();
            vec3f o;
            o.x = readcoord(p);
            o.y = readcoord(p);
            o.z = readcoord(p);
            if(p.overread()) break;
            if(use && i < maxbases) addbase(i, o, team);
        }
        // The first accepted list settles the matter whatever it held; later ones are read and
        // dropped.
        if(accept) awaitingbases = false;
    }

    int collectservmode::teamscoreof(const char *team) const { return flagteamscore(scores, team); }

    void collectservmode::listteamscores(growarray<teamscore> &list) const { listflagteamscores(scores, list); }

    bool collectservmode::mayswitchteam(servplayer *ci, const char *oldteam, const char *newteam)
    {
        (void)ci;
        (void)oldteam;
        // Index 0 has no score in scoreof and no sign to tell own skulls from carried ones, so
        // such a team is refused.
        return flagteamindex(newteam) != 0;
    }

    bool collectservmode::mayspawn(servplayer *ci, bool connecting)
    {
        if(connecting || !ci->deathtime) return true;
        // Counts the current frame as already passed: after a death at 10000, a 10 ms frame at
        // 14990 gives 5000 and allows the spawn.
        return gametime + framestep - ci->deathtime >= respawnwait;
    }

    void collectservmode::ondied(servplayer *victim, servplayer *actor)
    {
        // Suicide, a death without an actor and a teammate's kill in a team mode all withhold the
        // carried skulls, so they cannot be used to hand skulls over.
        bool onlyown = !actor || actor == victim ||
                       (validmode(gamemode) && m_teammode(gamemode) && !strcmp(actor->team, victim->team));
        droptokens(victim, onlyown);
    }

    void collectservmode::droptokens(servplayer *ci, bool onlyown)
    {
        if(awaitingbases) return;
        // The clamp bounds a drop to six skulls, one own and five carried.
        int t = flagteamindex(ci->team), extra = onlyown ? 0 : clampvalue(ci->tokens, 0, int(maxcarried));
        int n = extra + 1;
        packetwriter p(5000, ENET_PACKET_FLAG_RELIABLE);
        // Each dropper keeps at most five lying skulls of its own team and
        // five of others, the newest.
        int own = 1, other = extra;
        bool pruned = false;
        for(int i = tokens.length - 1; i >= 0; i--)
        {
            servcollecttoken &k = tokens[i];
            if(k.dropper != ci->clientnumber) continue;
            // The counters start with the skulls about to be dropped. With five own skulls lying,
            // own goes from 1 to 6 and the fifth one visited is removed, leaving four plus the new
            // one.
            int &count = k.team == t ? own : other;
            if(++count <= maxlying) continue;
            if(!pruned)
            {
                // Written at the first removal only, so no empty expiry list is sent; it precedes
                // the drop message in the same packet.
                p.packint(msgexpiretokens);
                pruned = true;
            }
            // The id must be packed before removetoken, which may put another skull into the slot
            // k refers to.
            p.packint(k.id);
            removetoken(i);
        }
        if(pruned) p.packint(-1);
        p.packint(msgdroptokens);
        p.packint(ci->clientnumber);
        packpos(p, ci->lastpos);
        int r = randombelow(360);
        for(int j = 0; j < n; j++)
        {
            // Spreads the skulls evenly from a random angle; the yaw is not wrapped, so three
            // skulls from 350 get 350, 470 and 590. The first is the player's own, the others
            // carry the negative team: a team 1 player with two carried drops 1, -1, -1.
            servcollecttoken &k = addtoken(ci->lastpos, j * 360 / n + r, j ? -t : t, ci->clientnumber);
            p.packint(k.id);
            p.packint(k.team);
            p.packint(k.yaw);
        }
        p.packint(-1);
        sendpacket(p);
        // Also discards carried skulls that onlyown kept from being placed.
        ci->tokens = 0;
    }

    void collectservmode::taketoken(servplayer *ci, int id)
    {
        if(awaitingbases || !playing(ci)) return;
        int i = findtoken(id);
        if(i < 0)
        {
            // Taken a moment ago by someone else: the answer corrects this
            // client's view without a second pickup.
            if(takenids.find(id) >= 0)
                sendformatted(-1, channelmessages, "ri4", msgtaketoken, ci->clientnumber, id, ci->tokens);
            return;
        }
        int c = flagteamindex(ci->team), s = tokens[i].team;
        // For a team 1 player, 2 (an enemy's skull) and -1 (one a teammate carried) raise the
        // count; 1 and -2 do not. The skull is removed in every case, also when the player already
        // carries five.
        if(s != c && (s > 0 || -s == c) && ci->tokens < maxcarried) ci->tokens++;
        removetoken(i);
        // Drops the oldest id first, so the list holds the latest 64.
        if(takenids.length >= maxtakenids) takenids.remove(0);
        takenids.add(id);
        sendformatted(-1, channelmessages, "ri4", msgtaketoken, ci->clientnumber, id, ci->tokens);
    }

    void collectservmode::deposittokens(servplayer *ci, int i)
    {
        if(awaitingbases || i < 0 || i >= bases.length || !playing(ci)) return;
        servcollectbase &b = bases[i];
        int t = flagteamindex(ci->team);
        // Refuses the player's own base as well as gap fillers and odd teams from a client's list.
        if((b.team != 1 && b.team != 2) || b.team == t) return;
        if(ci->tokens > 0)
        {
            int k = ci->tokens;
            // Deliveries need no wait themselves, but each one holds off steals at this base for
            // another 5000 ms.
            b.lastactivity = gametime;
            ci->flags += k;
            int *score = scoreof(t), sent = 0;
            if(score) sent = *score += k;
            sendformatted(-1, channelmessages, "ri7", msgdeposittokens, ci->clientnumber, i, k, t, sent, ci->flags);
            if(dedicatedserver)
                serverlog("%s (%s) delivered %d %s, team score %d", ci->name, ci->team, k, k == 1 ? "skull" : "skulls",
                          sent);
            ci->tokens = 0;
            if(sent >= scorelimit)
            {
                // Pulls the time limit to now, never later, so that checkmatchend finds the time
                // used up. The score may pass the limit: 48 plus 5 is 53.
                if(gametime < timelimit) timelimit = gametime;
                checkmatchend();
            }
            return;
        }
        int *basescore = scoreof(b.team);
        // After activity at 20000 the next steal is possible from 25000. Requiring a positive
        // score keeps it from falling below 0.
        if(gametime < b.lastactivity + stealwait || !basescore || *basescore <= 0) return;
        int stolen = 0;
        // Stolen skulls carry ~i as dropper, so base 0 is -1 and base 3 is -4; this counts those
        // still lying from this base.
        for(const servcollecttoken &k : tokens) stolen += k.dropper == ~i;
        if(stolen >= stolenlimit) return;
        b.lastactivity = gametime;
        --*basescore;
        // The stealer's own count stays at 0. As the skull has the stealer's team, taketoken
        // credits it only to the other side.
        servcollecttoken &k = addtoken(b.o, randombelow(360), t, ~i);
        sendformatted(-1, channelmessages, "ri9i3", msgstealtokens, ci->clientnumber, t, i, b.team, *basescore,
                      packedcoord(b.o.x), packedcoord(b.o.y), packedcoord(b.o.z), k.id, k.yaw, -1);
    }

    void collectservmode::leaveplay(servplayer *ci, bool disconnecting)
    {
        // Carried skulls vanish here without being dropped.
        ci->tokens = 0;
        if(!disconnecting) return;
        int t = flagteamindex(ci->team), own = 0, other = 0;
        growarray<int> removed;
        for(int i = tokens.length - 1; i >= 0; i--)
        {
            servcollecttoken &k = tokens[i];
            // Detaches the skull from the client number, so a later client with that number does
            // not have it counted against its own limit.
            if(k.dropper == ci->clientnumber) k.dropper = INT_MIN;
            if(k.dropper != INT_MIN) continue;
            // Counts the skulls of everyone who has gone, split by the leaving player's team, so
            // at most 15 of that team and 15 others remain.
            int &count = k.team == t ? own : other;
            if(++count <= maxorphans) continue;
            removed.add(k.id);
            removetoken(i);
        }
        if(removed.empty()) return;
        removed.add(-1);
        sendformatted(-1, channelmessages, "riv", msgexpiretokens, removed.length, removed.buf);
    }

    void collectservmode::updatemode()
    {
        if(!matchrunning() || awaitingbases) return;
        growarray<int> removed;
        for(int i = tokens.length - 1; i >= 0; i--)
        {
            // A skull from 3000 goes at 13000, stolen ones included. Expired ids do not enter
            // takenids, so a late touch of one gets no answer.
            if(gametime - tokens[i].droptime < expiretime) continue;
            removed.add(tokens[i].id);
            removetoken(i);
        }
        if(removed.empty()) return;
        removed.add(-1);
        sendformatted(-1, channelmessages, "riv", msgexpiretokens, removed.length, removed.buf);
    }

    void collectservmode::writewelcomestate(servplayer *ci, packetwriter &p, bool connecting)
    {
        (void)ci;
        (void)connecting;
        p.packint(msgtokenlist);
        p.packint(scores[0]);
        p.packint(scores[1]);
        // The skulls are preceded by their count, while the carriers after them are pairs ended by
        // -1. Dead players and those carrying nothing are left out.
        p.packint(tokens.length);
        for(const servcollecttoken &k : tokens)
        {
            p.packint(k.id);
            p.packint(k.team);
            p.packint(k.yaw);
            packpos(p, k.o);
        }
        for(const servplayer *q : servplayers)
        {
            if(q->playstate != statealive || q->tokens <= 0) continue;
            p.packint(q->clientnumber);
            p.packint(q->tokens);
        }
        p.packint(-1);
    }

    void readcollectmessage(servplayer *ci, int type, bytebuf &p, bool act)
    {
        // The operands are read before act is looked at, so a refused request still leaves the
        // buffer at the next message.
        switch(type)
        {
            case msgtokenlist:
                // Only the local or a privileged client on the server's map
                // may say where the bases stand.
                collectmode.readbasespots(p, act && !strcmp(ci->reportedmap, mapname) &&
                                                 (ci->islocal || hasprivilege(ci, privmaster)));
                break;
            case msgtaketoken:
            {
                int id = p.unpackint();
                if(act && !p.overread()) collectmode.taketoken(ci, id);
                break;
            }
            case msgdeposittokens:
            {
                int i = p.unpackint();
                if(act && !p.overread()) collectmode.deposittokens(ci, i);
                break;
            }
        }
    }
}
