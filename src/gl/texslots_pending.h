// Services of the texture slots and environment maps that the texture table
// calls at a GL reset and when it reloads diza maps.
//
// pending: texture slots (slots, variant slots, material slots) and the
// environment maps replace these interim declarations and their
// placeholders.
#pragma once

struct gltexture;
struct slottex;

// GL reset: every texture slot, variant slot and material slot back to
// unloaded and unlinked (slot textures dropped, `combined` back to -1).
void unloadslots();
// Releases the sky's transient environment map and every rendered map.
void clearenvmaps();
// A diza-map texture from six side images (into t when given), or null.
gltexture *loadcubemap(gltexture *t, const char *name, bool mipmap, bool msg, bool transient);
// For the OBJ export's material file: the first image of the texture slot
// behind variant slot `index` (falling back to texture slot 1's first
// variant, then the dummy variant, when it has no owner); null when that
// slot has no image.
const slottex *firstslotimage(int index);
