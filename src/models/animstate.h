// The animation state a dynamic entity carries for the models it is drawn
// with: one blend record per animation slot, so that a change of animation
// fades from the old frames into the new ones instead of jumping.
//
// Kept apart from the model classes so that the entity record can hold it
// without seeing them. Main thread only.
#pragma once

// An animation resolved for one animation part of one instance.
struct animchoice
{
    int anim = 0;        // anim word: the chosen id and direction bits with the request's flags
    int frame = 0;       // first frame
    int range = 0;       // number of frames
    int basetime = 0;    // start time (ms), or the elapsed time with animfixedtime
    float speed = 100;   // milliseconds per frame
    unsigned seed = 0;   // low bits of the entity's address: picks variants and phases
};

// One blend slot of an entity: the animation shown before the last switch,
// the current one, when it changed (-1 forces a reset) and the animation
// source that last used the slot (a mesh group or a skeleton).
struct animblend
{
    animchoice prev, cur;
    int switchtime = -1;
    const void *lastkey = nullptr;
};

enum { maxanimblends = 3 };

struct ragdolldata;
