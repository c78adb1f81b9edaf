// The fog and camera parameters as a bound program receives them, and mouse
// look from real pointer motion (xdotool under Xvfb) through the event pump.
#include "gl/glcontext.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "gl/shaderdefs.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/input.h"
#include "testfiles.h"
#include "testfiles.h"
#include "world/octree.h"

namespace
{
    typedef void (*getuniformfv)(GLuint, GLint, GLfloat *);

    // The value of a vec4 uniform of a program, read back from GL.
    vec4f uniformof(GLuint program, const char *name)
    {
        static getuniformfv get = (getuniformfv)SDL_GL_GetProcAddress("glGetUniformfv");
        float v[16] = {0};
        GLint loc = glGetUniformLocation(program, name);
        EXPECT_GE(loc, 0) << name;
        if(get && loc >= 0) get(program, loc, v);
        return vec4f(v[0], v[1], v[2], v[3]);
    }

    void expectnear(const vec4f &got, const vec4f &want, float eps, const char *what)
    {
        for(int i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], eps) << what << " component " << i;
    }

    // A program that uses every camera and fog parameter.
    shaderprogram *fogprogram()
    {
        static const char *vs =
            "attribute vec4 vvertex;\n"
            "uniform mat4 camprojmatrix;\n"
            "uniform vec4 fogplane;\n"
            "varying float fogcoord;\n"
            "void main(void) {\n"
            "    gl_Position = camprojmatrix * vvertex;\n"
            "    fogcoord = dot(fogplane, gl_Position);\n"
            "}\n";
        static const char *fs =
            "uniform vec4 fogparams, fogcolor;\n"
            "varying float fogcoord;\n"
            "void main(void) {\n"
            "    float f = clamp(fogcoord * fogparams.x + fogparams.y, 0.0, 1.0);\n"
            "    gl_FragColor = vec4(fogcolor.rgb * (1.0 - f), 1.0);\n"
            "}\n";
        if(!lookupvalidshader("gltest_fog")) defineshader(0, "gltest_fog", vs, fs);
        return lookupvalidshader("gltest_fog");
    }
}

TEST(CameraGL, fogparametersreachtheboundprogram)
{
    REQUIRE_GL();
    initargidents();
    shaderprogram *s = fogprogram();
    ASSERT_NE(s, nullptr);
    // The camera's parameters exist before the program's first flush binds
    // its uniforms, as they do once a frame has been drawn.
    physobj cam;
    cam.pos = vec3f(100, 50, 30);
    cam.yaw = 30;
    physobj *oldcam = curcamera;
    curcamera = &cam;
    projmatrix.perspective(75, 4 / 3.0f, 0.54f, 2048);
    setcameramatrices(true, false);

    // Air at the defaults: start (4000 + 64) / 8 = 508, end 4000.
    runscript("fog 4000; fogcolour 0x8099B3");
    setfog(matair, 1, 0);
    bindshader(s);
    flushshaderparams();
    vec4f air(128 / 255.0f, 153 / 255.0f, 179 / 255.0f, 0);
    expectnear(uniformof(s->program, "fogparams"), vec4f(1 / 3492.0f, 4000 / 3492.0f, 0, 0), 1e-6f, "air fogparams");
    expectnear(uniformof(s->program, "fogcolor"), air, 1e-6f, "air fogcolor");
    float clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    expectnear(vec4f(clear[0], clear[1], clear[2], clear[3]), vec4f(air.xyz(), 1), 1e-3f, "clear colour");

    // Half under water: the weights of colour and distance differ.
    float lb = std::log(1 + 255 * 0.5f) / std::log(256.0f);
    setfog(matwater, 0.5f, matair);
    float start = 508 * (1 - lb), end = 600 * lb + 4000 * (1 - lb);
    flushshaderparams();
    expectnear(uniformof(s->program, "fogparams"), vec4f(1 / (end - start), end / (end - start), 0, 0), 1e-6f, "blended fogparams");
    vec3f water = vec3f(0x14, 0x46, 0x50) / 255.0f;
    expectnear(uniformof(s->program, "fogcolor"), vec4f(water * 0.5f + air.xyz() * 0.5f, 0), 1e-6f, "blended fogcolor");
    EXPECT_FLOAT_EQ(curfogend, end);

    // A map's colour change reaches the next fog set-up; a short fog
    // distance keeps the water's fog no longer than the air's.
    runscript("fogcolour 0x204060; fog 100");
    setfog(matair, 1, 0);
    flushshaderparams();
    expectnear(uniformof(s->program, "fogcolor"), vec4f(0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f, 0), 1e-6f, "changed fogcolor");
    setfog(matwater, 1, 0);
    EXPECT_FLOAT_EQ(curfogend, 100);

    // Pushed distances and colours come back.
    setfog(matair, 1, 0);
    pushfogdist(10, 20);
    pushfogcolor(vec3f(1, 0, 0));
    flushshaderparams();
    expectnear(uniformof(s->program, "fogparams"), vec4f(0.1f, 2, 0, 0), 1e-6f, "pushed fogparams");
    expectnear(uniformof(s->program, "fogcolor"), vec4f(1, 0, 0, 0), 1e-6f, "pushed fogcolor");
    popfogdist();
    popfogcolor();
    flushshaderparams();
    expectnear(uniformof(s->program, "fogparams"), vec4f(1 / (100 - 20.5f), 100 / (100 - 20.5f), 0, 0), 1e-6f, "popped fogparams");
    expectnear(uniformof(s->program, "fogcolor"), vec4f(0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f, 0), 1e-6f, "popped fogcolor");
    runscript("fog 4000; fogcolour 0x8099B3");

    // The camera matrices: "fogplane" turns a clip position back into the
    // eye's depth (negative in front), the distance the fog uses.
    cam.pitch = -20;
    setcameramatrices(true, true);
    vec4f plane = uniformof(s->program, "fogplane");
    vec3f p = cam.pos + viewdir * 300;
    vec4f clip = camprojmatrix.transform(p);
    EXPECT_NEAR(plane.dot(clip), -300, 0.05f);
    curcamera = oldcam;
    bindshader(nullptr);
}

TEST(CameraGL, pointermotionturnsthecamera)
{
    if(!getenv("DISPLAY")) SKIP_MISSING("no display");
    // The window must open on the private display below; video opened by an
    // earlier test in this process stays on the shared one.
    if(SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "video is already open on another display: run this test alone";
    ASSERT_TRUE(havetool("xdotool")) << "xdotool is needed (scripts/setup.sh installs it)";
    privatedisplay display;
    ASSERT_TRUE(display.start()) << "Xvfb is needed (scripts/setup.sh installs xvfb)";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    initargidents();
    // A window of its own away from the corner where other tests put theirs.
    const int wx = 800, wy = 300, ww = 300, wh = 300;
    SDL_Window *win = SDL_CreateWindow("camera test", wx, wy, ww, wh, SDL_WINDOW_SHOWN);
    ASSERT_NE(win, nullptr) << SDL_GetError();
    SDL_Window *oldscreen = screen;
    int oldw = screenw, oldh = screenh;
    screen = win;
    screenw = ww;
    screenh = wh;
    relativemouse = 0;
    inputgrabbed = true;
    physobj cam;
    cam.yaw = 100;
    physobj *oldcam = curcamera;
    curcamera = &cam;
    runscript("sensitivity 3; sensitivityscale 1; mouseaccel 0; invmouse 0");

    auto pump = [](int ms) { for(int t = 0; t < ms; t += 10) { pumpevents(); SDL_Delay(10); } };
    // On a loaded machine the X server's motion can take a while to arrive:
    // pump until the camera turns, then a little longer for any rest of it.
    auto pumpturn = [&](const float &angle) { float was = angle; for(int t = 0; t < 3000 && angle == was; t += 10) { pumpevents(); SDL_Delay(10); } pump(100); };
    auto xdotool = [](const std::string &args) { ASSERT_EQ(system(("xdotool " + args).c_str()), 0) << args; };
    // The pointer starts at the window's centre: that motion is the pump's
    // own warp and does not turn.
    xdotool("mousemove --sync " + std::to_string(wx + ww / 2) + " " + std::to_string(wy + wh / 2));
    pump(200);
    cam.yaw = 100;
    cam.pitch = 0;

    xdotool("mousemove_relative --sync 100 0");
    pumpturn(cam.yaw);
    EXPECT_NEAR(cam.yaw - 100, 100 * 3 / 33.0f, 0.01f);
    EXPECT_NEAR(cam.pitch, 0, 0.01f);

    float pitch = cam.pitch;
    xdotool("mousemove_relative --sync 0 22");
    pumpturn(cam.pitch);
    EXPECT_NEAR(cam.pitch - pitch, -22 * 3 / 33.0f, 0.01f);
    runscript("invmouse 1");
    pitch = cam.pitch;
    xdotool("mousemove_relative --sync 0 22");
    pumpturn(cam.pitch);
    EXPECT_NEAR(cam.pitch - pitch, 22 * 3 / 33.0f, 0.01f);
    runscript("invmouse 0");

    inputgrabbed = false;
    relativemouse = 1;
    curcamera = oldcam;
    screen = oldscreen;
    screenw = oldw;
    screenh = oldh;
    SDL_DestroyWindow(win);
    // Off the private display before its server ends.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
