// Services of the environment maps that the texture table, the texture slots
// and the world's geometry builder call.
//
// pending: the environment maps (diza maps of the sky, of slots and of the
// map's environment-map entities) replace this interim header and its
// placeholders.
#pragma once

#include "shared/vec.h"

struct gltexture;

// The sky's environment map, null when the sky has none.
extern gltexture *skyenvmap;
// Releases the sky's transient environment map and every rendered map.
void clearenvmaps();
// A diza-map texture from six side images (into t when given), or null.
gltexture *loadcubemap(gltexture *t, const char *name, bool mipmap, bool msg, bool transient);
// The diza-map texture for an environment-map name (under "packages"), or null.
gltexture *loadenvmap(const char *name, bool msg, bool transient);
// The environment-map index for face `orient` of the diza at o with the given
// size: 2 the sky's, 3 and up the map's entities (never 1).
int closestfaceenvmap(int orient, const ivec3 &o, int size);
// Before a full geometry rebuild: gathers the map's environment-map entities.
void collectenvmaps();
