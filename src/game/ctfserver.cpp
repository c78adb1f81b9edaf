// Capture-the-flag, protect and hold on the server.
#include "game/ctfmode.h"
#include "game/flagscores.h"

#include <cstring>

#include "net/damage.h"
#include "net/gameserver.h"
#include "net/joining.h"
#include "net/messages.h"
#include "net/privileges.h"
#include "net/server.h"
#include "net/serverlog.h"
#include "net/servplayer.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "shell/serverwindow.h"
#include "world/entities.h"
#include "world/mapfile.h"

namespace server
{
    ctfservmode ctfmode;

    namespace
    {
        // Built during static initialisation, after ctfmode because that is defined above it, so
        // the mode's object and message reader are in their tables before main starts.
        struct registration
        {
            registration()
            {
                servmodeobjects[ctfmodeobject] = &ctfmode;
                modemessagereaders[ctfmodeobject] = readctfmessage;
            }
        } registered;

        // The mode number is checked first, so the flag test is not applied to a number outside
        // the known modes.
        bool protect() { return validmode(gamemode) && m_protect(gamemode); }
        bool hold() { return validmode(gamemode) && m_hold(gamemode); }

        int teamindex(const char *team) { return flagteamindex(team); }

        // Positions travel as sixteenths of a unit; negatives read as 0.
        float readcoord(bytebuf &p)
        {
            int v = p.unpackint();
            return v < 0 ? 0.0f : v / 16.0f;
        }
    }

    void ctfservmode::clearflags()
    {
        holdspots.setlength(0);
        flags.setlength(0);
        scores[0] = scores[1] = 0;
    }

    void ctfservmode::forgetdropper(const servplayer *ci)
    {
        for(servflag &f : flags)
        {
            if(f.dropper != ci->clientnumber) continue;
            f.dropper = -1;
            f.dropcount = 0;
        }
    }

    // The drop has to come first: it names the leaver as dropper, and forgetdropper then wipes
    // that. Otherwise a later client given the same number could inherit the bar on taking the
    // flag.
    void ctfservmode::leaveplay(servplayer *ci, bool disconnecting)
    {
        (void)disconnecting;
        dropcarriedflags(ci, nullptr);
        forgetdropper(ci);
    }

    // Protect without efficiency has no wait. Elsewhere a client that has died waits 5000 ms less
    // one framestep: dead at 10000 with a framestep of 25, it may spawn from 14975. A deathtime of
    // 0 means no wait.
    bool ctfservmode::mayspawn(servplayer *ci, bool connecting)
    {
        if(protect() && !m_efficiency(gamemode)) return true;
        if(connecting || !ci->deathtime) return true;
        return gametime - ci->deathtime + framestep >= respawnwait;
    }

    // A killer is passed on only for a team kill by someone else, with the penalty switched on.
    // The flag then names the killer as dropper, so forgetting the victim afterwards leaves the
    // killer's bar in place while the victim may retake the flag after an ordinary death.
    void ctfservmode::ondied(servplayer *victim, servplayer *actor)
    {
        servplayer *killer = nullptr;
        if(ctftkpenalty && validmode(gamemode) && m_teammode(gamemode) && actor && actor != victim &&
           !strcmp(actor->team, victim->team))
            killer = actor;
        dropcarriedflags(victim, killer);
        forgetdropper(victim);
    }

    bool ctfservmode::mayswitchteam(servplayer *ci, const char *oldteam, const char *newteam)
    {
        (void)ci;
        (void)oldteam;
        return teamindex(newteam) != 0;
    }

    void ctfservmode::onteamswitch(servplayer *ci, const char *oldteam, const char *newteam)
    {
        (void)oldteam;
        (void)newteam;
        // Whether a flag may be carried depends on the team, so none may be kept across a switch.
        dropcarriedflags(ci, nullptr);
    }

    // Entries vary in length, and a reader must follow the same tests: a carried flag takes four
    // values, one at its spawn five, a dropped one eight.
    void ctfservmode::writewelcomestate(servplayer *ci, packetwriter &p, bool connecting)
    {
        (void)ci;
        (void)connecting;
        p.packint(msgflaglist);
        p.packint(scores[0]);
        p.packint(scores[1]);
        p.packint(flags.length);
        for(const servflag &f : flags)
        {
            p.packint(f.version);
            p.packint(f.spawnindex);
            p.packint(f.owner);
            p.packint(f.hiddensince ? 1 : 0);
            // A carried flag can still hold the droptime of its last drop, so the owner is tested
            // before it.
            if(f.owner >= 0) continue;
            p.packint(f.droptime ? 1 : 0);
            if(!f.droptime) continue;
            // The drop place was stored from whole sixteenths, so this gives back the same
            // integers: 100.5 is sent as 1608.
            p.packint(int(f.droploc.x * 16));
            p.packint(int(f.droploc.y * 16));
            p.packint(int(f.droploc.z * 16));
        }
    }

    void ctfservmode::resetmodestate()
    {
        clearflags();
        // While this is set, claims, drops and timers do nothing; loadmapspots or an accepted
        // client list ends the wait.
        awaitingspots = true;
    }

    void ctfservmode::clearmapspots()
    {
        clearflags();
        // Unlike a reset, this leaves the mode without flags and refuses client lists as well.
        awaitingspots = false;
    }

    void ctfservmode::loadmapspots()
    {
        clearflags();
        awaitingspots = true;
        // Without the map's own entities the first accepted spot list serves.
        if(strcmp(servmapname, mapname) || servmapentities.empty()) return;
        if(hold())
        {
            for(const storedent &e : servmapentities)
                if(e.type == entbase && !addholdspot(e.o)) break;
            makeholdflag();
        }
        else
        {
            for(const storedent &e : servmapentities)
            {
                if(e.type != entflag || (e.attr2 != 1 && e.attr2 != 2)) continue;
                // Flags are numbered in the order of the accepted entities, up to 20. In protect
                // they start hidden, and updatemode shows them after hidetime.
                if(!putflag(flags.length, e.o, e.attr2, protect() ? gametime : 0)) break;
            }
        }
        // Reached even if no entity suited, so client lists are then refused.
        awaitingspots = false;
    }

    int ctfservmode::teamscoreof(const char *team) const { return flagteamscore(scores, team); }

    void ctfservmode::listteamscores(growarray<teamscore> &list) const { listflagteamscores(scores, list); }

    bool ctfservmode::putflag(int i, const vec3f &o, int team, int hiddensince)
    {
        if(i < 0 || i >= maxflags) return false;
        // Skipped indexes are filled with default flags of team 0, which claimflag refuses outside
        // hold. Index 2 on an empty list creates 0, 1 and 2.
        while(flags.length <= i)
        {
            servflag &f = flags.add();
            f = servflag();
            f.index = flags.length - 1;
        }
        servflag &f = flags[i];
        f = servflag();
        f.index = i;
        f.spawnloc = o;
        f.team = team;
        f.hiddensince = hiddensince;
        return true;
    }

    bool ctfservmode::addholdspot(const vec3f &o)
    {
        if(holdspots.length >= maxholdspots) return false;
        holdspots.add(o);
        return true;
    }

    // Up to four draws look for a spot other than the present one; if all four repeat it, the flag
    // stays. With two spots and even draws that happens once in 16. A new flag at -1 accepts the
    // first draw.
    void ctfservmode::moveholdflag(servflag &f)
    {
        if(holdspots.empty()) return;
        int spot = f.spawnindex;
        for(int tries = 0; tries < 4; tries++)
        {
            spot = randombelow(holdspots.length);
            if(spot != f.spawnindex) break;
        }
        f.spawnindex = spot;
    }

    void ctfservmode::makeholdflag()
    {
        // Existing flags stop a second call from replacing the hold flag and restarting its
        // version.
        if(!hold() || holdspots.empty() || !flags.empty()) return;
        // The zero position is a filler: in hold the place is given by spawnindex, chosen next and
        // before the announcement that carries it.
        putflag(0, vec3f(0, 0, 0), 0, 0);
        servflag &f = flags[0];
        moveholdflag(f);
        f.version++;
        sendformatted(-1, channelmessages, "ri6", msgresetflag, 0, f.version, f.spawnindex, 0, 0);
    }

    // The entries are read even when unused, so that whatever follows in the buffer is still read
    // from the right place. The overread tests end the loop when the data runs out, however large
    // the count, and keep a truncated entry from being stored.
    void ctfservmode::readflagspots(bytebuf &p, bool accept)
    {
        int count = p.unpackint();
        bool use = accept && awaitingspots;
        for(int i = 0; i < count && !p.overread(); i++)
        {
            int team = p.unpackint();
            vec3f o;
            o.x = readcoord(p);
            o.y = readcoord(p);
            o.z = readcoord(p);
            if(p.overread()) break;
            if(!use) continue;
            // Spots past the hold limit are refused by addholdspot, and flags past index 19 are
            // skipped, while reading goes on.
            if(hold()) addholdspot(o);
            else if(i < maxflags) putflag(i, o, team, protect() ? gametime : 0);
        }
        if(!use) return;
        if(hold()) makeholdflag();
        awaitingspots = false;
    }

    void ctfservmode::claimflag(servplayer *ci, int i, int version)
    {
        if(awaitingspots || !flags.inrange(i) || ci->playstate != statealive || !ci->team[0]) return;
        servflag &f = flags[i];
        // A hold flag needs a spot; in the other variants the flag must belong to a team, which
        // rules out fillers.
        if(hold() ? f.spawnindex < 0 : f.team != 1 && f.team != 2) return;
        if(f.owner >= 0 || f.version != version) return;
        // A player may retake its own drop once: the first retake raises dropcount to 1, so after
        // a second drop it is refused until someone else takes the flag or it is reset. After a
        // team kill the count is already above zero, so the killer is refused at once.
        if(f.droptime && f.dropper == ci->clientnumber && f.dropcount > 0) return;
        int message = msgtakeflag;
        // True when touching the flag does not pick it up. In capture-the-flag that is the own
        // flag (false != true), in protect the enemy's (true != false). The hold flag can be taken
        // by either team.
        if(!hold() && protect() != (f.team == teamindex(ci->team)))
        {
            if(!protect())
            {
                if(f.droptime)
                {
                    // The own flag lying dropped goes home.
                    f.droptime = f.dropcount = 0;
                    f.owner = -1;
                    message = msgreturnflag;
                }
                else
                {
                    // At home: scores when the client brings an enemy flag.
                    for(const servflag &carried : flags)
                        if(carried.owner == ci->clientnumber)
                        {
                            awardflagscore(ci, i, carried.index);
                            return;
                        }
                    return;
                }
            }
            else
            {
                // Touching the enemy flag in protect scores on the spot, but not while it is
                // hidden. The score hides it again, which spaces out the points.
                if(!f.hiddensince) awardflagscore(ci, i, -1);
                return;
            }
        }
        else
        {
            // A client carries one flag at a time.
            for(const servflag &carried : flags)
                if(carried.owner == ci->clientnumber) return;
            f.owner = ci->clientnumber;
            f.owntime = gametime;
            if(f.dropper == ci->clientnumber)
            {
                // teamkilldrop is the largest int, so adding one would overflow.
                if(f.dropcount != teamkilldrop) f.dropcount++;
            }
            else f.dropcount = 0;
        }
        // Shared by takes and returns. In protect a team may take its own flag while hidden, and
        // that makes it visible.
        f.dropper = -1;
        f.hiddensince = 0;
        f.version++;
        sendformatted(-1, channelmessages, "ri4", message, ci->clientnumber, i, f.version);
        if(dedicatedserver)
            serverlog("%s%s (%s) %s flag %d", ci->name, ci->bottype ? " (bot)" : "", ci->team,
                      message == msgtakeflag ? "took" : "returned", i);
    }

    void ctfservmode::awardflagscore(servplayer *ci, int goal, int relay)
    {
        // The flag sent home is the carried one if there is a relay, otherwise the touched flag
        // itself, as in protect and hold.
        servflag &home = flags[relay >= 0 ? relay : goal];
        home.hiddensince = protect() ? gametime : 0;
        home.droptime = home.dropcount = 0;
        home.dropper = home.owner = -1;
        ci->flags++;
        int *score = scoreof(teamindex(ci->team)), sent = 0;
        if(score) sent = ++*score;
        servflag &g = flags[goal];
        // Moved before the message is built, so clients receive the new spot along with the score.
        if(hold()) moveholdflag(g);
        int relayversion = -1;
        // A relay score changes two flags, so both versions rise and claims based on either old
        // state fail.
        if(relay >= 0) relayversion = ++flags[relay].version;
        g.version++;
        sendformatted(-1, channelmessages, "rii9", msgflagscore, ci->clientnumber, relay, relayversion, goal, g.version,
                      g.spawnindex, teamindex(ci->team), sent, ci->flags);
        if(dedicatedserver)
            serverlog("%s%s (%s) scored a flag, team score %d", ci->name, ci->bottype ? " (bot)" : "", ci->team, sent);
        if(sent >= scorelimit)
        {
            // The limit is only ever lowered, so a match already due to end is not prolonged.
            if(gametime < timelimit) timelimit = gametime;
            checkmatchend();
        }
    }

    void ctfservmode::dropcarriedflags(servplayer *ci, servplayer *killer)
    {
        if(awaitingspots) return;
        for(servflag &f : flags)
        {
            if(f.owner != ci->clientnumber) continue;
            vec3f d = ci->lastpos - f.spawnloc;
            // In protect a flag let go near its spawn returns at once: within 64 units across and
            // 24 up or down. An offset of 40, 40 gives 3200, under 4096, and returns; 50, 50 gives
            // 5000 and drops.
            if(protect() && d.x * d.x + d.y * d.y <= 64 * 64 && d.z >= -24 && d.z <= 24)
            {
                f.droptime = f.dropcount = f.hiddensince = 0;
                f.dropper = f.owner = -1;
                f.version++;
                sendformatted(-1, channelmessages, "ri4", msgreturnflag, ci->clientnumber, f.index, f.version);
                continue;
            }
            f.version++;
            ivec3 at(packedcoord(ci->lastpos.x), packedcoord(ci->lastpos.y), packedcoord(ci->lastpos.z));
            sendformatted(-1, channelmessages, "ri7", msgflagdropped, ci->clientnumber, f.index, f.version, at.x, at.y,
                          at.z);
            // Rebuilt from the packed integers, so the server keeps exactly the place it announced
            // and not the finer original.
            f.droploc = vec3f(at.x / 16.0f, at.y / 16.0f, at.z / 16.0f);
            f.droptime = gametime;
            f.dropper = killer ? killer->clientnumber : ci->clientnumber;
            // Without a killer the count is left alone, so earlier retakes by the same carrier
            // still count.
            if(killer && killer != ci) f.dropcount = teamkilldrop;
            f.hiddensince = 0;
            f.owner = -1;
        }
    }

    // Runs three timers per flag: a dropped one resets after 10 seconds, a hidden one shows after
    // 20, and a hold flag carried for 20 scores. Nothing advances while the match is stopped or
    // spots are awaited.
    void ctfservmode::updatemode()
    {
        if(!matchrunning() || awaitingspots || flags.empty()) return;
        for(servflag &f : flags)
        {
            if(f.owner < 0 && f.droptime && gametime - f.droptime >= resetdelay)
            {
                f.droptime = f.dropcount = 0;
                f.dropper = f.owner = -1;
                f.hiddensince = protect() ? gametime : 0;
                int team = f.team, sent = 0;
                if(hold())
                {
                    moveholdflag(f);
                    team = 0;
                }
                else if(int *score = scoreof(team))
                {
                    // In protect, letting a dropped flag time out costs its team a point, and the
                    // score may go below zero.
                    if(protect()) --*score;
                    sent = *score;
                }
                f.version++;
                sendformatted(-1, channelmessages, "ri6", msgresetflag, f.index, f.version, f.spawnindex, team, sent);
            }
            if(f.hiddensince && gametime - f.hiddensince >= hidetime)
            {
                // The version stays as it was, so a claim made with the number known before the
                // change still matches.
                f.hiddensince = 0;
                sendformatted(-1, channelmessages, "ri3", msgflagvisibility, f.index, 0);
            }
            if(hold() && f.owner >= 0 && gametime - f.owntime >= holdtime)
            {
                if(servplayer *carrier = playerbynumber(f.owner)) awardflagscore(carrier, f.index, -1);
                else
                {
                    // With no player behind the owner number nobody can score, so the flag just
                    // moves on and is announced with team and score 0.
                    moveholdflag(f);
                    f.owner = -1;
                    f.version++;
                    sendformatted(-1, channelmessages, "ri6", msgresetflag, f.index, f.version, f.spawnindex, 0, 0);
                }
            }
        }
    }

    void readctfmessage(servplayer *ci, int type, bytebuf &p, bool act)
    {
        switch(type)
        {
            case msgtakeflag:
            {
                // Read before act is tested, so a refused request still consumes its values and
                // the next message starts at the right place.
                int i = p.unpackint(), version = p.unpackint();
                if(act && !p.overread()) ctfmode.claimflag(ci, i, version);
                break;
            }
            case msgdropflag:
                if(act) ctfmode.dropcarriedflags(ci, nullptr);
                break;
            case msgflaglist:
                // Only the local or a privileged client on the server's map
                // may say where the flags stand.
                ctfmode.readflagspots(p, act && !strcmp(ci->reportedmap, mapname) &&
                                             (ci->islocal || hasprivilege(ci, privmaster)));
                break;
        }
    }
}
