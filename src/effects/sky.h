// The sky around the world: the sky box, a cloud box drawn over it, a flat
// cloud layer and the fog dome that blends the sky into the fog. All of it
// is drawn around the camera, never into the depth buffer, either before
// the world geometry (the sky faces then mark where it shows) or after it
// (it then fills what the geometry left at the far plane).
#pragma once

#include <cstdint>

struct gltexture;

// Draws the sky out to farplane; first is true when the frame draws it
// before the world geometry.
void drawskybox(int farplane, bool first);
// Whether the frame draws the sky before the world geometry: the map has
// sky-textured faces and `skytexture` or edit mode is on, or `sparklyfix`
// is on and the sky faces cover less than 90% of the world's boundary.
bool renderskyfirst();

// Loads the six sides "lf", "rt", "ft", "bk", "dn", "up" of a sky box into
// set: "packages/<base>_<side>.jpg", then ".png"; a "*" in the base is
// replaced by the side's name and that file is tried alone. Names that climb
// out of the packages folder or carry image commands load nothing.
void loadsky(const char *base, gltexture **set);
// Loads the cloud layer's texture from `cloudlayer` (".jpg", then ".png",
// when the name has no extension).
void loadskyoverlay();

// The box faces to draw after turning the box by yaw degrees (spinning when
// spin is not 0): bits 0..3 the sides at x = -w, +w, y = -w, +w, bit 4 the
// bottom, bit 5 the top.
int yawskyfaces(int faces, int yaw, int spin);
// One box of half-size w around the origin clipped to lower..upper in box
// units (0 bottom, 1 top), the faces of the mask with the set's textures.
void drawenvbox(int w, float lower, float upper, int faces, gltexture **set);
// The cloud layer: a disc of radius w at `cloudheight` x w whose rim fades
// out, with its texture offset by (tx, ty).
void drawcloudlayer(int w, float tx, float ty);

// The fog dome: a half sphere whose alpha grows from its zenith to its
// horizon ring, built once into static buffers and rebuilt when its
// settings change.
void drawfogdome(int farplane);
void drawdome();
void gendome(float minalpha, float capsize);
// The dome's mesh as last built: vertex count, the dome's and the cap's
// index counts (all 0 before a build and after a GL reset).
extern int domevertcount, domeindexcount, domecapindexcount;
// One vertex of the dome as uploaded: position on the unit sphere (or the cap
// centre) and colour bytes.
struct domevertex
{
    float x, y, z;
    uint8_t r, g, b, a;
};
// The dome's GL vertex and index buffers (0 while there is no mesh).
extern unsigned domevbuf, domeibuf;

// Drops the dome's GL buffers and the sky's remembered shaders (GL reset).
void cleanupsky();

// The three texture sets (null until loaded).
extern gltexture *skytextures[6], *cloudtextures[6], *cloudlayertexture;
// The box faces to draw (`skyfacemask`) and the sky clip height (`skyclip`)
// are the renderer's sky statistics (render/geometry.h), which the sky
// recomputes when it draws after the geometry.

// Map settings read elsewhere.
extern char *skybox, *cloudbox, *cloudlayer;
extern int yawsky, spinsky, skytexture, sparklyfix, showsky, clipsky, clampsky;
extern float fogdomemax, fogdomemin, fogdomeheight, fogdomeclip;
extern int fogdomecap, fogdomecolour;
