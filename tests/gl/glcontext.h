// A window and GL context for the GL tests, made the way the game makes its
// own: 3.3 core first, then older versions down to a 2.0 compatibility context.
// Run under a virtual display; with MESA_GL_VERSION_OVERRIDE=2.1 and
// MESA_GLSL_VERSION_OVERRIDE=120 Mesa refuses the 3.x requests and the tests
// get a real 2.1 context.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gl/gl.h"
#include "shell/window.h"

namespace gltest
{
    inline SDL_Window *window = nullptr;
    inline SDL_GLContext context = nullptr;
    inline bool started = false;
    enum { width = 320, height = 240 };

    // True when the environment asks Mesa for the 2.1 context.
    inline bool legacycontext()
    {
        const char *v = getenv("MESA_GL_VERSION_OVERRIDE");
        return v && !strncmp(v, "2.", 2);
    }

    inline bool makecontext()
    {
        static const int versions[][2] = {{3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}};
        for(const auto &v : versions)
        {
            glcompat = v[0] * 10 + v[1] <= 30 ? 1 : 0;
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v[0]);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v[1]);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, v[0] * 10 + v[1] >= 32 ? SDL_GL_CONTEXT_PROFILE_CORE : 0);
            context = SDL_GL_CreateContext(window);
            if(context) return true;
        }
        return false;
    }

    // Opens the window once per test program and runs the GL start-up.
    inline bool start()
    {
        if(started) return window && context;
        started = true;
        if(SDL_Init(SDL_INIT_VIDEO) < 0) return false;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("gltest", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if(!window || !makecontext()) return false;
        SDL_GL_GetDrawableSize(window, &screenw, &screenh);
        checkglcaps();
        initglstate();
        return true;
    }

    // A fresh context as the GL reset makes one (the old one is destroyed).
    inline bool recreatecontext()
    {
        SDL_GL_DeleteContext(context);
        context = nullptr;
        return makecontext();
    }

    // The RGBA bytes of one pixel of the back buffer (origin bottom left).
    inline void readpixel(int x, int y, unsigned char out[4])
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
    }

    // Clears to black and covers the viewport with the bound shader: one
    // triangle through the immediate-mode layer.
    inline void drawfullscreen()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        defvertex(2);
        beginprim(GL_TRIANGLES);
        attribf(-1, -1); attribf(3, -1); attribf(-1, 3);
        endimmediate();
        disableattribs();
    }

    // Fills the window with the bound shader and returns the centre pixel.
    inline void drawscreen(unsigned char out[4])
    {
        drawfullscreen();
        readpixel(width / 2, height / 2, out);
    }
}

#define REQUIRE_GL() ASSERT_TRUE(gltest::start()) << "no GL context: " << SDL_GetError()
