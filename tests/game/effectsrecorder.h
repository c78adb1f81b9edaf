// The game's tests record the particles, decals and dynamic lights the game
// asks for in place of drawing them (effectsrecorder.cpp holds the
// recording definitions, linked into the game's test program).
#pragma once

#include <vector>

#include "shared/vec.h"

struct recordeddecal
{
    int type;
    vec3f center;
    float radius;
};
extern std::vector<recordeddecal> recordeddecals;

struct recordedparticle
{
    int type, num;
    vec3f from, to;
};
extern std::vector<recordedparticle> recordedparticles;

extern int recordedlights;
