// The functions through which the game, its modes and the emitters make
// particles. Each names its renderer by index, except where it is fixed.
#include "effects/particles/particles.h"

#include <algorithm>
#include <cmath>

#include "physics/physics.h"
#include "render/camera.h"
#include "render/shadowmap.h"
#include "script/script.h"
#include "shared/random.h"
#include "shared/strings.h"
#include "shell/clock.h"
#include "world/raycast.h"

// Turns the requests of the game and its emitters into particles of a chosen renderer, picking
// start point, velocity, life and size. The makers end in addpart, which checks the renderer
// index, then either grows the box of the emitter being measured or adds a real particle. When
// nothing was added it hands back dummyparticle, so callers may write the extra fields (owner,
// growth, meter) without a test; texts do test, because they attach a string. Those fields must be
// written after the call, since the renderers clear them while adding.
VARP(maxparticledistance, 256, 1024, 4096);
VARP(maxtrail, 1, 500, 10000);
VARP(particletext, 0, 1, 1);
VARP(maxparticletextdistance, 0, 128, 10000);

particlebounds *seedingemitter = nullptr;
int newparticlecount = 0;
bool canemit = false;
particle dummyparticle;

namespace
{
    // The mask drops the sign bit, so rnd() % n stays within 0..n-1.
    int rnd() { return int(nextrandom() & 0x7FFFFFFF); }

    // Without a camera the distance is 0, so the distance limits reject nothing.
    float cameradistance(const vec3f &p) { return curcamera ? curcamera->pos.dist(p) : 0; }

    // Seeding, the replay cut and the count, shared by every function.
    particle *addpart(int type, const vec3f &o, const vec3f &d, int fade, int colour, float size, int gravity)
    {
        if(type < 0 || type >= partrenderercount) return &dummyparticle;
        partrenderer *r = particlerenderers[type];
        if(seedingemitter)
        {
            r->growbounds(seedingemitter->bbmin, seedingemitter->bbmax, seedingemitter->maxfade, o, d, fade, size, gravity);
            return &dummyparticle;
        }
        // With a negative offset the particle is born in the past. At offset -300 a life of 200 ms
        // is already over (-100), so it is not stored at all.
        if(particleemitoffset + fade < 0) return &dummyparticle;
        particle *p = r->addparticle(o, d, fade, colour, size, gravity);
        if(!p) return &dummyparticle;
        newparticlecount++;
        return p;
    }
}

bool particlesallowed() { return !noeffects && !inshadowmap && !minimized; }

bool canemitparticles() { return !inreflection && !inrefraction && (canemit || particleemitoffset); }

particle *newparticle(const vec3f &from, const vec3f &to, int fade, int type, int colour, float size, int gravity)
{
    return addpart(type, from, to, fade, colour, size, gravity);
}

particle *newtrackedparticle(const vec3f &from, const vec3f &to, int fade, int type, int colour, float size,
                             const physobj *owner)
{
    if(!particlesallowed()) return &dummyparticle;
    particle *p = newparticle(from, to, fade, type, colour, size, 0);
    p->owner = owner;
    return p;
}

void particlesplash(int type, int colour, int radius, int num, int fade, const vec3f &p, float size, int gravity)
{
    if(type < 0 || type >= partrenderercount) return;
    // Measuring ignores the camera, or an emitter's box would depend on where the player stood at
    // the time.
    if(!seedingemitter && cameradistance(p) > maxparticledistance) return;
    partrenderer *r = particlerenderers[type];
    float collideheight = -1;
    if(r->collide)
    {
        // One ray serves the whole burst. Types that leave decals get a height 1 above the floor,
        // the margin stepparticle uses for landing; vanishing types get the floor itself.
        float t = castray(p, vec3f(0, 0, -1), 8, rayglass);
        collideheight = p.z - t + (r->collide > 0 ? 1 : 0);
    }
    // A fade of 0 or less would make every burst particle one that lives
    // for a single pass; a fade of 1 is the shortest real life.
    if(fade <= 0) fade = 1;
    int longest = 3 * fade;
    for(int i = 0; i < num; i++)
    {
        // Radius 0 (or less) has no offsets to draw: the particle stays at p.
        int x = 0, y = 0, z = 0;
        if(radius > 0)
        {
            // Points outside the sphere are drawn again, which keeps the burst round instead of
            // cubic.
            do
            {
                x = rnd() % (2 * radius) - radius;
                y = rnd() % (2 * radius) - radius;
                z = rnd() % (2 * radius) - radius;
            } while(x * x + y * y + z * z > radius * radius);
        }
        // Small bursts draw random lives of 1..longest. Larger ones spread them evenly from
        // longest down to 1: fade 100 and num 11 give 300, 271 and so on to 1. The test for 10
        // also keeps num - 1 from being 0.
        int f = num < 10 ? rnd() % longest + 1 : longest - i * (longest - 1) / (num - 1);
        particle *n = addpart(type, p, vec3f(float(x), float(y), float(z)), f, colour, size, gravity);
        n->collideheight = collideheight;
    }
}

void regularsplash(int type, const vec3f &centre, float radius, float height, int colour, int density, float scale,
                   float speed, float fade, int gravity)
{
    if(!canemitparticles()) return;
    vec3f v(0, 0, std::min(height, 1.0f) * speed);
    // The height sets the longest life: smallflame's 0.5 x 600 gives lives of 1..300 ms. Below 2
    // the life is 1, which also avoids a remainder by 0.
    int limit = int(height * fade);
    for(int i = 0; i < density; i++)
    {
        float u = float(rnd()) / 2147483648.0f, w = float(rnd()) / 2147483648.0f;
        vec3f at(centre.x + u * 2 * radius - radius, centre.y + w * 2 * radius - radius, centre.z);
        int f = limit < 2 ? 1 : rnd() % limit + 1;
        addpart(type, at, v, f, colour, std::min(radius, height) * scale, gravity);
    }
}

void smallflame(const vec3f &p, int colour)
{
    if(!particlesallowed()) return;
    regularsplash(partflame, p, 1.0f, 0.5f, colour, 3, 2.0f, 200.0f, 600.0f, -15);
}

void particlefireball(const vec3f &p, float maxsize, int type, int fade, int colour, float size)
{
    if(!particlesallowed()) return;
    float growth = maxsize - size;
    if(fade < 0) fade = int(growth * 20);
    addpart(type, p, vec3f(0, 0, 1), fade, colour, size, 0)->growth = growth;
}

void particlemeter(const vec3f &p, float progress, int type, int colour, int colour2)
{
    if(!particlesallowed()) return;
    particle *m = addpart(type, p, vec3f(0, 0, 1), 1, colour, 2.0f, 0);
    m->meter[0] = uchar(colour2 >> 16);
    m->meter[1] = uchar(colour2 >> 8);
    m->meter[2] = uchar(colour2);
    m->meter[3] = uchar(std::clamp(int(progress * 100), 0, 100));
}

void particleicon(const vec3f &p, int cellx, int celly, int type)
{
    if(!particlesallowed()) return;
    particle *icon = addpart(type, p, vec3f(0, 0, 1), 2000, 0xFFFFFF, 2.0f, -8);
    // Column in bits 0..1, row in bits 2..3, as genverts reads them: cell (2, 1) gives 6. The OR
    // keeps bit 7, which requests the texture coordinates.
    icon->flags |= uchar((cellx & 3) | (celly & 3) << 2);
}

void particletextcopy(const vec3f &pos, const char *text, int fade, int colour, float size, int gravity)
{
    if(!particlesallowed() || !particletext || !text) return;
    if(cameradistance(pos) > maxparticletextdistance) return;
    particle *p = addpart(parttext, pos, vec3f(0, 0, 1), fade, colour, size, gravity);
    // Leaving before the copy matters: dummyparticle is in no list, so nothing would ever free its
    // text.
    if(p == &dummyparticle) return;
    p->text = dupstring(text);
    p->flags = 1;
}

void particletextframe(const vec3f &pos, const char *text, int colour)
{
    if(!particlesallowed() || !particletext || !text) return;
    if(cameradistance(pos) > maxparticletextdistance) return;
    particle *p = addpart(parttext, pos, vec3f(0, 0, 1), 1, colour, 2.0f, 0);
    if(p == &dummyparticle) return;
    // The flags stay 0, so the text renderer drops this pointer without deleting it.
    p->text = text;
}

void smoketrail(const vec3f &from, const vec3f &to)
{
    if(!particlesallowed()) return;
    vec3f v = to - from;
    // Two puffs per unit up to maxtrail: length 100 gives 200 puffs. A zero length still gives
    // one, so the division below is by at least 1.
    int n = std::clamp(int(v.magnitude() * 2), 1, maxtrail);
    vec3f step = v / float(n), at = from;
    for(int i = 0; i < n; i++)
    {
        // The last puff sits exactly at `to`, whatever the rounding of steps.
        at = i + 1 == n ? to : at + step;
        int x = rnd() % 11 - 5, y = rnd() % 11 - 5, z = rnd() % 11 - 5;
        addpart(partsmoke, at, vec3f(float(x), float(y), float(z)), rnd() % 500 + 500, 0x404040, 0.6f, 20);
    }
}
