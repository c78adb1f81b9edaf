// Occlusion query pools and box queries on a real GL.
#include "gl/glcontext.h"

#include <unistd.h>

#include <set>
#include <vector>

#include "gl/glemu.h"
#include "gl/shader.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "gl/mapshaders.h"

namespace
{
    struct Queries : testing::Test
    {
        int savedfrags = 0, savedwait = 0, savedfog = 0;
        mat4f savedcamproj;

        void SetUp() override
        {
            REQUIRE_GL();
            savedfrags = oqfrags;
            savedwait = oqwait;
            savedfog = fog;
            savedcamproj = camprojmatrix;
            deleteallqueries();
        }

        void TearDown() override
        {
            deleteallqueries();
            deletebbquerybuffers();
            oqfrags = savedfrags;
            oqwait = savedwait;
            fog = savedfog;
            camprojmatrix = savedcamproj;
            visiblevas = nullptr;
        }
    };
}

// More arrays in view than a pool holds: the first 2048 get queries, the
// rest none; the next frame's pool is separate, and the pool after that
// reuses the same GL objects with their owners cleared.
TEST_F(Queries, poolscapandrecycle)
{
    std::vector<vertexarray *> arrays;
    growarray<vertexarray *> list;
    for(int i = 0; i < 3000; i++)
    {
        vertexarray *va = new vertexarray;
        va->origin = ivec3((i % 64) * 16, (i / 64) * 16, 0);
        va->size = 16;
        va->boundsmin = va->origin;
        va->boundsmax = va->origin + ivec3(16, 16, 16);
        va->opaqueranges = 1;
        arrays.push_back(va);
        list.add(va);
    }
    // Planes that see everything.
    camprojmatrix = mat4f(vec4f(0, 0, 0, 0), vec4f(0, 0, 0, 0), vec4f(0, 0, 0, 0), vec4f(0, 0, 0, 0));
    fog = 1000000;
    clearvisiblebuckets();
    calcfrustumplanes();
    classifyvertexarrays(list, true);
    sortvisiblearrays();

    flipquerypools();
    int given = 0, refused = 0;
    std::set<GLuint> ids;
    for(vertexarray *va = visiblevas; va; va = va->next)
    {
        va->query = newquery(va);
        if(va->query)
        {
            EXPECT_EQ(va->query->owner, va);
            EXPECT_EQ(va->query->fragments, -1);
            ids.insert(va->query->id);
            given++;
        }
        else refused++;
    }
    EXPECT_EQ(given, maxqueries);
    EXPECT_EQ(refused, 3000 - maxqueries);
    EXPECT_EQ(queriesthisframe(), maxqueries);
    EXPECT_EQ(ids.size(), size_t(maxqueries));
    EXPECT_EQ(ids.count(0u), 0u);

    // Next frame: the other pool, while last frame's records keep their owners.
    occlusionquery *kept = arrays[0]->query ? arrays[0]->query : visiblevas->query;
    void *keptowner = kept->owner;
    flipquerypools();
    EXPECT_EQ(queriesthisframe(), 0);
    occlusionquery *other = newquery(arrays[1]);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(ids.count(other->id), 0u);
    EXPECT_EQ(kept->owner, keptowner);

    // The frame after: the first pool again, owners cleared, objects reused.
    flipquerypools();
    EXPECT_EQ(queriesthisframe(), 0);
    EXPECT_EQ(kept->owner, nullptr);
    occlusionquery *again = newquery(arrays[2]);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ids.count(again->id), 1u);

    // Rebuilding the arrays forgets every owner of both pools.
    forgetqueryowners();
    EXPECT_EQ(other->owner, nullptr);
    EXPECT_EQ(again->owner, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    for(vertexarray *va : arrays) delete va;
}

// Box queries: a box in view passes samples, one behind the depth buffer
// none; the masks are off while querying and back on after; `oqfrags` 0
// never calls a query hidden.
TEST_F(Queries, boxqueriescountsamples)
{
    ASSERT_EQ(chdir(GLIMMERHAVN_SOURCE), 0);
    initargidents();
    if(!shadersloaded) loadshaders();
    ASSERT_TRUE(shadersloaded);
    readymapshaders();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, gltest::width, gltest::height);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);

    // Clip space is world space: the box covers the screen's lower-left quarter.
    projmatrix = mat4f();
    viewmatrix = mat4f();
    setcameramatrices(false, false);

    oqfrags = 8;
    oqwait = 1;
    flipquerypools();
    int tris = othertris;
    startbbqueries(true);
    GLboolean depthwrite = GL_TRUE, colour[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthwrite);
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    EXPECT_FALSE(depthwrite);
    EXPECT_FALSE(colour[0] || colour[1] || colour[2] || colour[3]);

    occlusionquery *seen = newquery(&tris);
    ASSERT_NE(seen, nullptr);
    glBeginQuery(GL_SAMPLES_PASSED, seen->id);
    drawbbquery(ivec3(-1, -1, 0), ivec3(1, 1, 0));
    glEndQuery(GL_SAMPLES_PASSED);

    // Behind everything: the depth buffer cleared to the nearest depth.
    stopbbqueries(true);
    glClearDepth(0);
    glClear(GL_DEPTH_BUFFER_BIT);
    startbbqueries(true);
    occlusionquery *hidden = newquery(&tris);
    ASSERT_NE(hidden, nullptr);
    glBeginQuery(GL_SAMPLES_PASSED, hidden->id);
    drawbbquery(ivec3(-1, -1, 0), ivec3(1, 1, 0));
    glEndQuery(GL_SAMPLES_PASSED);
    stopbbqueries(true);

    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthwrite);
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    EXPECT_TRUE(depthwrite);
    EXPECT_TRUE(colour[0] && colour[1] && colour[2] && colour[3]);
    EXPECT_EQ(enabledattribs, 0);
    EXPECT_EQ(othertris, tris + 16);

    EXPECT_FALSE(seen->isoccluded());
    // Both faces of the flat box over a quarter of the screen.
    EXPECT_EQ(seen->fragments, 2 * (gltest::width / 2) * (gltest::height / 2));
    EXPECT_TRUE(hidden->isoccluded());
    EXPECT_EQ(hidden->fragments, 0);
    oqfrags = 0;
    EXPECT_FALSE(hidden->isoccluded());

    // Nothing was drawn into the colour buffer.
    unsigned char p[4];
    gltest::readpixel(gltest::width / 4, gltest::height / 4, p);
    EXPECT_EQ(p[0] + p[1] + p[2], 0);

    // The GL reset empties both pools.
    deleteallqueries();
    EXPECT_EQ(queriesthisframe(), 0);
    glClearDepth(1);
    glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
