// The mask of a water reflection, drawn before the scene is drawn into the
// reflection, leaves no immediate-mode state behind: the scene's models bind
// index buffers of their own, and a later mask that took the quad indices as
// still bound drew through no index buffer at all (a crash in the driver).
#include <gtest/gtest.h>

#include "effects/liquids.h"
#include "effects/matsurfs.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "ui/hudcanvas.h"
#include "world/octree.h"

TEST(reflectionmask, leavesnoquadindicesbound)
{
    ASSERT_TRUE(hudcanvas::start()) << "no GL frame or font: " << SDL_GetError();
    if(!shadersloaded) loadshaders();
    ASSERT_TRUE(shadersloaded);
    hudcanvas::begin();
    materialsurface top{};
    top.origin = ivec3(0, 0, 512);
    top.usize = top.vsize = 64;
    top.material = matwater;
    top.orient = 5;
    waterreflection r;
    r.material = matwater;
    r.height = 512;
    r.surfaces.add(&top);
    // The mask drawn, then (as a model would) another index buffer bound and
    // let go, and the mask again: filled and depth only.
    for(bool fill : {false, true, false})
    {
        SCOPED_TRACE(fill ? "filled" : "depth only");
        maskreflection(r, 0.1f, true, fill);
        EXPECT_FALSE(quadindicesbound);
        EXPECT_EQ(enabledattribs, 0);
        GLuint other = 0;
        glGenBuffers(1, &other);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, other);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &other);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
