// The camera's forward direction.
//
// pending: the renderer's camera set-up writes this each frame; until then it
// stays where tests or callers put it.
#pragma once

#include "shared/vec.h"

extern vec3f viewdir;
