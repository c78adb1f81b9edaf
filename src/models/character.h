// Characters (players, bots, monsters) drawn from their state: one anim word
// for the dying and dead poses, ragdolls, editing and lag poses, pain,
// attacks and the movement overlay, and the flags that suit a character.
//
// Main thread only.
#pragma once

#include "shared/vec.h"

struct dynent;
struct modelattach;

// What a character is drawn with.
struct characterpose
{
    int anim = 0, basetime = 0, flags = 0;
    vec3f o;              // the feet
    float yaw = 0, pitch = 0, fade = 1;
};

// The pose of d now: hold is the anim word when nothing else applies (0
// idles), attack the current attack's word (negative: forced), attackdelay
// its length in ms, lastaction and lastpain game times, ragdoll whether d
// falls as a ragdoll when dead. Drops d's ragdoll when it no longer fits.
characterpose characterposeof(dynent *d, int hold, int attack, int attackdelay, int lastaction, int lastpain, float fade,
                              bool ragdoll);
// Draws (or queues) d's model in its pose, with the attachments (null or a
// list ended by a null tag).
void renderdynentmodel(dynent *d, const char *name, modelattach *attachments, int hold, int attack, int attackdelay,
                       int lastaction, int lastpain, float fade = 1, bool ragdoll = false);

extern int animoverride, testanims, testpitch;
