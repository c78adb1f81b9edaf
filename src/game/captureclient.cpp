// Capture and regenerating capture on the client.
#include "game/captureclient.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/particles/particles.h"
#include "game/gamemessages.h"
#include "game/hud.h"
#include "game/life.h"
#include "game/messagequeue.h"
#include "game/players.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "models/model.h"
#include "models/rendermodel.h"
#include "net/messages.h"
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
    captureclientmode captureclient;

    COMMAND(repammo, "");
    COMMAND(insidebases, "");

    namespace
    {
        // The constructor runs during static initialisation and stores only the address of the
        // object defined above it in this file, so the mode is in the table before the program's
        // main code starts.
        struct registration
        {
            registration() { clientmodeobjects[capturemodeobject] = &captureclient; }
        } registered;

        enum { soundbasecaptured = 52, soundbaselost = 53, soundammogrew = 13 };
        // Particle renderers: a line, a flash, a splash, rising icons (the
        // world's and a player's), one- and two-colour meters, the base's
        // regular sparkle.
        enum
        {
            partline = 9, partflash = 10, partsplash = 12, partbaseicon = 18, partplayericon = 19,
            partmeter = 21, partmeter2 = 22, partsparkle = 4
        };
        enum { baseanim = 164, baseflags = 0x15 };

        const char *const ammomodels[6] = {"ammo/shells", "ammo/bullets", "ammo/rockets",
                                           "ammo/rrounds", "ammo/grenades", "ammo/cartridges"};

        // Base messages change bases only while this object is the active mode.
        bool basesinplay() { return m_capture(activemode) && activeclientmode == &captureclient; }
        bool regencapture() { return m_regencapture(activemode); }

        const char *localteam() { return localgameplayer ? localgameplayer->team : ""; }
        // The test for an empty name keeps a neutral base from counting as the local team's when
        // localteam() itself returns an empty string for want of a local player.
        bool islocalteam(const char *team) { return team[0] && !strcmp(team, localteam()); }

        // A player's pos is at eye level, while base distances are measured from the ground, so
        // the eye height comes off first.
        vec3f feet(const gameplayer *d) { return vec3f(d->pos.x, d->pos.y, d->pos.z - d->eyeheight); }

        bool ingameclip(const vec3f &o) { return (materialat(ivec3(o)) & matclipfield) == matgameclip; }

        // The local player is tried first by its own client number, then the lookup handles the
        // rest. Callers must check the result for null.
        gameplayer *baseplayer(int cn)
        {
            if(cn >= 0 && localgameplayer && cn == localgameplayer->clientnum) return localgameplayer;
            return playerbynum(cn);
        }

        // Ammo types count from 1 and the table from 0. Type 0 would read in front of the table,
        // so callers check valid() or the gun range first.
        const itemspec &ammoitem(int type) { return itemtable[type - 1]; }

        // The top of a model's bounding box above its origin; 0 without it.
        float modeltop(const char *name)
        {
            model *m = loadmodel(name);
            if(!m) return 0;
            vec3f center, radius;
            m->boundbox(center, radius);
            return center.z + radius.z;
        }

        void itemicon(const vec3f &o, int type, int renderer)
        {
            int cell = ammoitem(type).icon;
            // Icons lie four to a row: cell 6 is column 2, row 1.
            particleicon(o, cell % 4, cell / 4, renderer);
        }

        void flashandsplash(const vec3f &o, bool own)
        {
            int colour = own ? 0x2020FF : 0x802020;
            particlefireball(o, 4.8f, partflash, 250, colour, 4.8f);
            particlesplash(partsplash, colour, 150, 50, 250, o, 0.24f, 2);
        }

        // The base as a text: "base 2", "north (2)" with base numbers, or
        // its name.
        void basetext(const clientbase &b, int i, char *out, size_t len)
        {
            // Indexes are 0-based here and in the messages, but players see them from 1, so
            // bases[1] without a name reads "base 2".
            if(!b.name[0]) snprintf(out, len, "base %d", i + 1);
            else if(basenumbers) snprintf(out, len, "%s (%d)", b.name, i + 1);
            else snprintf(out, len, "%s", b.name);
        }

        int teamtextcolour(const char *team) { return islocalteam(team) ? 0x6496FF : 0xFF4B19; }
        int metercolour(const char *team) { return islocalteam(team) ? 0x3219FF : 0xFF1932; }
    }

    // The zone is an upright cylinder with its edges included. Comparing squares avoids the root:
    // feet 48 and 40 units off give 3904, within 4096, while 48 and 48 give 4608 and are outside.
    bool clientbase::inside(const vec3f &feet) const
    {
        float dx = feet.x - o.x, dy = feet.y - o.y, dz = feet.z - o.z;
        return dx * dx + dy * dy <= 64 * 64 && dz >= -24 && dz <= 24;
    }

    void captureclientmode::loadmodemedia(int mode)
    {
        (void)mode;
        preloadmodel("base/neutral");
        preloadmodel("base/red");
        preloadmodel("base/blue");
        // Only the sounds depend on this setting, so the models have to be requested before the
        // early return.
        if(nosound) return;
        preloadsound(soundbasecaptured);
        preloadsound(soundbaselost);
    }

    // Rebuilds the base list from the map's entities and drops the old scores. The position in
    // this list is the number by which the server's messages and the script commands refer to a
    // base, so the order must stay that of the entities, with no base left out.
    void captureclientmode::setupmapspots()
    {
        bases.setlength(0);
        scores.setlength(0);
        // All bases share the neutral model's height, looked up once. Without the model it is 0
        // and the packs float 3 units above the base's origin.
        float top = modeltop("base/neutral");
        for(const worldent *e : worldents)
        {
            if(!e || e->type != entbase) continue;
            clientbase &b = bases.add();
            // Starts from the defaults, so no owner, conversion or ammunition of a former base can
            // show through.
            b = clientbase();
            b.o = e->o;
            b.ammopos = vec3f(e->o.x, e->o.y, e->o.z + top + 3);
            // The map may give a value outside 1 to 6. Such a base keeps its place in the list but
            // is skipped as not valid until readbases brings a usable type.
            b.ammotype = e->attr1;
            char alias[32];
            snprintf(alias, sizeof(alias), "base_%d", int(e->attr2));
            const ident *id = lookupident(alias);
            if(id && id->kind == kindalias) copybounded(b.name, aliasstr(*id));
            b.light.color = e->lightcolor;
            b.light.dir = e->lightdir;
            b.light.millis = e->lighttime;
        }
    }

    // Sends the bases in list order, which is what lets the server's later indexes match this
    // list.
    void captureclientmode::writemapspots(packetwriter &p)
    {
        p.packint(msgbaselist);
        p.packint(bases.length);
        for(const clientbase &b : bases)
        {
            p.packint(b.ammotype);
            // Positions travel as whole sixteenths of a unit: 100.5 becomes 1608. The cast drops
            // the rest, so 10.3 becomes 164, which stands for 10.25.
            for(int k = 0; k < 3; k++) p.packint(int(b.o[k] * 16));
        }
    }

    // Copies the server's state in silence, without the messages, sounds and particles that
    // onbaseinfo adds for a change.
    void captureclientmode::readbases(bytebuf &p)
    {
        int count = p.unpackint();
        fixedstring owner, enemy;
        // The count comes from the message, so the loop also ends once the buffer runs out.
        for(int i = 0; i < count && !p.overread(); i++)
        {
            int ammotype = p.unpackint();
            unpackstring(owner, p);
            unpackstring(enemy, p);
            int converted = p.unpackint(), ammo = p.unpackint();
            // Each entry is read in full before this test. Entries beyond the local list are thus
            // consumed and the following data stays in step, and an entry cut short is not
            // applied.
            if(p.overread() || i >= bases.length) continue;
            clientbase &b = bases[i];
            b.ammotype = ammotype;
            copybounded(b.owner, owner);
            copybounded(b.enemy, enemy);
            b.converted = converted;
            b.ammo = ammo;
        }
    }

    // Works by comparing the announcement with the stored state, so the messages and effects must
    // come before the fields are overwritten. A base that passes straight from one team to another
    // is reported as captured only; "lost" is for a base that turns neutral.
    void captureclientmode::onbaseinfo(int i, const char *owner, const char *enemy, int converted, int ammo)
    {
        if(!validbase(i)) return;
        clientbase &b = bases[i];
        char what[2 * fixedstringsize];
        basetext(b, i, what, sizeof(what));
        bool changed = strcmp(owner, b.owner) != 0;
        if(owner[0] && changed)
        {
            conprintf(conmsggameinfo, "%s captured %s", teamcolored(owner, owner), what);
            if(islocalteam(owner)) playsound(soundbasecaptured);
        }
        else if(!owner[0] && b.owner[0])
        {
            conprintf(conmsggameinfo, "%s lost %s", teamcolored(b.owner, b.owner), what);
            if(islocalteam(b.owner)) playsound(soundbaselost);
        }
        if(changed)
        {
            int colour = !owner[0] ? 0x208020 : islocalteam(owner) ? 0x2020FF : 0x802020;
            particlesplash(partsplash, colour, 150, 200, 250, b.ammopos, 0.24f, 2);
        }
        copybounded(b.owner, owner);
        copybounded(b.enemy, enemy);
        b.converted = converted;
        // More ammunition than before means a new pack has been stored. A drop, as after a player
        // took some, stays silent. The comparison needs the old count, so b.ammo is set last.
        if(ammo > b.ammo)
        {
            playsound(soundammogrew, &b.o);
            // The icon lookup indexes a table by type, hence the check for a valid base.
            if(b.valid()) itemicon(vec3f(b.ammopos.x, b.ammopos.y, b.ammopos.z + 6), b.ammotype, partbaseicon);
        }
        b.ammo = ammo;
    }

    // The team's score is stored before the index is looked at, so it counts even for a base
    // unknown here.
    void captureclientmode::onbasescore(int i, const char *team, int score)
    {
        addcapturescore(scores, team).score = score;
        // A score of winscore or more stands for holding every base, so it is announced as a win
        // and not shown as a number over a base.
        if(score >= winscore)
        {
            conprintf(conmsggameinfo, "%s captured all bases", teamcolored(team, team));
            return;
        }
        // The floating number appears only over a base that this client already knows as the
        // team's own.
        if(!validbase(i) || strcmp(bases[i].owner, team)) return;
        char num[16];
        snprintf(num, sizeof(num), "%d", score);
        const clientbase &b = bases[i];
        int colour = m_teammode(activemode) && islocalteam(team) ? 0x6496FF : 0xFF4B19;
        particletextcopy(vec3f(b.ammopos.x, b.ammopos.y, b.ammopos.z + 6), num, 2000, colour, 4, -8);
    }

    // Builds text such as "1 3" for a player within the first and third base. A buffer of length 0
    // is left untouched; otherwise the result is at least an empty string.
    void captureclientmode::insidebasenumbers(const gameplayer *d, char *out, size_t len) const
    {
        if(!len) return;
        out[0] = '\0';
        vec3f at = feet(d);
        size_t used = 0;
        for(int i = 0; i < bases.length; i++)
        {
            if(!bases[i].valid() || !bases[i].inside(at)) continue;
            int n = snprintf(out + used, len - used, used ? " %d" : "%d", i + 1);
            // snprintf returns the length it wanted to write. Stopping when that does not fit
            // keeps used below len, so len - used cannot wrap round.
            if(n < 0 || size_t(n) >= len - used) break;
            used += n;
        }
    }

    // Asks for ammunition once per visit to a base's packs: lastrepammo remembers the base until
    // the player is near none of its team's packs.
    void captureclientmode::checkplayertouch(gameplayer *d)
    {
        if(d != localgameplayer || d->state != statealive || !autorepammo || regencapture()) return;
        vec3f at = feet(d);
        for(int i = 0; i < bases.length; i++)
        {
            const clientbase &b = bases[i];
            // Being inside the base is not enough; the feet must also be less than 12 units from
            // the packs. The valid() test comes first because ammotype indexes the ammo table
            // below.
            if(!b.valid() || !b.inside(at) || strcmp(b.owner, d->team) || at.squareddist(b.ammopos) >= 12 * 12) continue;
            if(i == d->lastrepammo) return;
            if(b.ammo > 0 && d->ammo[b.ammotype] < ammoitem(b.ammotype).max) composemessage(msgrepammo, "rc", d);
            // Set even when nothing was asked for. A player who arrives with full ammunition and
            // stays does not trigger a request later; it has to step away and return.
            d->lastrepammo = i;
            return;
        }
        d->lastrepammo = -1;
    }

    int captureclientmode::respawnwaitseconds(gameplayer *d, int extra)
    {
        if(regencapture()) return -1;
        // Whole seconds left of the 5 since the last damage. After 2300 ms this gives 5 - 2 = 3;
        // an extra of 1000 ms lengthens the wait, giving 5 - 1 = 4. It never falls below 0.
        return maximum(0, respawnwait / 1000 - (gamemillis - d->lastpain - extra) / 1000);
    }

    // Favours spawn points near the team's bases, judged by the nearest one alone.
    float captureclientmode::spawnweight(gameplayer *d, const worldent &e)
    {
        float best = -1;
        for(const clientbase &b : bases)
        {
            // The test for an owner keeps a player with an empty team name from matching neutral
            // bases.
            if(!b.owner[0] || strcmp(b.owner, d->team)) continue;
            float dist = b.o.dist(e.o);
            if(best < 0 || dist < best) best = dist;
        }
        // best is still -1 when the team owns no base, and then each spawn point gets the same
        // full weight.
        if(best < 0 || best <= 128) return 1.0f;
        if(best >= 512) return 0.0f;
        // A smooth fall from 1 at 128 units to 0 at 512. At 224 units a is -288 and c is 96, which
        // gives 82944 / 92160 = 0.9; at 320 units both squares are equal and the weight is 0.5.
        float a = best - 512, c = best - 128;
        return a * a / (c * c + a * a);
    }

    // Draws a line from a player to the base it holds or converts, and a flash when it arrives or
    // leaves. Both are found by comparing lastbase from the previous call with the base found now.
    void captureclientmode::tether(gameplayer *d)
    {
        int last = d->lastbase;
        // Cleared before the test for a living player, so one that dies loses its base without the
        // flash for leaving.
        d->lastbase = -1;
        if(d->state != statealive) return;
        vec3f at = feet(d);
        bool own = islocalteam(d->team);
        for(int i = 0; i < bases.length; i++)
        {
            const clientbase &b = bases[i];
            if(!b.valid() || !b.inside(at) || (strcmp(b.owner, d->team) && strcmp(b.enemy, d->team))) continue;
            // Inside a gameclip volume the player counts as standing at no base, so stepping into
            // one ends the tether with a flash.
            if(ingameclip(at)) break;
            vec3f middle = d->pos;
            // The body reaches from eyeheight below pos to headroom above it, and this is the
            // midpoint of the two.
            middle.z += (d->headroom - d->eyeheight) / 2;
            newparticle(middle, vec3f(b.ammopos.x, b.ammopos.y, b.ammopos.z - 9.4f), 1, partline,
                        own ? 0x2222FF : 0xFF2222, 1);
            // Moving directly from one base's zone into another's sets off no flash, since last is
            // then not negative.
            if(last < 0) flashandsplash(d->pos, own);
            d->lastbase = i;
            break;
        }
        if(last >= 0 && d->lastbase < 0) flashandsplash(d->pos, own);
    }

    // Draws each valid base from the mirrored state: model, sparkle, ammunition, label and, during
    // a conversion, a meter.
    void captureclientmode::rendermodeobjects()
    {
        if(capturetether && particlesallowed())
            for(gameplayer *d : playerlist) tether(d);
        int now = gamemillis;
        bool regen = regencapture();
        for(int i = 0; i < bases.length; i++)
        {
            clientbase &b = bases[i];
            if(!b.valid()) continue;
            bool owned = b.owner[0] != 0;
            const char *model = !owned ? "base/neutral" : islocalteam(b.owner) ? "base/blue" : "base/red";
            rendermodel(&b.light, model, baseanim, b.o, 0, 0, baseflags, nullptr, nullptr, 0, 0, 1);
            int colour = !owned ? 0x208020 : islocalteam(b.owner) ? 0x2020FF : 0x802020;
            regularsplash(partsparkle, vec3f(b.ammopos.x, b.ammopos.y, b.ammopos.z - 4.5f), 1, 0.5f, colour, 3, 2, 200,
                          600, -15);
            // The valid() test above keeps this index within the six names.
            const char *ammomodel = ammomodels[b.ammotype - 1];
            if(!regen)
                for(int j = 0; j < b.ammo; j++)
                {
                    // Packs sit a fifth of a turn apart, so the server's maximum of five fills the
                    // circle evenly. One turn takes 4000 ms, as 4000 * 0.00025 = 1.
                    float angle = float((now * 0.00025 + j * 0.2) * 2 * M_PI);
                    vec3f o(b.ammopos.x + 10 * std::cos(angle), b.ammopos.y + 10 * std::sin(angle), b.ammopos.z + 4);
                    rendermodel(&b.light, ammomodel, baseanim, o, 0, 0, baseflags, nullptr, nullptr, 0, 0, 1);
                }
            else
            {
                // Lowers the single pack by half its height, which centres it about the spot when
                // its origin is at its foot.
                float drop = modeltop(ammomodel) / 2;
                vec3f o(b.ammopos.x, b.ammopos.y, b.ammopos.z - drop - 0.05f * std::sin(now * 0.01f));
                rendermodel(&b.light, ammomodel, baseanim, o, now * 0.1f, 0, baseflags, nullptr, nullptr, 0, 0, 1);
            }

            char what[2 * fixedstringsize];
            basetext(b, i, what, sizeof(what));
            int labelcolour;
            // The text is built in the base itself and not in a local buffer, so it still exists
            // after this function returns.
            copybounded(b.label, what);
            // A neutral base under conversion is labelled with the team converting it.
            const char *team = owned ? b.owner : b.enemy;
            if(team[0])
            {
                appendbounded(b.label, ": ");
                appendbounded(b.label, team);
                labelcolour = teamtextcolour(team);
            }
            else labelcolour = 0x1EC850;
            vec3f above(b.ammopos.x, b.ammopos.y, b.ammopos.z + 5);
            particletextframe(above, b.label, labelcolour);
            if(!b.enemy[0]) continue;
            above.z += 3;
            if(owned)
            {
                // An owned base shows two colours, the owner's as the particle's own and the
                // converting team's in the first three meter bytes.
                particle *p = newparticle(above, above, 1, partmeter2, metercolour(b.owner), 2);
                if(!p) continue;
                int rest = metercolour(b.enemy);
                // Splits 0xRRGGBB into bytes: 0xFF1932 becomes 255, 25 and 50.
                p->meter[0] = uchar(rest >> 16);
                p->meter[1] = uchar(rest >> 8);
                p->meter[2] = uchar(rest);
                // An owned base takes 28 points, the server's ownedlimit, so 7 points show as 25
                // percent. The clamp keeps the value within what a byte can hold.
                p->meter[3] = uchar(clampvalue(b.converted * 100 / 28, 0, 100));
            }
            else
            {
                particle *p = newparticle(above, above, 1, partmeter, metercolour(b.enemy), 2);
                // A neutral base takes only 14 points, the server's neutrallimit, so the same 7
                // points show as 50 percent.
                if(p) p->meter[3] = uchar(clampvalue(b.converted * 100 / 14, 0, 100));
            }
        }
    }

    // Draws own, neutral and enemy bases in passes 0 to 2, so that where blips overlap the enemy's
    // lie on top. Pass 3 runs only in the second half of each second and marks bases that another
    // team is converting.
    void captureclientmode::drawblips(const gameplayer *d, float x0)
    {
        int now = gamemillis;
        bool blink = now % 1000 >= 500;
        const char *team = localteam();
        float s = radarscale(), yaw = -(curcamera ? curcamera->yaw : 0) * 0.017453292f;
        float limit = basenumbers ? 0.85f : 0.9f;
        const char *blips[3] = {"packages/hud/blip_blue.png", "packages/hud/blip_grey.png", "packages/hud/blip_red.png"};
        const int digitcolours[3] = {0x6496FF, 0xC8C8C8, 0xFF4B19};
        for(int pass = 0; pass < 4; pass++)
        {
            if(pass == 3 && !blink) break;
            for(int i = 0; i < bases.length; i++)
            {
                const clientbase &b = bases[i];
                if(!b.valid()) continue;
                int shade;
                if(pass == 3)
                {
                    if(!b.enemy[0] || !strcmp(b.enemy, team)) continue;
                    shade = 2;
                }
                else
                {
                    // In the blinking half a base under conversion is left out here. Pass 3 then
                    // shows it in red, or not at all when the local team is the one converting it,
                    // so that blip flashes on and off.
                    if(blink && b.enemy[0]) continue;
                    shade = !b.owner[0] ? 1 : !strcmp(b.owner, team) ? 0 : 2;
                    if(shade != pass) continue;
                }
                // From here on offsets are in radar radii, with 1 at the rim.
                float dx = (d->pos.x - b.o.x) / s, dy = (d->pos.y - b.o.y) / s;
                float len = std::sqrt(dx * dx + dy * dy);
                // Bases out of range are pulled in along their direction to stay visible at the
                // edge. With a limit of 0.9, an offset of 1.2 and 0.9 has length 1.5 and becomes
                // 0.72 and 0.54.
                if(len > limit)
                {
                    dx *= limit / len;
                    dy *= limit / len;
                }
                float rx = std::cos(yaw) * dx - std::sin(yaw) * dy, ry = std::sin(yaw) * dx + std::cos(yaw) * dy;
                // The radar is 450 wide with its top at 45, so its centre is at x0 + 225 and 45 +
                // 225 = 270.
                float cx = x0 + 225 + 225 * rx, cy = 270 + 225 * ry;
                if(!basenumbers)
                {
                    hudpaint->image(blips[shade], cx - 11.25f, cy - 11.25f, 22.5f);
                    continue;
                }
                char num[16];
                snprintf(num, sizeof(num), "%d", i + 1);
                float tw = 0, th = 0;
                hudpaint->measure(num, tw, th);
                // Makes the digits 45 units high whatever the font's size; a measured height of 0
                // must not be divided by.
                float scale = th > 0 ? 45 / th : 1;
                hudpaint->pushscale(scale);
                // Coordinates are scaled along with the text, so they are divided by the scale
                // first to land centred on the blip.
                hudpaint->text(num, (cx - tw * scale / 2) / scale, (cy - 22.5f) / scale, digitcolours[shade], 255);
                hudpaint->popscale();
            }
        }
    }

    void captureclientmode::drawmodehud(gameplayer *d, int w, int h)
    {
        if(h <= 0) return;
        // The HUD is 1800 units high and its width follows the window's shape. The 450 wide map
        // plus a margin of 45 puts it at the right: 1920 by 1080 gives 3200 - 495 = 2705.
        float x0 = w * 1800.0f / h - 495;
        hudpaint->minimap(d, x0, 45, 450, minimapalpha);
        // The frame reaches 18 units beyond the map on each side, so it is 486 wide. It is drawn
        // after the map and before the blips, which must stay on top.
        hudpaint->image("packages/hud/radar.png", x0 - 18, 27, 486);
        drawblips(d, x0);
        hudpaint->radarblips(d, x0, 45, 450);
        if(d->state == statedead && !regencapture()) drawrespawnwait(d, x0);
    }

    // Each case reads its fields in full before deciding whether to apply them, because an early
    // return would leave the buffer in the middle of a message.
    void readbasemessage(int type, bytebuf &p)
    {
        captureclientmode &m = captureclient;
        switch(type)
        {
            case msgbaselist: m.readbases(p); return;
            case msgbaseinfo:
            {
                int i = p.unpackint();
                fixedstring owner, enemy;
                unpackstring(owner, p);
                unpackstring(enemy, p);
                int converted = p.unpackint(), ammo = p.unpackint();
                if(basesinplay() && !p.overread()) m.onbaseinfo(i, owner, enemy, converted, ammo);
                return;
            }
            case msgbasescore:
            {
                int i = p.unpackint();
                fixedstring team;
                unpackstring(team, p);
                int score = p.unpackint();
                if(basesinplay() && !p.overread()) m.onbasescore(i, team, score);
                return;
            }
            case msgrepammo:
            {
                gameplayer *d = baseplayer(p.unpackint());
                int gun = p.unpackint();
                // The range test has to precede ammoitem() and the ammo array, as gun comes from
                // the message and indexes both.
                if(!d || !m_capture(activemode) || p.overread() || gun < gunshotgun || gun > gunpistol) return;
                const itemspec &item = ammoitem(gun);
                // This message carries no amount: the client adds the item's usual one itself, up
                // to the maximum.
                d->ammo[gun] = minimum(d->ammo[gun] + item.add, item.max);
                if(d == localgameplayer) broadcastsound(item.sound, d);
                itemicon(vec3f(d->pos.x, d->pos.y, d->pos.z + d->headroom + 4), gun, partplayericon);
                return;
            }
            case msgbaseregen:
            {
                gameplayer *d = baseplayer(p.unpackint());
                int health = p.unpackint(), armour = p.unpackint(), gun = p.unpackint(), ammo = p.unpackint();
                if(!d || !m_capture(activemode) || p.overread()) return;
                // Unlike the ammunition message, these are new totals that replace the old values,
                // so nothing is added or capped here.
                d->health = health;
                d->armour = armour;
                d->armourtype = armourgreen;
                // A gun outside the range leaves the ammunition alone, while health and armour
                // still apply.
                if(gun >= gunshotgun && gun <= gunpistol) d->ammo[gun] = ammo;
                return;
            }
        }
    }

    // The manual request, which neither reads nor sets lastrepammo and so can be repeated during
    // one visit. Whether a base grants anything is left to the server.
    void repammo()
    {
        gameplayer *d = localgameplayer;
        if(!d || !m_capture(activemode) || regencapture()) return;
        vec3f at = feet(d);
        // One base in reach whose ammunition type the player already has in full is enough to hold
        // the request back, even if it stands in a second zone as well.
        for(const clientbase &b : captureclient.bases)
            if(b.valid() && b.inside(at) && d->ammo[b.ammotype] >= ammoitem(b.ammotype).max) return;
        composemessage(msgrepammo, "rc", d);
    }

    // The script gets an empty string when there is no living local player or no capture mode, so
    // it has a result in each case.
    void insidebases()
    {
        char out[1024] = "";
        gameplayer *d = localgameplayer;
        if(d && m_capture(activemode) && d->state == statealive) captureclient.insidebasenumbers(d, out, sizeof(out));
        returncopy(out);
    }
}
