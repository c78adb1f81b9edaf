// Environment and effects: the settings other subsystems read.
//
// pending: the effects subsystem (particles, decals, glare, grass, water,
// dynamic lights) replaces this interim header; so far only the settings whose
// start values the GL capability check raises on a capable card exist, and
// the sky's name, which the environment maps read.
#pragma once

// Persistent settings: grass on, refraction under waterfalls, glare, dynamic
// lights kept per frame (0..5), depth-effect texture size (log2, 6..12), its
// blur radius (0..7), float depth effects.
extern int grass, waterfallrefract, glare, maxdynlights, depthfxsize, blurdepthfx, fpdepthfx;
// Blob shadows on, how far below a blob's centre it reaches before its
// bottom fade band, that band's height, and the margin added to every
// blob's radius; how far water reflections and refractions reach.
extern int blobs, blobheight, blobfadelow, blobmargin, reflectdist;

// The sky's texture name (map setting); its cube map, when it loads, is the
// sky's environment map.
extern char *skybox;
