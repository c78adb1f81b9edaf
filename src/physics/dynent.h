// The dynamic entity: every animated, physics-driven thing of the game
// (players, bots, monsters, movables) is a `physobj` extended with the held
// movement keys, its model's cached lighting, animation state, a ragdoll and
// the bookkeeping of model rendering.
//
// The record is the game's; it sits next to the physics record so that
// physics, models and the renderer can use it without the game client.
// Main thread only.
#pragma once

#include "models/animstate.h"
#include "physics/physics.h"

struct ragdolldata;
struct occlusionquery;

// Cached lighting of an entity's model, the same as the world's entities carry.
struct entitylight
{
    vec3f color = vec3f(1, 1, 1);
    vec3f dir = vec3f(0, 0, 1);
    int millis = -1;  // when it was last computed; -1 never
};

struct dynent : physobj
{
    // The movement keys held; a released key hands the input back to the
    // opposite one still held.
    bool keyleft = false, keyright = false, keyforward = false, keybackward = false;
    entitylight light;
    animblend animblends[maxanimblends];  // animation state of the model's three animated parts
    ragdolldata *ragdoll = nullptr;                    // owned, while the body is a ragdoll
    occlusionquery *occlusionquerypointer = nullptr;   // this frame's query of the model; not owned
    int renderstamp = 0;
    int occluded = 0;   // how many frames the model was found hidden
    int lastdrawn = 0;  // game time of the model's last drawing

    dynent() { reset(); }
    ~dynent();

    // Stops all motion and input and restarts the animations; position,
    // orientation, presence state and kind stay.
    void reset();
};
