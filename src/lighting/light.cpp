// The light at a point, the light cache and the light kept on entities.
#include "lighting/light.h"

#include <algorithm>
#include <cmath>

#include "edit/editmode.h"
#include "lighting/lightcolours.h"
#include "lighting/maplighting.h"
#include "models/model.h"
#include "script/script.h"
#include "world/entities.h"
#include "world/octree.h"
#include "world/raycast.h"

namespace
{
    lightcacheentry lightcache[lightcachecells];

    // The mask works because the slot count is a power of two. Cells (3, 1) and (1, 3) both hash
    // from 2 to slot 64, so a caller must compare the entry's x and y before using it.
    lightcacheentry &cacheslot(int cx, int cy)
    {
        uint h = uint(cx ^ cy);
        return lightcache[((h >> 5) + (h << 5)) & (lightcachecells - 1)];
    }

    // A ray escaped when nothing stopped it this side of the sky.
    bool escaped(float dist) { return dist > 1e15f; }

    int skyflags(int flags) { return flags | rayshadow | (skytexturelight ? raypastsky : 0); }

    // Four rings of four (elevation, first azimuth in degrees, from +x
    // towards +y) and the zenith, in the order the samplers cast them.
    struct skyrays
    {
        vec3f dirs[17];
        skyrays()
        {
            // The 90-degree row gives a single ray, written out exactly because the cosine of a
            // rounded right angle is not quite zero; the other four rows give four rays each, 17
            // in all.
            static const float rings[5][2] = {{50, 21}, {70, 66}, {90, 0}, {60, 43}, {80, 88}};
            int n = 0;
            for(const auto &r : rings)
                for(int k = 0; k < (r[0] == 90 ? 1 : 4); k++)
                {
                    double e = r[0] * M_PI / 180, az = (r[1] + 90 * k) * M_PI / 180;
                    dirs[n++] = r[0] == 90 ? vec3f(0, 0, 1) : vec3f(float(cos(e) * cos(az)), float(cos(e) * sin(az)), float(sin(e)));
                }
        }
    } const skydirections;

    // The spotlight factor of a light for a ray from it, 1 without a
    // spotlight; 0 or less outside the cone.
    float spotfactor(const worldent &light, const vec3f &ray)
    {
        const worldent *spot = light.attached;
        if(!spot || spot->type != entspotlight) return 1;
        // The clamp keeps the divisor 1 - c below away from zero. The factor is linear in the dot
        // product: with c at 0.5, a ray on the axis gives 1, a dot product of 0.75 gives 0.5 and
        // one of 0.5 gives 0.
        int angle = std::clamp(int(spot->attr1), 1, 89);
        float c = sincosdeg[angle].x;
        vec3f s = spot->o - light.o;
        float len = s.magnitude();
        if(len <= 0) return 1;
        s = s / len;
        return (s.dot(ray) - c) / (1 - c);
    }

    // The floor without a target: one ray up, or five around the zenith.
    void skytest(const vec3f &p, bool fast, uchar *out)
    {
        int flags = skyflags(rayents | raymodels);
        if(fast)
        {
            bool open = escaped(lightblockray(p + vec3f(0, 0, 0.5f), vec3f(0, 0, 1), 1e16f, flags));
            for(int k = 0; k < 3; k++) out[k] = open ? skylightcolor[k] : ambientcolor[k];
            return;
        }
        static const vec3f rays[5] = {vec3f(0.171894f, 0.386081f, 0.906308f), vec3f(-0.386081f, 0.171894f, 0.906308f),
                                      vec3f(-0.171894f, -0.386081f, 0.906308f), vec3f(0.386081f, -0.171894f, 0.906308f),
                                      vec3f(0, 0, 1)};
        int open = 0;
        for(const vec3f &r : rays)
            if(escaped(lightblockray(p + r * 0.5f, r, 1e16f, flags))) open++;
        for(int k = 0; k < 3; k++)
        {
            int a = ambientcolor[k], s = std::max(a, int(skylightcolor[k]));
            // Each open ray adds a fifth of the way from ambient to sky: ambient 20, sky 120 and
            // three open rays give 80.
            out[k] = uchar(int(a + (s - a) * open * 0.2f));
        }
    }

    // When no sky channel exceeds ambient, sky rays could not raise the floor, so the caller skips
    // casting them.
    bool skyaboveambient()
    {
        for(int k = 0; k < 3; k++)
            if(skylightcolor[k] > ambientcolor[k]) return true;
        return false;
    }

    bool sunreaches(const vec3f &p, int target)
    {
        return escaped(lightblockray(p, sundirection, 1e16f, skyflags(rayents | raymodels), target));
    }
}

VARF(lightcachesize, 4, 6, 12, resetlightcache());
VARM(skytexturelight, 0, 1, 1);

void resetlightcache()
{
    for(lightcacheentry &e : lightcache)
    {
        e.x = e.y = -1;
        e.lights.shrink(0);
    }
}

const growarray<int> &lightcachelookup(int x, int y)
{
    // With size 6 a cell is 64 units wide, so x 130 falls in cell 2, which spans 128 to 192.
    int s = lightcachesize, cx = x >> s, cy = y >> s;
    lightcacheentry &e = cacheslot(cx, cy);
    if(e.x == cx && e.y == cy) return e.lights;
    e.lights.shrink(0);
    for(int i = 0; i < worldents.length; i++)
    {
        const worldent &l = *worldents[i];
        if(l.type != entlight) continue;
        int r = l.attr1;
        // Radius 0 means unlimited reach, so such a light enters every cell. Otherwise the test
        // compares the light's bounding square with the cell, which can admit lights that miss a
        // given point; users of the list still check the distance.
        if(r > 0)
        {
            if((cx << s) > l.o.x + r || l.o.x - r > (cx << s) + (1 << s)) continue;
            if((cy << s) > l.o.y + r || l.o.y - r > (cy << s) + (1 << s)) continue;
        }
        e.lights.add(i);
    }
    e.x = cx;
    e.y = cy;
    return e.lights;
}

// The cells come from the light's present position and radius, so a call made after a move does
// not touch those it reached only before.
void clearlightcache(int id)
{
    if(worldents.inrange(id) && worldents[id]->attr1)
    {
        const worldent &l = *worldents[id];
        int r = l.attr1, s = lightcachesize;
        // At x 100 with radius 50 and size 6 this covers cells 0 to 2; the limits keep the range
        // inside the map.
        int x0 = int(std::max(l.o.x - r, 0.0f)) >> s, x1 = int(std::min(l.o.x + r, float(mapsize - 1))) >> s;
        int y0 = int(std::max(l.o.y - r, 0.0f)) >> s, y1 = int(std::min(l.o.y + r, float(mapsize - 1))) >> s;
        for(int i = x0; i <= x1; i++)
            for(int j = y0; j <= y1; j++)
            {
                lightcacheentry &e = cacheslot(i, j);
                // The slot may hold another cell that hashes to the same place, and that one stays
                // valid.
                if(e.x != i || e.y != j) continue;
                e.x = -1;
                e.lights.shrink(0);
            }
        return;
    }
    resetlightcache();
}

void castskyrays(cubeplanecache *cache, const vec3f &p, const vec3f &normal, float t, uchar *out, int flags)
{
    flags = skyflags(flags);
    int open = 0;
    for(const vec3f &d : skydirections.dirs)
    {
        // A zero normal gives a dot product of 0 for every ray, so none is skipped.
        if(d.dot(normal) < 0) continue;
        vec3f from = p + d * t;
        float dist = cache ? lightblockraycached(cache, from, d, 1e16f, flags) : lightblockray(from, d, 1e16f, flags);
        if(escaped(dist)) open++;
    }
    for(int k = 0; k < 3; k++)
    {
        int a = ambientcolor[k], s = std::max(a, int(skylightcolor[k]));
        // The divisor stays 17 even when rays were skipped, so directions below the surface count
        // as blocked: ambient 10, sky 180 and ten open rays give 110.
        out[k] = uchar(a + (s - a) * open / 17);
    }
}

namespace
{
    // target: the entity the shadow rays ignore (-1 none); sampler: the floor
    // comes from the 17 sky rays (a target is being lit).
    void lightat(const vec3f &p, vec3f &color, vec3f &dir, bool fast, int target, bool sampler, float minambient)
    {
        if((fullbright && editmode) || !lightmapcount())
        {
            color = vec3f(1, 1, 1);
            dir = vec3f(0, 0, 1);
            return;
        }
        color = dir = vec3f(0, 0, 0);
        const growarray<int> &lights = lightcachelookup(int(p.x), int(p.y));
        for(int index : lights)
        {
            const worldent &l = *worldents[index];
            // The list holds entity numbers from when the cell was filled, so the type is checked
            // again.
            if(l.type != entlight) continue;
            int r = l.attr1;
            vec3f v = p - l.o;
            float d = v.magnitude();
            if(r && d >= r) continue;
            // A point on top of the light has no direction to normalize; it counts as lit from
            // straight above, with no shadow ray.
            vec3f ray(0, 0, -1);
            if(d >= 0.0001f)
            {
                ray = v / d;
                // The ray runs from the light to the point, so a hit nearer than d means something
                // stands between them.
                if(lightblockray(l.o, ray, d, rayents | raymodels | rayshadow, target) < d) continue;
            }
            float i = r ? 1 - d / r : 1;
            float f = spotfactor(l, ray);
            if(f <= 0) continue;
            i *= f;
            color += vec3f(l.attr2, l.attr3, l.attr4) * (i / 255);
            // The direction leans towards the light, weighted by falloff and by the product of its
            // three colour channels. A light with a zero channel therefore adds colour but does
            // not turn the direction.
            dir -= ray * (i * l.attr2 / 255 * (l.attr3 / 255.0f) * (l.attr4 / 255.0f));
        }
        if(sunlight && sunreaches(p, target))
        {
            float k = sunlightscale / 255;
            color += vec3f(sunlightcolor[0], sunlightcolor[1], sunlightcolor[2]) * k;
            dir += sundirection * (sunlightcolor[0] * k * sunlightcolor[1] * k * sunlightcolor[2] * k);
        }
        uchar floor[3] = {ambientcolor[0], ambientcolor[1], ambientcolor[2]};
        if(skyaboveambient())
        {
            if(sampler) castskyrays(nullptr, p, vec3f(0, 0, 0), 0.5f, floor, rayents | raymodels);
            else skytest(p, fast, floor);
        }
        // The floor is a lower bound, not an addition: a channel at 0.3 over a floor byte of 51
        // (0.2) stays 0.3.
        for(int k = 0; k < 3; k++) color[k] = std::min(1.5f, std::max({color[k], floor[k] / 255.0f, minambient}));
        // Nothing lit the point, or the contributions cancelled out; a zero vector cannot be
        // normalized, so straight up is used.
        if(dir.iszero()) dir = vec3f(0, 0, 1);
        else dir.normalize();
    }
}

void computelightat(const vec3f &pos, vec3f &colour, vec3f &dir, bool fast, int target, float minambient)
{
    lightat(pos, colour, dir, fast, target, target >= 0, minambient);
}

// A dynent is no world entity: no shadow ray skips it, but it takes the
// sky sampler.
void computelightat(const vec3f &pos, vec3f &colour, vec3f &dir, bool fast, dynent *t, float minambient)
{
    lightat(pos, colour, dir, fast, -1, t != nullptr, minambient);
}

const worldent *brightestlightat(const vec3f &p, const vec3f &normal)
{
    // A sun that faces the surface and reaches it wins outright, without comparison with the light
    // entities.
    if(sunlight && sundirection.dot(normal) > 0 && sunreaches(p, -1)) return &sunlightent;
    const worldent *best = nullptr;
    float bright = 0;
    for(int index : lightcachelookup(int(p.x), int(p.y)))
    {
        const worldent &l = *worldents[index];
        if(l.type != entlight || (l.o - p).dot(normal) < 0) continue;
        int r = l.attr1;
        vec3f v = p - l.o;
        float d = v.magnitude();
        if(r && d >= r) continue;
        vec3f ray = d > 0 ? v / d : vec3f(0, 0, -1);
        if(d > 0 && lightblockray(l.o, ray, d, rayents | raymodels | rayshadow) < d) continue;
        // Brightness here is falloff times spotlight factor; the light's colour plays no part.
        float i = (r ? 1 - d / r : 1) * spotfactor(l, ray);
        if(i > 0 && (!best || i > bright))
        {
            best = &l;
            bright = i;
        }
    }
    return best;
}

namespace
{
    // The light an entity takes, with its number skipped by the shadow rays.
    void lightentity(worldent &e, int index)
    {
        if(e.type == entlight) return;
        // The sample point is raised above the entity's origin. A map model uses three quarters of
        // its box top, so centre 20 and radius 20 give 30; one that fails to load keeps 8.
        float raise = 8;
        if(e.type == entmapmodel)
            if(model *m = loadmodel(nullptr, e.attr2))
            {
                vec3f center, radius;
                m->boundbox(center, radius);
                raise = 0.75f * (center.z + radius.z);
            }
        // Types below 8 and map models may go fully dark, while other entities get at least 0.4 in
        // each channel.
        float minambient = e.type < 8 || e.type == entmapmodel ? 0 : 0.4f;
        computelightat(e.o + vec3f(0, 0, raise), e.lightcolor, e.lightdir, false, index, minambient);
    }
}

// The entity's number is looked up so that its own shadow rays ignore it.
void lightoneentity(worldent &e) { lightentity(e, worldents.find(&e)); }

void updateentitylighting()
{
    if(!entlightingdirty) return;
    for(int i = 0; i < worldents.length; i++) lightentity(*worldents[i], i);
    entlightingdirty = false;
}
