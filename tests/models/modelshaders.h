// What the model GL tests start from: script arguments, a stand-in for the
// missing-texture image, and the shaders of data/glsl.cfg loaded from the
// source tree (once per program).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include "gl/gl_local.h"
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
