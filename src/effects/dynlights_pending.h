// The frame's dynamic lights as the world geometry reads them.
//
// pending: the effects subsystem (dynamic lights) replaces this interim
// header and its placeholders; until then a frame has no dynamic lights.
#pragma once

#include "shared/vec.h"

struct vertexarray;

// Gathers this frame's dynamic lights in view; returns how many there are.
int finddynlights();
// Position and radius of light n of the frame (0 .. count - 1); false past the end.
bool getdynlight(int n, vec3f &o, float &radius);
// Sets the dynamic-light shader parameters for the lights in an array's
// `nearlights` mask; returns how many lights were set.
int setdynlightparams(const vertexarray *va);
// Adds the dynamic lights reaching a point to colour; hud: the point is
// the first-person gun's.
void dynlightcolorat(const vec3f &o, vec3f &colour, bool hud);
