// The game's scene pass, the player preview and preloading.
#include "game/gamescene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/particles/particles.h"
#include "game/bots.h"
#include "game/modeinterface.h"
#include "game/monsters.h"
#include "game/movables.h"
#include "game/playermodels.h"
#include "game/players.h"
#include "game/projectiles.h"
#include "game/scoreboard.h"
#include "game/session.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "models/model.h"
#include "models/rendermodel.h"
#include "net/client.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/sound.h"
#include "shell/startup.h"
#include "world/entities.h"
#include "world/worldops.h"

namespace game
{
    // At 1, each scene pass draws the spawn ratings through renderspawnweights().
    VAR(dbgspawns, 0, 0, 1);

    namespace
    {
        // Label colours by team index: no teams, the local team, the others.
        const int labelcolours[3] = {0x1EC850, 0x6496FF, 0xFF4B19};

        // Team index of another player or a corpse: 0 plain, 1 the local
        // player's team, 2 the others (everybody else with `teamskins`).
        int teamindex(const gameplayer &d)
        {
            // strcmp() gives zero for equal names, so a teammate gets 1. The index picks the label
            // colour and is also passed to renderplayer().
            if(m_teammode(activemode)) return strcmp(d.team, localgameplayer->team) ? 2 : 1;
            return teamskins ? 2 : 0;
        }

        // The local player is a spectator looking through the eyes of the
        // player it follows.
        gameplayer *followedeyes()
        {
            return localgameplayer->state == statespectator ? followingplayer() : nullptr;
        }

        // Maximum health above 100 is shown as a bonus: 150 adds " +50" to the name.
        void composelabel(gameplayer &d)
        {
            copybounded(d.label, colorname(&d));
            if(d.maxhealth > 100)
            {
                fixedstring extra;
                formatfixed(extra, " +%d", d.maxhealth - 100);
                appendbounded(d.label, extra);
            }
        }

        void renderplayers(gameplayer *local, bool mainpass)
        {
            // True when the view is from the local player's own eyes. A detached camera or a
            // reflection sees the bodies from outside, so nobody is hidden then.
            bool owneyes = curcamera == localplayer && !detachedcamera && !inreflection;
            gameplayer *followed = followedeyes();
            // The followed player's body would surround the camera, so it is left out of that
            // view.
            gameplayer *hidden = owneyes ? followed : nullptr;
            for(gameplayer *d : playerlist)
            {
                // The local player is skipped because it is drawn last under its own conditions. A
                // negative lifesequence also keeps a player out.
                if(d == local || d->state == statespectator || d->state == statespawning || d->lifesequence < 0 ||
                   d == hidden || (d->state == statedead && hidedead))
                    continue;
                int team = teamindex(*d);
                renderplayer(*d, playermodelfor(*d), team, 1, mainpass);
                composelabel(*d);
                if(d->state != statedead)
                    particletextframe(vec3f(d->pos.x, d->pos.y, d->pos.z + d->headroom + 4), d->label, labelcolours[team]);
            }
            // Corpses are records of their own, kept apart from the players who may already be
            // alive again; corpsefade() takes the place of the full opacity of 1.
            for(gameplayer *c : ragdollcorpses)
                renderplayer(*c, playermodelfor(*c), teamindex(*c), corpsefade(*c), mainpass);
            // Only a hidedead of exactly 1 hides the local player's own corpse; any other nonzero
            // value hides just those of the others.
            if(!owneyes && !followed && !(local->state == statedead && hidedead == 1))
                renderplayer(*local, &playermodeltable[playermodel], teamskins || m_teammode(activemode) ? 1 : 0, 1, mainpass);
        }
    }

    void rendergamescene(bool mainpass)
    {
        if(mainpass) renderbotdebug();
        if(inintermission)
        {
            // Emptied and filled again on every pass of the intermission, before the players are
            // drawn.
            bestteams.shrink(0);
            bestplayers.shrink(0);
            if(m_teammode(activemode)) getbestteams();
            else getbestplayers();
        }
        // Players, corpses and the local player's body; none before the
        // local player exists.
        if(gameplayer *local = localgameplayer) renderplayers(local, mainpass);
        rendermonsters();
        rendermovables();
        renderentities();
        renderbouncers();
        renderprojectiles();
        if(activeclientmode) activeclientmode->rendermodeobjects();
        if(dbgspawns) renderspawnweights();
        // Must stay last: it draws the models that the calls above have put into batches.
        renderbatchedmodels();
    }

    void renderspawnweights()
    {
        growarray<spawncandidate> spots;
        // The spots are rated for the local player. The sum is needed before drawing, to turn each
        // weight into a share.
        ratespawnspots(0, localgameplayer, spots);
        float sum = 0;
        for(const spawncandidate &s : spots) sum += s.weight;
        for(const spawncandidate &s : spots)
        {
            int percent = int(s.weight * 100);
            // A hue in sixths of the colour circle, saturation 0.8, full value.
            float h = percent * 0.02f;
            // Gives one colour channel, from 51 to 255. A weight of 0 gives red (0xFF3333), 0.5
            // yellow (0xFFFF33) and 1 green (0x33FF33).
            auto component = [h](int n)
            {
                float k = std::fmod(h + n, 6.0f);
                return 255 - int(204 * std::clamp(std::min({k, 4 - k, 1.0f}), 0.0f, 1.0f));
            };
            int colour = component(5) << 16 | component(3) << 8 | component(1);
            fixedstring text;
            formatfixed(text, "%d", percent);
            particletextcopy(s.e->o + vec3f(0, 0, 5), text, 1, colour, 5, 0);
            // The share of all weights: 0.5 out of a sum of 2 shows (25.00%). The test avoids a
            // division by zero when every weight is zero.
            formatfixed(text, "(%.2f%%)", sum > 0 ? s.weight / sum * 100 : 0.0f);
            particletextcopy(s.e->o + vec3f(0, 0, 1), text, 1, colour, 4, 0);
        }
    }

    void renderplayerpreview(int model, int team, int weapon)
    {
        // Created on the first call and kept for later ones; it is not in playerlist, so the scene
        // pass does not draw it.
        static gameplayer *preview = nullptr;
        if(!preview)
        {
            preview = new gameplayer;
            preview->light.color = vec3f(1, 1, 1);
            preview->light.dir = vec3f(0, -0.4472136f, 0.8944272f);
            for(int gun = gunshotgun; gun <= gunpistol; gun++) preview->ammo[gun] = 1;
        }
        gameplayer &d = *preview;
        float height = d.headroom + d.eyeheight, q = height / 4;
        // A narrow model counts as at least a quarter of its height wide, which keeps the distance
        // below from getting too short.
        float xr = std::max(d.xradius, q), yr = std::max(d.yradius, q);
        // One full turn takes 10000 milliseconds.
        d.yaw = std::fmod(gamemillis * 0.036f, 360.0f);
        const float degtorad = float(M_PI / 180);
        float flat = std::sqrt(xr * xr + yr * yr);
        // Distance at which a sphere around the body fits the view, with 15 percent to spare; flat
        // / curaspect takes over in narrow windows. With height 16, flat 6, aspect 1 and fovy 90
        // the radius is 10 and the distance about 16.3.
        float dist = std::max(std::sqrt(height * height / 4 + flat * flat), flat / curaspect) * 1.15f /
                     std::sin(fovy / 2 * degtorad);
        float t = (curcamera ? curcamera->pitch : 0) * degtorad;
        // Follows the camera's pitch so the body stays centred. The position is at eye level,
        // hence the shift: with eyeheight 14 and height 16 it is raised by 6 and reaches from 8
        // below the centre to 8 above.
        d.pos = vec3f(0, std::cos(t) * dist, std::sin(t) * dist + d.eyeheight - height / 2);
        d.gunselect = std::clamp(weapon, 0, int(gunpistol));
        d.light.millis = -1;
        // An unknown model draws nothing, and a team of 3 or more falls back to the plain look.
        if(model >= 0 && model < numplayermodels) renderplayer(d, &playermodeltable[model], team < 3 ? team : 0, 1, false);
    }

    void preloadhudguns()
    {
        // An empty hudgunsdir means the folder of the chosen player model.
        const char *folder = hudgunsdir[0] ? hudgunsdir : playermodeltable[playermodel].hudguns;
        bool blue = (m_teammode(activemode) || teamskins) && teamhudguns;
        for(const gunspec &g : guntable)
        {
            if(!g.file) continue;
            fixedstring name;
            // Both formats take the same two arguments, so one call serves either.
            formatfixed(name, blue ? "%s/%s/blue" : "%s/%s", folder, g.file);
            preloadmodel(name);
            formatfixed(name, "vwep/%s", g.file);
            preloadmodel(name);
        }
    }

    void preloadplayermodels()
    {
        // In a remote game others may use any model, unless forceplayermodels is set; otherwise
        // the local player's own is enough.
        bool every = isremotegame() && !forceplayermodels;
        for(int i = 0; i < numplayermodels; i++)
        {
            if(i != playermodel && !every) continue;
            const playermodelrow &row = playermodeltable[i];
            if(m_teammode(activemode))
            {
                preloadmodel(row.bluemodel);
                preloadmodel(row.redmodel);
            }
            else preloadmodel(row.model);
            preloadmodel(row.vwep);
            preloadmodel(row.powerup);
            for(const char *armour : row.armour) preloadmodel(armour);
        }
    }

    void preloadsounds()
    {
        if(nosound) return;
        // Both ends of a range are included, so {50, 51} loads two sounds.
        static const int ranges[][2] = {{0, 28}, {50, 51}, {55, 58}, {65, 68}};
        for(const auto &r : ranges)
            for(int n = r[0]; n <= r[1]; n++) preloadsound(n);
    }

    void preloadassets()
    {
        if(hudgun) preloadhudguns();
        preloadshotmodels();
        preloadplayermodels();
        preloadsounds();
        preloadentities();
        // Monsters are loaded only for single-player modes.
        if(m_sp(activemode)) preloadmonsters();
    }
}
