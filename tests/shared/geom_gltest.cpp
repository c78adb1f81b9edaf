// The projections and rotations checked against the GL driver's own
// fixed-function matrices, read back from a hidden window's context.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <cmath>

#include "shared/geom.h"

namespace {

// Owns one hidden window and context for the whole suite. Each test builds a matrix with our code,
// has driver() build the same one through GL calls, and passes both to expectsame().
class GeomGL : public testing::Test
{
protected:
    static SDL_Window *window;
    static SDL_GLContext context;

    static void SetUpTestSuite()
    {
        // Failures are not reported here. They leave the context null, and SetUp then fails each
        // test with the SDL error.
        if(SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return;
        // Must be set before the window is created. The matrix stack the tests read back exists
        // only in the compatibility profile.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        window = SDL_CreateWindow("geom", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if(window) context = SDL_GL_CreateContext(window);
    }

    static void TearDownTestSuite()
    {
        // The context goes before the window it was made for. The null checks cover a setup that
        // stopped halfway.
        if(context) SDL_GL_DeleteContext(context);
        if(window) SDL_DestroyWindow(window);
        context = nullptr;
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void SetUp() override
    {
        ASSERT_TRUE(context) << "no GL context: " << SDL_GetError();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // The driver's current modelview matrix after `build` ran on it.
    template<class F> mat4f driver(F build)
    {
        // Clears what the previous case left, as GL calls multiply onto the current matrix.
        glLoadIdentity();
        build();
        mat4f m;
        // GL writes 16 floats column by column, so the comparison also holds mat4f to that layout.
        glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return m;
    }

    static void expectsame(const mat4f &ours, const mat4f &gl)
    {
        for(int i = 0; i < 16; i++)
        {
            float want = gl.data()[i];
            // The tolerance is absolute up to 1 and relative above it: an element of 1000 may
            // differ by 0.002, one of 0.5 by 0.000002.
            EXPECT_NEAR(ours.data()[i], want, 2e-6f * std::fmax(1.0f, std::fabs(want))) << "element " << i;
        }
    }
};

SDL_Window *GeomGL::window = nullptr;
SDL_GLContext GeomGL::context = nullptr;

} // namespace

TEST_F(GeomGL, OrthoEqualsGlOrtho)
{
    // The HUD, the 2D GUI, the minimap and an off-centre box.
    const double cases[][6] = {
        {0, 1280, 720, 0, -1, 1}, {0, 1, 1, 0, -1, 1}, {-512, 512, -512, 512, 0, 1025}, {-3, 5.5, 1, 9, 2, 40}};
    for(const auto &c : cases)
    {
        mat4f ours;
        ours.ortho(c[0], c[1], c[2], c[3], c[4], c[5]);
        expectsame(ours, driver([&] { glOrtho(c[0], c[1], c[2], c[3], c[4], c[5]); }));
    }
}

TEST_F(GeomGL, PerspectiveEqualsGlFrustum)
{
    const float cases[][4] = {{90, 16.0f / 9, 0.54f, 4096}, {100, 4.0f / 3, 0.01f, 1e5f}, {30, 1, 2, 50}, {65, 0.5f, 0.3f, 8192}};
    for(const auto &c : cases)
    {
        mat4f ours;
        ours.perspective(c[0], c[1], c[2], c[3]);
        // glFrustum wants the near plane's half sizes. For 90 degrees, 16:9 and near 0.54, the
        // half angle is 45 degrees, so y is 0.54 and x is 0.96.
        double y = c[2] * std::tan(c[0] * 3.14159265358979323846 / 360), x = y * c[1];
        expectsame(ours, driver([&] { glFrustum(-x, x, -y, y, c[2], c[3]); }));
    }
}

TEST_F(GeomGL, RotationsAndTranslationsEqualTheDriver)
{
    const float axes[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.48f, -0.6f, 0.64f}};
    for(const auto &ax : axes)
    {
        // The axes have unit length because glRotatef normalises its axis itself, which would
        // otherwise give the two sides different input.
        vec3f axis(ax[0], ax[1], ax[2]);
        for(float degrees : {-170.0f, -33.0f, 12.5f, 90.0f, 179.0f})
        {
            mat4f ours(mat3f().rotationabout(degrees * 3.14159265f / 180, axis), vec3f());
            expectsame(ours, driver([&] { glRotatef(degrees, ax[0], ax[1], ax[2]); }));
        }
    }

    // Each helper multiplies on the right, as the fixed-function calls do.
    mat4f base;
    // A base other than the identity is needed here, since on the identity a multiplication from
    // the wrong side would give the same result.
    base.perspective(75, 1.5f, 0.5f, 1000);
    // Loads the base on the driver first, so the GL call that follows multiplies onto it just as
    // the helper does onto m.
    auto withbase = [&](auto then) { return driver([&] { glMultMatrixf(base.data()); then(); }); };
    mat4f m = base;
    matrixrotatex(m, 0.3f);
    expectsame(m, withbase([] { glRotatef(0.3f * 180 / 3.14159265f, 1, 0, 0); }));
    m = base;
    matrixrotatey(m, -1.2f);
    expectsame(m, withbase([] { glRotatef(-1.2f * 180 / 3.14159265f, 0, 1, 0); }));
    m = base;
    matrixrotatez(m, 2.5f);
    expectsame(m, withbase([] { glRotatef(2.5f * 180 / 3.14159265f, 0, 0, 1); }));
    m = base;
    matrixtranslate(m, vec3f(3, -4, 5));
    expectsame(m, withbase([] { glTranslatef(3, -4, 5); }));

    mat4f other(mat3f().rotationabout(0.9f, vec3f(0, 0.6f, 0.8f)), vec3f(7, 8, 9)), prod;
    matrixmul(prod, base, other);
    expectsame(prod, withbase([&] { glMultMatrixf(other.data()); }));
}
