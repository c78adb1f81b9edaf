// Movement outside the walking step: bouncing objects, platforms that carry
// and push what stands on them, and straight-line drops onto the floor.
#include "physics/physics_local.h"
#include "world/entities.h"
#include "world/raycast.h"

namespace
{

const vec3f nomove(0, 0, 0);

// One slice of a bounce step's move: two passes, each reflecting off the
// world. False when the move ends here: an object was hit, or the bouncer
// was sent back out of one it moved into.
bool bounceslice(physobj &obj, float secs)
{
    vec3f old = obj.pos;
    for(int pass = 0; pass < 2; pass++)
    {
        vec3f dir = obj.vel * secs;
        obj.pos += dir;
        // The world test resets the three results first.
        if(collideobj(obj, dir, 0, false, false))
        {
            obj.pos = old;
            vec3f n = collisionnormal;
            if(physgame.gibbounce) physgame.gibbounce(obj, old, n);
            // Reflect with elasticity 0.6; a bouncer at rest has nothing to reflect.
            float c = n.dot(obj.vel), speed = obj.vel.magnitude();
            if(speed > 0) obj.vel *= 1 + 0.4f * c / speed;
            obj.vel -= n * (1.2f * c);
            continue;
        }
        if(!collidedynobjs(obj, dir, true) && collisioninside)
        {
            obj.pos = old;
            obj.vel *= -0.6f;
            return false;
        }
        return !collisionhit;
    }
    return true;
}

bool bouncestep(physobj &obj, float secs, float gravityfactor)
{
    // A new bouncer that starts inside geometry goes no further.
    if(obj.physstate != physbounce && collideobj(obj, nomove, 0, false, false)) return true;

    int material = materialat(ivec3(vec3f(obj.pos.x, obj.pos.y, obj.pos.z + (obj.headroom - obj.eyeheight) / 2)));
    if(material == matwater || material == matlava)
    {
        obj.vel.z -= gravityfactor * 200 / 16 * secs;
        obj.vel *= std::max(1 - 2 * secs, 0.0f);
    }
    else obj.vel.z -= gravityfactor * 200 * secs;

    // The move goes in slices no longer than the bouncer is thin, so that
    // small fast debris cannot pass a thin wall between two tests.
    vec3f old = obj.pos;
    int slices = moveslices(obj, obj.vel.magnitude() * std::fabs(secs));
    for(int i = 0; i < slices && bounceslice(obj, secs / slices); i++) {}

    if(obj.physstate == physbounce) return collisionhit != nullptr;
    if(obj.pos != old)
    {
        obj.physstate = physbounce;
        return collisionhit != nullptr;
    }
    return collisionhit == nullptr;
}

} // namespace

bool bouncemove(physobj &obj, float secs, float gravityfactor)
{
    keepfinite(obj);
    physobj before = obj;
    bool stopped = bouncestep(obj, secs, gravityfactor);
    restorefinite(obj, before);
    return stopped;
}

namespace
{

// The pushing and carrying of one platform move. Each candidate keeps a chain
// of the entries that move with it (or are blocked with it); the lists keep
// their storage between calls.
struct pushentry
{
    physobj *obj;
    int chain; // first chain node, -1 for none
    bool blocked, carried;
};
struct chainnode
{
    int entry, next;
};
growarray<pushentry> pushentries;
growarray<chainnode> chainnodes;
growarray<int> carriedentries;

void chainto(int owner, int entry)
{
    chainnodes.add({entry, pushentries[owner].chain});
    pushentries[owner].chain = chainnodes.length - 1;
}

bool insideworld(const vec3f &p)
{
    return p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x < mapsize && p.y < mapsize && p.z < mapsize;
}

void movewith(physobj &obj, const vec3f &offset)
{
    obj.pos += offset;
    obj.simpos += offset;
    if(offset.x || offset.y) griddynobj(obj);
}

// Appends the chain of entry i that is not carried yet.
void carrychain(int i)
{
    for(int n = pushentries[i].chain; n >= 0; n = chainnodes[n].next)
    {
        pushentry &e = pushentries[chainnodes[n].entry];
        if(e.carried) continue;
        e.carried = true;
        carriedentries.add(chainnodes[n].entry);
    }
}

} // namespace

bool pushcarrymove(physobj &platform, const vec3f &offset)
{
    if(!insideworld(platform.simpos)) return false;
    vec3f old = platform.pos;
    platform.pos = platform.simpos + offset;
    bool stopped = collideobj(platform, offset, 0, offset.z <= 0, false);
    platform.pos = old;
    if(stopped) return false;

    pushentries.shrink(0);
    chainnodes.shrink(0);
    carriedentries.shrink(0);
    float reach = platform.radius + 10;
    cellrange r(platform.pos, reach, dynentsize);
    for(int y = r.y0; y <= r.y1; y++)
        for(int x = r.x0; x <= r.x1; x++)
            for(physobj *o : dynobjcell(x, y))
            {
                if(o == &platform || o->pos.z - o->eyeheight < platform.pos.z + platform.headroom) continue;
                if(std::fabs(o->pos.x - platform.pos.x) > reach + o->radius || std::fabs(o->pos.y - platform.pos.y) > reach + o->radius)
                    continue;
                bool listed = false;
                for(const pushentry &e : pushentries) listed = listed || e.obj == o;
                if(!listed) pushentries.add({o, -1, false, false});
            }

    const vec3f up(0, 0, 1);
    for(int i = 0; i < pushentries.length; i++)
    {
        physobj &e = *pushentries[i].obj;
        if(collidewith(platform, e, up, 0.2f))
        {
            pushentries[i].carried = true;
            carriedentries.add(i);
        }
        vec3f eold = e.pos;
        e.pos = e.simpos + offset;
        pushentries[i].blocked = collideobj(e, offset, 0, false, false);
        e.pos = eold;
        for(int j = 0; j < pushentries.length; j++)
        {
            physobj &f = *pushentries[j].obj;
            // e running into f moves (or stays) with f; f resting on e rides on it.
            if(collidewith(e, f, offset, 0)) chainto(j, i);
            if(f.pos.z > e.pos.z && collidewith(e, f, up, 0.2f)) chainto(i, j);
        }
    }

    for(bool spread = true; spread;)
    {
        spread = false;
        for(pushentry &e : pushentries)
        {
            if(!e.blocked) continue;
            for(int n = e.chain; n >= 0; n = chainnodes[n].next)
            {
                pushentry &c = pushentries[chainnodes[n].entry];
                if(c.blocked) continue;
                c.blocked = true;
                spread = true;
            }
        }
    }

    if(offset.z <= 0)
    {
        // Going down or level, a blocked rider stays behind.
        for(int k = 0; k < carriedentries.length; k++)
        {
            int i = carriedentries[k];
            if(pushentries[i].blocked) continue;
            movewith(*pushentries[i].obj, offset);
            carrychain(i);
        }
    }
    else
    {
        // Going up, a blocked rider holds the platform.
        for(int k = 0; k < carriedentries.length; k++)
        {
            int i = carriedentries[k];
            if(pushentries[i].blocked) return false;
            carrychain(i);
        }
        for(int i : carriedentries) movewith(*pushentries[i].obj, offset);
    }
    movewith(platform, offset);
    return true;
}

bool stepmove(physobj &obj, const vec3f &dir, float dist, float steplen)
{
    int n = int(std::ceil(dist / steplen));
    if(n <= 0) return true;
    vec3f step = dir * (dist / n);
    for(int i = 0; i < n; i++)
    {
        obj.pos += step;
        if(collideobj(obj, nomove, 0, false, false))
        {
            obj.pos -= step;
            return false;
        }
    }
    return true;
}

bool dropbox(vec3f &pos, float radius, float height)
{
    // One object for the program's life: a bouncer falling straight down.
    static physobj dropper;
    static bool made = false;
    if(!made)
    {
        dropper.kind = physbouncer;
        dropper.vel = vec3f(0, 0, -1);
        made = true;
    }
    dropper.pos = pos;
    if(!insideworld(dropper.pos))
    {
        if(dropper.pos.z < mapsize) return false;
        dropper.pos.z = mapsize - 0.001f;
        if(!insideworld(dropper.pos)) return false;
    }
    if(castray(dropper.pos, vec3f(0.0001f, 0.0001f, -1), float(mapsize), rayglass) >= mapsize) return false;
    dropper.radius = dropper.xradius = dropper.yradius = dropper.headroom = radius;
    dropper.eyeheight = height;
    if(stepmove(dropper, vec3f(0, 0, -1), float(mapsize), 1)) return false;
    pos = dropper.pos;
    return true;
}

void escapebox(physobj &obj, const vec3f &dir, const physobj &other)
{
    float xy = obj.radius + other.radius + 0.1f;
    vec3f lo(other.pos.x - xy, other.pos.y - xy, other.pos.z - (obj.headroom + other.eyeheight) - 0.1f),
          hi(other.pos.x + xy, other.pos.y + xy, other.pos.z + obj.eyeheight + other.headroom + 0.1f);
    for(int a = 0; a < 3; a++)
        if(obj.pos[a] <= lo[a] || obj.pos[a] >= hi[a]) return;
    float t = 1e16f;
    for(int a = 0; a < 3; a++)
        if(dir[a]) t = std::min(t, ((dir[a] > 0 ? hi[a] : lo[a]) - obj.pos[a]) / dir[a]);
    if(t >= 0 && t < 1e15f) obj.pos += dir * t;
}

float entdropmargin(int type)
{
    return type == entmapmodel || type == entparticles || type == entbase || type == entflag ? 0 : 4;
}
