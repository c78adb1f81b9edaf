// Skeletal mesh groups on a real GL context: a generated posed strip skinned
// on the graphics card (weights and bone indices as attributes, bone
// transforms as uniforms) gives the same picture as the same pose skinned on
// the processor and drawn unskinned.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gl/gl.h"
#include "gl/glcontext.h"
#include "gl/shader.h"
#include "models/modelrender.h"
#include "shell/clock.h"
#include "skelfixtures.h"

namespace {

// Positions scaled into the view; the colour shows the normal, so that both
// are compared.
const char *const plainvs =
    "attribute vec4 vvertex;\n"
    "attribute vec3 vnormal;\n"
    "varying vec3 nrm;\n"
    "void main(void) {\n"
    "    gl_Position = vec4(vvertex.xy * 0.12, 0.0, 1.0);\n"
    "    nrm = vnormal;\n"
    "}\n";

// Dual-quaternion skinning: the weighted transforms are summed with the
// sign of each turned to the first one's hemisphere, normalised, and applied.
const char *const skinvs =
    "//:uniform animdata\n"
    "attribute vec4 vvertex;\n"
    "attribute vec3 vnormal;\n"
    "attribute vec4 vboneweight;\n"
    "attribute vec4 vboneindex;\n"
    "uniform vec4 animdata[192];\n"
    "varying vec3 nrm;\n"
    "void main(void) {\n"
    "    int i0 = int(vboneindex.x), i1 = int(vboneindex.y), i2 = int(vboneindex.z), i3 = int(vboneindex.w);\n"
    "    vec4 r = animdata[i0] * vboneweight.x, d = animdata[i0 + 1] * vboneweight.x;\n"
    "    float w1 = dot(r, animdata[i1]) < 0.0 ? -vboneweight.y : vboneweight.y;\n"
    "    r += animdata[i1] * w1; d += animdata[i1 + 1] * w1;\n"
    "    float w2 = dot(r, animdata[i2]) < 0.0 ? -vboneweight.z : vboneweight.z;\n"
    "    r += animdata[i2] * w2; d += animdata[i2 + 1] * w2;\n"
    "    float w3 = dot(r, animdata[i3]) < 0.0 ? -vboneweight.w : vboneweight.w;\n"
    "    r += animdata[i3] * w3; d += animdata[i3 + 1] * w3;\n"
    "    float len = length(r);\n"
    "    r /= len; d /= len;\n"
    "    vec3 p = vvertex.xyz + 2.0 * cross(r.xyz, cross(r.xyz, vvertex.xyz) + r.w * vvertex.xyz);\n"
    "    p += 2.0 * (r.w * d.xyz - d.w * r.xyz + cross(r.xyz, d.xyz));\n"
    "    nrm = vnormal + 2.0 * cross(r.xyz, cross(r.xyz, vnormal) + r.w * vnormal);\n"
    "    gl_Position = vec4(p.xy * 0.12, 0.0, 1.0);\n"
    "}\n";

const char *const colourfs =
    "varying vec3 nrm;\n"
    "void main(void) {\n"
    "    gl_FragColor = vec4(normalize(nrm) * 0.5 + 0.5, 1.0);\n"
    "}\n";

std::vector<unsigned char> drawgroup(skelmodel::skelmeshgroup &g, skelmodel::skelpart &p, shaderprogram *s)
{
    glViewport(0, 0, gltest::width, gltest::height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    partanimstate as[maxanimparts];
    gamemillis++;
    g.skel->cleanup(true);
    g.skel->findposecache(as, &p, 0, vec3f(0, 1, 0), vec3f(1, 0, 0));  // makes the skinning choice
    skelmodel::skindraw sd = g.updateskin(as, 0, vec3f(0, 1, 0), vec3f(1, 0, 0), &p, false);
    g.bindvbo(as, *sd.buffer, sd.pose);
    bindshader(s);
    if(g.skel->gpuskinning) g.uploadbones(*sd.pose, sd.blend);
    for(animmodel::mesh *m : g.meshes) g.drawmesh(*static_cast<skelmodel::skelmesh *>(m));
    unbindvertexbuffers();
    std::vector<unsigned char> pixels(size_t(gltest::width) * gltest::height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, gltest::width, gltest::height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace

TEST(SkinningGL, GraphicsCardSkinsAsTheProcessorDoes)
{
    REQUIRE_GL();
    int savedgpu = gpuskel, savedvs = maxvsuniforms, savedmillis = gamemillis;
    shaderprogram *plain = createshader(0, "skeltest_plain", plainvs, colourfs, nullptr, 0);
    shaderprogram *skinned = createshader(0, "skeltest_skinned", skinvs, colourfs, nullptr, 0);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(skinned, nullptr);
    if(skinned->uniformdecls.empty() || skinned->uniformdecls[0].location < 0)
    {
        // The bone array's location, as the shader definitions would record it.
        if(skinned->uniformdecls.empty())
        {
            uniformdecl &u = skinned->uniformdecls.add();
            u.name = internparamname("animdata");
            u.blockname = nullptr;
            u.version = -1;
            u.data = nullptr;
        }
        skinned->uniformdecls[0].location = glGetUniformLocation(skinned->program, "animdata");
    }
    ASSERT_GE(skinned->uniformdecls[0].location, 0);

    skelmodel::skelmeshgroup g;
    g.shareskeleton(nullptr);
    skelfixture fx;
    buildskelstrip(g, fx);
    skelmodel::skelpart p(nullptr, 0);
    p.meshes = &g;
    p.initanimparts();
    p.loaded();

    // The processor's picture.
    gpuskel = 0;
    std::vector<unsigned char> cpu = drawgroup(g, p, plain);
    ASSERT_FALSE(g.skel->gpuskinning);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The budget of transforms (driver limit less the reserve, halved) less
    // the 4 skin bones decides how many combinations get a blended transform
    // of their own: none, those with four weights, or all with several.
    struct budget
    {
        int vsuniforms;
        int weightsused;
    };
    const int *counts = g.blendcounts;
    ASSERT_GT(counts[3], 0);
    ASSERT_GT(counts[2], 0);
    const int reserved = reservevpparams + 10;
    const budget cases[] = {{reserved + 2 * 4, 4}, {reserved + 2 * (4 + counts[3]), 3},
                            {reserved + 2 * (4 + counts[3] + counts[2] + counts[1]), 1}};
    gpuskel = 1;
    for(const budget &c : cases)
    {
        SCOPED_TRACE(c.vsuniforms);
        maxvsuniforms = c.vsuniforms;
        std::vector<unsigned char> gpu = drawgroup(g, p, skinned);
        ASSERT_TRUE(g.skel->gpuskinning);
        EXPECT_EQ(g.weightsused, c.weightsused);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        picturediff d(cpu, gpu);
        EXPECT_GT(d.covered, 3000);
        EXPECT_EQ(d.differing, 0) << "largest difference " << d.maxdiff;
    }

    // The posed picture is not the bind pose's: the bind-pose frame drawn the
    // same way covers other pixels.
    skeleton &s = *g.skel;
    for(int i = 0; i < 4; i++) s.frame(0, i) = dualquatf();
    gpuskel = 0;
    std::vector<unsigned char> bind = drawgroup(g, p, plain);
    int moved = 0;
    for(size_t i = 0; i < cpu.size(); i += 4) if((cpu[i] != 0) != (bind[i] != 0)) moved++;
    EXPECT_GT(moved, 1000);

    g.cleanup();
    gpuskel = savedgpu;
    maxvsuniforms = savedvs;
    gamemillis = savedmillis;
}
