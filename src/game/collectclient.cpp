// Collect on the client.
#include "game/collectclient.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/dynlights.h"
#include "effects/particles/particles.h"
#include "game/flagscores.h"
#include "game/gamemessages.h"
#include "game/hud.h"
#include "game/life.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "lighting/light.h"
#include "models/model.h"
#include "models/rendermodel.h"
#include "net/messages.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "shared/packing.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/octree.h"

namespace game
{
    collectclientmode collectclient;

    namespace
    {
        // The constructor runs during static initialisation, so the table entry is set as a side
        // effect of this object existing. It stores only the address of the mode object.
        struct registration
        {
            registration() { clientmodeobjects[collectmodeobject] = &collectclient; }
        } registered;

        enum
        {
            soundtokentouch = 9, soundtokentake = 10, soundtokendrop = 13, soundsteal = 61, soundscore = 63,
            soundenemyscore = 69
        };
        enum { partline = 9, partflash = 10, partsplash = 12, partsparkle = 4 };
        enum { modelanim = 164, baseflags = 0x15, tokenflags = 0x17, skullicon = 15 };

        // Network messages change state only while this holds; otherwise they are read and
        // dropped.
        bool tokensinplay() { return m_collect(activemode) && activeclientmode == &collectclient; }
        int localteam() { return localgameplayer ? flagteamindex(localgameplayer->team) : 0; }
        // Without a local player the local team is 0, so teams 1 and 2 both count as the enemy.
        bool ownteam(int team) { return team == localteam(); }

        vec3f feet(const gameplayer *d) { return vec3f(d->pos.x, d->pos.y, d->pos.z - d->eyeheight); }

        bool ingameclip(const vec3f &o) { return (materialat(ivec3(o)) & matclipfield) == matgameclip; }

        // Carried counts arrive from the network; the clamp also bounds the loop that draws the
        // stack of skulls over a player.
        int carriedcount(int n) { return clampvalue(n, 0, int(collectclientmode::maxcarried)); }

        gameplayer *tokenplayer(int cn)
        {
            if(cn >= 0 && localgameplayer && cn == localgameplayer->clientnum) return localgameplayer;
            return cn >= 0 ? clientslot(cn) : nullptr;
        }

        // Gives 0 when the model cannot be loaded, so positions built on it fall back to the
        // height of the base's origin.
        float modeltop(const char *name)
        {
            model *m = loadmodel(name);
            if(!m) return 0;
            vec3f center, radius;
            m->boundbox(center, radius);
            return center.z + radius.z;
        }

        // The zone is an upright cylinder around the base: radius 16, and 16 up and down. Offsets
        // of 12 and 10 are inside (144 + 100 = 244, at most 256), but a height difference of 17 is
        // outside whatever the rest.
        bool inzone(const vec3f &f, const vec3f &base)
        {
            float dx = f.x - base.x, dy = f.y - base.y;
            return dx * dx + dy * dy <= 16 * 16 && std::fabs(f.z - base.z) <= 16;
        }

        const char *teamwords(int team)
        {
            bool own = m_teammode(activemode) && ownteam(team);
            return teamcolor(own ? "your team" : "the enemy team", own);
        }

        entitylight lightat(const vec3f &o)
        {
            entitylight l;
            computelightat(o, l.color, l.dir, true, nullptr, 0.4f);
            l.millis = totalmillis;
            return l;
        }

        // The box a skull rolls and drops as, kept for the whole run.
        physobj &tokenbox()
        {
            static physobj box;
            static bool made = false;
            if(!made)
            {
                box.radius = box.xradius = box.yradius = box.eyeheight = box.headroom = 4;
                made = true;
            }
            return box;
        }
    }

    int collectclientmode::teamscoreof(const char *team) const { return flagteamscore(scores, team); }

    void collectclientmode::listteamscores(growarray<teamscore> &list) const { listflagteamscores(scores, list); }

    void collectclientmode::loadmodemedia(int mode)
    {
        (void)mode;
        for(const char *name : {"base/red", "base/blue", "skull/red", "skull/blue"}) preloadmodel(name);
        if(nosound) return;
        for(int s : {soundsteal, soundscore, soundenemyscore}) preloadsound(s);
    }

    // The slot is reset before it is filled, so nothing of an earlier base stays. An index past
    // the end first adds default bases up to it: with one base present, index 3 adds slots 1, 2
    // and 3 and then fills slot 3.
    bool collectclientmode::addbase(int i, const vec3f &o, int team, const entitylight &light)
    {
        if(i < 0 || i >= maxbases) return false;
        while(bases.length <= i)
        {
            collectbase &b = bases.add();
            b = collectbase();
            b.index = bases.length - 1;
        }
        collectbase &b = bases[i];
        b = collectbase();
        b.index = i;
        b.team = team;
        b.o = o;
        // The blue model's height serves both teams. The spot is computed once here and then used
        // for the floating skull, the score text and the effects.
        b.tokenpos = vec3f(o.x, o.y, o.z + modeltop("base/blue") + 3);
        b.light = light;
        return true;
    }

    // The reference points into the array, so use it before the next skull is added or removed.
    collecttoken &collectclientmode::addtoken(int id, const vec3f &o, int team)
    {
        collecttoken &t = tokens.add();
        t = collecttoken();
        t.id = id;
        t.o = o;
        t.team = team;
        t.droptime = gamemillis;
        return t;
    }

    int collectclientmode::findtoken(int id) const
    {
        for(int i = 0; i < tokens.length; i++)
            if(tokens[i].id == id) return i;
        return -1;
    }

    // The last skull moves into the gap, so the order changes and an index from findtoken is stale
    // afterwards. Do not call this while iterating over the skulls.
    bool collectclientmode::removetoken(int id)
    {
        int i = findtoken(id);
        if(i < 0) return false;
        tokens[i] = tokens[tokens.length - 1];
        tokens.setlength(tokens.length - 1);
        return true;
    }

    // Rolls a skull from o along yaw and lets it drop, and returns where it comes to rest. Callers
    // take a negative height as "no place found" and then add no skull.
    vec3f collectclientmode::placetoken(const vec3f &o, float yaw)
    {
        physobj &box = tokenbox();
        float s = std::sin(yaw * 0.017453292f), c = std::cos(yaw * 0.017453292f);
        // The box starts 4 units ahead and 4 up, and is then moved the same way: yaw 0 gives the
        // direction (0, 1, 0), yaw 90 about (-1, 0, 0).
        box.pos = vec3f(o.x - s * 4, o.y + c * 4, o.z + 4);
        stepmove(box, vec3f(-s, c, 0), 12, 1);
        vec3f at = box.pos;
        if(!dropbox(at, 4, 4)) return vec3f(-1, -1, -1);
        return at;
    }

    void collectclientmode::setupmapspots()
    {
        bases.setlength(0);
        tokens.setlength(0);
        scores[0] = scores[1] = 0;
        for(const worldent *e : worldents)
        {
            if(!e || e->type != entflag || (e->attr2 != 1 && e->attr2 != 2)) continue;
            entitylight light;
            light.color = e->lightcolor;
            light.dir = e->lightdir;
            light.millis = e->lighttime;
            // Passing the current length appends, so bases are numbered in entity order. Messages
            // name bases by this index, and writemapspots sends them in the same order. The scan
            // ends once maxbases is reached.
            if(!addbase(bases.length, e->o, e->attr2, light)) break;
        }
    }

    void collectclientmode::writemapspots(packetwriter &p)
    {
        p.packint(msgtokenlist);
        p.packint(bases.length);
        for(const collectbase &b : bases)
        {
            p.packint(b.team);
            // Coordinates go out in sixteenths of a unit, with the rest cut off: 10.53 becomes
            // 168, which stands for 10.5.
            for(int k = 0; k < 3; k++) p.packint(int(b.o[k] * 16));
        }
    }

    // The message holds both scores, a counted list of lying skulls, and then pairs of client
    // number and carried count. All of it is read even when apply is false, so that whatever
    // follows in the packet is read from the right place.
    void collectclientmode::readtokens(bytebuf &p, bool apply)
    {
        int good = p.unpackint(), evil = p.unpackint();
        if(apply)
        {
            scores[0] = good;
            scores[1] = evil;
        }
        int count = p.unpackint();
        // The overread test ends the loop early when the count promises more skulls than the
        // packet holds.
        for(int i = 0; i < count && !p.overread(); i++)
        {
            // Declarators in one declaration are evaluated from left to right, so the fields are
            // read in the order they were sent. Reading them as arguments of one call would leave
            // that order open.
            int id = p.unpackint(), team = p.unpackint(), yaw = p.unpackint();
            vec3f o = unpackpos(p);
            if(!apply || p.overread() || tokens.length >= maxlying) continue;
            vec3f at = placetoken(o, float(yaw));
            if(at.z >= 0) addtoken(id, at, team);
        }
        for(;;)
        {
            int cn = p.unpackint();
            // A negative client number ends the list and has no carried count after it.
            if(cn < 0 || p.overread()) break;
            int carried = p.unpackint();
            if(!apply || p.overread()) continue;
            if(gameplayer *d = tokenplayer(cn)) d->carriedtokens = carriedcount(carried);
        }
    }

    // Compares the feet now with the feet at the previous call and asks the server for what the
    // player has just come into reach of. A player who is not alive leaves the stored position as
    // it was.
    void collectclientmode::checkplayertouch(gameplayer *d)
    {
        if(d->state != statealive) return;
        vec3f at = feet(d), last = d->lastcollectpos;
        int team = flagteamindex(d->team);
        // A carrier is checked even when standing still; with empty hands only a move can bring
        // the player into a zone.
        if(d->carriedtokens > 0 || at != last)
            for(const collectbase &b : bases)
            {
                if((b.team != 1 && b.team != 2) || b.team == team || !inzone(at, b.o)) continue;
                // With empty hands only the step into the zone counts, so staying inside sends
                // nothing more. A carrier may already have been inside.
                if(d->carriedtokens <= 0 && inzone(last, b.o)) continue;
                composemessage(msgdeposittokens, "rci", d, b.index);
                // Cleared at once, without waiting for the answer; otherwise every call would send
                // the deposit again while the player stands in the zone.
                d->carriedtokens = 0;
            }
        if(d->carriedtokens < maxcarried)
            for(const collecttoken &t : tokens)
            {
                // Sent only on crossing the 16 unit distance: from 20 to 15 asks for the skull,
                // from 15 to 10 does not. The skull and the carried count stay unchanged until
                // msgtaketoken arrives.
                if(at.squareddist(t.o) >= 16 * 16 || last.squareddist(t.o) < 16 * 16) continue;
                if(ingameclip(at) || ingameclip(t.o)) continue;
                composemessage(msgtaketoken, "rci", d, t.id);
            }
        // Must come last, since both loops need the previous position.
        d->lastcollectpos = at;
    }

    // Both times are cut to whole seconds before subtracting. With a wait of 5000, 2300 ms after
    // the last pain gives 5 - 2 = 3; an extra of 1000 leaves 1300 ms elapsed and gives 4.
    int collectclientmode::respawnwaitseconds(gameplayer *d, int extra)
    {
        return maximum(0, respawnwait / 1000 - (gamemillis - d->lastpain - extra) / 1000);
    }

    int collectclientmode::spawntag(gameplayer *d) { return flagteamindex(d->team); }

    void collectclientmode::baseeffect(int team, const vec3f &o)
    {
        bool own = ownteam(team);
        int colour = own ? 0x2020FF : 0x802020;
        particlefireball(o, 30, partflash, -1, colour, 4.8f);
        vec3f light = own ? vec3f(0.25f, 0.25f, 1) : vec3f(1, 0.25f, 0.25f);
        adddynlight(o, 35, light, 900, 100, 0, 0, light, nullptr);
        if(particlesallowed()) particlesplash(partsplash, colour, 150, 150, 300, o, 0.24f, 2);
    }

    // j is the skull's place in its batch: the sound and the burst come once, with skull 0, while
    // each skull gets its own line from the dropper. Without a dropper, as for a steal, there is
    // only the skull and its sound. Nothing happens when maxlying is reached or no resting place
    // is found.
    void collectclientmode::droptokenat(gameplayer *dropper, int id, const vec3f &o, int team, int yaw, int j)
    {
        if(tokens.length >= maxlying) return;
        vec3f at = placetoken(o, float(yaw));
        if(at.z < 0) return;
        collecttoken &t = addtoken(id, at, team);
        t.light = lightat(vec3f(at.x, at.y, at.z + 5));
        if(j == 0) playsound(soundtokendrop, dropper ? &dropper->pos : &t.o);
        if(!dropper) return;
        bool own = ownteam(team);
        if(j == 0)
        {
            int colour = own ? 0x2020FF : 0x802020;
            particlefireball(dropper->pos, 4.8f, partflash, 500, colour, 4.8f);
            if(particlesallowed()) particlesplash(partsplash, colour, 150, 50, 250, dropper->pos, 0.24f, 2);
        }
        if(particlesallowed())
            newparticle(dropper->pos, vec3f(at.x, at.y, at.z + 3), 500, partline, own ? 0x2222FF : 0xFF2222, 1);
    }

    void collectclientmode::ontokendeposit(gameplayer *d, int i, int count, int team, int score, int flags)
    {
        if(i >= 0 && i < bases.length)
        {
            collectbase &goal = bases[i];
            goal.lastactivity = gamemillis;
            bool first = true;
            // Joins the scoring team's bases to the base delivered to. With two such bases, the
            // first one flashes, the goal flashes once for each, and a line runs from each to the
            // goal. The position test keeps a base from getting a line to itself.
            for(const collectbase &b : bases)
            {
                if(b.team != team) continue;
                if(first) baseeffect(team, b.tokenpos);
                first = false;
                if(b.tokenpos == goal.tokenpos) continue;
                baseeffect(team, goal.tokenpos);
                if(particlesallowed())
                    newparticle(b.tokenpos, goal.tokenpos, 600, partline, ownteam(team) ? 0x2222FF : 0xFF2222, 1);
            }
        }
        d->flags = flags;
        d->carriedtokens = 0;
        // Team 1 is kept in slot 0 and team 2 in slot 1; any other team has no score slot.
        if(team == 1 || team == 2) scores[team - 1] = score;
        conprintf(conmsggameinfo, "%s collected %d %s for %s", teamcolorname(d, "you"), count,
                  count == 1 ? "skull" : "skulls", teamwords(team));
        playsound(ownteam(team) ? soundscore : soundenemyscore);
        if(score >= scorelimit) conprintf(conmsggameinfo, "%s collected %d skulls", teamwords(team), score);
    }

    void collectclientmode::ontokensteal(gameplayer *d, int id, const vec3f &o, int team, int yaw, int j, int i,
                                         int baseteam, int score)
    {
        // Done before the base index is checked, so the score is kept even if that base is unknown
        // here.
        if(j == 0 && (baseteam == 1 || baseteam == 2)) scores[baseteam - 1] = score;
        // droptokenat may add nothing, so the length before it tells whether tokens.last() below
        // is the new skull.
        int before = tokens.length;
        droptokenat(nullptr, id, o, team, yaw, j);
        if(i < 0 || i >= bases.length) return;
        collectbase &b = bases[i];
        if(j == 0)
        {
            b.lastactivity = gamemillis;
            conprintf(conmsggameinfo, "%s stole a skull from %s", teamcolorname(d, "you"), teamwords(baseteam));
            playerteamsound(d, soundsteal, &b.tokenpos);
        }
        if(tokens.length > before && particlesallowed())
        {
            const vec3f &at = tokens.last().o;
            newparticle(b.tokenpos, vec3f(at.x, at.y, at.z + 3), 500, partline, ownteam(team) ? 0x2222FF : 0xFF2222, 1);
        }
    }

    void collectclientmode::rendermodeobjects()
    {
        int now = gamemillis;
        // Half the skull's height, taken off below so that its middle sits at the base's skull
        // spot.
        float h = modeltop("skull/red") / 2;
        const gameplayer *me = localgameplayer;
        // Base skulls are drawn solid unless the local player is alive with empty hands, the one
        // case in which the wait after a base's last activity shows.
        bool opaque = !me || me->state != statealive || me->carriedtokens > 0;
        for(collectbase &b : bases)
        {
            bool own = ownteam(b.team);
            rendermodel(&b.light, own ? "base/blue" : "base/red", modelanim, b.o, 0, 0, baseflags, nullptr, nullptr, 0,
                        0, 1);
            if(particlesallowed())
                regularsplash(partsparkle, vec3f(b.tokenpos.x, b.tokenpos.y, b.tokenpos.z - 4.5f), 1, 0.5f,
                              own ? 0x2020FF : 0x802020, 3, 2, 200, 600, -15);
            // Half transparent while the base cannot be stolen from.
            float trans = opaque || now >= b.lastactivity + stealwait ? 1 : 0.5f;
            // The sine bobs the skull by 0.05 units about every 628 ms, and the yaw of now * 0.1
            // turns it once in 3600 ms.
            vec3f skull(b.tokenpos.x, b.tokenpos.y, b.tokenpos.z - h - 0.05f * std::sin(now * 0.01f));
            rendermodel(&b.light, own ? "skull/blue" : "skull/red", modelanim, skull, now * 0.1f, 0, baseflags, nullptr,
                        nullptr, 0, 0, trans);
            int score = b.team == 1 || b.team == 2 ? scores[b.team - 1] : 0;
            // The text is kept in the base rather than in a local buffer, so it outlives this
            // call.
            snprintf(b.scoretext, sizeof(b.scoretext), "%d", score);
            particletextframe(vec3f(b.tokenpos.x, b.tokenpos.y, b.tokenpos.z + 5), b.scoretext,
                              own ? 0x6496FF : 0xFF4B19);
        }
        int local = localteam();
        for(collecttoken &t : tokens)
        {
            // A negative team stands for the opposite side. For a local team 1, skulls of team 1
            // and -2 are blue, and those of 2, -1 and 0 are red.
            bool blue = t.team == local || (t.team < 0 && -t.team != local);
            // Adding the position shifts the phase, so skulls lying apart do not bob in step.
            vec3f o(t.o.x, t.o.y, t.o.z + 1 + 0.05f * std::sin(now * 0.01f + t.o.x + t.o.y));
            rendermodel(&t.light, blue ? "skull/blue" : "skull/red", modelanim, o, now * 0.1f, 0, tokenflags, nullptr,
                        nullptr, 0, 0, 1);
        }
        const dynent *viewed = viewedplayer();
        bool firstperson = !thirdpersonview();
        for(gameplayer *d : playerlist)
        {
            if(d->state != statealive || d->carriedtokens <= 0) continue;
            // In first person the viewed player's own stack is left out.
            if(firstperson && d == viewed) continue;
            vec3f above = d->pos;
            above.z += d->headroom + 5;
            entitylight light = lightat(above);
            bool own = ownteam(flagteamindex(d->team));
            for(int m = 0; m < carriedcount(d->carriedtokens); m++)
            {
                vec3f o(above.x, above.y, above.z + 6 * m);
                // The colours are swapped against the bases: a player of the own team carries red
                // skulls, an enemy blue ones. Three skulls sit 0, 6 and 12 units above the first
                // spot.
                rendermodel(&light, own ? "skull/red" : "skull/blue", modelanim, o, d->yaw + 90, 0, tokenflags, nullptr,
                            nullptr, 0, 0, 1);
            }
        }
    }

    // Turns the offset from the player into radar units, where 1 is the map's edge, and rotates it
    // by the camera's yaw.
    void collectclientmode::drawblip(const gameplayer *d, float x0, const vec3f &p, bool carrier, const char *image)
    {
        float s = radarscale(), yaw = -(curcamera ? curcamera->yaw : 0) * 0.017453292f;
        float dx = (d->pos.x - p.x) / s, dy = (d->pos.y - p.y) / s;
        float len = std::sqrt(dx * dx + dy * dy);
        // Far targets are pulled back to the rim: an offset of 1.8 is scaled by 0.9 / 1.8 to 0.9.
        // Since only longer offsets are scaled, a length of 0 is never divided by.
        if(len > 0.9f)
        {
            dx *= 0.9f / len;
            dy *= 0.9f / len;
        }
        float rx = std::cos(yaw) * dx - std::sin(yaw) * dy, ry = std::sin(yaw) * dx + std::cos(yaw) * dy;
        // Both offsets centre the icon on the 450 wide map, whose middle is 225: 209.25 + 31.5 / 2
        // = 225, and 225 * 0.95 + 22.5 / 2 = 225.
        if(carrier) hudpaint->image(image, x0 + 225 * rx + 209.25f, 45 + 225 * ry + 209.25f, 31.5f);
        else hudpaint->image(image, x0 + 225 * (rx + 0.95f), 45 + 225 * (ry + 0.95f), 22.5f);
    }

    void collectclientmode::drawmodehud(gameplayer *d, int w, int h)
    {
        if(d->state == statealive && d->carriedtokens > 0)
        {
            float x = d->quadmillis ? 1650 : 1490;
            char num[16];
            snprintf(num, sizeof(num), "%d", carriedcount(d->carriedtokens));
            hudpaint->pushscale(2);
            // The scale of 2 also doubles positions, hence the halving: for x = 1490 the text is
            // placed at 825, which shows at 1650.
            hudpaint->text(num, (x + 160) / 2, 822, 0xFFFFFF, 255);
            hudpaint->popscale();
            drawitemicon(skullicon, x, 1650);
        }
        if(h <= 0) return;
        // The HUD is 1800 units high, so its width follows from the aspect: 1600 x 900 gives 3200
        // and x0 = 2705. The 450 wide map then ends 45 units before the right edge.
        float x0 = w * 1800.0f / h - 495;
        hudpaint->minimap(d, x0, 45, 450, minimapalpha);
        hudpaint->image("packages/hud/radar.png", x0 - 18, 27, 486);
        for(const collectbase &b : bases)
        {
            if(b.team != 1 && b.team != 2) continue;
            drawblip(d, x0, b.o, false, ownteam(b.team) ? "packages/hud/blip_blue.png" : "packages/hud/blip_red.png");
        }
        // The blips show enemies of the player being viewed, so their colour depends on whether
        // that player is on the local team.
        int shown = flagteamindex(d->team);
        const char *carrier =
            shown == localteam() ? "packages/hud/blip_red_skull.png" : "packages/hud/blip_blue_skull.png";
        for(const gameplayer *o : playerlist)
        {
            if(o == d || o->state != statealive || o->carriedtokens <= 0 || flagteamindex(o->team) == shown) continue;
            drawblip(d, x0, o->pos, true, carrier);
        }
        hudpaint->radarblips(d, x0, 45, 450);
        if(d->state == statedead) drawrespawnwait(d, x0);
    }

    // Each case takes its fields off the packet before it decides whether to use them. Lists end
    // at a negative id, and a packet that runs short changes nothing from the incomplete part.
    void readtokenmessage(int type, bytebuf &p)
    {
        collectclientmode &m = collectclient;
        bool apply = tokensinplay();
        switch(type)
        {
            case msgtokenlist: m.readtokens(p, apply); return;
            case msgtaketoken:
            {
                int cn = p.unpackint(), id = p.unpackint(), carried = p.unpackint();
                if(!apply || p.overread()) return;
                gameplayer *d = tokenplayer(cn);
                if(!d) return;
                int i = m.findtoken(id);
                // The skull may be missing here, for instance when no place was found for it; the
                // carried count is still taken over.
                if(i >= 0)
                {
                    int team = m.tokens[i].team, own = flagteamindex(d->team);
                    // For a player of team 1, skulls of team 1 and -2 give the touch sound, and
                    // those of 2, -1 and 0 the take sound.
                    bool keeps = team == own || (team < 0 && -team != own);
                    playsound(keeps ? soundtokentouch : soundtokentake, d == localgameplayer ? nullptr : &d->pos);
                    m.removetoken(id);
                }
                d->carriedtokens = carriedcount(carried);
                return;
            }
            case msgexpiretokens:
                for(;;)
                {
                    int id = p.unpackint();
                    if(id < 0 || p.overread()) break;
                    if(!apply) continue;
                    int i = m.findtoken(id);
                    if(i < 0) continue;
                    // The sound needs the skull's position, so it is played before the removal.
                    playsound(soundtokentouch, &m.tokens[i].o);
                    m.removetoken(id);
                }
                return;
            case msgdroptokens:
            {
                int cn = p.unpackint();
                vec3f o = unpackpos(p);
                // A null player stands for "do not apply"; the loop still reads the list to its
                // end.
                gameplayer *d = apply && !p.overread() ? tokenplayer(cn) : nullptr;
                for(int j = 0;; j++)
                {
                    int id = p.unpackint();
                    if(id < 0 || p.overread()) break;
                    int team = p.unpackint(), yaw = p.unpackint();
                    // Skulls from index maxdropped on are read but not placed.
                    if(apply && d && !p.overread() && j < m.maxdropped) m.droptokenat(d, id, o, team, yaw, j);
                }
                return;
            }
            case msgdeposittokens:
            {
                int v[6];
                for(int &x : v) x = p.unpackint();
                if(!apply || p.overread()) return;
                if(gameplayer *d = tokenplayer(v[0])) m.ontokendeposit(d, v[1], v[2], v[3], v[4], v[5]);
                return;
            }
            case msgstealtokens:
            {
                int cn = p.unpackint(), team = p.unpackint(), i = p.unpackint(), baseteam = p.unpackint(),
                    score = p.unpackint();
                vec3f o = unpackpos(p);
                gameplayer *d = apply && !p.overread() ? tokenplayer(cn) : nullptr;
                for(int j = 0;; j++)
                {
                    int id = p.unpackint();
                    if(id < 0 || p.overread()) break;
                    int yaw = p.unpackint();
                    // A steal puts one skull at the base.
                    if(d && !p.overread() && j == 0) m.ontokensteal(d, id, o, team, yaw, j, i, baseteam, score);
                }
                return;
            }
        }
    }
}
