// The radar of the objective modes: the minimap disc around the player and
// the teammates' blips; the settings and commands the modes read.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/hud.h"
#include "game/life.h"
#include "game/players.h"
#include "game/tables.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/texture.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/minimap.h"
#include "script/script.h"
#include "shell/clock.h"

namespace game
{
    // Draws a disc of the minimap with the teammates' blips on it, both turned so that the
    // camera's view direction points up, and also plain HUD quads and the respawn countdown. The
    // map and the blips share the caller's square (x, y, size) and the distance from radarscale,
    // which is what makes a blip fall on its place on the map. drawminimap and drawhudquad bind no
    // texture, so the caller's current one is used; the blip passes bind their own.
    VARP(minradarscale, 0, 384, 10000);
    VARP(maxradarscale, 1, 1024, 10000);
    VARP(radarteammates, 0, 1, 1);
    FVARP(minimapalpha, 0, 1, 1);
    VARP(capturetether, 0, 1, 1);
    VARP(autorepammo, 0, 1, 1);
    VARP(basenumbers, 0, 0, 1);

    namespace
    {
        const float rad = float(M_PI / 180);

        float camerayaw() { return curcamera ? curcamera->yaw : 0; }

        bool teammate(const gameplayer *d, const gameplayer *o)
        {
            return o != d && m_teammode(activemode) && !strcmp(o->team, d->team);
        }

        // One pass of blips over the teammates in one presence state.
        void drawblippass(const gameplayer *d, float x, float y, float size, float scale, int state, const char *own,
                          const char *other)
        {
            bool started = false;
            for(const gameplayer *o : playerlist)
            {
                if(o->state != state || !teammate(d, o)) continue;
                // The batch opens at the first match, so a pass without teammates binds no texture
                // and draws nothing; endimmediate must then be skipped too.
                if(!started)
                {
                    bool ownteam = localgameplayer && !strcmp(d->team, localgameplayer->team);
                    settexture(ownteam ? own : other, 3);
                    defvertex(2);
                    deftexcoord0();
                    beginprim(GL_QUADS);
                    started = true;
                }
                drawradarblip(d, x, y, size, o, scale);
            }
            if(started) endimmediate();
        }
    }

    // World distance from the disc's middle to its rim: a third of the larger map radius, held
    // between the two settings. With the defaults a radius of 6000 gives 2000, cut to 1024, and
    // 900 gives 300, raised to 384. The minimum is applied last, so it wins if the settings cross.
    float radarscale()
    {
        float r = maximum(minimapradius.x, minimapradius.y) / 3;
        return maximum(minimum(r, float(maxradarscale)), float(minradarscale));
    }

    void drawhudquad(float x, float y, float size)
    {
        defvertex(2);
        deftexcoord0();
        beginprim(GL_TRIANGLE_STRIP);
        attribf(x, y); attribf(0, 0);
        attribf(x + size, y); attribf(1, 0);
        attribf(x, y + size); attribf(0, 1);
        attribf(x + size, y + size); attribf(1, 1);
        endimmediate();
    }

    void drawminimap(const gameplayer *d, float x, float y, float size)
    {
        float cu = (d->pos.x - minimapcenter.x) * minimapscale.x + 0.5f;
        float cv = (d->pos.y - minimapcenter.y) * minimapscale.y + 0.5f;
        float yaw = camerayaw() * rad, r = radarscale();
        defvertex(2);
        deftexcoord0();
        // Sixteen rim points 22.5 degrees apart make the disc, without a centre vertex. Point 0 is
        // the top of the disc and samples the map r units ahead of d along the camera's yaw.
        beginprim(GL_TRIANGLE_FAN);
        for(int i = 0; i < 16; i++)
        {
            float a = i * 0.3926991f;
            attribf(x + size / 2 * (1 + std::sin(a)), y + size / 2 * (1 - std::cos(a)));
            attribf(cu - r * minimapscale.x * std::sin(yaw + a), cv + r * minimapscale.y * std::cos(yaw + a));
        }
        endimmediate();
    }

    // Emits four vertices only, so it must run inside an open GL_QUADS batch with the vertex
    // layout that drawblippass sets up.
    void drawradarblip(const gameplayer *d, float x, float y, float size, const gameplayer *o, float scale)
    {
        float vx = (d->pos.x - o->pos.x) / scale, vy = (d->pos.y - o->pos.y) / scale;
        float len = std::sqrt(vx * vx + vy * vy);
        // The rim is at length 1; a farther teammate is pulled in to 0.9 and still shows its
        // direction.
        if(len >= 0.9f)
        {
            vx *= 0.9f / len;
            vy *= 0.9f / len;
        }
        float yaw = camerayaw();
        float s = std::sin(-yaw * rad), c = std::cos(-yaw * rad);
        float px = x + size / 2 * (1 + c * vx - s * vy), py = y + size / 2 * (1 + s * vx + c * vy);
        float b = 0.06f * size;
        // The icon turns with the teammate's yaw relative to the camera: with equal yaws its top
        // edge points up. Its side is 0.06 of the disc's size.
        float s2 = std::sin((o->yaw + 90 - yaw) * rad), c2 = std::cos((o->yaw + 90 - yaw) * rad);
        float ax = (s2 - c2) / 2 * b, bx = -(s2 + c2) / 2 * b;
        attribf(px + ax, py + bx); attribf(0, 0);
        attribf(px + bx, py - ax); attribf(1, 0);
        attribf(px - ax, py - bx); attribf(1, 1);
        attribf(px - bx, py + ax); attribf(0, 1);
    }

    void drawradarblips(const gameplayer *d, float x, float y, float size)
    {
        if(!radarteammates) return;
        float scale = radarscale();
        drawblippass(d, x, y, size, scale, statealive, "packages/hud/blip_blue_alive.png", "packages/hud/blip_red_alive.png");
        drawblippass(d, x, y, size, scale, statedead, "packages/hud/blip_blue_dead.png", "packages/hud/blip_red_dead.png");
    }

    void drawrespawnwait(const gameplayer *d, float x0)
    {
        // Whole seconds left of five since lastpain: 1900 ms after it the division gives 1 and the
        // wait reads 4; from 5000 ms on it stays 0.
        int now = gamemillis, wait = maximum(0, 5 - (now - d->lastpain) / 1000);
        bool refused = d == localgameplayer && lastspawnattempt && now - lastspawnattempt < 100;
        char num[16];
        snprintf(num, sizeof(num), "%s%d", refused ? "\f3" : "", wait);
        hudpaint->pushscale(2);
        hudpaint->text(num, (x0 + 225) / 2 - (wait < 10 ? 16 : 28), 103, 0xFFFFFF, 255);
        hudpaint->popscale();
    }
}
