// The potentially visible sets as the camera uses them.
//
// pending: the run-time PVS queries replace this interim header and its
// placeholder.
#pragma once

#include "shared/vec.h"

// Selects the view cell holding the eye position for this frame's culling.
void selectviewcell(const vec3f &p);
