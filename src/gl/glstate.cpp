// The default GL state and the built-in shaders loading screens draw with.
#include "gl/gl_local.h"

#include "shared/channel.h"
#include "shared/runtime.h"

namespace
{
    // Passes positions through untransformed, so it needs no uniform to be set.
    const char *const nullvs =
        "attribute vec4 vvertex;\n"
        "void main(void) {\n"
        "    gl_Position = vvertex;\n"
        "}\n";
    // Magenta with zero alpha, drawn without any texture.
    const char *const nullfs =
        "void main(void) {\n"
        "    gl_FragColor = vec4(1.0, 0.0, 1.0, 0.0);\n"
        "}\n";
    // The attribute names must match the table in glemu.cpp, which ties each name to its slot.
    const char *const hudvs =
        "attribute vec4 vvertex, vcolor;\n"
        "attribute vec2 vtexcoord0;\n"
        "uniform mat4 hudmatrix;\n"
        "varying vec2 texcoord0;\n"
        "varying vec4 color;\n"
        "void main(void) {\n"
        "    gl_Position = hudmatrix * vvertex;\n"
        "    texcoord0 = vtexcoord0;\n"
        "    color = vcolor;\n"
        "}\n";
    const char *const hudfs =
        "varying vec2 texcoord0;\n"
        "varying vec4 color;\n"
        "uniform sampler2D tex0;\n"
        "void main(void) {\n"
        "    gl_FragColor = color * texture2D(tex0, texcoord0);\n"
        "}\n";
    // The same transform without texture coordinates, so a format of position and colour is
    // enough.
    const char *const hudnotexturevs =
        "attribute vec4 vvertex, vcolor;\n"
        "uniform mat4 hudmatrix;\n"
        "varying vec4 color;\n"
        "void main(void) {\n"
        "    gl_Position = hudmatrix * vvertex;\n"
        "    color = vcolor;\n"
        "}\n";
    const char *const hudnotexturefs =
        "varying vec4 color;\n"
        "void main(void) {\n"
        "    gl_FragColor = color;\n"
        "}\n";
}

void setfullviewport()
{
    glViewport(0, 0, screenw, screenh);
}

// Needs a current context with `glversion` already known, since both the immediate-mode set-up and
// the limits below depend on it. Depth function and cull face are set while their tests are off,
// so code that enables a test finds them ready.
void initglstate()
{
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LINE_SMOOTH);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_CULL_FACE);

    setupimmediate();

    // Cleared before each query, so a query that GL rejects leaves a limit of 0 rather than a
    // stale value.
    GLint val = 0;
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &val);
    // GL counts single components and the limit is kept in four-component vectors: 4096 components
    // give 1024.
    maxvsuniforms = val / 4;
    val = 0;
    glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, &val);
    maxfsuniforms = val / 4;
    if(glversion < 300)
    {
        val = 0;
        glGetIntegerv(GL_MAX_VARYING_FLOATS, &val);
        maxvaryings = val;
    }

    // Raised just around the built-in shaders and lowered before the check, so shaders created
    // later do not count as standard ones.
    standardshaderloading = true;
    nullshader = createshader(0, "<init>null", nullvs, nullfs, nullptr, 0);
    hudshader = createshader(0, "<init>hud", hudvs, hudfs, nullptr, 0);
    hudnotextureshader = createshader(0, "<init>hudnotexture", hudnotexturevs, hudnotexturefs, nullptr, 0);
    standardshaderloading = false;
    if(!nullshader || !hudshader || !hudnotextureshader) fatalerror("failed to setup shaders");
    // Gives the dummy slot a valid shader, which is possible only after the check above has
    // passed.
    dummyslot.shader = nullshader;

    if(usetexcompress) applytexcompresshint();

    setfullviewport();
}
