// The shadow map: soft shadows of models (players, map models, items) on the
// world.
//
// One render target is drawn once per main frame, from above along the
// shadow direction `shadowdir` (sheared so that a shadow falls along it),
// centred ahead of the camera and turned with its yaw; its texels stay fixed
// in the world while the camera moves. While the map is drawn
// (`inshadowmap`) the model renderer asks `castsshadow` and adds each caster
// with `addshadowcaster`, drawing it through `shadowmatrix`: a caster writes
// its biased depth into red, 1 into green and full shadow into alpha. World
// vertex arrays whose caster box overlaps the casters' area become receivers:
// their back faces below the casters are peeled into blue, and they are drawn
// with their shader's shadow-map variant, which reads the map from texture
// unit 7. Main thread only, with the GL context current.
#pragma once

// Filling t-joints is the geometry builder's (`filltjoints`).
#include "render/va.h"
#include "shared/geom.h"
#include "shared/matrix.h"

struct vertexarray;

// Settings. Persistent: the map on (turned on at GL start-up when float
// textures exist), log2 of its size, its half extent and depth range in world
// units, float or 16-bit formats preferred, the blur size and sigma
// (hundredths), the depth bias and the extra bias of the peel. The height of
// the projection above the focus; the ambient colour in shadow (0xRRGGBB, 0
// derived from the sky light and ambient; a grey level 1..255 stands for that
// grey); the shadow direction in degrees (0 guessed by the geometry rebuild);
// the peel of the receivers; the map shown on the HUD.
extern int shadowmap, shadowmapsize, shadowmapradius, shadowmapheight, shadowmapdist, fpshadowmap, shadowmapprecision,
    shadowmapambient, shadowmapintensity, blurshadowmap, blursmsigma, shadowmapangle, shadowmapbias, shadowmappeelbias,
    smdepthpeel, debugsm;
// Read-only: casters added to the current map; the smooth peel test of the
// receivers' shaders (float textures available).
extern int shadowmapcasters, smoothshadowmappeel;

// The light's direction: x, y the horizontal offset per unit of height, z 1.
// The geometry builder sorts triangles facing it apart.
extern vec3f shadowdir;
// The point above which the map is centred, and the highest top of this
// map's casters (at most the focus height).
extern vec3f shadowfocus;
extern float shadowcastertop;
// The casters are being drawn, and the map's projection of the world for
// them.
extern bool inshadowmap;
extern mat4f shadowmatrix;

// Once per main frame before the lit pass: draws the casters and peels the
// receivers (nothing is drawn or blurred without casters).
void updateshadowmap();
// While the map is drawn: called before anything is drawn into it, which
// binds and clears it on the first call of the frame.
void startshadowmapdraw();
// Binds the map to unit 7 with "shadowmapproject" and "shadowmapambient".
void bindshadowmap();
// The map rectangle (-1..1) of a sphere of radius `radius` and vertical
// extent `zradius` around centre.
void calcshadowmapbb(const vec3f &centre, float radius, float zradius, float &x1, float &y1, float &x2, float &y2);
// While the map is drawn: the sphere may cast a shadow into it.
bool castsshadow(const vec3f &centre, float radius);
// Adds a caster's area to the map; false when it lies outside the map's
// depth range or off the map.
bool addshadowcaster(const vec3f &centre, float radius, float zradius);
// The array lies under this frame's casters (the lit pass marks it).
bool receivesshadow(const vertexarray *va);
// The HUD's view of the map (`debugsm`); the map's target itself (its
// texture, formats and scissor box).
void drawshadowmapdebug();
struct rendertarget;
const rendertarget &shadowmaptarget();
// GL reset and format changes: the map's target goes, its formats are
// chosen again at the next update.
void cleanshadowmap();
// The geometry rebuild: the direction from the sun, or from where the lights
// are against the models and game entities, unless an angle is set.
void guessshadowdir();
