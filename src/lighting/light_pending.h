// Lighting services the shell calls around a GL reset, and the light at a
// point that GUI panels in the world are tinted with.
//
// pending: the lighting subsystem replaces this interim header and its
// placeholders.
#pragma once

#include "shared/geom.h"

struct dynent;

// Deletes the lightmap textures and the fullbright texture.
void deletelightmaptextures();
// Re-applies the lightmaps after a load or a display change.
void applylightmaps();
// The light colour and direction at a point (each channel at least
// minambient); fast skips the sky test, t is an entity to ignore. Until
// the lighting exists every point is lit white from above.
void computelightat(const vec3f &pos, vec3f &colour, vec3f &dir, bool fast, dynent *t, float minambient);
