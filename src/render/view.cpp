// pending: the renderer's camera set-up points this at the local player,
// a spectated player or a detached camera each frame.
#include "render/render.h"

physobj *curcamera = nullptr;
