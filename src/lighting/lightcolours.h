// The map's light colours: ambient, sky and sun, as map variables and the
// byte colours and sun direction the baker, the light cache and the
// renderer read. A value below 256 given to a colour variable means the
// grey of that level and is written back widened. Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct worldent;

// Colours as bytes (r, g, b), kept beside their variables.
extern uchar ambientcolor[3], skylightcolor[3], sunlightcolor[3];
// The sun's colour variable (0: no sun) and the unit vector towards it,
// (0, 0, 1) for the defaults.
extern int sunlight;
// The sun's strength as a factor on its colour.
extern float sunlightscale;
extern vec3f sundirection;
// A light entity standing for the sun: radius 0, the sun's colour times
// `sunlightscale`, outside the world along `sundirection`.
extern worldent sunlightent;
