// The HUD matrix stack: 64 stored entries, a depth that keeps counting past
// either end, and the "hudmatrix" parameter written on reset, flush and pop.
#include <gtest/gtest.h>

#include "gl/gl.h"
#include "render/hud.h"

namespace
{
    mat4f scaled(float s)
    {
        mat4f m;
        m.a.x = s;
        return m;
    }
    float paramx()
    {
        globalshaderparam *p = findglobalparam("hudmatrix");
        return p ? p->fval[0] : -1;
    }
}

TEST(hudmatrix, stackpairspushesandpopsbeyonditsends)
{
    hudmatrix = scaled(1000);
    resethudmatrix();
    EXPECT_EQ(hudmatrixdepth(), 0);
    EXPECT_FLOAT_EQ(paramx(), 1000);

    // 65 pushes: the 65th stores nothing.
    for(int i = 0; i < 65; i++)
    {
        hudmatrix = scaled(float(i));
        pushhudmatrix();
    }
    EXPECT_EQ(hudmatrixdepth(), 65);
    hudmatrix = scaled(-5);

    // The first pop restores nothing, the other 64 restore in order.
    pophudmatrix(false);
    EXPECT_EQ(hudmatrixdepth(), 64);
    EXPECT_FLOAT_EQ(hudmatrix.a.x, -5);
    for(int i = 63; i >= 0; i--)
    {
        pophudmatrix(false);
        EXPECT_FLOAT_EQ(hudmatrix.a.x, float(i));
        EXPECT_FLOAT_EQ(paramx(), float(i));
    }
    EXPECT_EQ(hudmatrixdepth(), 0);

    // A pop below the bottom only counts; the next push pairs with it.
    pophudmatrix(false);
    EXPECT_EQ(hudmatrixdepth(), -1);
    EXPECT_FLOAT_EQ(hudmatrix.a.x, 0);
    hudmatrix = scaled(7);
    pushhudmatrix();
    EXPECT_EQ(hudmatrixdepth(), 0);
    pushhudmatrix();
    hudmatrix = scaled(8);
    pophudmatrix(false);
    EXPECT_FLOAT_EQ(hudmatrix.a.x, 7);

    hudmatrix = scaled(3);
    flushhudmatrix(false);
    EXPECT_FLOAT_EQ(paramx(), 3);
    resethudmatrix();
    EXPECT_EQ(hudmatrixdepth(), 0);
}
