// Choosing the frames of an instance: the animation variant, the default
// animation, the frames shown now and the blend from the previous animation.
#include <cstdint>

#include "models/animmodel.h"
#include "physics/physics.h"
#include "shell/clock.h"

// Turns an anim word into the frames to draw for one instance. calcanim picks a variant, settles
// its start time and speed and checks its frames against the mesh group; given an entity and a
// valid slot, it also updates that slot's blend record. calcanimstate maps such a choice to two
// frames and a weight from the game clock. The record persists in the entity between calls, so
// each result depends on what the slot held before.
void calcanimstate(framepair &p, const animchoice &a)
{
    p.anim = a.anim;
    int n = 0;
    p.t = 0;
    if(a.range > 1)
    {
        int time = a.anim & animfixedtime ? a.basetime : gamemillis - a.basetime;
        n = int(time / a.speed);
        // The fraction of the current frame already elapsed: at 100 ms per frame, a time of 250
        // gives n = 2 and t = 0.5.
        p.t = (time - n * a.speed) / a.speed;
    }
    if(a.anim & animloop)
    {
        p.frame1 = a.frame + n % a.range;
        p.frame2 = p.frame1 + 1;
        if(p.frame2 >= a.frame + a.range) p.frame2 = a.frame;
    }
    else
    {
        // Past the end, both frames stay on the last one, so t no longer matters.
        p.frame1 = a.frame + minimum(n, a.range - 1);
        p.frame2 = minimum(p.frame1 + 1, a.frame + a.range - 1);
    }
    if(a.anim & animbackward)
    {
        // Mirrors within the range: with frame 10 and range 5, 11 becomes 13 and 10 becomes 14.
        p.frame1 = 2 * a.frame + a.range - 1 - p.frame1;
        p.frame2 = 2 * a.frame + a.range - 1 - p.frame2;
    }
}

namespace {

// Whether a blend slot's current animation differs from a new choice enough
// to start a blend.
bool animchanged(const animchoice &cur, const animchoice &c)
{
    // With a fixed time, basetime is elapsed time and moves constantly, so it must not count as a
    // change.
    return cur.frame != c.frame || cur.range != c.range || (cur.anim ^ c.anim) & (animfixedtime | animdirmask) ||
           (!(cur.anim & animfixedtime) && cur.basetime != c.basetime) || cur.speed != c.speed;
}

} // namespace

bool animmodel::part::calcanim(int animpart, int anim, int basetime, int basetime2, dynent *d, int blendslot,
                               animchoice &c, int &aitime) const
{
    uint seed = uint(uintptr_t(d));
    c.anim = anim;
    c.basetime = basetime;
    c.seed = seed;
    c.speed = anim & animgivenspeed ? float(basetime2) : 100.0f;
    int numframes = meshes->numframes();
    if((anim & animindex) == animall)
    {
        c.frame = 0;
        c.range = numframes;
    }
    else
    {
        const partanim *chosen = nullptr;
        if(animpart >= 0 && animpart < maxanimparts && anims[animpart])
        {
            const growarray<partanim> *lists = anims[animpart];
            int id = anim & animindex;
            // Start time and entity address select the variant, so it stays the same until the
            // animation restarts.
            if(id < numanims && !lists[id].empty())
                chosen = &lists[id][(uint(basetime) + seed) % uint(lists[id].length)];
            if(anim & (0x7ff << animsecondary))
            {
                int second = (anim >> animsecondary) & animindex;
                if(second < numanims && !lists[second].empty())
                {
                    const partanim &alt = lists[second][(uint(basetime2) + seed) % uint(lists[second].length)];
                    // On equal priority the primary animation wins.
                    if(!chosen || alt.priority > chosen->priority)
                    {
                        chosen = &alt;
                        c.anim = anim >> animsecondary;
                        c.basetime = basetime2;
                    }
                }
            }
        }
        if(chosen)
        {
            c.frame = chosen->frame;
            c.range = chosen->range;
            // Frames per second become milliseconds per frame: 25 gives 40.
            if(chosen->speed > 0) c.speed = 1000.0f / chosen->speed;
        }
        else getdefaultanim(c, anim, uint(c.basetime) + seed, d);
    }

    c.anim = (c.anim & 0x7ff) | (anim & animflags);
    if((c.anim & animclamp) != animclamp)
    {
        if(c.anim & (animloop | animclamp))
        {
            c.anim &= ~animfixedtime;
            // An offset of up to 4095 ms from the address keeps entities without a start time from
            // moving in step.
            if(!c.basetime) c.basetime = -int(uintptr_t(d) & 0xfff);
        }
        if(c.anim & animclamp)
        {
            if(c.anim & animlast) c.frame += c.range - 1;
            c.range = 1;
        }
    }

    if(c.frame < 0 || c.frame + c.range > numframes)
    {
        if(c.frame < 0 || c.frame >= numframes) return false;
        c.range = numframes - c.frame;
    }

    if(!d || blendslot < 0 || blendslot >= maxanimblends) return true;
    animblend &e = d->animblends[blendslot];
    const void *key = meshes->animkey();
    if((c.anim & animclamp) == animclamp) aitime = minimum(aitime, int(c.range * c.speed * 0.0005f));
    if(d->ragdoll && !(anim & animragdoll))
    {
        e.lastkey = key;
        // The negative switchtime makes the first call after the ragdoll start afresh instead of
        // blending from an old pose.
        e.cur.range = 0;
        e.prev.range = 0;
        e.switchtime = -1;
        return true;
    }
    if(e.lastkey != key || e.switchtime < 0 || gamemillis - d->lastdrawn > aitime)
    {
        e.prev = e.cur = c;
        e.switchtime = gamemillis - 2 * aitime;
    }
    else if(animchanged(e.cur, c))
    {
        // A switch in the first half of a blend keeps the older prev: with aitime 200, one after
        // 60 ms keeps it and one after 150 ms replaces it.
        if(gamemillis - e.switchtime > aitime / 2) e.prev = e.cur;
        e.cur = c;
        e.switchtime = gamemillis;
    }
    else if(c.anim & animfixedtime) e.cur.basetime = c.basetime;
    e.lastkey = key;
    return true;
}
