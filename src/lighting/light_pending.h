// Lighting services the shell calls around a GL reset.
//
// pending: the lighting subsystem replaces this interim header and its
// placeholders.
#pragma once

// Deletes the lightmap textures and the fullbright texture.
void deletelightmaptextures();
// Re-applies the lightmaps after a load or a display change.
void applylightmaps();
