// A hidden window with a GL 3.3 core context for the benchmarks that draw:
// the GL core's capabilities and state are set up, the screen size is the
// drawable's. False when no display or context is available.
#pragma once

#include <SDL.h>

#include "gl/gl.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "script/script.h"
#include "shared/files.h"
#include "shell/window.h"
#include "world/mapfile.h"

inline bool openbenchwindow(const char *title, int w, int h)
{
    if(SDL_Init(SDL_INIT_VIDEO) < 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window *window = SDL_CreateWindow(title, 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if(!window || !SDL_GL_CreateContext(window)) return false;
    SDL_GL_GetDrawableSize(window, &screenw, &screenh);
    checkglcaps();
    initglstate();
    return true;
}

// The window, the script's idents, the core texture and the shaders, then a
// test world of tests/data read: what the benchmarks that draw a map need.
inline bool openbenchmap(const char *title, int w, int h, const char *map)
{
    if(!openbenchwindow(title, w, h)) return false;
    initargidents();
    notexture = loadtexture("packages/textures/notexture.png", 0, true, false);
    loadshaders();
    if(!shadersloaded || !notexture) return false;
    registerpackagefolder("tests/data");
    return readmapfile(map);
}
