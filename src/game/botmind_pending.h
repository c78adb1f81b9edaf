// Bot minds as the game's player records own them, the obstacles the bots
// avoid and the bots' overlay.
//
// pending: the bot subsystem replaces this interim header and its placeholders.
#pragma once

#include "shared/vec.h"

struct botmind;
struct dynent;

// Frees a bot mind (null does nothing).
void destroybotmind(botmind *b);

// The places the bots steer clear of, rebuilt when they plan.
struct avoidset
{
    // An obstacle of an owner (or none) reaching up to `top`, of radius
    // `radius` around pos.
    void addobstacle(const dynent *owner, float top, const vec3f &pos, float radius);
};

namespace game
{
    // The bots' debugging overlay, first in the main scene pass.
    void renderbotdebug();
}
