// Post effects: script-defined full-screen passes run over the finished
// frame, after the world and before the 3D GUIs and the HUD.
//
// Each pass reads up to ten numbered binds (bind 0 starts as a copy of the
// screen), draws into a pooled texture of the screen size shifted right by
// its scale, or into the screen for the last pass, and keeps its output
// under a bind number. Pooled textures are reused as soon as no bind holds
// them. Main thread only.
#pragma once

#include "gl/glfuncs.h"
#include "shared/containers.h"

struct shaderprogram;

struct postfxpass
{
    shaderprogram *shader = nullptr;
    float params[4] = {0, 0, 0, 0};
    int inputs = 1, freeinputs = 1;   // bits 0..9: bind numbers
    int outputbind = 0;               // 0..9
    int outputscale = 0;              // 0..postfxmaxscale
};

struct postfxtex
{
    GLuint id = 0;
    int scale = 0;
    int user = -1;                    // bind number holding it, -1 free
};

enum { postfxbinds = 10, postfxmaxscale = 12 };

extern growarray<postfxpass> postfxpasses;
extern growarray<postfxtex> postfxtexs;
extern GLuint postfxfb;
extern int postfxw, postfxh;

// The input text of `addpostfx`: digits name binds, "+" stops and "-"
// restarts adding them to the freed set too; empty means {0} and {0}.
void parsepostfxinputs(const char *text, int &inputs, int &freeinputs);
// Appends a pass; false (with the error for an unknown name) when the name is
// empty or names no shader. Bind and scale are clamped.
bool addpostfxpass(const char *name, int outputbind, int outputscale, int inputs, int freeinputs, const float *params);
void clearpostfx();
// Index of a free pooled texture of that scale, made when there is none.
int allocatepostfxtexture(int scale);
// Releases the pooled textures (all of them when `fullclean` is set, the
// framebuffer too); the passes are kept. Called by the shader teardown.
void cleanuppostfx(bool fullclean);
// Runs the chain; nothing without passes.
void renderpostfx();
