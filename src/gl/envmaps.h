// Environment maps: the cube-map textures that reflective surfaces and models
// sample.
//
// A cube map comes either from six side images on disk (the sky's, a slot's
// "e" texture, a model skin's), loaded into the texture table like any other
// texture, or from the map itself: every environment-map entity is rendered
// into a cube map from its position after each full geometry rebuild. Faces
// and models pick the map nearest to them and keep its index: 0 none, 1 and
// 2 the sky's map (1 means "the slot's own map" to the world geometry, which
// binds that from the slot), 3 and up the rendered map n - 3.
//
// Side images follow the table below: a side's file shows the view along its
// axis with +z at the top (the up and down sides as seen facing +x), and the
// loader turns each into GL's face layout. Main thread only.
#pragma once

#include "gl/glfuncs.h"
#include "shared/containers.h"
#include "shared/vec.h"

struct gltexture;

// One side of a cube map: its GL face, the two letters of its file name and
// how its image is turned into the face's layout. The renderer's cube-face
// drawing and the sky use the same table.
struct cubeside
{
    GLenum target;
    const char *name;
    bool flipx, flipy, swapxy;
};
// "lf", "rt", "ft", "bk", "dn", "up": the order of loading and rendering.
extern const cubeside cubesides[6];

// One rendered environment map, from an entity of the map.
struct envmapentry
{
    int radius;   // used within this distance (or box half-size with `envmapbb`)
    int size;     // 0, or the face-size exponent 4..9 the entity asks for
    int blur;     // 0, 1 or 2: blur radius of each face
    vec3f origin;
    GLuint tex;   // 0 until rendered
};
// The map's environment maps in entity order; rebuilt by `collectenvmaps`.
extern growarray<envmapentry> envmaps;
// The sky's cube map (from the `skybox` name), null when the sky has none.
extern gltexture *skyenvmap;

// Settings: face-size exponent of rendered maps and cap on loaded ones;
// radius of entities that give none; box instead of sphere; supersampling
// exponent of rendered maps.
extern int envmapsize, envmapradius, envmapbb, aaenvmap;

// The cube map for an environment-map name under "packages/": a name with
// "*" is a side pattern, any other name tries name_*.jpg and then
// name_*.png. Null when it cannot be loaded ("could not load envmap" with
// msg).
gltexture *loadenvmap(const char *name, bool msg, bool transient);
// The cube map from six side images: "*" in the name stands for the side's
// letters, a name without one is used for every side. A name already in the
// texture table answers its record. t with a null name reloads that record
// after a GL reset. Null when a side fails to load or does not fit the others.
gltexture *loadcubemap(gltexture *t, const char *name, bool mipmap, bool msg, bool transient);

// Before a full geometry rebuild: the sky's map and one entry per
// environment-map entity (none rendered yet).
void collectenvmaps();
// Renders every entry, with the loading screen; run after the rebuild.
void genenvmaps();
// Renders one cube map of faces 1 << size from origin (blur radius 0..2) into
// a new GL texture and returns its name. Draws into the back buffer.
GLuint genenvmap(const vec3f &origin, int size, int blur);
// Releases the sky's map when transient and every rendered map's texture.
void clearenvmaps();

// The index of the map to use at a point: 3 and up an entry, 2 the sky's.
int closestenvmap(const vec3f &o);
// The index for face `orient` of the cube at o with edge size (never 1).
int closestfaceenvmap(int orient, const ivec3 &o, int size);
// The GL texture for an index; an entry not rendered yet answers the sky's,
// unknown indices 0.
GLuint lookupenvmap(ushort index);
