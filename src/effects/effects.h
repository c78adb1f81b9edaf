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
// Reflections and refractions leave out what lies farther than this from the camera.
extern int reflectdist;

// The sky's texture name (map setting); its cube map, when it loads, is the
// sky's environment map.
extern char *skybox;
