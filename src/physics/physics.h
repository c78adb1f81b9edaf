// Physics objects: everything that moves by the physics step.
//
// pending: the physics subsystem (movement, collision, the dynamic entities'
// animation and ragdoll state) replaces this interim header; only the fields
// that the engine's shell and world code read exist so far.
#pragma once

#include "shared/vec.h"

// A moving object. Positions of players are at eye height; angles in degrees.
struct physobj
{
    vec3f o;             // position
    vec3f deltapos;      // interpolation offset
    vec3f newpos;        // last simulated position
    float yaw, pitch, roll;
    float radius, eyeheight, aboveeye;

    physobj() : yaw(0), pitch(0), roll(0), radius(4.1f), eyeheight(14), aboveeye(1) {}
};

// A physics object with animation state: players, monsters, movables.
struct dynent : physobj
{
};
