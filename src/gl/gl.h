// GL core: what the context can do, the immediate-mode layer and the shaders.
//
// Once the window and its context exist, `checkglcaps` reads the context's
// version and extensions, loads the entry points beyond GL 1.1 and records what
// the context can do in capability flags, limits and vendor work-around
// settings. No other code asks GL about versions or extensions: drawing code
// branches on `glversion`, the `has*` flags and the work-arounds only.
// `initglstate` then puts GL into its default state and builds the three
// built-in shaders that loading screens need before "data/glsl.cfg" has run.
//
// A GL reset (the shell recreates the context) runs the clean-up functions
// below before the old context goes and `initglstate`/`reloadshaders` after
// the new one exists; `checkglcaps` runs once per process.
//
// The immediate-mode layer (gl/glemu.h) streams small changing geometry; the
// shader system (gl/shader.h) keeps every shader by name; the texture slots
// (gl/slots.h) are the map's palette. Everything here is
// main-thread only.
#pragma once

#include "gl/glfuncs.h"

// Version numbers: GL as major*100 + minor*10 (3.3 -> 330), GLSL as
// major*100 + minor (1.20 -> 120). 0 until `checkglcaps` ran.
extern int glversion, glslversion;
// 1 when the context was requested for a GL version below 3.1 (set by the
// window code).
extern int glcompat;

// Capability flags, 0 until `checkglcaps` sets them.
extern bool hastexturefloat, hastexturerg, hasfbo, hasfbb, hasds, hasubo, hastsw,
    hass3tc, haslatc, hasrgtc, hasaf;

// Hardware limits: maximum texture and cube-map sizes, maximum anisotropy (0
// without anisotropic filtering).
extern int hwtexsize, hwcubetexsize, hwmaxaniso;
// The texture compression hint setting (0 fastest, 1 nicest, -1 don't care),
// and the call that hands it to GL.
extern int texcompressquality;
void applytexcompresshint();

// Vendor work-arounds and tuning read by the renderer, effects and textures.
extern int ati_skybox_bug, ati_minmax_bug, ati_cubemap_bug, intel_vertexarray_bug,
    intel_mapbufferrange_bug, mesa_swap_bug, minimizetcusage, useubo, usetexcompress,
    rtscissor, blurtile, rtsharefb, dbgexts;

// Shader limits: vertex uniform vectors the model renderer leaves for other
// uniforms; the context's uniform vectors per stage and varying floats (the
// last only below GL 3.0).
extern int reservevpparams, maxvsuniforms, maxfsuniforms, maxvaryings;

// Call once right after the context exists. Ends the program with a fatal
// error when the context lacks GL 2.0, GLSL 1.20 or framebuffer objects.
void checkglcaps();

// True when the context advertises the named extension.
bool hasglext(const char *name);

// Call after `checkglcaps` at start and after every GL reset: default GL
// state, the immediate-mode layer, shader limits and the built-in shaders.
// Ends the program when the built-in shaders cannot be built.
void initglstate();

// The viewport covering the whole drawable area.
void setfullviewport();

#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/image.h"
#include "gl/texture.h"
#include "gl/slots.h"
