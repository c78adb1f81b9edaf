// Internals shared by the GL core's files (and its tests); not for other subsystems.
#pragma once

#include "gl/gl.h"
#include "shared/strings.h"

// Driver classes found in the GL strings.
enum
{
    gldrivermesa = 1 << 0,
    gldriverintel = 1 << 1,
    gldrivernvidia = 1 << 2,
    gldriveramd = 1 << 3
};
// First match wins: Mesa (in renderer or version; also Intel when the renderer
// names Intel), NVIDIA, ATI/AMD, Intel (by vendor).
int classifygldriver(const char *vendor, const char *renderer, const char *version);
// Reads " %u.%u" from a version string; false unless both numbers are there.
bool parseglversion(const char *text, int &major, int &minor);
// Inserts each space-separated name of a GL_EXTENSIONS string once.
void addglexts(const char *list);
void addglext(const char *name);

// Records and uniforms (gl/shader.cpp).
shaderprogram *newshaderrecord(const char *name);
void registeruniform(shaderprogram *s, const char *name, int size, GLenum type);
inline void setsamplerunit(GLuint program, const char *name, int unit)
{
    GLint loc = glGetUniformLocation(program, name);
    if(loc >= 0) glUniform1i(loc, unit);
}

// The textures of a texture slot as the sampler set-up needs them: the texture
// type (0 primary, 1 extra, 2 decal, 3 normal, 4 glow, 5 specular, 6 depth, 7
// environment) and the index of the texture it was merged into (-1 none).
// Returns the count written.
enum { maxslottextures = 16 };
int slottexturetypes(const texslot *slot, int *types, int *combined, int max);

// Reads the "//:attrib" and "//:uniform" declarations of a vertex source
// into the record (gl/shaderdefs.cpp).
void readshaderdecls(shaderprogram *s, const char *vs);

// The version header and prefix parts compiled before a source (gl/shadercompile.cpp).
// Returns the number of parts written to `parts` (at most 8), the source last.
int glslsourceparts(GLenum stage, const char *source, const char **parts);

// Environment maps (gl/cubemaps.cpp): the upload touch of a new cube map that
// `ati_cubemap_bug` asks for; nothing without it.
void touchcubemap(GLuint id);
// Environment maps (gl/envmaps.cpp): the size a face of 1 << size is drawn
// at (within the window and the limits) and the size it is stored at.
void envmaprendersize(int size, int &rendersize, int &texsize);
