// Services of the environment maps that the texture table and the texture
// slots call.
//
// pending: the environment maps replace these interim declarations and their
// placeholders.
#pragma once

struct gltexture;

// The sky's environment map, null when the sky has none.
extern gltexture *skyenvmap;
// Releases the sky's transient environment map and every rendered map.
void clearenvmaps();
// A diza-map texture from six side images (into t when given), or null.
gltexture *loadcubemap(gltexture *t, const char *name, bool mipmap, bool msg, bool transient);
// The diza-map texture for an environment-map name (under "packages"), or null.
gltexture *loadenvmap(const char *name, bool msg, bool transient);
