// Spawn placement: rated player starts and free spots.
#include "world/worldops.h"

#include "game/game.h"
#include "game/life.h"
#include "physics/physics.h"
#include "shared/channel.h"
#include "shared/random.h"
#include "world/entities.h"
#include "world/octree.h"
#include "world/raycast.h"

// `pickspawnspot` tries a given entity first, then has the starts of the tag rated here by
// distance from living players, and draws among them with `weightedchoice` until `findfreespot`
// accepts one. Each failed start is taken out of the list, so the loop ends, and the middle of the
// map is the last resort. The position is set anew before each attempt because `findfreespot`
// raises it by the eye height.
void ratespawnspots(int tag, dynent *d, growarray<spawncandidate> &spots)
{
    for(worldent *e : worldents)
    {
        if(e->type != entplayerstart || e->attr2 != tag) continue;
        float weight = 1;
        if(d)
        {
            float dist = 1e16f;
            for(dynent *p : game::playerlist)
            {
                if(!p || game::lifestate(p) != 0) continue;
                float pd = e->o.dist(p->pos);
                vec3f hit;
                // A player without a clear view counts as half as far again: 100 units become 150.
                if(!sightline(e->o, p->pos, hit)) pd *= 1.5f;
                dist = minimum(dist, pd);
            }
            float comfort = !game::activeclientmode && (activemodeflags() & modeflagnoitems) ? 160 : 400;
            if(dist <= 80) weight = 0;
            else if(dist >= comfort) weight = 1;
            else
            {
                // Rises smoothly from 0 at 80 to 1 at `comfort`. With a comfort of 400 and a
                // distance of 240, both squares are 25600 and the weight is 0.5.
                float near = (dist - 80) * (dist - 80), far = (dist - comfort) * (dist - comfort);
                weight = near / (near + far);
            }
            if(game::activeclientmode)
            {
                // Every player rated for a spawn is a game player record.
                float rating = game::activeclientmode->spawnweight(static_cast<gameplayer *>(d), *e);
                // Harmonic mean, so the lower value dominates: 0.5 and 1 give about 0.67. A zero
                // on either side rules the start out and avoids dividing by zero.
                weight = weight && rating ? 2 * weight * rating / (weight + rating) : 0;
            }
        }
        spots.add({e, weight});
    }
}

int weightedchoice(const growarray<spawncandidate> &spots)
{
    if(spots.empty()) return -1;
    double sum = 0;
    for(const spawncandidate &s : spots) sum += s.weight;
    uint r = nextrandom() & 0x7fffffff;
    // When all weights are zero, every start is equally likely.
    if(sum == 0) return int(r % uint(spots.length));
    // Scales the draw to the range 0 to `sum`. With weights 1 and 3 and a draw of 2, the first
    // leaves 1 and the second -2, so index 1 is chosen. Rounding may leave a rest at the end; the
    // caller then takes the last spot.
    double left = double(r) * sum / 2147483647.0;
    for(int i = 0; i < spots.length; i++)
    {
        left -= spots[i].weight;
        if(left <= 0) return i;
    }
    return -1;
}

static void resetinterp(physobj &d)
{
    d.interpoffset = vec3f(0, 0, 0);
    d.simpos = d.pos;
}

bool findfreespot(physobj *d, bool avoidplayers)
{
    d->pos.z += d->eyeheight;
    vec3f start = d->pos;
    for(int i = 0; i < 100; i++)
    {
        d->pos = start;
        // The first try uses the exact spot, and later ones scatter wider: up to 2 units per axis
        // at i = 1, 198 at i = 99.
        if(i) for(int a = 0; a < 3; a++) d->pos[a] += float((int((nextrandom() & 0x7fffffff) % 21) - 10) * i / 5);
        collisionnormal = vec3f(0, 0, 0);
        collisioninside = 0;
        collisionhit = nullptr;
        ivec3 bbmin(int(d->pos.x - d->radius), int(d->pos.y - d->radius), int(d->pos.z - d->eyeheight)),
              bbmax(int(d->pos.x + d->radius) + 1, int(d->pos.y + d->radius) + 1, int(d->pos.z + d->headroom) + 1);
        if(collideworld(*d, vec3f(0, 0, 0), 0, bbmin, bbmax) || collidedynobjs(*d, vec3f(0, 0, 0), false) || collisioninside) continue;
        if(!collisionhit)
        {
            resetinterp(*d);
            return true;
        }
        // Here the spot is free but `collisionhit` was set. With `avoidplayers` the search gives
        // up at once so the caller can try another start; otherwise it goes on to the next offset.
        if(avoidplayers)
        {
            d->pos = start;
            resetinterp(*d);
            return false;
        }
    }
    d->pos = start;
    resetinterp(*d);
    conprintf(conmsgwarning, "can't find entity spawn spot! (%.1f, %.1f, %.1f)", start.x, start.y, start.z);
    return false;
}

void pickspawnspot(dynent *d, int ent, int tag)
{
    d->pitch = d->roll = 0;
    if(worldents.inrange(ent))
    {
        const worldent &e = *worldents[ent];
        d->pos = e.o;
        d->yaw = e.attr1;
        if(findfreespot(d, true)) return;
    }
    growarray<spawncandidate> spots;
    ratespawnspots(tag, d, spots);
    while(!spots.empty())
    {
        int i = weightedchoice(spots);
        if(i < 0) i = spots.length - 1;
        spawncandidate s = spots[i];
        spots[i] = spots.last();
        spots.pop();
        d->pos = s.e->o;
        d->yaw = s.e->attr1;
        if(findfreespot(d, true)) return;
    }
    d->pos = vec3f(mapsize / 2, mapsize / 2, mapsize / 2 + 1);
    findfreespot(d, false);
}

void entsettle(worldent &e)
{
    dropbox(e.o, 1, entdropmargin(e.type));
}
