// pending: the lighting subsystem replaces these placeholders; they are weak
// so that a real definition takes precedence. Until lighting is built only
// the six reserved one-colour lightmap textures exist, so that unlit maps
// draw: ambient, bright (grey 128) and dark, each with its flat direction.
#include "lighting/light_pending.h"

#include <SDL.h>

#include "gl/gl.h"
#include "lighting/lightmaps_pending.h"
#include "lighting/maplighting_pending.h"

#define PENDING __attribute__((weak))

PENDING void deletelightmaptextures()
{
    for(int i = 0; i < reservedlightmaps && i < lightmaptextures.length; i++)
    {
        GLuint id = lightmaptextures[i].id;
        if(id && SDL_GL_GetCurrentContext()) glDeleteTextures(1, &id);
        lightmaptextures[i].id = 0;
    }
}

PENDING void applylightmaps()
{
    if(!SDL_GL_GetCurrentContext() || lightmaptextures.length < reservedlightmaps) return;
    const uchar colours[reservedlightmaps][3] = {
        {ambientcolor[0], ambientcolor[1], ambientcolor[2]}, {128, 128, 255},
        {128, 128, 128}, {128, 128, 255},
        {0, 0, 0}, {128, 128, 255},
    };
    for(int i = 0; i < reservedlightmaps; i++)
    {
        if(lightmaptextures[i].id) continue;
        GLuint id = 0;
        glGenTextures(1, &id);
        createtexture(id, 1, 1, colours[i], 0, 1, GL_RGB);
        lightmaptextures[i].id = id;
    }
}

PENDING void computelightat(const vec3f &pos, vec3f &colour, vec3f &dir, bool fast, dynent *t, float minambient)
{
    (void)pos;
    (void)fast;
    (void)t;
    (void)minambient;
    colour = vec3f(1, 1, 1);
    dir = vec3f(0, 0, 1);
}
