// Normal codes and integer directions.
//
// A normal index is the 16-bit code of a unit normal that face vertices carry
// (`facevert::norm`): 0 means no normal; otherwise index - 1 = yaw + 360 x
// pitch in whole degrees, yaw 0..359 (0 along +y, growing towards -x) and pitch
// 0..180 (0 straight down, 90 horizontal, 180 straight up). Decoding reads the
// yaw from `sincosdeg` and the pitch from `normalpitchtable`.
//
// Pure functions on their arguments; safe on any thread.
#pragma once

#include "shared/containers.h"
#include "shared/vec.h"

// (cos (p - 90) degrees, sin (p - 90) degrees) for pitch p = 0..180, filled
// before any code runs.
struct pitchsincos
{
    vec2f v[181];
    constexpr pitchsincos();
    const vec2f &operator[](int p) const { return v[p]; }
};
extern const pitchsincos normalpitchtable;

// The normal index of a unit vector, 0 for the zero vector. The angles are
// truncated, so a whole-degree direction lands one degree lower: straight up
// is pitch 179, straight down pitch 1.
ushort encodenormal(const vec3f &n);
// The unit vector of a normal index; (0, 0, 1) for index 0. Indices past the
// last pitch (above 65160, possible only in damaged data) decode as pitch 180.
vec3f unpacknormalindex(ushort index);

// Per-corner normals of a triangle (count 3) or quad (count 4) given by its
// corners p[0..count-1]. A quad bent along the diagonal p0-p2 gets each
// triangle's normal at its own corner and their average on the diagonal.
// Collinear corners give zero normals (which encode as "no normal").
void calcfacenormals(const vec3f *p, int count, vec3f *out);

// Reduces an integer direction to a smaller one pointing the same way: divides
// by the smallest non-zero absolute component when that divides the others,
// then halves while all three are even. Not a full reduction by the greatest
// common divisor: (6, 9, 0) stays. The zero vector stays zero.
void reduceslope(ivec3 &n);
