// Choosing a gun: the selection rules, the script commands and the held
// chainsaw sounds of the per-frame weapon step.
#include "game/weapons.h"

#include <cstdlib>
#include <strings.h>

#include "game/messagequeue.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/projectiles.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "net/messages.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/sound.h"

namespace game
{
    namespace
    {
        enum { soundgunchange = 8, soundempty = 15, soundchainsawattack = 66, soundchainsawidle = 67 };
        // The most arguments `weapon` and `cycleweapon` look at.
        enum { maxlistedguns = 7 };

        // The local player's own gun change gets no position; everyone else's is heard from where
        // they stand.
        const vec3f *soundplace(gameplayer &d) { return &d == localgameplayer ? nullptr : &d.pos; }

        void announcegun(int gun, gameplayer &d)
        {
            composemessage(msggunselect, "rci", &d, gun);
            playsound(soundgunchange, soundplace(d));
        }

        // The text form of a command argument; null for a kind with none.
        const char *argtext(const scriptvalue &v)
        {
            switch(v.type)
            {
                case valint: return intstr(v.i);
                case valfloat: return floatstr(v.f);
                case valstring: case valliteral: return v.s;
                default: return nullptr;
            }
        }

        // The commands below do nothing, not even click, when this gives null.
        gameplayer *alivelocal()
        {
            gameplayer *d = localgameplayer;
            return d && d->state == statealive ? d : nullptr;
        }

        // The attack sound is settled first because the idle sound may run only while there is
        // none. Both keep their channel in the player, and -1 means silent.
        void heldsounds(gameplayer &p, gameplayer *viewed)
        {
            const vec3f *at = &p == viewed ? nullptr : &p.pos;
            if(p.attacksound == soundchainsawattack)
            {
                // The 50 ms past the attack delay bridge the gap between two attacks of a held
                // trigger, so the sound does not break off. With a delay of 250 it ends 300 ms
                // after the last attack.
                if(!chainsawhudgun || p.clientnum < 0 || p.state != statealive || p.lastattackgun != gunfist ||
                   gamemillis - p.lastaction >= guntable[gunfist].attackdelay + 50)
                {
                    // A fade of 250 is tried first; if that fails, the sound is stopped without
                    // one.
                    if(p.attackchannel >= 0 && !stopsound(p.attacksound, p.attackchannel, 250))
                        stopsound(p.attacksound, p.attackchannel);
                    p.attacksound = p.attackchannel = -1;
                }
                else
                {
                    // Passing the old channel back renews the running sound. If no channel is
                    // returned, the attack sound counts as ended and the idle one may start below
                    // at once.
                    p.attackchannel = playsound(soundchainsawattack, at, nullptr, 0, -1, 0, p.attackchannel);
                    if(p.attackchannel < 0) p.attacksound = -1;
                }
            }
            int wanted = p.clientnum >= 0 && p.state == statealive && p.gunselect == gunfist && chainsawhudgun &&
                         p.attacksound < 0 ? soundchainsawidle : -1;
            if(wanted != p.idlesound)
            {
                // The old sound is stopped and its channel cleared before a new one starts, so the
                // new sound is not given the old channel.
                if(p.idlesound >= 0)
                {
                    if(p.idlechannel >= 0) stopsound(p.idlesound, p.idlechannel, 100);
                    p.idlesound = p.idlechannel = -1;
                }
                if(wanted >= 0)
                {
                    int ch = playsound(wanted, at, nullptr, 0, -1, 100, p.idlechannel, 50);
                    // The state is set only once a channel was found. Without one, `idlesound`
                    // stays -1 and the next frame tries again.
                    if(ch >= 0)
                    {
                        p.idlesound = wanted;
                        p.idlechannel = ch;
                    }
                }
            }
            else if(wanted >= 0)
            {
                p.idlechannel = playsound(wanted, at, nullptr, 0, -1, 0, p.idlechannel, 50);
                if(p.idlechannel < 0) p.idlesound = -1;
            }
        }
    }

    int gunindex(const char *text)
    {
        if(!text) return -1;
        // Text after the number is ignored, so "3abc" gives 3, and "010" gives 8. The result is
        // not checked against the number of guns, so callers must do that before using it as an
        // index.
        if(text[0] >= '0' && text[0] <= '9') return int(strtoul(text, nullptr, 0));
        for(int i = 0; i < numplayerguns; i++)
            if(!strcasecmp(text, gunshortnames[i])) return i;
        return -1;
    }

    void switchgun(int gun, gameplayer &d)
    {
        // The comparison needs the old gun, so it comes before the assignment. Choosing the gun
        // already held sends nothing and makes no sound.
        if(gun != d.gunselect) announcegun(gun, d);
        d.gunselect = gun;
    }

    void autoswitchgun(gameplayer &d)
    {
        if(d.state != statealive) return;
        // The guns stand in order of preference. The current one is passed over, so the call ends
        // on another gun or on the fist.
        static const int order[] = {gunchaingun, gunrocket, gunshotgun, gunrifle, gungrenade, gunpistol};
        for(int gun : order)
            if(gun != d.gunselect && d.ammo[gun])
            {
                switchgun(gun, d);
                return;
            }
        switchgun(gunfist, d);
    }

    void updateweapons(int millis)
    {
        gameplayer *self = localgameplayer;
        if(!self) return;
        moveprojectiles(millis);
        // This is called every frame; `fireshot` itself checks the trigger and the wait.
        if(self->clientnum >= 0 && self->state == statealive) fireshot(*self, aimpos);
        movebouncers(millis);
        gameplayer *viewed = self;
        if(self->state == statespectator && following >= 0)
        {
            gameplayer *f = playerbynum(following);
            // When the followed player is gone or also spectating, the sounds stay centred on the
            // local player.
            if(f && f->state != statespectator) viewed = f;
        }
        for(gameplayer *p : playerlist) heldsounds(*p, viewed);
    }

    // The arguments are tried in order, and the first gun that has ammunition and is not yet held
    // wins. `weapon 2 3` tries 2, then 3, and then finds no third argument and picks
    // automatically. The empty click is heard only when all seven places are filled and none will
    // do.
    ICOMMAND(weapon, "V", (scriptvalue *args, int n),
    {
        gameplayer *d = alivelocal();
        if(!d) return;
        for(int i = 0; i < maxlistedguns; i++)
        {
            const char *text = i < n ? argtext(args[i]) : nullptr;
            if(!text || !text[0])
            {
                autoswitchgun(*d);
                return;
            }
            int g = gunindex(text);
            if(g >= 0 && g < numplayerguns && g != d->gunselect && d->ammo[g] > 0)
            {
                switchgun(g, *d);
                return;
            }
        }
        playsound(soundempty);
    });

    // The search starts after the current gun and wraps round. With the list 2 3 4 and gun 3 held,
    // it tries 4, 2 and then 3; a current gun outside the list starts it at the front.
    ICOMMAND(cycleweapon, "V", (scriptvalue *args, int n),
    {
        gameplayer *d = alivelocal();
        if(!d || n <= 0) return;
        n = minimum(n, int(maxlistedguns));
        int guns[maxlistedguns], start = 0;
        for(int i = 0; i < n; i++)
        {
            const char *text = argtext(args[i]);
            // An argument without a text form still takes its place in the list, so the positions
            // of the others don't shift.
            guns[i] = gunindex(text ? text : "");
        }
        for(int i = 0; i < n; i++)
            if(guns[i] == d->gunselect)
            {
                start = i + 1;
                break;
            }
        for(int k = 0; k < n; k++)
        {
            int g = guns[(start + k) % n];
            if(g >= 0 && g < numguns && d->ammo[g] > 0)
            {
                switchgun(g, *d);
                return;
            }
        }
        playsound(soundempty);
    });

    // With `force` set, a gun is selected even without ammunition, but the number must still be
    // that of a player gun.
    ICOMMAND(setweapon, "si", (const char *name, int *force),
    {
        gameplayer *d = alivelocal();
        if(!d) return;
        int g = gunindex(name);
        if(g < 0 || g >= numplayerguns) return;
        if(*force || d->ammo[g] > 0) switchgun(g, *d);
        else playsound(soundempty);
    });

    ICOMMAND(nextweapon, "ii", (int *dir, int *force),
    {
        gameplayer *d = alivelocal();
        if(!d) return;
        int step = *dir < 0 ? numguns - 1 : 1, g = d->gunselect;
        if(g < 0 || g >= numguns) g = gunfist;
        for(int i = 0; i < numguns; i++)
        {
            g = (g + step) % numguns;
            if(*force || d->ammo[g] > 0) break;
        }
        if(g != d->gunselect) switchgun(g, *d);
        else playsound(soundempty);
    });

    // Scripts get the pistol's number while there is no local player.
    ICOMMAND(getweapon, "", (), returnint(localgameplayer ? localgameplayer->gunselect : gunpistol));

    VARP(maxdebris, 10, 25, 1000);
    VARP(maxbarreldebris, 5, 10, 1000);
    VARP(blood, 0, 1, 1);
    VARP(muzzleflash, 0, 1, 1);
    VARP(muzzlelight, 0, 1, 1);
}
