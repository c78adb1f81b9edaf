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
#include "models/modelrender_pending.h"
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

// A strip along x over three chained bones, its vertices weighted by one,
// two, three or four bones as they cross from one bone to the next.
void buildstrip(skelmodel::skelmeshgroup &g, skelfixture &fx)
{
    skeleton &s = *g.skel;
    s.setbones(4);
    for(int i = 0; i < 4; i++)
    {
        skelbone &b = s.bones[i];
        b.parent = i - 1;
        b.bindpose = dualquatf(quatf(), vec3f(-4.5f + 3 * i, 0, 0));
        b.invbindpose = b.bindpose;
        b.invbindpose.invert();
    }
    s.linkchildren();
    // One frame: every bone turns about z (and a little about y) at its joint.
    int f = s.addframes(1);
    fx.posed.assign(1, std::vector<dualquatf>(4));
    for(int i = 0; i < 4; i++)
    {
        const skelbone &b = s.bones[i];
        dualquatf bindlocal = b.bindpose;
        if(b.parent >= 0) bindlocal.mul(dualquatf(s.bones[b.parent].invbindpose), b.bindpose);
        dualquatf local;
        local.mul(bindlocal, dualquatf(quatf(vec3f(0.2f, 0.3f, 1).normalize(), 0.35f + 0.1f * i), vec3f(0, 0.1f * i, 0)));
        dualquatf stored = local;
        if(b.parent >= 0) stored.mul(s.bones[b.parent].bindpose, local);
        stored.mul(stored, b.invbindpose);
        s.frame(f, i) = stored;
    }
    std::vector<skelvertspec> verts;
    const int columns = 25;
    for(int c = 0; c < columns; c++)
    {
        float x = -6 + 12.0f * c / (columns - 1);
        int bone = std::min(3, std::max(0, int((x + 6) / 3)));
        float frac = (x + 6) / 3 - bone;
        // Weights that are whole 255ths, as the card receives them.
        auto q = [](float w) { return float(int(w * 255 + 0.5f)) / 255; };
        float w1 = q(frac * 0.5f);
        blendcombo combo;
        switch(c % 4)
        {
            case 0: combo = makecombo({{bone, 1}}); break;
            case 1: combo = bone < 3 && w1 > 0 ? makecombo({{bone, 1 - w1}, {bone + 1, w1}}) : makecombo({{bone, 1}}); break;
            case 2: combo = makecombo({{bone, q(0.6f)}, {(bone + 1) % 4, q(0.2f)}, {(bone + 2) % 4, q(0.2f)}}); break;
            default: combo = makecombo({{bone, q(0.4f)}, {(bone + 1) % 4, q(0.2f)}, {(bone + 2) % 4, q(0.2f)}, {(bone + 3) % 4, q(0.2f)}}); break;
        }
        // Non-increasing weights, as the readers give them.
        for(int a = 0; a < 4; a++)
            for(int b = a + 1; b < 4; b++)
                if(combo.weights[b] > combo.weights[a])
                {
                    std::swap(combo.weights[a], combo.weights[b]);
                    std::swap(combo.bones[a], combo.bones[b]);
                }
        for(float y : {-1.5f, 1.5f})
            verts.push_back({vec3f(x, y, 0), vec3f(0.3f * y, 0.2f, 1).normalize(), combo});
    }
    skelmodel::skelmesh *m = addskelmesh(g, verts);
    m->numtris = 2 * (columns - 1);
    m->tris = new meshtri[size_t(m->numtris)];
    for(int c = 0; c + 1 < columns; c++)
    {
        ushort a = ushort(2 * c), b = ushort(2 * c + 1), d = ushort(2 * c + 2), e = ushort(2 * c + 3);
        m->tris[2 * c] = {{a, d, b}};
        m->tris[2 * c + 1] = {{b, d, e}};
    }
    g.sortblendcombos();
}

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
    buildstrip(g, fx);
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
        int covered = 0, differing = 0, maxdiff = 0;
        for(size_t i = 0; i < cpu.size(); i += 4)
        {
            if(cpu[i] || cpu[i + 1] || cpu[i + 2]) covered++;
            for(int k = 0; k < 3; k++)
            {
                int diff = std::abs(int(cpu[i + k]) - int(gpu[i + k]));
                maxdiff = std::max(maxdiff, diff);
                if(diff > 2) differing++;
            }
        }
        EXPECT_GT(covered, 3000);
        EXPECT_EQ(differing, 0) << "largest difference " << maxdiff;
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
