// The world in one grey for the renderer's GL tests: a grey texture in the
// first two slots under a one-texel grey lightmap, so whatever a test draws
// on top stands out by colour alone.
#pragma once

#include <cstdlib>
#include <string>

#include "gl/glcontext.h"
#include "lighting/lightmaps.h"
#include "script/script.h"

// `home` holds a packages/m folder; the lightmap texture is returned to be
// handed back to endgreyworld.
inline bool startgreyworld(const std::string &home, GLuint &lmtex)
{
    if(system(("cd '" + home + "' && convert -size 8x8 xc:'rgb(128,128,128)' -depth 8 PNG24:packages/m/grey.png").c_str()))
        return false;
    int old = identflags;
    identflags |= identoverridden;
    runscript("texture c m/grey.png; texture c m/grey.png");
    identflags = old;
    const uchar texel[4] = {128, 128, 128, 255};
    glGenTextures(1, &lmtex);
    glBindTexture(GL_TEXTURE_2D, lmtex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for(int i = 0; i < 3; i++) lightmaptextures[i].id = lmtex;
    return true;
}

inline void endgreyworld(GLuint &lmtex)
{
    for(int i = 0; i < 3; i++) lightmaptextures[i].id = 0;
    glDeleteTextures(1, &lmtex);
    lmtex = 0;
}
