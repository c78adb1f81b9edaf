// An off-screen 1280x720 frame for the text and console GL tests: the HUD
// space set up as the HUD does it, the default font from data/font.cfg, pixel
// reads, PNG screenshots and OCR with tesseract.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl/glcontext.h"
#include "gl/gl.h"
#include "gl/texture.h"
#include "render/hud.h"
#include "script/script.h"
#include "testfiles.h"
#include "ui/font.h"

namespace hudcanvas
{
    enum { width = 1280, height = 720 };
    inline GLuint fbo = 0, colourbuffer = 0;

    inline bool hastesseract() { return toolforcheck("tesseract"); }

    // The window and context, the off-screen frame and the default font, once
    // per test program. False when any of it is missing.
    inline bool start()
    {
        static int state = 0;
        if(state) return state > 0;
        state = -1;
        if(!gltest::start() || !hasfbo) return false;
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &colourbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, colourbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourbuffer);
        if(glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
        if(chdir(GLIMMERHAVN_SOURCE)) return false;
        initargidents();
        if(!findfont("default"))
        {
            fontdefinitionsopen = true;
            if(!runscriptfile("data/font.cfg")) return false;
        }
        if(!setfont("default")) return false;
        state = 1;
        return true;
    }

    // Starts a frame: cleared to black, the HUD matrix over width x height
    // HUD units with text scaled by `scale` text units per unit, the hud
    // shader bound with blending on.
    inline void begin(float scale = 1)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        hudmatrix.ortho(0, width, height, 0, -1, 1);
        hudmatrix.a *= scale;
        hudmatrix.b *= scale;
        resethudmatrix();
        glEnable(GL_BLEND);
        bindshader(hudshader);
        flushhudmatrix();
    }

    // Top-down RGBA rows of the frame.
    inline std::vector<unsigned char> pixels()
    {
        std::vector<unsigned char> up(size_t(width) * height * 4), down(up.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
        for(int y = 0; y < height; y++)
            std::copy(&up[size_t(height - 1 - y) * width * 4], &up[size_t(height - y) * width * 4], &down[size_t(y) * width * 4]);
        return down;
    }

    // Pixels in the rectangle whose colour is within `tolerance` of (r, g, b);
    // a negative r counts every pixel brighter than black.
    inline int countcolour(const std::vector<unsigned char> &p, int x1, int y1, int x2, int y2, int r, int g, int b, int tolerance = 2)
    {
        int n = 0;
        for(int y = maximum(y1, 0); y < minimum(y2, int(height)); y++)
            for(int x = maximum(x1, 0); x < minimum(x2, int(width)); x++)
            {
                const unsigned char *q = &p[(size_t(y) * width + x) * 4];
                if(r < 0) { if(q[0] > 8 || q[1] > 8 || q[2] > 8) n++; continue; }
                if(abs(q[0] - r) <= tolerance && abs(q[1] - g) <= tolerance && abs(q[2] - b) <= tolerance) n++;
            }
        return n;
    }
    inline int countlit(const std::vector<unsigned char> &p, int x1 = 0, int y1 = 0, int x2 = width, int y2 = height)
    {
        return countcolour(p, x1, y1, x2, y2, -1, 0, 0);
    }

    // Writes the frame as a PNG and returns what tesseract reads in it (the
    // PNG stays in the temporary folder when KEEPSHOTS is set). `convert`,
    // ImageMagick operations such as "-resize 200%", changes the PNG first.
    inline std::string ocr(const std::string &name, const std::string &convert = "")
    {
        std::vector<unsigned char> p = pixels();
        // Blending leaves the frame's alpha below 1 around glyphs; the
        // picture on screen is the colour alone.
        for(size_t i = 3; i < p.size(); i += 4) p[i] = 255;
        std::string path = testing::TempDir() + name + "_" + std::to_string(getpid()) + ".png";
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(p.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888);
        if(!s) return "";
        int saved = IMG_SavePNG(s, path.c_str());
        SDL_FreeSurface(s);
        if(saved) return "";
        if(!convert.empty() && system(("convert '" + path + "' " + convert + " '" + path + "'").c_str())) return "";
        std::string out = commandoutput("OMP_THREAD_LIMIT=1 tesseract " + path + " stdout --psm 6 2>/dev/null");
        if(!getenv("KEEPSHOTS")) remove(path.c_str());
        return out;
    }
}

#define REQUIRE_CANVAS() ASSERT_TRUE(hudcanvas::start()) << "no GL frame or font: " << SDL_GetError()
