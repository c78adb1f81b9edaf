// Environment maps for model skins.
//
// pending: the environment maps replace this interim header and its
// placeholder.
#pragma once

struct gltexture;

// The named environment map, loaded once; null when it cannot be loaded
// (reported with msg). transient maps are dropped at the next map change.
gltexture *loadenvmap(const char *name, bool msg, bool transient);
