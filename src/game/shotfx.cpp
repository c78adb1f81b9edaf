// Shot effects: sparks, tracers, bullet holes, muzzle flashes and lights,
// the gun's sound with the quad overlay and the chainsaw loop, and the
// damage feedback on a body.
#include "game/shotfx.h"

#include <cmath>
#include <cstdio>

#include "effects/decals.h"
#include "effects/dynlights.h"
#include "effects/particles/particles.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/projectiles.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "game/weapons.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "world/raycast.h"

namespace game
{
    namespace
    {
        enum { soundquadshot = 12, soundchainsawattack = 66 };
        const int sparkcolour = 0xB49B4B, tracercolour = 0xFFC864;
        const vec3f muzzlelightcolour(0.5f, 0.375f, 0.25f);

        void sparks(int num, const vec3f &at) { particlesplash(partsparks, sparkcolour, 150, num, 250, at, 0.24f, 2); }

        void tracer(const vec3f &from, const vec3f &to, int fade)
        {
            newparticle(from, to, fade, partstreak, tracercolour, 0.28f);
        }

        void addmuzzleflash(gameplayer &d, int type, int fade, float size)
        {
            // A negative muzzle x marks a muzzle position that is not known; gunorigin and
            // followsmuzzle read it the same way.
            if(!muzzleflash || d.muzzle.x < 0 || !particlesallowed()) return;
            particle *p = newparticle(d.muzzle, d.muzzle, fade, type, 0xFFFFFF, size, 0);
            // No particle may come back. The owner is what lets muzzleparticlepath move the flash
            // along with the gun.
            if(p) p->owner = &d;
        }

        void addmuzzlelight(int gun, const vec3f &to, gameplayer &d, float radius, int fade, int peak)
        {
            // The light is owned by the shooter too, so muzzlelightorigin can keep it at the
            // muzzle.
            if(!muzzlelight) return;
            adddynlight(gunorigin(gun, d.pos, to, d), radius, muzzlelightcolour, fade, peak, DYNLIGHT_STEADY, 0,
                        vec3f(0, 0, 0), &d);
        }

        // Ends the loops that the shot replaces, then plays the shot. A sound and its channel are
        // reset together, so -1 in both means that no loop is held.
        void shotsounds(int sound, gameplayer &d, int prevaction)
        {
            const vec3f *at = &d.pos;
            // The viewed player's own shots are played without a place in the world.
            if(&d == viewedplayer()) at = nullptr;
            if(d.attacksound >= 0 && d.attacksound != sound)
            {
                if(d.attackchannel >= 0) stopsound(d.attacksound, d.attackchannel, 250);
                d.attacksound = d.attackchannel = -1;
            }
            if(d.idlesound >= 0)
            {
                if(d.idlechannel >= 0) stopsound(d.idlesound, d.idlechannel, 100);
                d.idlesound = d.idlechannel = -1;
            }
            bool looping = false;
            if(sound == soundchainsawattack)
            {
                // Read before the next line overwrites the field; afterwards it would be true even
                // for the first stroke.
                looping = d.attacksound == soundchainsawattack;
                d.attacksound = soundchainsawattack;
                // The previous channel is handed in and the returned one kept, so a later shot
                // with another sound can stop the loop.
                d.attackchannel = playsound(soundchainsawattack, at, nullptr, 0, -1, 100, d.attackchannel);
            }
            else if(sound >= 0) playsound(sound, at);
            // Quick fire does not repeat the overlay: 100 ms after the previous action it stays
            // silent, after 500 ms it plays. A chainsaw already running is left out as well.
            if(d.quadmillis && gamemillis - prevaction > 200 && !looping) playsound(soundquadshot, at);
        }

        // Yaw 0 and pitch 0 give (0, 1, 0); pitch 90 points straight up.
        vec3f frontof(const gameplayer &d)
        {
            float yaw = d.yaw * float(M_PI / 180), pitch = d.pitch * float(M_PI / 180);
            return vec3f(-std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), std::sin(pitch));
        }

        // Whether the hooks may move an owner's particles and lights.
        bool followsmuzzle(const physobj *owner)
        {
            // The kind is checked first because the cast is right only for objects that are
            // gameplayer records.
            if(!owner || (owner->kind != physplayer && owner->kind != physmonster)) return false;
            const gameplayer *d = static_cast<const gameplayer *>(owner);
            // After a weapon switch the muzzle belongs to another gun, so effects of the earlier
            // shot stay where they are.
            return d->muzzle.x >= 0 && d->gunselect == d->lastattackgun;
        }
    }

    void decalnearcamera(int type, const vec3f &at, const vec3f &surface, float radius, int colour, int variant)
    {
        if(!decals) return;
        vec3f camera = curcamera ? curcamera->pos : at;
        // Measured to the decal's near edge: a radius of 5 at distance 100 counts as 95. Without a
        // camera the distance is 0 and the decal is kept.
        if(at.dist(camera) - radius > maxdecaldistance) return;
        adddecal(type, at, surface, radius, colour, variant);
    }

    void bullethole(const vec3f &from, const vec3f &at, float radius)
    {
        // Faces back along the shot. A shot of no length leaves it zero, as it cannot be
        // normalized.
        vec3f surface = from - at;
        if(!surface.iszero()) surface.normalize();
        decalnearcamera(decalbullet, at, surface, radius);
    }

    // Tries the known muzzle first, then a point below the camera for the viewer's own
    // first-person shot, and last an estimate from the body.
    vec3f gunorigin(int gun, const vec3f &from, const vec3f &to, gameplayer &d)
    {
        (void)gun;
        if(d.muzzle.x >= 0) return d.muzzle;
        if(&d == viewedplayer() && curcamera == localgameplayer && !detachedcamera && !inreflection)
        {
            vec3f dir = to - from;
            if(!dir.iszero()) dir.normalize();
            // Starts 2 units along the shot, then drops 1 and moves 0.8 right to meet the drawn
            // gun; without a gun it only drops 0.8.
            vec3f o = from + dir * 2;
            if(hudgun) o = o - viewup + viewright * 0.8f;
            else o = o - viewup * 0.8f;
            return o;
        }
        vec3f front = frontof(d), o = from + front * d.radius;
        if(d.kind != physmonster)
        {
            float yaw = d.yaw * float(M_PI / 180);
            // Positions are at eye level, so this lands at three quarters of the full height: eyes
            // at 14 with 2 above give 12 - 14, or 2 below the eyes.
            o.z += (d.eyeheight + d.headroom) * 0.75f - d.eyeheight;
            o += vec3f(-std::cos(yaw), -std::sin(yaw), 0) * (d.radius / 2);
            // The second step forward; together with the first the origin is two radii ahead.
            // Monsters keep one radius, at eye level.
            o += front * d.radius;
        }
        return o;
    }

    // For a local shotgun shot `shotrays` must be filled beforehand, as the rays are spread here
    // only for other shots. Bullet holes are likewise added only for those.
    void shoteffects(int gun, const vec3f &from, const vec3f &to, gameplayer &d, bool local, int id, int prevaction)
    {
        // Other players' shots name their gun: a number outside the table
        // draws nothing.
        if(gun < 0 || gun >= numguns) return;
        const gunspec &g = guntable[gun];
        int sound = g.sound;
        bool allowed = particlesallowed();
        switch(gun)
        {
            case gunfist:
                // This number also selects the looping branch in shotsounds; monsters keep the
                // table's sound.
                if(d.kind == physplayer && chainsawhudgun) sound = soundchainsawattack;
                break;
            case gunshotgun:
            {
                // Must run before the loop, which reads the ray ends it leaves in `shotrays`.
                if(!local) spreadrays(gunshotgun, from, to);
                addmuzzleflash(d, partmuzzleflash3, 200, 2.75f);
                // The cap keeps the loop inside `shotrays` whatever the gun table says.
                int rays = minimum(g.rays, int(maxshotrays));
                for(int i = 0; i < rays; i++)
                {
                    if(allowed)
                    {
                        sparks(20, shotrays[i]);
                        tracer(gunorigin(gun, from, shotrays[i], d), shotrays[i], 300);
                    }
                    if(!local) bullethole(from, shotrays[i], 2);
                }
                addmuzzlelight(gun, to, d, 30, 100, 100);
                break;
            }
            case gunchaingun:
            case gunpistol:
            {
                if(allowed)
                {
                    sparks(200, to);
                    tracer(gunorigin(gun, from, to, d), to, 600);
                }
                bool pistol = gun == gunpistol;
                addmuzzleflash(d, partmuzzleflash1, pistol ? 200 : 100, pistol ? 1.25f : 2.25f);
                if(!local) bullethole(from, to, 2);
                if(pistol) addmuzzlelight(gun, to, d, 15, 100, 100);
                else addmuzzlelight(gun, to, d, 30, 50, 50);
                break;
            }
            case gunrifle:
                if(allowed)
                {
                    sparks(200, to);
                    smoketrail(gunorigin(gun, from, to, d), to);
                }
                addmuzzleflash(d, partmuzzleflash3, 150, 1.25f);
                if(!local) bullethole(from, to, 3);
                addmuzzlelight(gun, to, d, 25, 75, 75);
                break;
            case gungrenade:
            {
                vec3f up = to;
                // Aims above the target by an eighth of the distance, so the grenade flies in an
                // arc: 80 units away means 10 higher.
                up.z += from.dist(to) / 8;
                addmuzzleflash(d, partmuzzleflash2, 200, 1.5f);
                addmuzzlelight(gun, to, d, 20, 100, 100);
                addbouncer(from, up, local, id, d, 0, g.ttl, g.projspeed);
                break;
            }
            case gunrocket:
                // Only the rocket flashes at the muzzle; it then shares the launch with the three
                // balls.
                addmuzzleflash(d, partmuzzleflash2, 250, 3);
                [[fallthrough]];
            case gunfireball:
            case guniceball:
            case gunslimeball:
                // Monsters' projectiles fly at half speed, which gives players time to dodge.
                addprojectile(from, to, d.kind == physmonster ? g.projspeed / 2 : g.projspeed, local, id, d, gun);
                break;
        }
        // Runs for every gun in the table, after the switch, so that the chainsaw's replacement
        // sound is the one used.
        shotsounds(sound, d, prevaction);
    }

    void showdamage(int damage, gameplayer *d, gameplayer *attacker, bool withnumber)
    {
        (void)attacker;
        if(!d) return;
        vec3f p = d->pos;
        // Sixty percent of the full height above the feet: eyes at 14 with 1 above give 9 - 14, or
        // 5 below the eyes.
        p.z += 0.6f * (d->headroom + d->eyeheight) - d->eyeheight;
        // The count is a whole-number division, so 25 damage makes 2 drops and less than 10 asks
        // for none.
        if(blood && particlesallowed()) particlesplash(partblood, 0x60FFFF, 150, damage / 10, 1000, p, 2.96f, 2);
        if(withnumber)
        {
            // Room for any 32-bit number: at most 11 characters and the closing zero.
            char text[16];
            snprintf(text, sizeof(text), "%d", damage);
            particletextcopy(vec3f(d->pos.x, d->pos.y, d->pos.z + d->headroom + 4), text, 2000, 0xFF4B19, 4, -8);
        }
    }

    // Keeps a trail attached to a turning owner by rebuilding both ends from the present muzzle
    // and view.
    void muzzleparticlepath(const physobj *owner, vec3f &from, vec3f &to)
    {
        if(!followsmuzzle(owner)) return;
        const gameplayer *d = static_cast<const gameplayer *>(owner);
        // Taken before `from` is overwritten, as the new path must not outgrow the old one.
        float len = from.dist(to);
        from = d->muzzle;
        // A path without length, such as a muzzle flash, has both ends put on the muzzle.
        if(len > 0)
        {
            vec3f v;
            dirfromangles(d->yaw, d->pitch, 1, 0, v);
            float hit = castray(d->pos, v, len, rayents | raymodels | rayalpha | rayglass);
            // A wall 40 units ahead ends a 100 unit trail at 40; with nothing in the way it keeps
            // its 100.
            to = d->pos + v * minimum(hit, len);
        }
        else to = d->muzzle;
    }
    // The variable exists so that the hook is installed during static initialization, without a
    // call from elsewhere.
    static bool pathhooked = setparticlepathhook(muzzleparticlepath);

    void muzzlelightorigin(const physobj *owner, vec3f &origin, vec3f &hudorigin)
    {
        if(!followsmuzzle(owner)) return;
        const gameplayer *d = static_cast<const gameplayer *>(owner);
        origin = d->muzzle;
        // For the viewed player the HUD origin is 2 units above the eyes instead of at the muzzle.
        hudorigin = d == viewedplayer() ? vec3f(d->pos.x, d->pos.y, d->pos.z + 2) : d->muzzle;
    }
    // Installs both light hooks in one call at program start: the projectile lights from
    // shotdraw.cpp and the muzzle tracking above.
    static bool lighthooked = [] {
        dynlighthooks h;
        h.framelights = adddynlights;
        h.ownerorigin = muzzlelightorigin;
        return setdynlighthooks(h);
    }();
}
