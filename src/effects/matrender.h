// Material rendering: once per scene pass, the visible material surfaces
// that are not water tops (water falls, lava, glass) and, in edit mode with
// `showmat`, every material surface as a tinted fill with coloured outlines.
// Water tops are drawn by effects/liquids.h. Main thread only, with the GL
// context current.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

struct materialsurface;

// Settings: the edit display of materials; environment-mapped glass; the
// glass tints of the four variants (map settings, 0 reads back as the
// default 0x2080C0).
extern int showmat, glassenv, glasscolour, glass2colour, glass3colour, glass4colour;

// The sort state of the last `gathervisiblemats`: the camera position
// (mirrored in a reflection pass), the axes by how far the view runs along
// them, and whether the order is near to far (the edit display).
extern ivec3 matsortorigin;
extern int matsortaxes[3];
extern bool matsortnear;

// This pass's material surfaces.
void rendermaterials();
// Fills the list with this pass's surfaces and sorts it by `matdrawcmp`.
void gathervisiblemats(growarray<materialsurface *> &list);
// Whether a is drawn before b: outside the edit display lava first, then far
// to near; with `matsortnear` near to far; then by material.
bool matdrawcmp(const materialsurface *a, const materialsurface *b);
// Quads into the immediate-mode buffer: a plain one moved offset inwards; a
// water fall or lava side (normal may be null); glass with its mirrored view
// vectors (normal may be null).
void drawmatsurface(const materialsurface &m, float offset);
void drawliquidside(const materialsurface &m, const vec3f *normal);
void drawglassenvquad(const materialsurface &m, const vec3f *normal);
// The edit display's outlines, last surface first.
void drawmatoutlines(const growarray<materialsurface *> &list);
// The tint bytes (red, green, blue) of a glass variant (material & 3).
const uchar *glasstint(int material);
// Writes x, y, z and 0 into a named global shader parameter.
void setglobalparamvec3(const char *name, const vec3f &v);
