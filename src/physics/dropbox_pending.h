// Settling entities on the floor, which map loading and spawning call.
//
// pending: the bounce and drop physics replace this interim header and its
// placeholder.
#pragma once

struct worldent;

// Drops an entity's position onto the floor as a box; false with nothing below.
bool dropbox(worldent &e, float radius, float height);
