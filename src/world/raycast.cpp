// The octree ray walk and its variants.
#include "world/raycast.h"

#include "edit/entedit.h"
#include "game/game.h"
#include "models/model.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "world/entities.h"

#include <cmath>

// Every cast here runs the same loop over a `raywalk`: `start` puts the point inside the world,
// the caller descends from the level stack to a leaf and calls `setleaf`, tests that leaf, then
// calls `step` and `climb` to reach the next one. `step` and `climb` depend on the leaf corner and
// size, so `setleaf` has to run first. `castray` looks for the nearest hit and records it in the
// hit globals, which `floornormalbelow` and `pickentonray` prepare before the cast and read after
// it. `shadowwalk` only has to learn whether something blocks the ray, and leaves those globals
// alone.
int lightworkercount = 0;
vec3f rayhitnormal(0, 0, 1);
int rayhitent = -1, rayhitorient = -1;
float rayhitentdist = 1e16f;

// Deepest octree the level stack holds; the world operations keep
// `mapscale` at 16 or below.
enum { maxraylevels = 21 };

namespace {

// The normal faces back along the ray: a ray going down z gives (0, 0, 1). A zero component counts
// as negative and gives 1.
vec3f axisnormal(int axis, const vec3f &ray)
{
    vec3f n(0, 0, 0);
    n[axis] = ray[axis] <= 0 ? 1 : -1;
    return n;
}

// The walk's state between steps.
struct raywalk
{
    vec3f o, ray, invray, v;
    float dist = 0;
    int closest = -1;           // axis of the last boundary crossed
    // `levels[s]` is the octet of eight whose parent node has size 1 << s, so `levels[mapscale]`
    // is the root array. Entries below the current `lshift` may be left over from an earlier
    // branch and are rewritten on the next descent.
    diza *levels[maxraylevels];
    int lshift;
    ivec3 p;                    // the integer point
    ivec3 lo;                   // corner of the current leaf
    int leafsize = 0;

    // Sets up the walk; false when the ray never enters the world.
    bool start(const vec3f &origin, const vec3f &dir)
    {
        o = origin;
        ray = dir;
        // A component too small to move the ray across the world counts as
        // none: its inverse would overflow, and infinity times a zero
        // distance to a leaf's side is not a number.
        for(int d = 0; d < 3; d++) invray[d] = std::fabs(dir[d]) > 1e-16f ? 1 / dir[d] : 1e16f;
        v = o;
        if(mapscale <= 0 || mapscale >= maxraylevels || !worldroot) return false;
        float fsize = float(mapsize);
        bool outside = false;
        for(int d = 0; d < 3; d++) if(v[d] < 0 || v[d] >= fsize) outside = true;
        if(outside)
        {
            float enter = 0, exit = 1e16f;
            for(int d = 0; d < 3; d++)
            {
                if(v[d] >= 0 && v[d] < fsize) continue;
                // Distance to the side the ray would enter by; a negative one means it points
                // away. With a start at x = -10 and ray.x = 1, t is 10 and the walk begins at
                // 10.1, since the extra 0.1 puts the point inside rather than on the side.
                float t = ((invray[d] > 0 ? 0 : fsize) - v[d]) * invray[d];
                if(t < 0) return false;
                enter = maximum(enter, t + 0.1f);
            }
            // The nearest exit over all three axes rejects a ray that reaches one axis range only
            // after it has left another, as when it passes a corner of the world.
            for(int d = 0; d < 3; d++) exit = minimum(exit, ((invray[d] > 0 ? fsize : 0) - v[d]) * invray[d]);
            if(enter > exit) return false;
            v += ray * enter;
            dist = enter;
        }
        levels[mapscale] = worldroot;
        lshift = mapscale;
        p = ivec3(int(v.x), int(v.y), int(v.z));
        return true;
    }

    // Moves to the far boundary of the current leaf and 0.1 beyond.
    void step()
    {
        // Distance along the ray to the leaf's far side on each axis. For a leaf at x = 64 of size
        // 32, a point at 70 and ray.x = 0.5, dx is (96 - 70) * 2 = 52. An axis the ray does not
        // move along gets a huge distance through its 1e16 inverse.
        float dx = (lo.x + (invray.x > 0 ? leafsize : 0) - v.x) * invray.x,
              dy = (lo.y + (invray.y > 0 ? leafsize : 0) - v.y) * invray.y,
              dz = (lo.z + (invray.z > 0 ? leafsize : 0) - v.z) * invray.z;
        float next;
        if(minimum(dx, dy) > dz) { closest = 2; next = dz; }
        else if(dx > dy) { closest = 1; next = dy; }
        else { closest = 0; next = dx; }
        // Without the extra 0.1 the point could round to the near side of the boundary, and the
        // walk would find the same leaf again.
        next += 0.1f;
        v += ray * next;
        dist += next;
    }

    // Climbs to the octet holding the new point; false when the ray left the
    // world or made no progress.
    bool climb()
    {
        p = ivec3(int(v.x), int(v.y), int(v.z));
        // The highest bit in which the old corner and the new point differ tells how far up their
        // common node lies. From a leaf at 64 of size 32 to x = 96, the difference is 32, so one
        // climb to level 6 is enough; to x = 128 it is 192 and takes three, to level 8.
        uint diff = uint(lo.x ^ p.x) | uint(lo.y ^ p.y) | uint(lo.z ^ p.z);
        if(!(diff >> lshift) && closest >= 0)
        {
            // A ray all but parallel to the boundary it stepped to moves too
            // little along that axis for the float to change: put the point
            // just across it rather than give up inside the world.
            int c = closest;
            v[c] = invray[c] > 0 ? float(lo[c] + leafsize) : std::nextafter(float(lo[c]), -1e30f);
            p[c] = int(v[c]);
            diff = uint(lo.x ^ p.x) | uint(lo.y ^ p.y) | uint(lo.z ^ p.z);
        }
        // A bit at or above `mapsize` means the point is outside the world. Just below zero,
        // conversion to int gives 0 again, so leaving by a low side shows up as no difference and
        // ends in the next test.
        if(diff >= uint(mapsize)) return false;
        diff >>= lshift;
        if(!diff) return false;
        do
        {
            lshift++;
            diff >>= 1;
        } while(diff);
        return true;
    }

    void setleaf()
    {
        leafsize = 1 << lshift;
        int mask = ~(leafsize - 1);
        lo = ivec3(p.x & mask, p.y & mask, p.z & mask);
    }
};

// The plane walk through one non-empty leaf from the current point. On a hit
// gives the distance from the point, and either the entry axis (plane -1) or
// the entry plane (axis -1).
bool planewalk(const cubeplanes &p, const vec3f &v, const vec3f &ray, const vec3f &invray, float &dist, int &axis, int &plane)
{
    // The solid is the overlap of the half-spaces and the bounding box, so the ray is inside it
    // between the latest entry and the earliest exit. As soon as an entry lies beyond an exit, the
    // ray misses.
    float enter = -1e16f, exit = 1e16f;
    axis = plane = -1;
    for(int i = 0; i < p.count; i++)
    {
        const vec4f &pl = p.planes[i];
        float facing = pl.dot3(ray), pd = pl.dist(v);
        if(facing < 0)
        {
            float t = -pd / facing;
            if(t > enter)
            {
                if(t > exit) return false;
                enter = t;
                plane = i;
            }
        }
        else if(facing > 0)
        {
            float t = -pd / facing;
            if(t < exit)
            {
                if(t < enter) return false;
                // A plane the ray runs parallel to sets no limit; it only rules out a point on its
                // outer side.
                exit = t;
            }
        }
        else if(pd > 0) return false;
    }
    for(int d = 0; d < 3; d++)
    {
        if(ray[d] != 0)
        {
            // c is the distance to the middle of the box on this axis and r half the stretch
            // inside it. With centre 16, half size 4, the point at 0 and an inverse of 1, the ray
            // is inside from 12 to 20.
            float c = (p.centre[d] - v[d]) * invray[d], r = std::fabs(p.halfsize[d] * invray[d]);
            if(c - r > enter)
            {
                if(c - r > exit) return false;
                enter = c - r;
                axis = d;
            }
            if(c + r < exit)
            {
                if(c + r < enter) return false;
                exit = c + r;
            }
        }
        else if(v[d] < p.centre[d] - p.halfsize[d] || v[d] > p.centre[d] + p.halfsize[d]) return false;
    }
    // A negative exit puts the whole solid behind the point. The box is tested after the planes
    // and takes over only with a later entry, so a set axis overrides the plane. The result is
    // clamped to 0 for a point already inside.
    if(exit < 0) return false;
    if(axis >= 0) plane = -1;
    dist = maximum(enter + 0.1f, 0.0f);
    return true;
}

// Both ends are inclusive, so a hit exactly on the border between two nodes is accepted from
// either.
bool insidenode(const vec3f &p, const cubeentlinks &oe)
{
    for(int d = 0; d < 3; d++) if(p[d] < oe.o[d] || p[d] > oe.o[d] + oe.size) return false;
    return true;
}

// Box test of one entity; t within (0, limit).
bool rayentbox(const worldent &e, const vec3f &o, const vec3f &ray, float limit, float &t, int &face)
{
    vec3f eo, es;
    entbounds(e, eo, es);
    return rayboxhit(eo, es, o, ray, t, face) && t > 0 && t < limit;
}

// The entity tests of one node for castray; the new limit.
float rayentsinnode(const cubeentlinks &oe, const vec3f &o, const vec3f &ray, float limit, int mode)
{
    if(mode & raymodels)
    {
        for(int id : oe.mapmodels)
        {
            if(!worldents.inrange(id)) continue;
            float f;
            // `limit` shrinks with each accepted hit, so later entities must be strictly nearer
            // and the first one tested wins a tie. A hit outside this node is dropped even when it
            // is nearer.
            if(raymapmodel(*worldents[id], o, ray, limit, f, mode) && f > 0 && f < limit && insidenode(o + ray * f, oe))
            {
                limit = f;
                rayhitent = id;
                rayhitorient = -1;
                rayhitentdist = f;
            }
        }
    }
    if(mode & rayentboxes)
    {
        // Map models are in this list too: with both modes set, a model's box replaces a geometry
        // hit only when the box is nearer.
        for(const growarray<int> *list : {&oe.other, &oe.mapmodels})
        {
            for(int id : *list)
            {
                if(!worldents.inrange(id)) continue;
                float t;
                int face;
                if(rayentbox(*worldents[id], o, ray, limit, t, face) && insidenode(o + ray * t, oe))
                {
                    limit = t;
                    rayhitent = id;
                    rayhitorient = face;
                    rayhitentdist = t;
                }
            }
        }
    }
    return limit;
}

} // namespace

float castray(const vec3f &o, const vec3f &ray, float radius, int mode, int size)
{
    if(ray.iszero()) return 0;
    raywalk w;
    if(!w.start(o, ray)) return radius > 0 ? radius : -1;
    // Entities are tested in nodes whose level is below `elvl`. Starting at `mapscale` admits
    // every level, while 0 admits none because `lshift` never goes below 0.
    int elvl = mode & rayents ? mapscale : 0;
    float dent = radius > 0 ? radius : 1e16f;
    for(;;)
    {
        diza *lc = w.levels[w.lshift];
        for(;;)
        {
            w.lshift--;
            lc += octastep(w.p, w.lshift);
            if(lc->ext && lc->ext->ents && w.lshift < elvl)
            {
                // The test runs from the ray's origin, not from the walk's point, so `edist`
                // compares directly with `w.dist`. After a hit, only nodes smaller than this one
                // are still tested.
                float edist = rayentsinnode(*lc->ext->ents, o, ray, dent, mode);
                if(edist < dent)
                {
                    if(mode & rayshadow) return minimum(edist, w.dist);
                    elvl = w.lshift;
                    dent = edist;
                }
            }
            if(!lc->children) break;
            lc = lc->children;
            w.levels[w.lshift] = lc;
        }
        w.setleaf();
        const diza &c = *lc;
        // Once the walk has gone past the nearest entity hit, no leaf ahead can be nearer, so
        // `dent < w.dist` ends the cast as well. In the leaf the ray starts in no boundary has
        // been crossed, and `rayhitnormal` keeps its old value.
        if((w.dist > 0 || !(mode & rayskipstart)) &&
           (((mode & rayglass) && (c.material & matvolume) == matglass) ||
            ((mode & raymaterial) && c.material != matair) ||
            (!(mode & raynosizestop) && w.leafsize == size && !isempty(c)) ||
            isentirelysolid(c) || dent < w.dist))
        {
            if(w.closest >= 0) rayhitnormal = axisnormal(w.closest, ray);
            return minimum(dent, w.dist);
        }
        if(!isempty(c))
        {
            // The reference points into a cache slot that a later lookup may refill for another
            // diza, so it must be used up before the next leaf.
            const cubeplanes &p = cachedcubeplanes(c, w.lo, w.leafsize, false, 1);
            float f;
            int axis, plane;
            if(planewalk(p, w.v, ray, w.invray, f, axis, plane) && (w.dist + f > 0 || !(mode & rayskipstart)))
            {
                if(axis >= 0) rayhitnormal = axisnormal(axis, ray);
                else if(plane >= 0) rayhitnormal = p.planes[plane].xyz();
                return minimum(dent, w.dist + f);
            }
        }
        w.step();
        // The last step may overshoot the radius, so the result can be larger than it; callers
        // that need an exact limit cut it themselves.
        if(radius > 0 && w.dist >= radius) return minimum(dent, w.dist);
        if(!w.climb()) return minimum(dent, radius > 0 ? radius : w.dist);
    }
}

float rayhitpos(const vec3f &o, const vec3f &ray, vec3f &hitpos, float radius, int mode)
{
    float dist = castray(o, ray, radius, mode, 0);
    if(radius > 0 && dist > radius) dist = radius;
    hitpos = o + ray * dist;
    return dist;
}

// Equal points are handled first because the direction is divided by their distance. A ray that
// meets nothing comes back at the full distance or beyond and counts as clear.
bool sightline(const vec3f &from, const vec3f &to, vec3f &hitpos)
{
    float distance = from.dist(to);
    if(distance <= 0)
    {
        hitpos = to;
        return true;
    }
    vec3f ray = (to - from) / distance;
    float barrier = castray(from, ray, distance, rayents | raymodels | rayglass, 0);
    if(barrier > distance) barrier = distance;
    hitpos = from + ray * barrier;
    return barrier >= distance;
}

float floornormalbelow(const vec3f &o, vec3f &normal)
{
    if(o.z <= 0) return -1;
    // A start inside a solid leaf hits without setting a normal, so straight up is put in place
    // beforehand. A result of 8 or more means no floor was found.
    rayhitnormal = vec3f(0, 0, 1);
    float dist = castray(o, vec3f(0, 0, -1), 8, rayglass, 0);
    if(dist >= 0 && dist < 8) normal = rayhitnormal;
    return dist;
}

float pickentonray(int mode, int &orient, int &ent)
{
    // `castray` writes these only when it accepts an entity, so values from an earlier cast would
    // otherwise survive.
    rayhitent = -1;
    rayhitorient = -1;
    rayhitentdist = 1e16f;
    const dynent *player = game::dynentbyindex(0);
    vec3f o = player ? player->pos : vec3f(0, 0, 0);
    float dist = castray(o, viewdir, 1e16f, mode, gridstep);
    if((mode & rayents) && (mode & rayentboxes))
    {
        // Entities in `outsideents` are tried separately, with the cast's result as the limit, so
        // one replaces it only when nearer.
        float best = dist >= 0 ? dist : 1e16f;
        bool found = false;
        for(int id : outsideents)
        {
            if(!worldents.inrange(id) || !(worldents[id]->flags & entflaglinked)) continue;
            float t;
            int face;
            if(rayentbox(*worldents[id], o, viewdir, best, t, face))
            {
                best = t;
                found = true;
                rayhitent = id;
                rayhitorient = face;
                rayhitentdist = t;
            }
        }
        if(found && best < 1e15f && (dist < 0 || dist > best)) dist = best;
    }
    // The exact comparison works because an entity hit returns the very float stored in
    // `rayhitentdist`. If geometry was nearer the two differ and `ent` is -1. `orient` is handed
    // on either way and belongs to an entity only when `ent` is not -1.
    ent = dist == rayhitentdist ? rayhitent : -1;
    orient = rayhitorient;
    return dist;
}

// Shadow rays ---------------------------------------------------------------

const cubeplanes &privatecubeplanes(cubeplanecache *cache, const diza &c, const ivec3 &o, int size);

namespace {

// The map models of one node that cast a shadow on the ray; the nearest
// positive hit below limit, else limit. Writes nothing shared.
float shadowraymodels(const cubeentlinks &oe, const vec3f &o, const vec3f &ray, float limit, int mode, int skipent)
{
    float best = limit;
    for(int id : oe.mapmodels)
    {
        if(id == skipent || !worldents.inrange(id)) continue;
        const worldent &e = *worldents[id];
        if(!(e.flags & entflaglinked)) continue;
        model *m = loadmodel(nullptr, e.attr2);
        if(!m) continue;
        if(mode & rayshadow)
        {
            if(!m->shadow || e.flags & entflagnoshadow) continue;
        }
        else if(!((mode & rayents) && (mode & rayentboxes)) && (!m->collide || e.flags & entflagnocollide)) continue;
        // Never build a tree while several workers share the models.
        if(!m->bih && (lightworkercount > 1 || !m->setbih())) continue;
        // Quick reject against the model's bounding sphere; `rayradius` is compared with a squared
        // length and so is squared itself. For mo = (-10, 0, 0), a ray along +x and a `rayradius`
        // of 25, c is 75 and b is -10, and b * b - c = 25 lets the model through. An origin
        // outside the sphere with the ray pointing away is skipped.
        vec3f mo = o - e.o;
        float c = mo.squaredlen() - m->bih->rayradius, b = mo.dot(ray);
        if(c > 0 && b > 0) continue;
        if(b * b - c < 0) continue;
        // Turns the origin and the ray back by the entity's yaw into the model's own space.
        // Rotation keeps lengths, so f is a distance in the world as well.
        const vec2f &sc = sincosdeg[sincosindex(-e.attr1)];
        vec3f lo(mo.x * sc.x - mo.y * sc.y, mo.x * sc.y + mo.y * sc.x, mo.z),
              lray(ray.x * sc.x - ray.y * sc.y, ray.x * sc.y + ray.y * sc.x, ray.z);
        float f;
        if(m->bih->traceray(lo, lray, limit > 0 ? limit : 1e16f, f, mode) && f > 0 && f < best) best = f;
    }
    return best;
}

// `planes` supplies a leaf's clip planes, which lets one walk serve both the shared and the
// private cache. A result below the radius means blocked; the radius or more means the light gets
// through.
template<class Planes>
float shadowwalk(Planes planes, const vec3f &o, const vec3f &ray, float radius, int mode, int skipent)
{
    if(ray.iszero()) return 0;
    raywalk w;
    if(!w.start(o, ray)) return radius;
    int elvl = mode & rayents ? mapscale : 0;
    float dent = radius > 0 ? radius : 1e16f;
    int side = 4;
    for(;;)
    {
        diza *lc = w.levels[w.lshift];
        for(;;)
        {
            w.lshift--;
            lc += octastep(w.p, w.lshift);
            if(lc->ext && lc->ext->ents && w.lshift < elvl)
            {
                float edist = shadowraymodels(*lc->ext->ents, o, ray, dent, mode, skipent);
                // Any model hit within the radius settles the matter, so the search for a nearer
                // one stops here.
                if(edist < dent) return minimum(edist, w.dist);
            }
            if(!lc->children) break;
            lc = lc->children;
            w.levels[w.lshift] = lc;
        }
        w.setleaf();
        const diza &c = *lc;
        // Leaves with `matalpha` never block, whether solid or partly filled.
        if(!(c.material & matalpha))
        {
            if(isentirelysolid(c)) return (mode & raypastsky) && c.texture[side] == 0 ? radius : w.dist;
            if(!isempty(c))
            {
                const cubeplanes &p = planes(c, w.lo, w.leafsize);
                float f;
                int axis, plane;
                if(planewalk(p, w.v, ray, w.invray, f, axis, plane))
                {
                    // Faces are numbered 2 * axis, plus 1 when the ray enters from the high side:
                    // a ray going down z enters by face 5, one going up by face 4. A hit on a clip
                    // plane takes its face from `sides`.
                    int face = axis >= 0 || plane < 0 ? 2 * maximum(axis, 0) + (ray[maximum(axis, 0)] <= 0 ? 1 : 0) : p.sides[plane];
                    if((mode & raypastsky) && c.texture[face] == 0) return radius;
                    return w.dist + f;
                }
            }
        }
        w.step();
        // The boundary just crossed becomes the entry face of the next leaf, which the sky test of
        // a solid leaf needs.
        side = 2 * w.closest + (ray[w.closest] > 0 ? 0 : 1);
        if(w.dist >= radius) return w.dist;
        if(!w.climb()) return radius;
    }
}

} // namespace

float lightblockray(const vec3f &o, const vec3f &ray, float radius, int mode, int skipent)
{
    // The return type is spelled out because a deduced one would drop the reference and copy the
    // planes for each leaf.
    return shadowwalk([](const diza &c, const ivec3 &lo, int size) -> const cubeplanes & { return cachedcubeplanes(c, lo, size, false, 1); },
                      o, ray, radius, mode, skipent);
}

float lightblockraycached(cubeplanecache *cache, const vec3f &o, const vec3f &ray, float radius, int mode, int skipent)
{
    return shadowwalk([cache](const diza &c, const ivec3 &lo, int size) -> const cubeplanes & { return privatecubeplanes(cache, c, lo, size); },
                      o, ray, radius, mode, skipent);
}
