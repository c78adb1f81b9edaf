// What the model GL tests start from: script arguments, a stand-in for the
// missing-texture image, the shaders of data/glsl.cfg loaded from the
// source tree (once per program), and the state a model is drawn in.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "../gl/glcontext.h"
#include "gl/gl_local.h"
#include "render/camera.h"
#include "script/script.h"

inline void startmodelshaders()
{
    initargidents();
    static gltexture fallback;
    if(!notexture)
    {
        fallback.name = "<notexture>";
        notexture = &fallback;
    }
    if(!shadersloaded)
    {
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
        ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
        loadshaders();
        ASSERT_EQ(chdir(cwd), 0);
    }
}

// The camera matrix, no fog, the whole window, a depth test and a black
// clear colour.
inline void drawstate(const mat4f &camera)
{
    camprojmatrix = camera;
    GLOBALPARAMF(fogplane, 0, 0, 0, 0);
    setfogparams(0, 1000000);
    setfogcolor(vec3f(0, 0, 0));
    glViewport(0, 0, gltest::width, gltest::height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClearColor(0, 0, 0, 1);
}
