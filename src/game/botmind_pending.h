// Bot minds as the game's player records own them.
//
// pending: the bot subsystem replaces this interim header and its placeholder.
#pragma once

struct botmind;

// Frees a bot mind (null does nothing).
void destroybotmind(botmind *b);

#include "shared/vec.h"

struct dynent;

// The places the bots steer clear of, rebuilt when they plan.
struct avoidset
{
    // An obstacle of an owner (or none) reaching up to `top`, of radius
    // `radius` around pos.
    void addobstacle(const dynent *owner, float top, const vec3f &pos, float radius);
};
