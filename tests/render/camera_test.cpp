// The camera: angles, zoom, mouse look, the third-person camera against the
// world, the view vectors and aim point, the sphere scissor and the liquid
// above the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "net/client.h"
#include "net/server.h"
#include "physics/physics.h"
#include "physics/visiblefaces.h"
#include "render/camera.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "world/raycast.h"
#include "world/testworld.h"

namespace
{
    std::string scriptresult(const char *text)
    {
        char *s = runscriptstr(text);
        std::string r = s ? s : "";
        delete[] s;
        return r;
    }

    // The mouse and zoom settings at their defaults.
    void defaultsettings()
    {
        sensitivity = 3;
        sensitivityscale = 1;
        zoomsens = 1;
        zoomaccel = 0;
        zoomautosens = 1;
        mouseaccel = 0;
        invmouse = 0;
        fov = 100;
        zoomfov = 35;
        zoominvel = 250;
        zoomoutvel = 100;
        avatarfov = 65;
        avatarzoomfov = 25;
        disablezoom();
        thirdperson = 0;
        thirdpersondistance = 20;
        thirdpersonup = thirdpersonside = 0;
        detachedcamera = false;
        remoteclientcount = 0;
    }
}

TEST(camera, angleswrapafterpitchclampandcommandsreport)
{
    initargidents();
    physobj cam;
    curcamera = &cam;
    struct { float yaw, pitch, wantyaw, wantpitch; } cases[] = {
        {360, 0, 0, 0}, {-0.5f, 0, 359.5f, 0}, {720.25f, 100, 0.25f, 90}, {10, -95, 10, -90}, {-360, 45, 0, 45},
    };
    for(auto &c : cases)
    {
        cam.yaw = c.yaw;
        cam.pitch = c.pitch;
        fixcamerarange();
        EXPECT_FLOAT_EQ(cam.yaw, c.wantyaw) << c.yaw;
        EXPECT_FLOAT_EQ(cam.pitch, c.wantpitch) << c.pitch;
    }
    cam.pos = vec3f(1, 2.5f, -3);
    cam.yaw = 12.5f;
    cam.pitch = -7;
    cam.roll = 3;
    EXPECT_EQ(scriptresult("getcampos"), "1.0 2.5 -3.0");
    EXPECT_EQ(scriptresult("getcamyaw"), "12.5");
    EXPECT_EQ(scriptresult("getcampitch"), "-7.0");
    EXPECT_EQ(scriptresult("getcamroll"), "3.0");
    curcamera = nullptr;
}

TEST(camera, zoomprogressesbyrealtime)
{
    defaultsettings();
    // At once when the speed is 0, both ways.
    zoominvel = 0;
    zoom = 1;
    elapsedmillis = 16;
    computezoom();
    EXPECT_FLOAT_EQ(curfov, 35);
    EXPECT_FLOAT_EQ(curavatarfov, 25);
    zoomoutvel = 0;
    zoom = -1;
    computezoom();
    EXPECT_EQ(zoom, 0);
    EXPECT_FLOAT_EQ(curfov, 100);
    // 250 ms in: half way after 125, there after 250 and no further.
    zoominvel = 250;
    zoom = 1;
    elapsedmillis = 125;
    computezoom();
    EXPECT_FLOAT_EQ(curfov, 67.5f);
    EXPECT_FLOAT_EQ(curavatarfov, 45);
    computezoom();
    computezoom();
    EXPECT_FLOAT_EQ(zoomprogress, 1);
    EXPECT_FLOAT_EQ(curfov, 35);
    // Out over 100 ms; the zoom ends when it is all the way out.
    zoomoutvel = 100;
    zoom = -1;
    elapsedmillis = 50;
    computezoom();
    EXPECT_FLOAT_EQ(curfov, 67.5f);
    EXPECT_EQ(zoom, -1);
    computezoom();
    EXPECT_EQ(zoom, 0);
    EXPECT_FLOAT_EQ(curfov, 100);
    defaultsettings();
}

TEST(camera, mouseturnsbysensitivityaccelerationandzoom)
{
    struct
    {
        const char *what;
        float sens, accel;
        int inv, zoomed, autosens, step, dx, dy;
        float yaw, pitch;
    } cases[] = {
        {"default sensitivity", 3, 0, 0, 0, 1, 10, 100, 0, 100 * 3 / 33.0f, 0},
        {"pitch follows the mouse down", 3, 0, 0, 0, 1, 10, 0, 11, 0, -1},
        {"inverted", 3, 0, 1, 0, 1, 10, 0, 11, 0, 1},
        {"zoomed, scaled by the fields of view", 3, 0, 0, 1, 1, 10, 110, 0, 110 * 3 * 0.35f / 33, 0},
        {"zoomed with its own sensitivity", 3, 0, 0, 1, 0, 10, 33, 0, 33 * 2 / 33.0f, 0},
        {"acceleration by speed", 3, 1, 0, 0, 1, 10, 30, 40, 30 * 8 / 33.0f, -40 * 8 / 33.0f},
        {"no acceleration without a time step", 3, 1, 0, 0, 1, 0, 33, 0, 3, 0},
    };
    dynent player;
    localplayer = &player;
    for(auto &c : cases)
    {
        defaultsettings();
        sensitivity = c.sens;
        mouseaccel = c.accel;
        invmouse = c.inv;
        zoomautosens = c.autosens;
        zoomsens = 2;
        zoom = c.zoomed;
        framestep = c.step;
        player.yaw = 100;
        player.pitch = 0;
        curcamera = &player;
        mousemove(c.dx, c.dy);
        EXPECT_NEAR(player.yaw - 100, c.yaw, 1e-4) << c.what;
        EXPECT_NEAR(player.pitch, c.pitch, 1e-4) << c.what;
    }
    defaultsettings();
    localplayer = nullptr;
    curcamera = nullptr;
}

namespace
{
    // A 256 world with a wall filling y 64..80, the player at (40.5, 90, 40.5)
    // looking along +y, away from the wall.
    class CameraWorld : public TestWorld
    {
    protected:
        dynent player;

        void SetUp() override
        {
            TestWorld::SetUp();
            initargidents();
            makeworld(8, facesempty);
            ivec3 o;
            int s;
            for(int x = 0; x < 256; x += 16)
                for(int z = 0; z < 256; z += 16) solidfaces(findcubeat(ivec3(x, 64, z), 16, o, s));
            markvisible(worldroot, ivec3(0, 0, 0), mapsize / 2);
            resetcubeplanecache();
            defaultsettings();
            player.pos = vec3f(40.5f, 90, 40.5f);
            player.yaw = 0;
            player.pitch = 0;
            localplayer = &player;
            elapsedmillis = 0;
        }
        void TearDown() override
        {
            defaultsettings();
            localplayer = nullptr;
            curcamera = nullptr;
            TestWorld::TearDown();
        }
    };
}

TEST_F(CameraWorld, thirdpersonstopsinfrontofthewall)
{
    updatecamera();
    EXPECT_EQ(curcamera, &player);
    EXPECT_FALSE(thirdpersonview());

    thirdperson = 1;
    updatecamera();
    ASSERT_NE(curcamera, &player);
    EXPECT_TRUE(thirdpersonview());
    EXPECT_FALSE(detachedcamera);
    vec3f cam = curcamera->pos;
    EXPECT_GT(cam.y, 81.9f);
    EXPECT_LT(cam.y, 83.5f);
    EXPECT_FLOAT_EQ(cam.x, 40.5f);
    vec3f to = player.pos - cam;
    float dist = to.magnitude();
    EXPECT_GE(castray(cam, to / dist, dist, 0), dist - 1e-3f);

    // Facing the other way there is room: the full distance behind, lifted
    // and moved to the side by the offsets.
    player.yaw = 180;
    thirdpersonup = 5;
    thirdpersonside = 3;
    updatecamera();
    vec3f f(0, -1, 0), s(1, 0, 0), u(0, 0, 1);
    vec3f want = player.pos - f * 20 + u * 5 + s * 3;
    EXPECT_NEAR(curcamera->pos.dist(want), 0, 1e-3f);

    // An editing player's camera goes through the wall.
    player.yaw = 0;
    thirdpersonup = thirdpersonside = 0;
    player.state = stateediting;
    updatecamera();
    EXPECT_NEAR(curcamera->pos.y, 70, 1e-3f);
    player.state = statealive;
}

TEST_F(CameraWorld, detachedcamerakeepsitsownorientation)
{
    // In a multiplayer game the living player cannot detach.
    remoteclientcount = 1;
    thirdperson = 2;
    updatecamera();
    EXPECT_EQ(curcamera, &player);
    EXPECT_FALSE(detachedcamera);

    // A dead player's camera detaches even there; the mouse turns it alone.
    player.state = statedead;
    updatecamera();
    ASSERT_NE(curcamera, &player);
    EXPECT_TRUE(detachedcamera);
    sensitivity = 33;
    mousemove(90, 0);
    EXPECT_FLOAT_EQ(curcamera->yaw, 90);
    EXPECT_FLOAT_EQ(player.yaw, 0);
    player.pos.x += 10;
    updatecamera();
    EXPECT_FLOAT_EQ(curcamera->yaw, 90);
    EXPECT_FLOAT_EQ(curcamera->pos.x, 50.5f + 20);   // behind along +x, its own forward being -x
    player.state = statealive;
    remoteclientcount = 0;

    // An attached third-person camera hands the turn to the player.
    thirdperson = 1;
    updatecamera();
    EXPECT_FALSE(detachedcamera);
    mousemove(33, 0);
    EXPECT_FLOAT_EQ(player.yaw, curcamera->yaw);
}

TEST_F(CameraWorld, viewvectorsandaimpoint)
{
    physobj cam;
    cam.pos = vec3f(40.5f, 120, 40.5f);
    curcamera = &cam;
    struct { float yaw, pitch, roll; } angles[] = {{0, 0, 0}, {90, 0, 0}, {30, 45, 0}, {200, -60, 20}, {0, 89, -45}};
    for(auto &a : angles)
    {
        cam.yaw = a.yaw;
        cam.pitch = a.pitch;
        cam.roll = a.roll;
        projmatrix.perspective(90, 1, 0.54f, 512);
        setcameramatrices(true, false);
        float y = a.yaw * float(M_PI) / 180, p = a.pitch * float(M_PI) / 180;
        vec3f f(-std::sin(y) * std::cos(p), std::cos(y) * std::cos(p), std::sin(p));
        EXPECT_NEAR(viewdir.dist(f), 0, 1e-5f) << a.yaw << " " << a.pitch;
        EXPECT_NEAR(viewdir.dot(viewright), 0, 1e-5f);
        EXPECT_NEAR(viewup.dist(viewdir.cross(viewright)), 0, 1e-5f);
        // The camera itself sits at the eye origin; a point ahead of it
        // projects onto the screen centre.
        vec4f eye = viewmatrix.transform(cam.pos);
        EXPECT_NEAR(vec3f(eye.x, eye.y, eye.z).magnitude(), 0, 1e-4f);
        vec4f clip = camprojmatrix.transform(cam.pos + viewdir * 10);
        EXPECT_NEAR(clip.x / clip.w, 0, 1e-5f);
        EXPECT_NEAR(clip.y / clip.w, 0, 1e-5f);
        mat4f id;
        id.mul(invcamprojmatrix, camprojmatrix);
        EXPECT_NEAR(id.a.x + id.b.y + id.c.z + id.d.w, 4, 1e-3f);
    }
    // Looking at the wall the aim point is on it; looking away, twice the
    // map size out.
    cam.yaw = 180;
    cam.pitch = cam.roll = 0;
    setcameramatrices(true, false);
    EXPECT_NEAR(aimpos.y, 80, 0.2f);
    cam.yaw = 0;
    setcameramatrices(true, false);
    EXPECT_GT(aimpos.y, 255);
}

TEST_F(CameraWorld, spherescissorcoverstheprojectedsphere)
{
    physobj cam;
    cam.pos = vec3f(40.5f, 120, 40.5f);
    cam.yaw = 20;
    cam.pitch = 10;
    curcamera = &cam;
    fovy = 70;
    curaspect = 1.5f;
    projmatrix.perspective(fovy, curaspect, 0.54f, 512);
    setcameramatrices(true, false);
    struct { vec3f offset; float radius; } spheres[] = {
        {vec3f(0, 40, 0), 5}, {vec3f(10, 30, 5), 3}, {vec3f(-15, 25, -8), 6}, {vec3f(3, 60, 12), 10},
    };
    for(auto &sp : spheres)
    {
        vec3f c = cam.pos + sp.offset;
        float x1, y1, x2, y2;
        calcspherescissor(c, sp.radius, x1, y1, x2, y2);
        // Brute force: project points of the sphere's surface.
        float bx1 = 1, by1 = 1, bx2 = -1, by2 = -1;
        for(int i = 0; i <= 64; i++)
            for(int j = 0; j < 64; j++)
            {
                float t = float(M_PI) * i / 64, q = 2 * float(M_PI) * j / 64;
                vec3f p = c + vec3f(std::sin(t) * std::cos(q), std::sin(t) * std::sin(q), std::cos(t)) * sp.radius;
                vec4f clip = camprojmatrix.transform(p);
                float sx = clampvalue(clip.x / clip.w, -1.0f, 1.0f), sy = clampvalue(clip.y / clip.w, -1.0f, 1.0f);
                bx1 = std::fmin(bx1, sx); by1 = std::fmin(by1, sy);
                bx2 = std::fmax(bx2, sx); by2 = std::fmax(by2, sy);
            }
        // Never smaller than the sphere, and tight to within sampling.
        EXPECT_LE(x1, bx1 + 1e-4f);
        EXPECT_LE(y1, by1 + 1e-4f);
        EXPECT_GE(x2, bx2 - 1e-4f);
        EXPECT_GE(y2, by2 - 1e-4f);
        EXPECT_NEAR(x1, bx1, 0.02f);
        EXPECT_NEAR(x2, bx2, 0.02f);
        EXPECT_NEAR(y1, by1, 0.02f);
        EXPECT_NEAR(y2, by2, 0.02f);
    }
    // More than its diameter behind the camera: empty.
    float x1, y1, x2, y2;
    calcspherescissor(cam.pos - viewdir * 11, 5, x1, y1, x2, y2);
    EXPECT_EQ(x1, 1);
    EXPECT_EQ(y1, 1);
    EXPECT_EQ(x2, -1);
    EXPECT_EQ(y2, -1);
}

TEST_F(CameraWorld, liquidtopandthematerialabove)
{
    ivec3 o;
    int s;
    // Water from z 0 to 48 under lava from 48 to 64 at x, y 128..144.
    for(int z = 0; z < 48; z += 16) findcubeat(ivec3(128, 128, z), 16, o, s).material = matwater;
    findcubeat(ivec3(128, 128, 48), 16, o, s).material = matlava | 1;
    physobj cam;
    curcamera = &cam;
    int above = -1;
    cam.pos = vec3f(130, 130, 5);
    EXPECT_FLOAT_EQ(findliquidtop(matwater, above), 48);
    EXPECT_EQ(above, matlava | 1);
    cam.pos.z = 50;
    EXPECT_FLOAT_EQ(findliquidtop(matlava, above), 48 + 16);
    EXPECT_EQ(above, 0);
    // A column of water to the top of the world.
    for(int z = 0; z < 256; z += 16) findcubeat(ivec3(0, 0, z), 16, o, s).material = matwater | 2;
    cam.pos = vec3f(-5, 3, 200);
    EXPECT_FLOAT_EQ(findliquidtop(matwater, above), 256);
    EXPECT_EQ(above, 0);
}
