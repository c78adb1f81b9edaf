// The shadow map as the world geometry uses it.
//
// pending: the shadow map (its render target, casters and receivers)
// replaces this interim header and its placeholders; until then nothing
// receives a shadow.
#pragma once

#include "shared/matrix.h"

struct vertexarray;

// Renders the shadow map of this frame's casters (main pass only).
void rendershadowmap();
// Binds the shadow map to unit 7 with its projection and ambient parameters.
void bindshadowmap();
// The array lies in this frame's shadow map.
bool receivesshadow(const vertexarray *va);
// GL reset: the shadow map's target.
void cleanshadowmap();
// The shadow map's casters are being drawn; the map's projection of the
// world for them.
extern bool inshadowmap;
extern mat4f shadowmatrix;
