// Capture and regenerating capture on the server.
#include "game/capturemode.h"

#include <cmath>
#include <cstring>

#include "game/tables.h"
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
    // Both capture modes run on this one object. Its base list, its scores and awaitingbases are
    // the state that the handlers below share.
    captureservmode capturemode;

    namespace
    {
        // The constructor of the static object below runs during static initialisation and files
        // the rule object and its message reader under the same index. Both table entries have to
        // name the same mode object, or messages would reach other rules than the events do.
        struct registration
        {
            registration()
            {
                servmodeobjects[capturemodeobject] = &capturemode;
                modemessagereaders[capturemodeobject] = readcapturemessage;
            }
        } registered;

        // validmode comes first so that the mode test is evaluated for a valid mode number only.
        bool regencapture() { return validmode(gamemode) && m_regencapture(gamemode); }

        // Where a player stands at no base: no known position (the record's
        // unknown position is far outside), or one outside every world.
        const vec3f nowhere(-1e10f, -1e10f, -1e10f);
        // Each test is a negated <= rather than a plain >, so a coordinate that is not a number
        // fails as well: every comparison with it is false.
        bool placed(const vec3f &o)
        {
            for(int k = 0; k < 3; k++)
                if(!(std::fabs(o[k]) <= maxentcoord)) return false;
            return true;
        }

        // Positions travel as sixteenths of a unit; negatives read as 0.
        float readcoord(bytebuf &p)
        {
            // Example: 1000 on the wire reads as 62.5 units, and -5 reads as 0.
            int v = p.unpackint();
            return v < 0 ? 0.0f : v / 16.0f;
        }

        // Ammo types count from 1 and table rows from 0, so type 1 is row 0. Type 0 would index
        // before the table, which is why addbase replaces it.
        const itemspec &ammoitem(int type) { return itemtable[type - 1]; }
    }

    // The base area is an upright cylinder around o with a radius of 64 and 24 units of height
    // either way, edges included. Offsets of 48 and 40 give 3904, within 4096; 48 and 48 give 4608
    // and lie outside.
    bool servbase::inside(const vec3f &feet) const
    {
        if(!placed(feet)) return false;
        float dx = feet.x - o.x, dy = feet.y - o.y, dz = feet.z - o.z;
        return dx * dx + dy * dy <= 64 * 64 && dz >= -24 && dz <= 24;
    }

    // Counts one arriving player. The result is true only when an attack starts or resumes, which
    // is the caller's cue to announce the base; further players on either side just raise a count.
    bool servbase::enter(const char *team)
    {
        if(!strcmp(team, owner))
        {
            owners++;
            return false;
        }
        // While one team is attacking, players of a third team are not counted. updatebasepresence
        // matches departures by team name too, so their leaving takes nothing off.
        if(enemies)
        {
            if(!strcmp(team, enemy)) enemies++;
            return false;
        }
        // A team coming back after its count fell to 0 keeps whatever progress has not yet
        // decayed. A different team starts from 0.
        if(!strcmp(team, enemy)) enemies = 1;
        else
        {
            converted = 0;
            copybounded(enemy, team);
            enemies = 1;
        }
        return true;
    }

    // Leaves awaitingbases alone; each caller sets it to say whether a base list may still come.
    void captureservmode::clearbases()
    {
        bases.setlength(0);
        scores.setlength(0);
    }

    // A positive a is the ammo type itself, 0 asks for a random type, and a negative a names a
    // group whose bases share one type. False means the list is full.
    bool captureservmode::addbase(int a, const vec3f &o)
    {
        if(bases.length >= maxbases) return false;
        servbase &b = bases.add();
        b = servbase();
        b.o = o;
        b.ammogroup = a < 0 ? a : 0;
        // For a group this draw is provisional: it is overwritten below, by the group's existing
        // type or by a balanced choice.
        if(a < 1) a = 1 + randombelow(5);
        b.ammotype = a;
        if(!b.ammogroup) return true;
        // leaders[t] counts the groups that use type t; slot 0 stays unused because types start at
        // 1.
        int leaders[6] = {0, 0, 0, 0, 0, 0};
        for(int i = 0; i < bases.length - 1; i++)
        {
            const servbase &e = bases[i];
            if(e.ammogroup != b.ammogroup) continue;
            b.ammotype = e.ammotype;
            return true;
        }
        // A new group: its type is one of those the fewest groups have.
        for(int i = 0; i < bases.length - 1; i++)
        {
            const servbase &e = bases[i];
            if(!e.ammogroup) continue;
            bool leads = true;
            // A group is counted at its first base only, so a group of four bases weighs no more
            // than a group of one.
            for(int j = 0; j < i && leads; j++)
                if(bases[j].ammogroup == e.ammogroup) leads = false;
            if(leads && e.ammotype >= 1 && e.ammotype <= 5) leaders[e.ammotype]++;
        }
        // With one group on type 2 and another on type 4, the counts for types 1 to 5 are 0 1 0 1
        // 0. The fewest is 0 and the candidates are 1, 3 and 5. There is at least one candidate,
        // since the minimum is one of the counts.
        int fewest = leaders[1];
        for(int t = 2; t <= 5; t++) fewest = minimum(fewest, leaders[t]);
        int candidates[5], count = 0;
        for(int t = 1; t <= 5; t++)
            if(leaders[t] == fewest) candidates[count++] = t;
        b.ammotype = candidates[randombelow(count)];
        return true;
    }

    bool captureservmode::enterbase(int i, const char *team) { return bases.inrange(i) && bases[i].enter(team); }

    void captureservmode::sendbaseinfo(int i)
    {
        const servbase &b = bases[i];
        // Progress goes out only while an attacker is named, and ammo only while the base is
        // owned; otherwise 0 is sent in their place.
        sendformatted(-1, channelmessages, "riissii", msgbaseinfo, i, b.owner, b.enemy, b.enemy[0] ? b.converted : 0,
                      b.owner[0] ? b.ammo : 0);
    }

    // Reuses the welcome writer. Passing false for connecting leaves the scores out, and the null
    // player is harmless because that writer ignores it.
    void captureservmode::broadcastbases()
    {
        packetwriter p(5000, ENET_PACKET_FLAG_RELIABLE);
        writewelcomestate(nullptr, p, false);
        sendpackettoclients(-1, channelmessages, p.finishpacket());
    }

    // Turns one move into arrivals and departures at each base. An outside flag voids its
    // position, so a spawn has no old place and a death no new one. The counts stay right only if
    // each arrival is later matched by a departure under the same team.
    void captureservmode::updatebasepresence(const char *team, const vec3f &oldpos, bool oldoutside,
                                             const vec3f &newpos, bool newoutside)
    {
        if(awaitingbases || !team[0] || !matchrunning()) return;
        for(int i = 0; i < bases.length; i++)
        {
            servbase &b = bases[i];
            if(!b.valid()) continue;
            bool was = !oldoutside && b.inside(oldpos), is = !newoutside && b.inside(newpos);
            if(was && !is)
            {
                if(!strcmp(team, b.owner) && b.owners > 0) b.owners--;
                else if(!strcmp(team, b.enemy) && b.enemies > 0)
                {
                    // Only the departure of the last attacker is announced. The progress stays and
                    // is worn down by updatemode.
                    if(!--b.enemies) sendbaseinfo(i);
                }
            }
            else if(was && is)
            {
                // The team's conversion ran out while it stood there: its
                // members take it up again.
                if(b.enemies || !strcmp(team, b.owner)) continue;
                // The whole team is counted at once because attacks by others make enter ignore
                // it. Counting the mover alone would let the later departures of its mates push
                // the count to 0 too early.
                for(servplayer *q : servplayers)
                    if(q->playstate == statealive && !strcmp(q->team, team) && b.inside(q->lastpos)) b.enter(team);
                sendbaseinfo(i);
            }
            else if(is && b.enter(team)) sendbaseinfo(i);
        }
    }

    // Adds the living players to bases whose counts must still be zero, as they are after a fresh
    // list; a second call on the same list would count everybody twice.
    void captureservmode::enterliving(bool testclip)
    {
        for(servplayer *q : servplayers)
        {
            if(q->playstate != statealive || !q->team[0] || q->clipflag) continue;
            if(testclip)
            {
                for(int i = 0; i < bases.length; i++)
                    if(bases[i].valid() && bases[i].inside(q->lastpos) && enterbase(i, q->team)) sendbaseinfo(i);
            }
            else updatebasepresence(q->team, nowhere, true, q->lastpos, false);
        }
    }

    void captureservmode::enterplay(servplayer *ci)
    {
        if(ci->playstate != statealive || ci->clipflag) return;
        updatebasepresence(ci->team, nowhere, true, ci->lastpos, false);
    }

    void captureservmode::onspawned(servplayer *ci)
    {
        if(ci->clipflag) return;
        updatebasepresence(ci->team, nowhere, true, ci->lastpos, false);
    }

    // A dead player was already taken off by ondied, so the state test keeps it from being
    // subtracted a second time.
    void captureservmode::leaveplay(servplayer *ci, bool disconnecting)
    {
        (void)disconnecting;
        if(ci->playstate != statealive || ci->clipflag) return;
        updatebasepresence(ci->team, ci->lastpos, false, nowhere, true);
    }

    void captureservmode::ondied(servplayer *victim, servplayer *actor)
    {
        (void)actor;
        if(victim->clipflag) return;
        updatebasepresence(victim->team, victim->lastpos, false, nowhere, true);
    }

    // The clip flags serve as the outside flags: turning clip on inside a base counts as leaving
    // it, and turning it off as arriving.
    void captureservmode::onmoved(servplayer *ci, const vec3f &oldpos, bool oldclip, const vec3f &newpos, bool newclip)
    {
        updatebasepresence(ci->team, oldpos, oldclip, newpos, newclip);
    }

    void captureservmode::onteamswitch(servplayer *ci, const char *oldteam, const char *newteam)
    {
        if(ci->playstate != statealive || ci->clipflag) return;
        // Leaving comes first. If this player was the old team's last attacker, enemies is then 0
        // and the new team can start its own attack instead of being ignored as a third team.
        updatebasepresence(oldteam, ci->lastpos, false, nowhere, true);
        updatebasepresence(newteam, nowhere, true, ci->lastpos, false);
    }

    bool captureservmode::mayspawn(servplayer *ci, bool connecting)
    {
        if(regencapture() || connecting || !ci->deathtime) return true;
        // Adding framestep lets a wait that has less than one step left count as over.
        return gametime - ci->deathtime + framestep >= respawnwait;
    }

    void captureservmode::writewelcomestate(servplayer *ci, packetwriter &p, bool connecting)
    {
        (void)ci;
        if(connecting)
            for(const capturescore &cs : scores)
            {
                // These entries use the same layout as the score messages of updatemode, where the
                // second field is the base that earned the points; -1 stands for no particular
                // base.
                p.packint(msgbasescore);
                p.packint(-1);
                p.packstring(cs.team);
                p.packint(cs.score);
            }
        p.packint(msgbaselist);
        p.packint(bases.length);
        for(const servbase &b : bases)
        {
            p.packint(b.ammotype);
            p.packstring(b.owner);
            p.packstring(b.enemy);
            p.packint(b.converted);
            p.packint(b.ammo);
        }
    }

    // The number of owned bases must precede their indices, hence the two passes. A team holding
    // bases 1 and 4 yields 2, 1, 4.
    bool captureservmode::writeextteaminfo(const char *team, packetwriter &p)
    {
        int owned = 0;
        for(const servbase &b : bases)
            if(!strcmp(b.owner, team)) owned++;
        p.packint(owned);
        for(int i = 0; i < bases.length; i++)
            if(!strcmp(bases[i].owner, team)) p.packint(i);
        return true;
    }

    void captureservmode::resetmodestate()
    {
        clearbases();
        // While this is set no presence is counted, and readbaselist may take a list from a
        // client.
        awaitingbases = true;
    }

    void captureservmode::clearmapspots()
    {
        clearbases();
        // Unlike after resetmodestate, a client's base list is refused from here on.
        awaitingbases = false;
    }

    void captureservmode::loadmapspots()
    {
        clearbases();
        awaitingbases = true;
        // Without the map's own entities the first accepted base list serves.
        if(strcmp(servmapname, mapname) || servmapentities.empty()) return;
        // attr1 goes to addbase unchanged, so a map can fix a type, leave it to chance with 0, or
        // form groups with negative numbers.
        for(const storedent &e : servmapentities)
            if(e.type == entbase) addbase(e.attr1, e.o);
        awaitingbases = false;
        // The list goes out before the living are counted, because enterliving may send updates
        // that refer to bases by their index in it.
        broadcastbases();
        if(matchrunning()) enterliving(true);
    }

    // The whole message is read even when it is refused, so that the messages after it in the
    // buffer are still read from their proper start.
    void captureservmode::readbaselist(bytebuf &p, bool accept)
    {
        int count = p.unpackint();
        bool use = accept && awaitingbases;
        // The sender chooses count, so the loop also ends when the data does; a negative count
        // reads nothing. addbase caps how many entries are kept.
        for(int i = 0; i < count && !p.overread(); i++)
        {
            int type = p.unpackint();
            vec3f o;
            o.x = readcoord(p);
            o.y = readcoord(p);
            o.z = readcoord(p);
            if(p.overread()) break;
            if(type > 6) type = 0;
            if(use) addbase(type, o);
        }
        if(!use) return;
        // Must be cleared before enterliving(false), which goes through updatebasepresence and
        // would count nobody while the flag is set. It also makes later lists be ignored.
        awaitingbases = false;
        broadcastbases();
        enterliving(false);
    }

    void captureservmode::regenbaseowners(int i, int seconds)
    {
        const servbase &b = bases[i];
        const itemspec &item = ammoitem(b.ammotype);
        int armourcap = itemtable[entgreenarmour - firstitemtype].max;
        for(servplayer *q : servplayers)
        {
            if(q->playstate != statealive || strcmp(q->team, b.owner) || !b.inside(q->lastpos)) continue;
            lifestate &l = q->life;
            bool changed = false;
            if(l.health < l.maxhealth)
            {
                l.health = minimum(l.health + 10 * seconds, l.maxhealth);
                changed = true;
            }
            // Armour of another type is replaced, not added to: the green armour starts at 10
            // points per elapsed second.
            if(l.armourtype != armourgreen)
            {
                l.armourtype = armourgreen;
                l.armour = minimum(10 * seconds, armourcap);
                changed = true;
            }
            else if(l.armour < armourcap)
            {
                l.armour = minimum(l.armour + 10 * seconds, armourcap);
                changed = true;
            }
            int &ammo = l.ammo[b.ammotype];
            if(ammo < item.max)
            {
                // A fifth of a pack per second, multiplied before the division so the fraction is
                // not lost early: a pack of 10 gives 1 * 10 * 20 / 100 = 2.
                ammo = minimum(ammo + seconds * item.add * 20 / 100, item.max);
                changed = true;
            }
            if(changed)
                sendformatted(-1, channelmessages, "ri6", msgbaseregen, q->clientnumber, l.health, l.armour, b.ammotype,
                              ammo);
        }
    }

    // Takes one pack from the first base that qualifies and stops there. A base whose ammo type
    // the player already has in full is passed over, so an overlapping base can still serve.
    void captureservmode::repammo(servplayer *ci)
    {
        if(m_noitems(gamemode) || awaitingbases || ci->playstate != statealive || !ci->team[0]) return;
        for(int i = 0; i < bases.length; i++)
        {
            servbase &b = bases[i];
            if(!b.valid() || !b.inside(ci->lastpos) || strcmp(b.owner, ci->team) || b.ammo <= 0) continue;
            const itemspec &item = ammoitem(b.ammotype);
            int &ammo = ci->life.ammo[b.ammotype];
            if(ammo >= item.max) continue;
            b.ammo--;
            sendbaseinfo(i);
            sendformatted(-1, channelmessages, "riii", msgrepammo, ci->clientnumber, b.ammotype);
            ammo = minimum(ammo + item.add, item.max);
            return;
        }
    }

    void captureservmode::updatemode()
    {
        if(!matchrunning()) return;
        // Victory: every base held by one team.
        const char *winner = nullptr;
        // An unowned base or a second owner rules out victory. Invalid bases are skipped, and with
        // no valid base at all winner stays null and nobody wins.
        bool all = true;
        for(const servbase &b : bases)
        {
            if(!b.valid()) continue;
            if(!b.owner[0] || (winner && strcmp(winner, b.owner)))
            {
                all = false;
                break;
            }
            winner = b.owner;
        }
        if(winner && all)
        {
            findcapturescore(winner).score = winscore;
            sendformatted(-1, channelmessages, "riisi", msgbasescore, -1, winner, int(winscore));
            // Pulls the end of the match to the present for checkmatchend, but does not push back
            // a limit that has already passed.
            if(gametime < timelimit) timelimit = gametime;
            checkmatchend();
            return;
        }
        // Counts the whole seconds crossed in this step. At gametime 5010 with a step of 33 it is
        // 5 - 4 = 1; one step later, at 5043, it is 0. A long step can give more than 1.
        int seconds = gametime / 1000 - (gametime - framestep) / 1000;
        if(seconds < 1) return;
        for(int i = 0; i < bases.length; i++)
        {
            servbase &b = bases[i];
            if(!b.valid()) continue;
            if(b.enemy[0])
            {
                // With both sides present the progress stands still.
                if(b.owners && b.enemies) continue;
                // In one second two attackers add 3. With no attackers, one defender takes off 3
                // and an empty base loses 2 by itself.
                int units = b.enemies ? b.enemies * seconds + 1 : -((b.owners + 1) * seconds + 1);
                b.converted += units;
                if(units < 0)
                {
                    if(b.converted <= 0)
                    {
                        b.enemy[0] = '\0';
                        b.enemies = b.converted = 0;
                    }
                }
                else if(b.converted >= (b.owner[0] ? int(ownedlimit) : int(neutrallimit)))
                {
                    // Taking an owned base needs two stages, first to neutral and then to the
                    // attacker. Progress grows only with owners at 0, so no defender count is left
                    // over here.
                    if(b.owner[0])
                    {
                        // Neutral now; the enemy goes on converting it.
                        b.owner[0] = '\0';
                        b.converted = 0;
                    }
                    else
                    {
                        copybounded(b.owner, b.enemy);
                        if(dedicatedserver) serverlog("team %s took base %d", b.owner, i);
                        b.enemy[0] = '\0';
                        b.ammo = b.converted = b.capturetime = 0;
                        // The attackers standing in the base become its defenders, so their count
                        // has to move over before enemies is cleared.
                        b.owners = b.enemies;
                        b.enemies = 0;
                    }
                }
                sendbaseinfo(i);
            }
            else if(b.owner[0])
            {
                int before = b.capturetime;
                b.capturetime += seconds;
                capturescore &cs = findcapturescore(b.owner);
                // The difference of the two quotients counts the scoring marks crossed. If
                // scoreseconds were 10, going from 9 to 11 would give 1 - 0 = 1 point, with the
                // odd second kept in capturetime.
                int points = b.capturetime / scoreseconds - before / scoreseconds;
                if(points)
                {
                    cs.score += points;
                    sendformatted(-1, channelmessages, "riisi", msgbasescore, i, b.owner, cs.score);
                }
                if(regencapture()) regenbaseowners(i, seconds);
                else
                {
                    int packs = b.capturetime / ammoseconds - before / ammoseconds;
                    // Packs that fall due while the stock is full are lost, because capturetime
                    // runs on regardless.
                    if(packs && b.ammo < maxammo)
                    {
                        b.ammo = minimum(b.ammo + packs, int(maxammo));
                        sendbaseinfo(i);
                    }
                }
            }
        }
    }

    // act decides whether a message takes effect, but the base list is read either way. msgrepammo
    // has no fields here, so skipping it leaves nothing unread.
    void readcapturemessage(servplayer *ci, int type, bytebuf &p, bool act)
    {
        switch(type)
        {
            case msgbaselist:
                // Only the local or a privileged client on the server's map
                // may say where the bases stand.
                capturemode.readbaselist(p, act && !strcmp(ci->reportedmap, mapname) &&
                                                (ci->islocal || hasprivilege(ci, privmaster)));
                break;
            case msgrepammo:
                if(act) capturemode.repammo(ci);
                break;
        }
    }
}
