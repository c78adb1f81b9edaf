// Texture services the shell's start-up and GL reset call.
//
// pending: the texture subsystem (image loading, the name-keyed texture table,
// texture slots) replaces this interim header and its placeholders.
#pragma once

#include "shared/containers.h"

// A texture of the name-keyed table: its normalised name and GL object.
struct gltexture
{
    const char *key;   // the texture's name (owned by the table)
    uint id;           // GL texture object, 0 while not loaded
};

// Every texture by name.
extern chainedhash<gltexture> texturetable;

// The texture by name from the table, or loaded and registered; a file that
// cannot be loaded gives `notexture` once that exists (null before).
gltexture *loadtexture(const char *name, int clamp, bool mipit, bool msg);
// The fallback texture "packages/textures/notexture.png".
extern gltexture *notexture;
// Re-creates a texture's GL object from its file after a GL reset.
bool reloadtexture(gltexture &t);
// GL reset: forgets the loaded state of every texture slot, variant slot and
// material slot (their file names stay).
void cleanuptextures();
// Fraction reported by loaders for the progress screen (0..1).
extern float loadprogress;
