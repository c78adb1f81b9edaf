// Water and lava: their per-variant colours, fogs and speculars, the water
// planes seen this frame (one record each) and the drawing of liquid tops.
#pragma once

#include <climits>

#include "shared/containers.h"
#include "shared/matrix.h"
#include "shared/vec.h"

struct materialsurface;
struct occlusionquery;
struct gltexture;

extern int waterreflect, waterrefract, waterfade, waterenvmap, waterfallenv;
extern int watersubdiv, waterlod, reflectsize, oqwater;
// Refraction under waterfalls (the GL capability check raises it on a capable
// card); how far water reflections and refractions reach; tessellated, waving
// water and lava tops (their material surfaces are then joined into squares
// only).
extern int waterfallrefract, reflectdist, vertwater;

// By material value (index = material & 3): the colour as bytes red, green,
// blue, the fog depth and the specular strength.
const uchar *getwatercolour(int mat);
const uchar *getwaterfallcolour(int mat);
int getwaterfog(int mat);
int getwaterspec(int mat);
const uchar *getlavacolour(int mat);
int getlavafog(int mat);

// One water plane (height, liquid material) of the frame and the surfaces of
// it gathered this frame (not owned: they belong to the vertex arrays).
struct waterreflection
{
    unsigned tex = 0, refracttex = 0;
    int material = -1, height = -1, depth = 0, age = 0;
    bool projpending = false;
    mat4f projmat;
    occlusionquery *query = nullptr, *prevquery = nullptr;
    growarray<materialsurface *> surfaces;

    bool used() const { return height >= 0; }
    bool claimedthisframe() const { return age == 0; }
};

enum { maxreflections = 16 };
extern waterreflection reflections[maxreflections], waterfallrefraction;
// Records of `reflections` claimed this frame.
extern int nreflections;

// The gathering steps of `queryreflections`.
void addreflection(materialsurface *m);
void addwaterfallrefraction(materialsurface *m);
// Once a frame: gathers the visible water tops into records, ages them and
// drops the planes the view cell hides.
void queryreflections();
// Whether a record counts as seen this frame (its occlusion queries agree
// that it is hidden otherwise).
bool reflectionvisible(waterreflection &r);
// Deletes every record's textures and forgets its plane.
void cleanreflections();
// Water reflection and refraction passes drawn this frame.
int reflectionpasses();
extern int maxreflect, maskreflect, reflectscissor, reflectvfc, refractclear;
// The side of the reflection textures: 2^sizelog2 halved while above limit.
int reflecttexside(int sizelog2, int limit);
// The records rendered this frame: up to `most` of the seen ones in ring
// order after `last`; their count.
int pickreflections(int last, int most, const bool seen[maxreflections], int order[maxreflections]);
// Creates one reflection or refraction texture (and the shared framebuffer).
void genwatertex(unsigned &tex, bool refract);
// One surface as a quad: grown by margin, mirrored about `mirror` when it is
// 0 or more, moved by offset against its outward normal.
void drawmaterialquad(const materialsurface &m, float offset, float margin, float mirror);
// A record's surfaces inside its occlusion query.
void queryreflection(waterreflection &r, bool first);
// Renders the textures of up to `maxreflect` visible records in ring order,
// then the waterfall refraction.
void drawreflections();
// The screen bounds of a record's surfaces under camproj in texels of side;
// false when no scissor applies. Narrows low..high with `reflectvfc`.
bool calcreflectionscissor(const waterreflection &r, int side, const mat4f &camproj, vec2f &low, vec2f &high, int &x, int &y,
                           int &w, int &h);
// The depth mask of a pass: the far depth under the water's footprint.
void maskreflection(waterreflection &r, float offset, bool mirror, bool fill);
// The scene in the water at height z, mirrored above it or seen through it.
void drawreflection(float z, bool refract, int fogdepth, const uchar *colour);

// The shaders `renderwater` uses: for a camera above the surface and below
// it (null when there is none).
struct watershadernames
{
    const char *main, *under;
};
watershadernames choosewatershaders(bool glarepass, int target);
// Makes the water shaders ready; without force only once a map asked for them.
void preloadwatershaders(bool force = false);

// Level of detail: the step at which the block x..x+size, y..y+size at z is
// tessellated (INT_MAX for none).
int calcwatersubdiv(int x, int y, int z, int size);
// Draws what the block can and returns the finest step it asked for; a
// caller getting 2 x size or more draws the block as one strip itself.
int renderwaterlod(int x, int y, int z, int size, int kind);
void renderwaterstrip(int step, int x, int y, int z, int size, int kind);
// The height of the wave mesh at (x, y) of the block, for kind 4 or 8.
float waterwaveheight(float x, float y, int bx, int by, int z, int size, int kind, int millis);
// One water (4) or lava (8) top into the immediate-mode buffer.
void drawliquidsurface(const materialsurface &m, int kind);
void drawliquidsurface(const ivec3 &o, int usize, int vsize, int kind);
void renderlavasurface(const materialsurface &m, gltexture *tex, float scale);
// Binds the water-fall refraction's texture (`notexture` while there is
// none) to the current unit and sets its projection for the bound shader.
void bindwaterfallrefraction();
// All water tops of the frame.
void renderwater();
