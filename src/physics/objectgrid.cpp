// The dynamic-object grid and the object half of the collision test.
#include "physics/physics_local.h"
#include "physics/shapes.h"
#include "script/script.h"
#include "world/octree.h"

// Finds the objects near a moving one without testing every pair. A cell of the x and y plane is
// filled on its first use after a clear, by walking the game's object hook, and later queries
// reuse that list. Moved objects are added to filled cells but not taken out of those they left,
// so the collision test checks state and distance again.
dynobjhooks dynobjgame = {nullptr, nullptr};

namespace
{

struct dynobjcellrecord
{
    int x = 0, y = 0;
    uint stamp = 0;
    growarray<physobj *> list;
};

// Program-long: the lists keep their storage from frame to frame.
enum { dynobjgridsize = 1024 };
dynobjcellrecord dynobjgrid[dynobjgridsize];
uint dynobjstamp = 0;

// Different cells can share a slot: (3, 5) and (5, 3) both give h = 6 and slot 192. The newer one
// evicts the other, which is refilled on its next use.
int cellindex(int x, int y)
{
    int h = x ^ y;
    return ((h << 5) + (h >> 5)) & (dynobjgridsize - 1);
}

} // namespace

VARF(dynentsize, 4, 7, 12, cleardynobjgrid());

void cleardynobjgrid()
{
    dynobjstamp++;
    // Zero stands for never filled, so a wrapped counter restarts at 1 and the old stamps are
    // wiped, as they could otherwise match again.
    if(!dynobjstamp) dynobjstamp = 1;
    if(dynobjstamp == 1)
        for(dynobjcellrecord &c : dynobjgrid) c.stamp = 0;
}

const growarray<physobj *> &dynobjcell(int x, int y)
{
    // Before the first frame every cell would match stamp 0.
    if(!dynobjstamp) cleardynobjgrid();
    dynobjcellrecord &c = dynobjgrid[cellindex(x, y)];
    if(c.x == x && c.y == y && c.stamp == dynobjstamp) return c.list;
    c.x = x;
    c.y = y;
    c.stamp = dynobjstamp;
    c.list.shrink(0);
    if(!dynobjgame.object) return c.list;
    float size = float(1 << dynentsize), lox = x * size, hix = (x + 1) * size, loy = y * size, hiy = (y + 1) * size;
    for(int i = 0;; i++)
    {
        physobj *o = dynobjgame.object(i);
        if(!o) break;
        if(o->state != statealive) continue;
        // Touching an edge is no overlap. With 128-unit cells, an object at x 250 with radius 8
        // reaches 258 and belongs to columns 1 and 2.
        if(o->pos.x + o->radius <= lox || o->pos.x - o->radius >= hix || o->pos.y + o->radius <= loy || o->pos.y - o->radius >= hiy)
            continue;
        c.list.add(o);
    }
    return c.list;
}

void griddynobj(physobj &obj)
{
    cellrange r(obj.pos, obj.radius, dynentsize);
    for(int y = r.y0; y <= r.y1; y++)
        for(int x = r.x0; x <= r.x1; x++)
        {
            dynobjcellrecord &c = dynobjgrid[cellindex(x, y)];
            // A cell not filled this frame is skipped: its later fill reads the object's new
            // position anyway.
            if(c.x != x || c.y != y || c.stamp != dynobjstamp || !dynobjstamp) continue;
            if(c.list.find(&obj) < 0) c.list.add(&obj);
        }
}

bool collidedynobjs(physobj &obj, const vec3f &dir, bool insideobjects)
{
    if(obj.kind == physcamera || obj.state != statealive) return false;
    physobj *inside = nullptr;
    int mostinside = collisioninside;
    cellrange r(obj.pos, obj.radius, dynentsize);
    for(int y = r.y0; y <= r.y1; y++)
        for(int x = r.x0; x <= r.x1; x++)
        {
            const growarray<physobj *> &list = dynobjcell(x, y);
            for(physobj *o : list)
            {
                if(o == &obj || o->state != statealive) continue;
                if(std::fabs(o->pos.x - obj.pos.x) > obj.radius + o->radius || std::fabs(o->pos.y - obj.pos.y) > obj.radius + o->radius)
                    continue;
                if(collidepair(obj, dir, *o))
                {
                    collisionhit = o;
                    if((obj.kind == physmonster || obj.kind == physmovable) && collisionnormal.z > 0 && dynobjgame.standson)
                        dynobjgame.standson(obj, *o);
                    return true;
                }
                // This pair overlapped without a wall. mostinside follows the count, so inside
                // ends up as the last such object.
                if(collisioninside > mostinside)
                {
                    mostinside = collisioninside;
                    inside = o;
                }
            }
        }
    if(inside && insideobjects)
    {
        collisionhit = inside;
        return true;
    }
    return false;
}

bool dynobjnear(const vec3f &point)
{
    // The distance is taken in 3D to the eye position, less the radius: 23 units away with radius
    // 4 gives 19, which is near.
    cellrange r(point, 20, dynentsize);
    for(int y = r.y0; y <= r.y1; y++)
        for(int x = r.x0; x <= r.x1; x++)
            for(physobj *o : dynobjcell(x, y))
                if(point.dist(o->pos) - o->radius < 20) return true;
    return false;
}
