// The first-person gun: which model, its team colour, its animation and the
// walking sway.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "edit/editmode.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "models/animmodel.h"
#include "models/model.h"
#include "models/rendermodel.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/menus.h"

namespace game
{
    VARP(hudgun, 0, 1, 1);
    VARP(hudgunsway, 0, 1, 1);
    VARP(teamhudguns, 0, 1, 1);
    VARP(chainsawhudgun, 0, 1, 1);
    VAR(testhudgun, 0, 0, 1);
    FVAR(swaystep, 1, 35, 100);
    FVAR(swayside, 0, 0.04f, 1);
    FVAR(swayup, -1, 0.05f, 1);
    SVARP(hudgunsdir, "");

    // State shared by two functions: updatesway writes these each frame and drawhudgunmodel only
    // reads them. `swaydist` is the place within the step cycle, `swayspeed` the last speed on the
    // ground, `swayfade` the part of that speed still felt in the air (1 on the ground), and
    // `swaydir` the lag offset behind the movement.
    float swaydist = 0, swayspeed = 0, swayfade = 0;
    vec3f swaydir(0, 0, 0);

    namespace
    {
        enum { animgunidle = 30, animgunshoot = 31 };
        // The first-person gun is drawn in the HUD pass, lit.
        const int hudgunflags = modelhud | modellight;
        const float degtorad = float(M_PI / 180);

        dynent *makehudgundynent()
        {
            static dynent body;
            body.kind = physcamera;
            return &body;
        }

        gameplayer *viewed() { return static_cast<gameplayer *>(viewedplayer()); }
    }

    dynent *hudgundynent = makehudgundynent();

    // The result is `buf` itself, so it lives only as long as the caller's buffer. The path is
    // folder, gun file and an optional colour suffix; `gun` indexes the gun table unchecked, so
    // the caller must have tested its range.
    const char *hudgunname(const gameplayer &d, int gun, fixedstring &buf)
    {
        const char *folder = hudgunsdir[0] ? hudgunsdir : playermodelfor(d)->hudguns;
        formatfixed(buf, "%s/%s", folder, guntable[gun].file);
        const char *colour = nullptr;
        bool teams = m_teammode(activemode);
        // With `teamskins` outside a team mode, only the local player counts as own: its gun gets
        // "/blue", that of a followed player "/red". When `teamhudguns` is off this branch fails
        // and `testteam` may still pick a colour.
        if((teams || teamskins) && teamhudguns)
        {
            bool own = &d == localgameplayer || (teams && !strcmp(d.team, localgameplayer->team));
            colour = own ? "/blue" : "/red";
        }
        else if(testteam == 2 || testteam == 3) colour = testteam == 2 ? "/blue" : "/red";
        if(colour) appendbounded(buf, colour);
        return buf;
    }

    void drawhudgunmodel(gameplayer &d, int anim, float speed, int basetime)
    {
        int gun = d.gunselect;
        if(gun < 0 || gun >= numplayerguns) return;
        vec3f pos = d.pos;
        if(hudgunsway)
        {
            // One cycle is 2 * `swaystep` long and holds one swing to the side and back but two
            // bobs. With the defaults, `swaydist` 0 gives 0.04 to the side and -0.05 up; 17.5
            // gives s = pi / 2, so both offsets are 0.
            float s = swaydist / swaystep * float(M_PI), yaw = d.yaw * degtorad;
            vec3f side = vec3f(std::cos(yaw), std::sin(yaw), 0) * (swayside * std::cos(s));
            float up = swayup * (std::fabs(std::sin(s)) - 1);
            pos = d.pos + side + vec3f(0, 0, up) + swaydir;
        }
        fixedstring name;
        hudgunname(d, gun, name);

        // A negative x means "no muzzle known". The model's muzzle tag may fill the position in
        // through `a[0].pos`, and only then is it converted below; without this reset the last
        // frame's value would be converted again.
        d.muzzle = vec3f(-1, -1, -1);
        modelattach a[2];
        a[0].tag = "tag_muzzle";
        a[0].pos = &d.muzzle;
        dynent *body = &d;
        // The chainsaw runs without a start time: base time 0 and a looping animation on the
        // shared body, so a new attack does not restart it from `lastaction`.
        if(gun == gunfist && chainsawhudgun)
        {
            body = hudgundynent;
            basetime = 0;
            anim |= animloop;
        }
        float yaw = testhudgun ? 0 : d.yaw + 90, pitch = testhudgun ? 0 : d.pitch;
        rendermodel(nullptr, name, anim, pos, yaw, pitch, hudgunflags, body, a, basetime, int(std::ceil(speed)), 1);
        if(d.muzzle.x >= 0) d.muzzle = calcavatarpos(d.muzzle);
    }

    void renderhudgun()
    {
        gameplayer *d = viewed();
        // An open menu is translucent and drawn last: the gun, nearest of
        // all, would show through it as if it stood in front.
        bool menuopen = topmenu() != nullptr;
        if(d && d->state != stateediting && d->state != statespectator && hudgun && !editmode && !menuopen)
        {
            int gun = d->gunselect;
            // Tested before the gun table is indexed. The shot animation also needs the selected
            // gun to be the one that fired, so switching guns during the cool-down shows the new
            // gun idle. A delay of 500 ms gives speed 500 / 17 = 29.4, which drawhudgunmodel
            // rounds up to 30.
            bool playergun = gun >= 0 && gun < numplayerguns;
            if(playergun && d->lastaction && gun == d->lastattackgun &&
               gamemillis - d->lastaction < guntable[gun].attackdelay)
                drawhudgunmodel(*d, animgunshoot | animgivenspeed, guntable[gun].attackdelay / 17.0f, d->lastaction);
            else drawhudgunmodel(*d, animgunidle | animloop, 0, 0);
            return;
        }
        // No gun is drawn, so no muzzle position may survive from an earlier frame. The local
        // player and the viewed one can differ while following, hence both.
        if(localgameplayer) localgameplayer->muzzle = vec3f(-1, -1, -1);
        if(d) d->muzzle = vec3f(-1, -1, -1);
    }

    void updatesway(int millis)
    {
        gameplayer *d = viewed();
        if(!d || d->state == statespectator) return;
        float cycle = 2 * swaystep;
        if(d->physstate >= physslope)
        {
            swayspeed = std::min(std::sqrt(d->vel.x * d->vel.x + d->vel.y * d->vel.y), d->maxspeed);
            // Speed is in units per second: 100 ms at speed 100 add 10 units. Wrapping at the full
            // cycle causes no jump, as both sway curves repeat there.
            swaydist = std::fmod(swaydist + millis * swayspeed / 1000, cycle);
            swayfade = 1;
        }
        else if(swayfade > 0)
        {
            swaydist = std::fmod(swaydist + swayspeed * swayfade * millis / 1000, cycle);
            // In the air the sway runs on ever more slowly. At `maxspeed` 100 and `swaystep` 35
            // the fade loses 1 in 700 ms; a last step below 0 is harmless, since the branch needs
            // a value above 0.
            swayfade -= 0.5f * millis * d->maxspeed / (swaystep * 1000);
        }
        // The old lag keeps 0.7 of itself per 10 ms, as a power of the elapsed time, so one 20 ms
        // frame (0.49) decays it as much as two of 10 ms. The divisor is at least 15 times the
        // speed, which keeps the offset's target no longer than 1/15.
        float k = std::pow(0.7f, millis / 10.0f);
        vec3f v = d->vel + d->fallvel;
        // A body that cannot move and does not lets the lag die away.
        float scale = 15 * std::max(v.magnitude(), d->maxspeed);
        swaydir = swaydir * k + (scale > 0 ? v * ((1 - k) / scale) : vec3f(0, 0, 0));
    }
}
