// Capture-the-flag, protect and hold on the client.
#include "game/ctfclient.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/dynlights.h"
#include "effects/particles/particles.h"
#include "game/flagscores.h"
#include "game/gamemessages.h"
#include "game/hud.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "game/life.h"
#include "models/model.h"
#include "models/rendermodel.h"
#include "net/messages.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/octree.h"

namespace game
{
    // Keeps the client's copy of the flags and team scores, and draws it in the world and on the
    // HUD. Server messages enter through readflagmessage, which unpacks them and passes them to
    // the handlers only while this mode is active. Touching or dropping a flag merely sends a
    // request; the flag changes when the server's message comes back. setupmapspots has to fill
    // the flag list first, since messages name flags by their index in it. Bits in a player's
    // modefield1 remember which flags that player already stands on.
    ctfclientmode ctfclient;

    COMMAND(dropflag, "");

    namespace
    {
        struct registration
        {
            // Runs during static initialisation, so the mode's slot is filled without any start-up
            // code calling in here.
            registration() { clientmodeobjects[ctfmodeobject] = &ctfclient; }
        } registered;

        enum
        {
            soundflagpickup = 60, soundflagdrop = 61, soundflagreturn = 62, soundflagscore = 63,
            soundflagreset = 64, soundflagfail = 69
        };
        // Particle renderers the flags use: a line, a fireball, a splash.
        enum { partflagline = 9, partflagfireball = 10, partflagsplash = 12 };
        enum { flaganim = 164, flagathome = 0x25, flagmoving = 0x65 };

        // Flags change only while this object is the active mode, so that the
        // removal of a player always reaches the flags it carries.
        bool flagsinplay() { return m_ctf(activemode) && activeclientmode == &ctfclient; }
        bool hold() { return m_hold(activemode); }
        bool protect() { return m_protect(activemode); }
        // 0 without a local player, which matches neither team 1 nor team 2.
        int localteam() { return localgameplayer ? flagteamindex(localgameplayer->team) : 0; }

        vec3f feet(const gameplayer *d) { return vec3f(d->pos.x, d->pos.y, d->pos.z - d->eyeheight); }

        bool ingameclip(const vec3f &o) { return (materialat(ivec3(o)) & matclipfield) == matgameclip; }

        // The player of a client number, or null when there is none.
        gameplayer *flagplayer(int cn)
        {
            // The local player is tested first, so it is found whether or not playerbynum covers
            // it. The cn >= 0 test matters because clientnum is -1 while disconnected.
            if(cn >= 0 && localgameplayer && cn == localgameplayer->clientnum) return localgameplayer;
            return playerbynum(cn);
        }

        const char *playername(const gameplayer *d) { return teamcolorname(d, "you"); }

        void playersound(int n, const gameplayer *d)
        {
            playsound(n, d == localgameplayer ? nullptr : &d->pos);
        }

        const char *teamwords(int team)
        {
            bool own = team == localteam();
            return teamcolor(own ? "your team" : "the enemy team", own);
        }

        // Where a flag drops on the floor; (-1, -1, -1) when none is found.
        vec3f dropontofloor(const vec3f &o)
        {
            vec3f at = o;
            at.z += 4;
            // The failure value is recognised by its negative x; the code that uses droploc tests
            // x < 0 to leave such a flag out of touching and drawing.
            if(!dropbox(at, 4, 0)) return vec3f(-1, -1, -1);
            return at;
        }

        void flagburst(const vec3f &o, int colour, const vec3f &light)
        {
            particlefireball(o, 30, partflagfireball, -1, colour, 4.8f);
            adddynlight(o, 35, light, 900, 100, 0, 0, light, nullptr);
            particlesplash(partflagsplash, colour, 150, 150, 300, o, 0.24f, 2);
        }

        void zoneflash(const vec3f &o, bool own)
        {
            int colour = own ? 0x2020FF : 0x802020;
            particlefireball(o, 4.8f, partflagfireball, 250, colour, 4.8f);
            particlesplash(partflagsplash, colour, 150, 50, 250, o, 0.24f, 2);
        }

        bool inzone(const vec3f &f, const vec3f &spawn)
        {
            // The zone is an upright cylinder of radius 64 reaching 24 units up and down. Offsets
            // of 40 and 40 give 3200, inside the limit of 4096; 50 and 50 give 5000, outside.
            float dx = f.x - spawn.x, dy = f.y - spawn.y;
            return dx * dx + dy * dy <= 64 * 64 && std::fabs(f.z - spawn.z) <= 24;
        }
    }

    bool ctfclientmode::inplay(const clientflag &f) const
    {
        // The hold flag counts once it has been given a spawn place; in the other modes a flag
        // needs a valid team.
        return hold() ? f.spawnindex >= 0 : f.team == 1 || f.team == 2;
    }

    bool ctfclientmode::ownflag(const clientflag &f) const { return !hold() && f.team == localteam(); }

    void ctfclientmode::cleartouches(int i)
    {
        // Bit i of modefield1 means that the player has stood on flag i since it last moved.
        // Clearing it for everyone lets a player already at the flag's new place count as a fresh
        // touch.
        for(gameplayer *d : playerlist) d->modefield1 &= ~(1 << i);
    }

    void ctfclientmode::sethold(clientflag &f, int spawnindex)
    {
        f.spawnindex = spawnindex;
        // An index outside the list, or any index outside hold, is recorded but leaves the flag's
        // place and light as they were.
        if(!hold() || spawnindex < 0 || spawnindex >= holdspawns.length) return;
        f.spawnloc = holdspawns[spawnindex].o;
        f.light = holdspawns[spawnindex].light;
    }

    int ctfclientmode::teamscoreof(const char *team) const { return flagteamscore(scores, team); }

    void ctfclientmode::listteamscores(growarray<teamscore> &list) const { listflagteamscores(scores, list); }

    void ctfclientmode::loadmodemedia(int mode)
    {
        if(m_hold(mode)) preloadmodel("flags/neutral");
        else
        {
            preloadmodel("flags/red");
            preloadmodel("flags/blue");
        }
        if(nosound) return;
        for(int s : {soundflagpickup, soundflagdrop, soundflagreturn, soundflagscore, soundflagreset, soundflagfail})
            preloadsound(s);
    }

    void ctfclientmode::setupmapspots()
    {
        holdspawns.setlength(0);
        flags.setlength(0);
        scores[0] = scores[1] = 0;
        for(const worldent *e : worldents)
        {
            if(!e) continue;
            if(hold())
            {
                // Bases beyond the limit are left out; the spawn index sent by the server counts
                // through this list in map order.
                if(e->type != entbase || holdspawns.length >= maxholdspawns) continue;
                holdspawn &h = holdspawns.add();
                h.o = e->o;
                h.light = entitylight();
                h.light.color = e->lightcolor;
                h.light.dir = e->lightdir;
                h.light.millis = e->lighttime;
            }
            else if(e->type == entflag && (e->attr2 == 1 || e->attr2 == 2) && flags.length < maxflags)
            {
                clientflag &f = flags.add();
                // Set to defaults before filling, so that nothing of an earlier map remains if the
                // slot is used again.
                f = clientflag();
                f.index = flags.length - 1;
                f.spawnloc = e->o;
                f.team = e->attr2;
                // vistime is when the flag began to show, and 0 means hidden. -1000 puts the start
                // a full second back, so the one-second fade in rendermodeobjects is already over.
                f.vistime = protect() ? 0 : -1000;
                f.spawnyaw = e->attr1;
                f.light.color = e->lightcolor;
                f.light.dir = e->lightdir;
                f.light.millis = e->lighttime;
            }
        }
        // Hold has a single flag however many bases there are. It gets a place when sethold is
        // called with a spawn index from the server.
        if(hold() && holdspawns.length)
        {
            clientflag &f = flags.add();
            f = clientflag();
            f.index = 0;
        }
    }

    void ctfclientmode::writemapspots(packetwriter &p)
    {
        p.packint(msgflaglist);
        if(hold())
        {
            p.packint(holdspawns.length);
            for(const holdspawn &h : holdspawns)
            {
                p.packint(-1);
                // Coordinates go out as whole sixteenths of a unit: 10.5 is sent as 168, and
                // anything finer is cut off.
                for(int k = 0; k < 3; k++) p.packint(int(h.o[k] * 16));
            }
            return;
        }
        p.packint(flags.length);
        for(const clientflag &f : flags)
        {
            p.packint(f.team);
            for(int k = 0; k < 3; k++) p.packint(int(f.spawnloc[k] * 16));
        }
    }

    void ctfclientmode::resetflagstate(clientflag &f, int vistime)
    {
        // The carrier pointer is lost here, so a caller that finds a carrier must first clear the
        // flag's bit in that player's carriedflags.
        f.dropped = 0;
        f.carrier = nullptr;
        cleartouches(f.index);
        f.vistime = vistime;
    }

    vec3f ctfclientmode::flagviewpos(const clientflag &f, float *yawout) const
    {
        vec3f o;
        float yaw;
        if(f.carrier)
        {
            o = f.carrier->pos;
            o.z += f.carrier->headroom + 5;
            yaw = f.carrier->yaw;
        }
        else
        {
            o = f.dropped ? f.droploc : f.spawnloc;
            yaw = f.dropped ? f.dropyaw : f.spawnyaw;
        }
        if(hold())
        {
            float dx = curcamera ? o.x - curcamera->pos.x : 0, dy = curcamera ? o.y - curcamera->pos.y : 0;
            // The hold flag turns towards the camera. With the camera missing or straight above or
            // below there is no direction to take, so the yaw is a fixed 180.
            yaw = dx || dy ? -std::atan2(dx, dy) * 57.29577791868204f + 180 : 180;
        }
        // After a pickup or drop the flag glides from interploc to its new place. An interptime of
        // 0 or a negative x in either position turns the glide off.
        if(o.x >= 0 && f.interptime && f.interploc.x >= 0)
        {
            // Reaches 1 after 500 ms; at 250 ms the flag is halfway.
            float t = minimum(1.0f, (gamemillis - f.interptime) * 0.002f);
            o = f.interploc + (o - f.interploc) * t;
            yaw += (f.interpyaw - yaw) * (1 - t);
        }
        if(yawout) *yawout = yaw;
        return o;
    }

    const char *ctfclientmode::flagnoun(const clientflag &f) const
    {
        if(hold()) return "the flag";
        bool own = ownflag(f);
        return teamcolor(own ? "your flag" : "the enemy flag", own);
    }

    void ctfclientmode::flagtraileffect(int team, const vec3f &from, const vec3f &to)
    {
        int burst, line;
        vec3f light;
        if(!team)
        {
            burst = 0xff8080;
            light = vec3f(1, 0.75f, 0.5f);
            line = 0xFFC0A0;
        }
        else if(team == localteam())
        {
            burst = 0x2020FF;
            light = vec3f(0.25f, 0.25f, 1);
            line = 0x2222FF;
        }
        else
        {
            burst = 0x802020;
            light = vec3f(1, 0.25f, 0.25f);
            line = 0xFF2222;
        }
        // An end with a negative x is unknown and gets no burst, and the line needs both ends.
        // Equal ends give a single burst.
        if(from.x >= 0) flagburst(vec3f(from.x, from.y, from.z + 8), burst, light);
        if(to == from) return;
        if(to.x >= 0) flagburst(vec3f(to.x, to.y, to.z + 8), burst, light);
        if(from.x >= 0 && to.x >= 0) newparticle(from, to, 600, partflagline, line, 1);
    }

    // Reads each entry in full even when it is not applied, because skipping fields would leave
    // the buffer out of step for what follows.
    void ctfclientmode::readflags(bytebuf &p, bool apply)
    {
        int good = p.unpackint(), evil = p.unpackint();
        if(apply)
        {
            scores[0] = good;
            scores[1] = evil;
        }
        int count = p.unpackint();
        for(int i = 0; i < count && !p.overread(); i++)
        {
            int version = p.unpackint(), spawnindex = p.unpackint(), owner = p.unpackint(), hidden = p.unpackint();
            int dropped = 0;
            vec3f droploc;
            // A drop state is present only when nobody carries the flag, and a position only when
            // that state is not zero.
            if(owner < 0)
            {
                dropped = p.unpackint();
                if(dropped) droploc = unpackpos(p);
            }
            if(!apply || i >= flags.length || p.overread()) continue;
            clientflag &f = flags[i];
            f.version = version;
            // Comes before droploc is set, since a flag that is not dropped copies its spawnloc,
            // which this call can change.
            sethold(f, spawnindex);
            f.carrier = owner >= 0 ? flagplayer(owner) : nullptr;
            f.dropped = dropped ? 1 : 0;
            f.droploc = f.dropped ? dropontofloor(droploc) : f.spawnloc;
            f.interptime = 0;
            f.vistime = hidden ? 0 : -1000;
        }
    }

    void ctfclientmode::onplayerspawned(gameplayer *d)
    {
        d->modefield1 = 0;
        vec3f o = feet(d);
        for(const clientflag &f : flags)
        {
            if(!inplay(f) || f.carrier || (f.dropped && f.droploc.x < 0)) continue;
            // A player who spawns on a flag is marked as already touching it, so checkplayertouch
            // sends nothing for it until the player has stepped away or the flag's bits are
            // cleared.
            if(o.squareddist(restingplace(f)) < touchradius * touchradius) d->modefield1 |= 1 << f.index;
        }
    }

    void ctfclientmode::checkplayertouch(gameplayer *d)
    {
        if(d->state != statealive) return;
        vec3f o = feet(d);
        bool ishold = hold(), sent = false;
        int team = flagteamindex(d->team);
        // A dropped flag for which no floor was found has no usable place and cannot be touched.
        auto touchable = [&](const clientflag &f) { return !f.carrier && !(f.dropped && f.droploc.x < 0); };
        for(const clientflag &f : flags)
        {
            // This first pass covers the flags to be taken: the placed flag in hold, the other
            // team's flags elsewhere.
            if(ishold ? f.spawnindex < 0 : (f.team != 1 && f.team != 2) || f.team == team) continue;
            if(!touchable(f)) continue;
            const vec3f &at = restingplace(f);
            int bit = 1 << f.index;
            if(o.squareddist(at) >= touchradius * touchradius)
            {
                d->modefield1 &= ~bit;
                continue;
            }
            if(d->modefield1 & bit) continue;
            // Set even when the clip test below stops the request, so one arrival gives at most
            // one request from this pass.
            d->modefield1 |= bit;
            if(!ishold && (ingameclip(o) || ingameclip(at))) continue;
            // Sends the version last heard from the server along with the index; the flag itself
            // stays unchanged until ontakeflag.
            composemessage(msgtakeflag, "rcii", d, f.index, f.version);
            sent = true;
        }
        if(ishold) return;
        for(const clientflag &f : flags)
        {
            if(f.team != team || (f.team != 1 && f.team != 2) || !touchable(f)) continue;
            const vec3f &at = restingplace(f);
            int bit = 1 << f.index;
            if(o.squareddist(at) >= touchradius * touchradius)
            {
                d->modefield1 &= ~bit;
                continue;
            }
            // Own flags come second so that sent is known. A player already standing on the own
            // flag has its bit set, yet must report it again after touching an enemy flag in the
            // same call.
            if((sent || !(d->modefield1 & bit)) && !ingameclip(o) && !ingameclip(at))
                composemessage(msgtakeflag, "rcii", d, f.index, f.version);
            d->modefield1 |= bit;
        }
    }

    int ctfclientmode::respawnwaitseconds(gameplayer *d, int extra)
    {
        if(protect() && !m_efficiency(activemode)) return 0;
        // Both parts are cut to whole seconds. With a respawnwait of 5000, 2300 ms after the last
        // pain and no extra, the wait is 5 - 2 = 3. A positive extra lengthens it.
        return maximum(0, respawnwait / 1000 - (gamemillis - d->lastpain - extra) / 1000);
    }

    int ctfclientmode::spawntag(gameplayer *d) { return hold() ? 0 : flagteamindex(d->team); }

    float ctfclientmode::spawnweight(gameplayer *d, const worldent &e)
    {
        (void)d;
        // Only hold weighs spawn points, by their distance to a flag that is carried or lying
        // dropped. Without such a flag all points weigh the same.
        if(!hold()) return 1.0f;
        float best = -1;
        for(const clientflag &f : flags)
        {
            if(f.spawnindex < 0) continue;
            vec3f at;
            if(f.carrier) at = f.carrier->pos;
            else if(f.dropped && f.droploc.x >= 0) at = f.droploc;
            else continue;
            float dist = at.dist(e.o);
            if(best < 0 || dist < best) best = dist;
        }
        if(best < 0 || best <= 400) return 1.0f;
        if(best >= 800) return 0.0f;
        // Falls smoothly from 1 at 400 units to 0 at 800. At 500, a is -300 and b is 100, giving
        // 90000 / 100000 = 0.9; at 600 the result is 0.5.
        float a = best - 800, b = best - 400;
        return a * a / (b * b + a * a);
    }

    void ctfclientmode::onplayerremoved(gameplayer *d)
    {
        // Flags hold plain pointers to their carrier, so every flag of a departing player has to
        // let go here. It is left where the player was, with the glide turned off.
        for(clientflag &f : flags)
        {
            if(f.carrier != d) continue;
            f.droploc = d->pos;
            f.dropped = 1;
            f.carrier = nullptr;
            f.dropyaw = d->yaw;
            f.interploc = vec3f(-1, -1, -1);
            f.interptime = 0;
            cleartouches(f.index);
            // 0 would mean hidden. 1 makes the flag visible with a start so early that the fade is
            // normally over.
            if(!f.vistime) f.vistime = 1;
        }
        d->carriedflags = 0;
    }

    void ctfclientmode::ontakeflag(gameplayer *d, int i, int version)
    {
        if(!d || !validflag(i)) return;
        clientflag &f = flags[i];
        f.version = version;
        // Taken before the carrier changes, so the glide starts from where the flag is shown now.
        f.interploc = flagviewpos(f, &f.interpyaw);
        f.interptime = gamemillis;
        const char *name = playername(d);
        if(hold()) conprintf(conmsggameinfo, "%s picked up the flag for %s", name, teamwords(flagteamindex(d->team)));
        else if(protect() || f.dropped) conprintf(conmsggameinfo, "%s picked up %s", name, flagnoun(f));
        else conprintf(conmsggameinfo, "%s stole %s", name, flagnoun(f));
        // Cleared only after the message, whose wording separates a dropped flag picked up from
        // one stolen at its base.
        f.dropped = 0;
        f.carrier = d;
        d->carriedflags |= 1 << i;
        // Start of the 20 second countdown that drawmodehud shows in hold.
        f.owntime = gamemillis;
        cleartouches(i);
        if(!f.vistime) f.vistime = gamemillis;
        playersound(soundflagpickup, d);
    }

    void ctfclientmode::onreturnflag(gameplayer *d, int i, int version)
    {
        if(!d || !validflag(i)) return;
        clientflag &f = flags[i];
        f.version = version;
        // Drawn before the reset, while the flag's old place can still be worked out.
        flagtraileffect(f.team, flagviewpos(f), f.spawnloc);
        f.interptime = 0;
        if(f.carrier) f.carrier->carriedflags &= ~(1 << i);
        resetflagstate(f, -1000);
        // The reset has just cleared all touch bits. In protect a player returning the flag at its
        // spawn would at once ask for it again, so the bit is set back.
        if(protect() && feet(d).squareddist(f.spawnloc) < touchradius * touchradius) d->modefield1 |= 1 << i;
        conprintf(conmsggameinfo, "%s returned %s", playername(d), flagnoun(f));
        playersound(soundflagreturn, d);
    }

    void ctfclientmode::onflagreset(int i, int version, int spawnindex, int team, int score)
    {
        // The score is taken even if the flag index turns out to be invalid. Teams are numbered
        // from 1, so team 2 goes to scores[1].
        if(team == 1 || team == 2) scores[team - 1] = score;
        if(!validflag(i)) return;
        clientflag &f = flags[i];
        f.version = version;
        // Read before sethold changes the index. The first placing of the hold flag therefore
        // passes without trail, message or sound.
        bool wasinplay = !hold() || f.spawnindex >= 0;
        vec3f from = flagviewpos(f);
        sethold(f, spawnindex);
        if(wasinplay) flagtraileffect(team, from, f.spawnloc);
        f.interptime = 0;
        if(f.carrier) f.carrier->carriedflags &= ~(1 << i);
        resetflagstate(f, protect() ? 0 : -1000);
        if(!wasinplay) return;
        conprintf(conmsggameinfo, "%s reset", flagnoun(f));
        teamsound(team == localteam(), soundflagreset, nullptr);
    }

    void ctfclientmode::onflagvisibility(int i, int hidden)
    {
        if(!validflag(i)) return;
        clientflag &f = flags[i];
        // Hiding sets vistime to 0. Showing starts the fade only if the flag was hidden, so a
        // repeated message does not restart it.
        if(hidden >= 1) f.vistime = 0;
        else if(!f.vistime) f.vistime = gamemillis;
    }

    void ctfclientmode::onflagdropped(gameplayer *d, int i, int version, const vec3f &droploc)
    {
        if(!d || !validflag(i)) return;
        clientflag &f = flags[i];
        f.version = version;
        // As in ontakeflag, the glide starts from the place shown before the drop, so this
        // precedes the changes to carrier and dropped.
        f.interploc = flagviewpos(f, &f.interpyaw);
        f.interptime = gamemillis;
        f.dropped = 1;
        cleartouches(i);
        if(f.carrier) f.carrier->carriedflags &= ~(1 << i);
        f.carrier = nullptr;
        f.dropyaw = d->yaw;
        if(!f.vistime) f.vistime = 1;
        f.droploc = dropontofloor(droploc);
        // With no floor found there is nowhere to glide to.
        if(f.droploc.x < 0) f.interptime = 0;
        // The dropper counts as standing on the flag, so the player does not ask for it straight
        // back.
        d->modefield1 |= 1 << i;
        conprintf(conmsggameinfo, "%s dropped %s", playername(d), flagnoun(f));
        playersound(soundflagdrop, d);
    }

    void ctfclientmode::onflagscore(gameplayer *d, int relay, int relayversion, int goal, int goalversion, int goalspawn,
                                    int team, int score, int dflags)
    {
        if(team == 1 || team == 2) scores[team - 1] = score;
        if(!d || !validflag(goal) || (relay >= 0 && !validflag(relay))) return;
        // With a relay two flags are involved, and the relay flag is the one sent home; without
        // one, the goal flag itself goes back.
        int homeflag = relay >= 0 ? relay : goal;
        clientflag &g = flags[goal];
        g.version = goalversion;
        vec3f from = flagviewpos(g);
        sethold(g, goalspawn);
        // Without a relay the trail runs from where the flag was shown to its new spawn place.
        // With one it runs from the goal flag's spawn place to that of the relay flag.
        if(relay < 0) flagtraileffect(team, from, g.spawnloc);
        else
        {
            flags[relay].version = relayversion;
            flagtraileffect(team, g.spawnloc, flags[relay].spawnloc);
        }
        g.interptime = 0;
        clientflag &h = flags[homeflag];
        if(h.carrier) h.carrier->carriedflags &= ~(1 << homeflag);
        resetflagstate(h, protect() ? 0 : -1000);
        // The scorer's touch bit for the goal flag is worked out afresh from where the player
        // stands, so that being there already does not count as a new touch.
        d->modefield1 &= ~(1 << goal);
        if(feet(d).squareddist(g.spawnloc) < touchradius * touchradius) d->modefield1 |= 1 << goal;
        if(d != localgameplayer)
        {
            char num[16];
            snprintf(num, sizeof(num), "%d", score);
            vec3f above = d->pos;
            above.z += d->headroom + 4;
            particletextcopy(above, num, 2000, 0x32FF64, 4, -8);
        }
        // The player's total comes from the server and replaces the local value, so it cannot
        // drift.
        d->flags = dflags;
        conprintf(conmsggameinfo, "%s scored for %s", playername(d), teamwords(team));
        playsound(team == localteam() ? soundflagscore : soundflagfail);
        if(score >= 10) conprintf(conmsggameinfo, "%s captured %d flags", teamwords(team), score);
    }

    void ctfclientmode::rendermodeobjects()
    {
        bool ishold = hold(), isprotect = protect();
        int now = gamemillis;
        for(clientflag &f : flags)
        {
            if(f.dropped && f.droploc.x < 0) continue;
            if(ishold && f.spawnindex < 0) continue;
            const char *model;
            // In hold the carried flag changes every half second between neutral and the colour of
            // the carrier's side, as seen by the local player.
            if(!ishold) model = ownflag(f) ? "flags/blue" : "flags/red";
            else if(f.carrier && now % 1000 >= 500)
                model = flagteamindex(f.carrier->team) == localteam() ? "flags/blue" : "flags/red";
            else model = "flags/neutral";
            float yaw = 0;
            vec3f o = flagviewpos(f, &yaw);
            // The stored light belongs to the flag's spot on the map, so a carried flag goes
            // without it.
            entitylight *light = f.carrier ? nullptr : &f.light;
            bool home = !f.carrier && !f.dropped;
            if(ishold)
            {
                // A triangle wave with a period of one second: 1 at each full second, 0.5 halfway
                // between.
                float pulse = std::fabs(now * 0.001f - std::floor(now * 0.001f) - 0.5f) + 0.5f;
                rendermodel(light, model, flaganim, o, yaw, 0, home ? 0x1001 : 0x1041, nullptr, nullptr, 0, 0, pulse);
            }
            // Fades from 0.3 to 1 during the second after vistime; a hidden flag stays at 0.3.
            float trans = 0.3f + 0.7f * minimum(1.0f, (now - f.vistime) * 0.001f);
            if(!f.vistime) trans = 0.3f;
            rendermodel(light, model, flaganim, o, yaw, 0, home ? flagathome : flagmoving, nullptr, nullptr, 0, 0, trans);
            if(!isprotect || !f.carrier) continue;
            gameplayer *c = f.carrier;
            vec3f at = feet(c);
            if(!inzone(at, f.spawnloc)) continue;
            bool own = flagteamindex(c->team) == localteam();
            newparticle(at, f.spawnloc, 1, partflagline, own ? 0x2222FF : 0xFF2222, 1);
            // modefield2 holds the flag whose zone the carrier is in, or a negative value for
            // none. The line is renewed on each draw, but the flash comes only on entering.
            if(c->modefield2 != f.index)
            {
                zoneflash(at, own);
                c->modefield2 = f.index;
            }
        }
        if(!isprotect) return;
        for(gameplayer *d : playerlist)
        {
            if(d->modefield2 < 0) continue;
            // Leaving the zone and losing the flag both end the stay, and each gives one closing
            // flash before the field goes back to -1.
            bool still = validflag(d->modefield2) && flags[d->modefield2].carrier == d &&
                         inzone(feet(d), flags[d->modefield2].spawnloc);
            if(still) continue;
            if(validflag(d->modefield2)) zoneflash(flagviewpos(flags[d->modefield2]), flagteamindex(d->team) == localteam());
            d->modefield2 = -1;
        }
    }

    namespace
    {
        // A blip's place on the radar around d for a world point.
        void radarplace(const gameplayer *d, const vec3f &p, float x0, float ox, float oy, float &x, float &y)
        {
            float s = radarscale();
            float dx = (d->pos.x - p.x) / s, dy = (d->pos.y - p.y) / s;
            float len = std::sqrt(dx * dx + dy * dy);
            // Points beyond the radar's range are pulled back to 0.9 of its radius, so they sit
            // near the rim in the right direction.
            if(len > 0.9f)
            {
                dx *= 0.9f / len;
                dy *= 0.9f / len;
            }
            // Turned against the camera's yaw, in radians, so that the radar rotates with the
            // view.
            float a = -(curcamera ? curcamera->yaw : 0) * 0.017453292f;
            float rx = std::cos(a) * dx - std::sin(a) * dy, ry = std::sin(a) * dx + std::cos(a) * dy;
            // 225 is half of the 450 unit map drawn by drawmodehud, which starts at x0 and 45. An
            // offset of 1 would give its centre.
            x = x0 + 225 * (rx + ox);
            y = 45 + 225 * (ry + oy);
        }

        void baseblip(const gameplayer *d, const vec3f &p, float x0, const char *image)
        {
            float x, y;
            // 0.95 instead of 1 moves the corner by 0.05 * 225 = 11.25, half the image size, which
            // centres the blip on its point.
            radarplace(d, p, x0, 0.95f, 0.95f, x, y);
            hudpaint->image(image, x, y, 22.5f);
        }

        void flagblip(const gameplayer *d, const vec3f &p, float x0, const char *image)
        {
            float x, y;
            // These offsets put the point about 4 units right and 41 down from the image's corner,
            // near the lower left, so the flag stands on it.
            radarplace(d, p, x0, 0.98125f, 0.81875f, x, y);
            hudpaint->image(image, x, y, 45);
        }
    }

    void ctfclientmode::drawblips(const gameplayer *d, float x0)
    {
        bool ishold = hold();
        int now = gamemillis;
        if(ishold)
            for(const holdspawn &h : holdspawns) baseblip(d, h.o, x0, "packages/hud/blip_neutral.png");
        for(const clientflag &f : flags)
        {
            if(!inplay(f)) continue;
            bool own = ownflag(f);
            if(!ishold) baseblip(d, f.spawnloc, x0, own ? "packages/hud/blip_blue.png" : "packages/hud/blip_red.png");
            vec3f at;
            if(f.carrier)
            {
                // Outside hold a carried flag blinks, shown for the first half of each second. A
                // dropped one blinks faster, 150 of every 300 ms.
                if(!ishold && now % 1000 >= 500) continue;
                at = f.carrier->pos;
            }
            else if(f.dropped)
            {
                if(f.droploc.x < 0 || now % 300 >= 150) continue;
                at = f.droploc;
            }
            else at = f.spawnloc;
            const char *image;
            if(!ishold) image = own ? "packages/hud/blip_blue_flag.png" : "packages/hud/blip_red_flag.png";
            else if(!f.carrier || now % 1000 < 500) image = "packages/hud/blip_neutral_flag.png";
            else
                image = flagteamindex(f.carrier->team) == localteam() ? "packages/hud/blip_blue_flag.png"
                                                                       : "packages/hud/blip_red_flag.png";
            flagblip(d, at, x0, image);
        }
    }

    void ctfclientmode::drawmodehud(gameplayer *d, int w, int h)
    {
        bool ishold = hold();
        int now = gamemillis;
        char num[16];
        if(d->state == statealive)
            for(const clientflag &f : flags)
            {
                if(f.carrier != d) continue;
                int icon = ishold ? 14 : f.team == flagteamindex(d->team) ? 13 : 12;
                drawitemicon(icon, d->quadmillis ? 1650 : 1490, 1650);
                if(ishold)
                {
                    // Counts down from 20 in whole seconds and stops at 0: after 7300 ms it shows
                    // 20 - 7 = 13.
                    int left = maximum(0, 20 - (now - f.owntime) / 1000);
                    snprintf(num, sizeof(num), "%d", left);
                    // Coordinates are doubled along with the text, so x 825 lands at 1650, beside
                    // the icon.
                    hudpaint->pushscale(2);
                    hudpaint->text(num, d->quadmillis ? 905 : 825, 822, 0xFFFFFF, 255);
                    hudpaint->popscale();
                }
                break;
            }
        // The height is a divisor below.
        if(h <= 0) return;
        // The HUD is 1800 units high and as wide as the window's shape gives. At 1920 by 1080 that
        // is 3200, so x0 is 2705, leaving a margin of 45 to the right of the map.
        float x0 = w * 1800.0f / h - 495;
        hudpaint->minimap(d, x0, 45, 450, minimapalpha);
        hudpaint->image("packages/hud/radar.png", x0 - 18, 27, 486);
        drawblips(d, x0);
        hudpaint->radarblips(d, x0, 45, 450);
        // No countdown in protect without efficiency, where respawnwaitseconds is 0 anyway.
        if(d->state == statedead && !(protect() && !m_efficiency(activemode))) drawrespawnwait(d, x0);
    }

    void readflagmessage(int type, bytebuf &p)
    {
        // Read once, and tested only after a message has been unpacked, so one arriving in another
        // mode is still consumed in full.
        bool apply = flagsinplay();
        ctfclientmode &m = ctfclient;
        switch(type)
        {
            case msgtakeflag:
            case msgreturnflag:
            {
                int cn = p.unpackint(), i = p.unpackint(), version = p.unpackint();
                if(!apply || p.overread()) return;
                if(type == msgtakeflag) m.ontakeflag(flagplayer(cn), i, version);
                else m.onreturnflag(flagplayer(cn), i, version);
                return;
            }
            case msgresetflag:
            {
                int i = p.unpackint(), version = p.unpackint(), spawnindex = p.unpackint(), team = p.unpackint(),
                    score = p.unpackint();
                if(apply && !p.overread()) m.onflagreset(i, version, spawnindex, team, score);
                return;
            }
            case msgflagvisibility:
            {
                int i = p.unpackint(), hidden = p.unpackint();
                if(apply && !p.overread()) m.onflagvisibility(i, hidden);
                return;
            }
            case msgflagdropped:
            {
                int cn = p.unpackint(), i = p.unpackint(), version = p.unpackint();
                vec3f at = unpackpos(p);
                if(apply && !p.overread()) m.onflagdropped(flagplayer(cn), i, version, at);
                return;
            }
            case msgflagscore:
            {
                int v[9];
                // The nine values come in the order of onflagscore's parameters, with a client
                // number in place of the player.
                for(int &x : v) x = p.unpackint();
                if(apply && !p.overread()) m.onflagscore(flagplayer(v[0]), v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
                return;
            }
            case msgflaglist: m.readflags(p, apply); return;
        }
    }

    void dropflag()
    {
        if(!flagsinplay() || !localgameplayer) return;
        for(const clientflag &f : ctfclient.flags)
            if(f.carrier == localgameplayer)
            {
                // One request is enough however many flags are carried, as it names the player and
                // no flag. The flags stay in hand until the server's drop message.
                composemessage(msgdropflag, "rc", localgameplayer);
                return;
            }
    }
}
