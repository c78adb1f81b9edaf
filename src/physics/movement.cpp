// The movement step: gravity and input into the two velocities, then equal
// sub-steps with collision, stair climbing and descent, sliding along walls
// and finding the floor. Every probe that moves the object to look around puts
// it back on its failing paths.
#include "physics/physics_local.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "shell/sound.h"
#include "world/octree.h"

// Advances one physics object by one physics step, entered through movephysobj, which repairs
// non-finite state before the step and undoes non-finite results after it. Within the step,
// physstate and floornormal carry over from one sub-step to the next and choose the gravity, the
// friction and the stair handling. A collision test leaves the surface it hit in the shared
// collisionnormal, so that must be read before the next test. The functions return true when they
// have placed the object themselves, or bend the velocities and the remaining move dir for a
// retry. The hooks in physgame start out null and are checked before use.
physgamehooks physgame = {};

namespace
{

// Distances in world units, times in milliseconds, speeds in units per second.
const float gravity = 200, jumpspeed = 125;
// The lift clears a full stair with 0.1 to spare.
const float stairheight = 4.1f, stairlift = stairheight + 0.1f;
// These are z components of unit surface normals, so they are cosines of the slope: 0.867 is about
// 30 degrees from level, 0.5 is 60 and 0.2 is about 78.
const float floorz = 0.867f, slopez = 0.5f, wallz = 0.2f;
const int tauntfreeze = 1000, landingair = 800;
const vec3f down(0, 0, -1), up(0, 0, 1), nomove(0, 0, 0);

// Sounds of the game's sound list.
enum { soundjump = 0, soundland = 1, soundleavewater = 27, soundenterwater = 28, soundenterlava = 65 };

// Collision tests of the step all include other objects.
bool collides(physobj &obj, const vec3f &dir, float cutoff) { return collideobj(obj, dir, cutoff, true, false); }

bool allowmove(const physobj &obj)
{
    if(obj.kind != physplayer || !physgame.lasttaunt) return true;
    int taunt = physgame.lasttaunt(obj);
    // A taunt time of 0 means none. A taunt at 5000 blocks movement and jumping until the game
    // clock reaches 6000.
    return !taunt || gamemillis - taunt >= tauntfreeze;
}

// Depends on the order of the state enum: physslope and every state after it count as standing.
bool onground(const physobj &obj) { return obj.physstate >= physslope; }

// The liquid of a material word: water or lava, else 0.
int liquidof(int material)
{
    int volume = material & matvolume;
    return volume == matwater || volume == matlava ? volume : 0;
}

int materialnear(const physobj &obj, float dz) { return materialat(ivec3(vec3f(obj.pos.x, obj.pos.y, obj.pos.z + dz))); }

// Jump and landing sounds come only from the local player, bots and monsters.
void eventsound(int sound, physobj &obj)
{
    if(obj.kind == physmovable || !physgame.broadcastsound) return;
    if(obj.kind == physplayer && &obj != localplayer && !(physgame.isbot && physgame.isbot(obj))) return;
    physgame.broadcastsound(sound, obj);
}

void plainsound(int sound, const physobj &obj)
{
    if(&obj == localplayer) playsound(sound);
    else playsound(sound, &obj.pos);
}

void applygravity(physobj &obj, int liquid, int t)
{
    vec3f g(0, 0, 0);
    float z = obj.floornormal.z;
    if(obj.physstate == physfall) g.z = -gravity * t / 1000;
    else if(z > 0 && z < floorz)
    {
        // Straight down with its part along the normal removed, which points downhill: a normal of
        // (0.6, 0, 0.8) gives (0.48, 0, -0.36). It is then stretched to full gravity. Floors at or
        // above floorz get no pull, so objects do not creep on gentle slopes.
        g = down + obj.floornormal * z;
        setveclength(g, gravity * t / 1000);
    }
    // Swimming with input cancels gravity.
    if(!(liquid && allowmove(obj) && (obj.move || obj.strafe))) obj.fallvel += g;

    // Liquid halves the falling velocity every 20 ms.
    if(liquid) obj.fallvel *= std::pow(0.5f, t / 20.0f);
    else if(onground(obj))
    {
        // Floor friction grows from nothing at slopez to its full value at floorz, where 0.367 *
        // 2.7247958 is 1. Full friction takes a sixth of the falling velocity every 20 ms, and in
        // the air there is none.
        float c = clampvalue((z - slopez) * 2.7247958f, 0.0f, 1.0f);
        obj.fallvel *= std::pow(1 - c / 6, t / 20.0f);
    }
}

void applyinput(physobj &obj, int liquid, bool floats, int t)
{
    bool allowed = allowmove(obj);
    if(floats)
    {
        if(obj.jumping && allowed)
        {
            obj.jumping = false;
            obj.vel.z = std::max(obj.vel.z, jumpspeed);
        }
    }
    else if(onground(obj) || liquid)
    {
        // inliquid still holds the previous step's liquid here, so this slowdown happens only in
        // the step that enters the liquid.
        if(liquid && !obj.inliquid) obj.vel /= 8;
        if(obj.jumping && allowed)
        {
            // The flag is cleared only when the jump is carried out, so a jump asked for in
            // mid-air stays pending here until there is ground or liquid. Taking the maximum keeps
            // an upward speed that is already higher.
            obj.jumping = false;
            obj.vel.z = std::max(obj.vel.z, jumpspeed);
            if(liquid)
            {
                obj.vel.x /= 8;
                obj.vel.y /= 8;
            }
            eventsound(soundjump, obj);
        }
    }
    if(!floats && obj.physstate == physfall) obj.airtime += t;

    vec3f m(0, 0, 0);
    if((obj.move || obj.strafe) && allowed)
    {
        // Pitch steers the move only when floating, swimming or for a camera; a walker looking at
        // the sky still walks level.
        dirfromangles(obj.yaw, floats || liquid || obj.kind == physcamera ? obj.pitch : 0, obj.move, obj.strafe, m);
        if(!floats && onground(obj))
        {
            const vec3f &n = obj.floornormal;
            // Solves for the z that makes the move perpendicular to the floor normal, so walking
            // follows the slope: m (1, 0) on a normal of (0.6, 0, 0.8) gives -0.75. A swimmer may
            // rise off the floor but not press into it.
            float dz = -(m.x * n.x + m.y * n.y) / n.z;
            m.z = liquid ? std::max(m.z, dz) : dz;
        }
        // Forward and sideways together would otherwise be faster than either alone.
        setveclength(m, 1);
    }

    vec3f w = m * obj.maxspeed;
    if(obj.kind == physplayer)
    {
        if(floats)
        {
            if(&obj == localplayer) w *= floatspeed / 100.0f;
        }
        else if(!liquid && allowed)
        {
            // The two factors multiply: moving straight ahead or back in the air gives 1.69 times
            // maxspeed.
            if(obj.move && !obj.strafe) w *= 1.3f;
            if(obj.physstate < physslope) w *= 1.3f;
        }
    }
    float friction = liquid && !floats ? 20 : floats || onground(obj) ? 6 : 30;
    // Closes 1/friction of the gap to the wanted velocity every 20 ms, with the exponent adjusting
    // for the step length. From rest on the ground with 60 wanted, 20 ms give 60 - 60 * 5/6 = 10.
    // The larger value in the air makes steering there slower.
    obj.vel = w + (obj.vel - w) * std::pow(1 - 1 / friction, t / 20.0f);
}

// Keeps the move's length but points it along the velocity when that changed.
void redirectmove(const physobj &obj, const vec3f &oldvel, vec3f &dir)
{
    float oldlen = oldvel.magnitude();
    // The move scales with the speed: a slide that halves the velocity also halves dir. With
    // almost no old velocity there is no ratio to form, and dir stays as it was.
    if(oldlen > 1e-6f) dir = (obj.vel + obj.fallvel) * (dir.magnitude() / oldlen);
}

// Bends the velocities and the move to run along a floor. The part of vel that points into the
// floor is lost: (100, 0, 0) against a normal of (-0.6, 0, 0.8) has k = -60, so the speed drops to
// 80 and vel becomes (64, 0, 48).
void adapttofloor(physobj &obj, vec3f &dir, const vec3f &floor)
{
    if(floor.z >= floorz) obj.fallvel = vec3f(0, 0, 0);
    vec3f oldvel = obj.vel + obj.fallvel;
    float k;
    if(dir.dot(floor) >= 0)
    {
        // A move away from the new floor is bent down onto it only if the object was standing and
        // moving along its old floor. This keeps a walker on a slope that falls away, while a jump
        // is left alone.
        if(obj.physstate <= physfall || std::fabs(dir.dot(obj.floornormal)) > 0.01f * dir.magnitude()) return;
        k = std::min(obj.vel.dot(floor), 0.0f);
    }
    else k = obj.vel.dot(floor);
    if(floor.z != 0)
    {
        float len = obj.vel.magnitude();
        obj.vel.z = -(obj.vel.x * floor.x + obj.vel.y * floor.y) / floor.z;
        setveclength(obj.vel, std::sqrt(std::max(len * len - k * k, 0.0f)));
    }
    obj.fallvel -= floor * obj.fallvel.dot(floor);
    redirectmove(obj, oldvel, dir);
}

void slidealong(physobj &obj, vec3f &dir, const vec3f &obstacle, bool found, bool horizontal)
{
    vec3f wall = obstacle;
    // With a floor underfoot, a wall leaning back is treated as upright, so that sliding along it
    // does not push the object up off the floor. A normal of straight up flattens to zero, and the
    // projections below then change nothing.
    if(found ? wall.z > 0 : horizontal)
    {
        wall.z = 0;
        if(!wall.iszero()) wall.normalize();
    }
    vec3f oldvel = obj.vel + obj.fallvel;
    obj.vel -= wall * obj.vel.dot(wall);
    obj.fallvel -= wall * obj.fallvel.dot(wall);
    redirectmove(obj, oldvel, dir);
}

// The floor update after a successful climb.
void climbedonto(physobj &obj, vec3f &dir, const vec3f &floor)
{
    // On an unchanged floor the velocity has already been fitted and is left alone.
    if(obj.physstate != physfall && obj.floornormal == floor) return;
    obj.airtime = 0;
    obj.floornormal = floor;
    adapttofloor(obj, dir, obj.floornormal);
}

// Tries to climb in two ways: a smooth ramp over the stairs, then a plain lift. Success leaves pos
// moved and dir fitted to the floor; failure puts pos back and leaves dir unchanged, which the
// caller relies on when it continues with the same move.
bool stepupstairs(physobj &obj, vec3f &dir, const vec3f &obstacle, const vec3f &floor)
{
    // A steep obstacle is climbed straight against its face, whatever the angle of approach;
    // otherwise the climb follows the horizontal move.
    vec3f s = obstacle.z >= 0 && obstacle.z < slopez ? vec3f(-obstacle.x, -obstacle.y, 0) : vec3f(dir.x, dir.y, 0);
    setveclength(s, 1);
    vec3f old = obj.pos;
    bool smooth = true;
    if(obj.physstate != physstepup)
    {
        // Room above the step, as far ahead as this sub-step reaches: a long
        // sub-step stops short of the wall by up to its length, and a look
        // only 0.1 ahead would miss a ledge too high to climb.
        float reach = std::max(0.1f, std::sqrt(dir.x * dir.x + dir.y * dir.y));
        obj.pos = old + s * reach + vec3f(0, 0, stairlift);
        if(collides(obj, nomove, 0))
        {
            obj.pos = old;
            // Without headroom, only an object that still finds a floor under its old place goes
            // on, and then only to the plain lift.
            if(!collides(obj, down, slopez)) return false;
            smooth = false;
        }
    }
    if(smooth)
    {
        // Stairs steeper than one step per stair height climb at 45 degrees,
        // shallower ones at half that.
        vec3f c = vec3f(s.x, s.y, 1) * stairheight;
        obj.pos = old + c;
        float scale = 2;
        // Looks one stair ahead and up. A hit there without a floor below is a wall, not a stair.
        // With a floor, a second look one stair further decides whether the stairs go on this
        // steeply.
        if(collides(obj, c, 0))
        {
            if(!collides(obj, down, slopez))
            {
                obj.pos = old;
                return false;
            }
            obj.pos += c;
            if(collides(obj, down, slopez)) scale = 1;
        }
        if(scale == 2)
        {
            // Looks two stair lengths back and one stair down. No floor there means the stairs
            // behind are not shallow, so the steep ramp is used.
            obj.pos = old - vec3f(2 * c.x, 2 * c.y, c.z);
            if(!collides(obj, down, slopez)) scale = 1;
        }

        obj.pos = old;
        vec3f h(dir.x, dir.y, 0);
        float hlen = h.magnitude();
        if(hlen > 1e-9f)
        {
            // A move that rises less than the ramp is tilted up to it at the same length: with
            // scale 2, (2, 0, 0) becomes about (1.79, 0, 0.89).
            if(hlen > scale * dir.z)
            {
                h /= hlen;
                h.z = 1 / scale;
                setveclength(h, dir.magnitude());
            }
            else h.z = dir.z;
            // The ramp cuts through the edges of the stairs, so the path is tested with the box
            // lifted over them, and the lift is taken off again once the way is free.
            obj.pos = old + h + vec3f(0, 0, stairlift);
            if(!collides(obj, h, 0))
            {
                obj.pos.z -= stairlift;
                climbedonto(obj, dir, floor);
                obj.physstate = physstepup;
                return true;
            }
        }
    }
    // Plain lift by the move's length, never more than a stair.
    obj.pos = old + vec3f(0, 0, std::min(dir.magnitude(), stairheight));
    if(collides(obj, up, 0))
    {
        obj.pos = old;
        return false;
    }
    climbedonto(obj, dir, floor);
    // After a lift without headroom the old state stays, so the next sub-step looks for headroom
    // again.
    if(smooth) obj.physstate = physstepup;
    return true;
}

// A probe with pos lowered and the vertical side filters widened by depth;
// both come back afterwards.
bool floorbelow(physobj &obj, float depth, float cutoff)
{
    vec3f old = obj.pos;
    obj.pos.z -= depth;
    obj.zmargin = -depth;
    bool found = collides(obj, down, cutoff);
    obj.pos = old;
    obj.zmargin = 0;
    return found;
}

bool stepdownprobe(physobj &obj, vec3f &dir, float step, float xy, float z, bool initial)
{
    vec3f old = obj.pos;
    // The descent drops z for every xy units travelled, so 4 and 1 give a quarter: a horizontal
    // move of 2 goes down 0.5. A purely vertical move has no descent direction and is refused.
    vec3f s(dir.x, dir.y, -std::sqrt(dir.x * dir.x + dir.y * dir.y) * z / xy);
    if(s.z == 0) return false;
    s.normalize();

    // Looks where the descent will have dropped a full stair, 16.4 units ahead at a quarter slope,
    // and one stair below that. Without a floor there, this is a ledge and not a staircase.
    obj.pos = old + s * (stairheight / std::fabs(s.z)) - vec3f(0, 0, stairheight);
    obj.zmargin = -stairheight;
    if(!collides(obj, down, slopez))
    {
        obj.pos = old;
        obj.zmargin = 0;
        return false;
    }
    obj.pos = old + s * step;
    obj.zmargin = 0;
    if(collides(obj, down, 0))
    {
        obj.pos = old;
        return false;
    }

    // The up vector with its part along the descent removed, which is the normal of the imagined
    // ramp: a quarter slope along x gives about (0.24, 0, 0.97).
    vec3f n = (s * -s.z + up).normalized();
    if(onground(obj) && n != obj.floornormal)
    {
        // Still on the old floor half a unit down: keep it.
        vec3f stepped = obj.pos;
        obj.pos.z -= 0.5f;
        obj.zmargin = -0.5f;
        if(collides(obj, s, 0) && collisionnormal == obj.floornormal)
        {
            obj.pos = old;
            obj.zmargin = 0;
            if(!initial)
            {
                // The rise only when the whole move is free.
                obj.pos += dir;
                if(dir.z > 0 && collides(obj, dir, 0)) obj.pos.z -= dir.z;
            }
            obj.physstate = physstepdown;
            obj.airtime = 0;
            return true;
        }
        obj.zmargin = 0;
        // With initial set, the caller has already made the move, so the probe changes only state
        // and velocity. Otherwise the probe carries out the move itself.
        obj.pos = initial ? old : stepped;
    }
    if(initial) obj.pos = old;
    adapttofloor(obj, dir, n);
    obj.floornormal = n;
    obj.physstate = physstepdown;
    obj.airtime = 0;
    return true;
}

bool stepdownstairs(physobj &obj, vec3f &dir, bool initial)
{
    // Without input an object falls off an edge instead of being led down the stairs.
    if(!(obj.move || obj.strafe) || !allowmove(obj)) return false;
    if(!floorbelow(obj, stairheight, slopez)) return false;
    return stepdownprobe(obj, dir, dir.magnitude(), 4, 1, initial);
}

// Looks for the floor under the object and returns whether one can carry it. Even when none can,
// floor may hold a steep surface for fallorslide to use. The order matters: a floor straight below
// comes first, then the obstacle, then looser tests that depend on the state.
bool probefloor(physobj &obj, bool collided, const vec3f &obstacle, bool &slide, vec3f &floor)
{
    vec3f moved = obj.pos;
    obj.pos.z -= 0.1f;
    bool found = false;
    int state = obj.physstate;
    // An object already on a slope or walking down stairs keeps its hold up to 60 degrees; others
    // need a floor of at most about 30 here.
    if(collides(obj, down, state == physslope || state == physstepdown ? slopez : floorz))
    {
        floor = collisionnormal;
        found = true;
    }
    else if(collided && obstacle.z >= slopez)
    {
        floor = obstacle;
        found = true;
        slide = false;
    }
    else if(state == physstepup || state == physslide)
    {
        if(collides(obj, down, 0) && collisionnormal.z > 0)
        {
            floor = collisionnormal;
            found = floor.z >= slopez;
        }
    }
    else if(state >= physslope && obj.floornormal.z < 1)
    {
        if(collides(obj, -obj.floornormal, 0.95f) || collides(obj, down, 0))
        {
            floor = collisionnormal;
            found = floor.z >= slopez && floor.z < 1;
        }
    }
    if(collided && (!found || obstacle.z > floor.z))
    {
        floor = obstacle;
        // Obstacles between wallz and slopez are not slid along as walls; fallorslide bends the
        // velocity to them as steep floors instead.
        slide = !found && (floor.z < wallz || floor.z >= slopez);
    }
    obj.pos = moved;
    return found;
}

void landonfloor(physobj &obj, vec3f &dir, const vec3f &floor, bool collided)
{
    // Must come before floornormal is overwritten, because it compares the move with the old
    // floor.
    adapttofloor(obj, dir, floor);
    obj.airtime = 0;
    bool stepping = obj.physstate == physstepup || obj.physstate == physstepdown;
    // A blocked stair climber or descender keeps its stepping state, which lets the next sub-step
    // try the stairs again.
    if(!(collided && stepping)) obj.physstate = floor.z >= floorz ? physfloor : physslope;
    obj.floornormal = floor;
}

void fallorslide(physobj &obj, vec3f &dir, const vec3f &floor)
{
    if(floor.z > 0 && floor.z < slopez)
    {
        // Surfaces steeper than wallz were already handled by slidealong in movestep.
        if(floor.z >= wallz) adapttofloor(obj, dir, floor);
        obj.airtime = 0;
        obj.physstate = physslide;
        obj.floornormal = floor;
        return;
    }
    // Stairs down are tried only when the object stood, was not moving away from its floor, and
    // found nothing below or a level surface that did not count as floor. The call comes last
    // because it changes the object.
    if(onground(obj) && dir.dot(obj.floornormal) <= 0.01f * dir.magnitude() && (floor.z == 0 || floor.z == 1) &&
       stepdownstairs(obj, dir, true))
        return;
    obj.physstate = physfall;
}

// One sub-step; false when it was blocked.
bool movestep(physobj &obj, vec3f &dir)
{
    // Kept so that each stair attempt can start from the place before the move.
    vec3f old = obj.pos;
    obj.pos += dir;
    bool collided = collides(obj, dir, 0);
    // Monsters and movables may not end up inside geometry at all.
    if(!collided && (obj.kind == physmonster || obj.kind == physmovable)) collided = collideobj(obj, nomove, 0, false, false);

    vec3f obstacle(0, 0, 0);
    bool horizontal = false;
    if(collided)
    {
        obstacle = collisionnormal;
        // Walking into a wall while going up or down a slope: the wall alone
        // decides the slide.
        if(obj.kind == physplayer && (dir.x || dir.y) &&
           ((obstacle.z >= slopez && dir.z < 0) || (obstacle.z <= -slopez && dir.z > 0)))
        {
            vec3f flat(dir.x, dir.y, 0);
            // Repeats the move without its vertical part to find the wall behind the slope. If
            // that wall does not oppose the full move, the slide is made horizontal.
            obj.pos = old + flat;
            if(collides(obj, flat, 0))
            {
                obstacle = collisionnormal;
                if(obstacle.dot(dir) >= 0) horizontal = true;
            }
        }
        obj.pos = old;
        obj.pos.z -= stairheight;
        obj.zmargin = -stairheight;
        // An object on a floor or slope may step up at once. Others must find a floor within one
        // stair below, and a falling or sliding one needs a gentle floor there.
        bool canstep = obj.physstate == physslope || obj.physstate == physfloor;
        vec3f floor = obj.floornormal;
        if(!canstep && collides(obj, down, slopez))
        {
            floor = collisionnormal;
            canstep = obj.physstate == physstepup || obj.physstate == physstepdown || floor.z >= floorz;
        }
        obj.pos = old;
        obj.zmargin = 0;
        if(canstep && stepupstairs(obj, dir, obstacle, floor)) return true;
    }
    else if(obj.physstate == physstepup)
    {
        if(collides(obj, down, slopez))
        {
            vec3f floor = collisionnormal;
            obj.pos = old;
            // Nothing blocked the move, so straight up stands in for the obstacle, which makes the
            // climb follow dir.
            if(stepupstairs(obj, dir, up, floor)) return true;
            obj.pos = old + dir;
        }
    }
    else if(obj.physstate == physstepdown && dir.dot(obj.floornormal) <= 1e-6f)
    {
        obj.pos = old;
        if(stepdownstairs(obj, dir, false)) return true;
        obj.pos = old + dir;
    }

    vec3f floor(0, 0, 0);
    bool slide = collided;
    bool found = probefloor(obj, collided, obstacle, slide, floor);
    if(slide || (!collided && floor.z > 0 && floor.z < wallz))
    {
        slidealong(obj, dir, slide ? obstacle : floor, found, horizontal);
        obj.blocked = true;
    }
    if(found) landonfloor(obj, dir, floor, collided);
    else fallorslide(obj, dir, floor);
    // After a block pos is back at its start while dir may have been bent, so the caller's retry
    // can take the new direction.
    return !collided;
}

} // namespace

void keepfinite(physobj &obj)
{
    bool lost = false;
    if(!allfinite(obj.pos))
    {
        // The last simulated position is the first choice. If that is lost too, the hook may place
        // the object, and the middle of the map serves when there is no hook or its result is not
        // finite either.
        lost = !allfinite(obj.simpos);
        if(!lost) obj.pos = obj.simpos;
        else
        {
            if(physgame.lostobject) physgame.lostobject(obj);
            if(!allfinite(obj.pos)) obj.pos = vec3f(mapsize / 2, mapsize / 2, mapsize / 2 + 1);
        }
        // What carried it there would carry it there again.
        obj.vel = obj.fallvel = vec3f(0, 0, 0);
    }
    if(lost || !allfinite(obj.simpos)) obj.simpos = obj.pos;
    if(!allfinite(obj.interpoffset)) obj.interpoffset = vec3f(0, 0, 0);
    if(!allfinite(obj.vel)) obj.vel = vec3f(0, 0, 0);
    if(!allfinite(obj.fallvel)) obj.fallvel = vec3f(0, 0, 0);
    if(!allfinite(obj.floornormal)) obj.floornormal = up;
    for(float *angle : {&obj.yaw, &obj.pitch, &obj.roll})
        if(!std::isfinite(*angle)) *angle = 0;
}

void restorefinite(physobj &obj, const physobj &before)
{
    // A position that went wrong also costs the object its velocities, since they produced it.
    if(!allfinite(obj.pos))
    {
        obj.pos = before.pos;
        obj.vel = obj.fallvel = vec3f(0, 0, 0);
    }
    if(!allfinite(obj.vel)) obj.vel = before.vel;
    if(!allfinite(obj.fallvel)) obj.fallvel = before.fallvel;
    if(!allfinite(obj.floornormal)) obj.floornormal = before.floornormal;
    if(!std::isfinite(obj.yaw)) obj.yaw = before.yaw;
    if(!std::isfinite(obj.pitch)) obj.pitch = before.pitch;
    if(!std::isfinite(obj.roll)) obj.roll = before.roll;
}

// At 0 strafing adds no roll, and existing roll fades away.
VARP(maxroll, 0, 0, 20);
FVAR(straferoll, 0, 0.033f, 90);
FVAR(faderoll, 0, 0.95f, 1);
// A percentage of the local player's speed while floating: 100 leaves it unchanged.
VAR(floatspeed, 1, 100, 10000);

namespace
{

// The step itself, between the checks of the physics border.
void movestepped(physobj &obj, int substeps)
{
    int t = physstepmillis;
    float secs = t / 1000.0f;
    // Samples three quarters of the way from eyeheight below pos to headroom above it: 14 and 1
    // give -2.75.
    int material = materialnear(obj, (3 * obj.headroom - obj.eyeheight) / 4);
    int liquid = liquidof(material);
    bool floats = obj.kind == physplayer && (obj.state == stateediting || obj.state == statespectator);
    if(!floats) applygravity(obj, liquid, t);
    applyinput(obj, liquid, floats, t);

    vec3f d = obj.vel;
    if(liquid && !floats) d *= 0.5f;
    d += obj.fallvel;
    d *= secs;
    obj.blocked = false;
    // Velocities this step made non-finite (a level floor normal divides by
    // zero) move nothing; the border puts them back afterwards.
    if(!allfinite(d)) d = vec3f(0, 0, 0);

    if(floats)
    {
        if(obj.physstate != physfloat)
        {
            obj.physstate = physfloat;
            obj.airtime = 0;
            obj.fallvel = vec3f(0, 0, 0);
        }
        // Floating objects move without any collision test.
        obj.pos += d;
    }
    else if(substeps > 0)
    {
        int oldair = obj.airtime;
        // The move itself may call for more slices than the caller asked for, but not fewer.
        substeps = std::max(substeps, moveslices(obj, d.magnitude()));
        d /= float(substeps);
        // A blocked sub-step is retried in place; only the fifth and later
        // failures use up sub-steps.
        for(int i = 0, failures = 0; i < substeps; i++)
            if(!movestep(obj, d) && ++failures < 5) i--;
        // Airtime that was long before the sub-steps and is zero now means the object landed in
        // this step.
        if(oldair > landingair && !obj.airtime && !liquid) eventsound(soundland, obj);
    }

    if(obj.state == statealive) griddynobj(obj);

    if(obj.strafe && maxroll)
    {
        // The roll slows as it nears the limit on the side it leans to: with maxroll 20, strafe 1
        // and roll -10, p is about 0.8, and at -20 it is 0.
        float p = std::pow(clampvalue(1 + obj.strafe * obj.roll / maxroll, 0.0f, 1.0f), 0.33f);
        obj.roll = clampvalue(obj.roll - p * obj.strafe * t * straferoll, -float(maxroll), float(maxroll));
    }
    else obj.roll *= t == 5 ? faderoll : std::pow(faderoll, t / 5.0f);

    if(obj.inliquid && !liquid)
    {
        // Leaving is judged at the middle of the body, lower than entering. An object bobbing at
        // the surface therefore does not switch back and forth between the two.
        material = materialnear(obj, (obj.headroom - obj.eyeheight) / 2);
        liquid = liquidof(material);
    }
    if(obj.kind != physmovable)
    {
        if(obj.inliquid && !liquid)
        {
            if(obj.inliquid != matlava) plainsound(soundleavewater, obj);
        }
        else if(!obj.inliquid && liquid) plainsound(liquid == matlava ? soundenterlava : soundenterwater, obj);
    }
    // Written only now, because the sounds above and the slowdown in applyinput compare the new
    // liquid with the previous one.
    obj.inliquid = liquid;

    if(obj.state == statealive && (obj.pos.z < 0 || material & matdeath) && physgame.dosuicide) physgame.dosuicide(obj);
}

} // namespace

bool movephysobj(physobj &obj, int substeps)
{
    keepfinite(obj);
    // Copied after the repair, so that the values restorefinite falls back on are finite.
    physobj before = obj;
    movestepped(obj, substeps);
    restorefinite(obj, before);
    return true;
}

// Yaw 0 faces +y and yaw 90 faces -x. Pitch tilts only the forward part, since strafe is added
// afterwards and stays level. With both inputs the result is longer than 1, so callers that need a
// unit vector must normalise it.
void dirfromangles(float yaw, float pitch, int move, int strafe, vec3f &out)
{
    float y = yaw * float(M_PI / 180);
    out = vec3f(0, 0, 0);
    if(move)
    {
        out.x = move * -std::sin(y);
        out.y = move * std::cos(y);
    }
    if(pitch)
    {
        float p = pitch * float(M_PI / 180);
        out.x *= std::cos(p);
        out.y *= std::cos(p);
        out.z = move * std::sin(p);
    }
    out.x += strafe * std::cos(y);
    out.y += strafe * std::sin(y);
}

void anglesfromdir(const vec3f &dir, float &yaw, float &pitch)
{
    float len = dir.magnitude();
    if(len <= 0)
    {
        yaw = pitch = 0;
        return;
    }
    yaw = -std::atan2(dir.x, dir.y) * float(180 / M_PI);
    // Rounding can push the ratio just past 1, where asin would return NaN.
    pitch = std::asin(clampvalue(dir.z / len, -1.0f, 1.0f)) * float(180 / M_PI);
}

void refreshfloor(physobj &obj)
{
    if(obj.physstate == physfall) return;
    obj.airtime = 0;
    float depth = 0, cutoff = 0;
    switch(obj.physstate)
    {
        case physslide: depth = 0.15f; cutoff = 0; break;
        case physslope: case physstepdown: depth = 0.15f; cutoff = slopez; break;
        case physfloor: depth = 0.15f; cutoff = floorz; break;
        case physstepup: depth = stairheight + 0.15f; cutoff = slopez; break;
        default: break;
    }
    vec3f old = obj.pos;
    if(depth > 0)
    {
        obj.pos.z -= depth;
        if(collideobj(obj, down, cutoff, true, false) && (obj.physstate != physslide || collisionnormal.z < slopez))
            obj.floornormal = collisionnormal;
    }
    // applyinput divides by the normal's z for a standing object, so a normal that does not point
    // upwards is replaced.
    if(obj.physstate > physfall && obj.floornormal.z <= 0) obj.floornormal = up;
    obj.pos = old;
}
