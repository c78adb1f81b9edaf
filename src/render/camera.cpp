// The camera object of each frame, mouse look, zoom and the camera matrices.
#include "render/camera.h"

#include <cmath>
#include <cstdio>

#include "game/game.h"
#include "game/gamecontrol.h"
#include "game/playermodels.h"
#include "game/session.h"
#include "game/spectating.h"
#include "gl/gl.h"
#include "lighting/pvs.h"
#include "net/client.h"
#include "net/server.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/startup.h"
#include "world/octree.h"
#include "world/raycast.h"

// Frame state.
physobj *curcamera = nullptr;
int viewtarget = 0;
float fovy = 90, curaspect = 1, farplane = 1024;
bool noeffects = false;
bool inreflection = false;
int inrefraction = 0;
float reflectheight = 1e16f;
bool refractfog = false;

VARP(fov, 10, 100, 150);
VARP(zoomfov, 10, 35, 60);
// Milliseconds a full zoom in takes, and below it a full zoom out; 0 makes computezoom jump there
// at once.
VARP(zoominvel, 0, 250, 5000);
VARP(zoomoutvel, 0, 100, 5000);
// 1 zooms in and holds, -1 zooms out until computezoom sets it back to 0.
VAR(zoom, -1, 0, 1);
VAR(avatarfov, 10, 65, 150);
VAR(avatarzoomfov, 10, 25, 60);
// Factor on the clip depth of the first-person gun: at 0.5 its depths fill only -0.5..0.5, which
// puts it in front of world surfaces more than about two units away.
FVAR(avatardepth, 0, 0.5f, 1);
FVARP(aspect, 0, 0, 1000);
FVARP(sensitivity, 0.001f, 3, 1000);
FVARP(sensitivityscale, 0.001f, 1, 1000);
FVARP(zoomsens, 0.001f, 1, 1000);
FVARP(zoomaccel, 0, 0, 1000);
// When on, sensitivity and acceleration shrink by zoomfov / fov while zoomed and zoomsens and
// zoomaccel are ignored; 3 becomes 1.05 at 35 / 100.
VARP(zoomautosens, 0, 1, 1);
FVARP(mouseaccel, 0, 0, 1000);
VARP(invmouse, 0, 0, 1);
VAR(thirdperson, 0, 0, 2);
FVAR(thirdpersondistance, 0, 20, 50);
FVAR(thirdpersonup, -25, 0, 25);
FVAR(thirdpersonside, -25, 0, 25);
FVAR(nearplane, 0.01f, 0.54f, 2);

float curfov = 100, curavatarfov = 65, zoomprogress = 0;
bool detachedcamera = false;
mat4f viewmatrix, projmatrix, camprojmatrix, invviewmatrix, invcamprojmatrix;
// The directions of a camera whose angles are all 0: it looks along +y, and screen right is -x.
vec3f viewdir(0, 1, 0), viewright(-1, 0, 0), viewup(0, 0, 1);
vec3f aimpos;

namespace
{
    const float degtorad = float(M_PI / 180);

    // The third-person and detached camera, re-made from the local player
    // each frame it is used.
    physobj thirdpersoncamera;

    globalparamref camprojparam("camprojmatrix"), fogplaneparam("fogplane");

    // The camera's forward, screen-right and up directions from its angles.
    void cameravectors(const physobj &cam, vec3f &f, vec3f &s, vec3f &u)
    {
        float y = cam.yaw * degtorad, p = cam.pitch * degtorad, a = -cam.roll * degtorad;
        float sy = std::sin(y), cy = std::cos(y), sp = std::sin(p), cp = std::cos(p), sa = std::sin(a), ca = std::cos(a);
        // Yaw turns from +y towards -x and positive pitch looks up: yaw 90, pitch 0 gives (-1, 0,
        // 0).
        f = vec3f(-sy * cp, cy * cp, sp);
        s = vec3f(sy * sp * sa - cy * ca, -(sy * ca + cy * sp * sa), cp * sa);
        u = vec3f(cy * sa + sy * sp * ca, sy * sa - cy * sp * ca, cp * ca);
    }

    // Moves the camera along dir by dist in whole steps until it meets the
    // world, then creeps up to one unit closer to the full distance in
    // tenths, so it stops just short of the wall.
    void pushcamera(physobj &cam, const vec3f &dir, float dist)
    {
        vec3f start = cam.pos;
        stepmove(cam, dir, dist, 1);
        // Measured from where the camera really got to: 0 after an unblocked move; when 20 was
        // asked for and the wall came after 7, the missing 13 is cut to 1.
        float rest = clampvalue(dist - cam.pos.dist(start), 0.0f, 1.0f);
        stepmove(cam, dir, rest, 0.1f);
    }

    // The player a spectator follows, null when none is followed.
    dynent *followedplayer()
    {
        if(!localplayer || localplayer->state != statespectator || game::following < 0) return nullptr;
        dynent *d = game::playerbynum(game::following);
        // A followed player who is spectating too counts as none, so updatecamera then treats the
        // local player as a free spectator.
        return d && d->state != statespectator ? d : nullptr;
    }
}

// Ends the zoom without the gradual way out. curfov and curavatarfov keep their zoomed values
// until the next computezoom.
void disablezoom()
{
    zoom = 0;
    zoomprogress = 0;
}

void computezoom()
{
    // A 16 ms frame adds 16 / 250 = 0.064. Progress stops at 1 while zoom stays 1, which holds the
    // view zoomed in.
    if(zoom > 0) zoomprogress = zoominvel ? std::fmin(zoomprogress + float(elapsedmillis) / zoominvel, 1.0f) : 1;
    else if(zoom < 0)
    {
        zoomprogress = zoomoutvel ? std::fmax(zoomprogress - float(elapsedmillis) / zoomoutvel, 0.0f) : 0;
        if(zoomprogress <= 0) zoom = 0;
    }
    if(!zoom)
    {
        zoomprogress = 0;
        curfov = float(fov);
        curavatarfov = float(avatarfov);
        return;
    }
    float z = zoomprogress;
    // Halfway from 100 to 35 degrees this is 67.5.
    curfov = (1 - z) * fov + z * zoomfov;
    curavatarfov = (1 - z) * avatarfov + z * avatarzoomfov;
}

void fixcamerarange()
{
    if(!curcamera) return;
    curcamera->pitch = clampvalue(curcamera->pitch, -90.0f, 90.0f);
    while(curcamera->yaw < 0) curcamera->yaw += 360;
    while(curcamera->yaw >= 360) curcamera->yaw -= 360;
}

void mousemove(int dx, int dy)
{
    if(!curcamera) return;
    if(!game::mayturnview()) return;
    float sens = sensitivity, accel = mouseaccel;
    if(zoom)
    {
        if(zoomautosens)
        {
            sens = sensitivity * zoomfov / fov;
            accel = mouseaccel * zoomfov / fov;
        }
        else
        {
            sens = zoomsens;
            accel = zoomaccel;
        }
    }
    // Faster motion turns further per pixel: 3 by 4 pixels is a distance of 5, which with accel 1
    // and a framestep of 10 adds 0.5. A framestep of 0 skips this, as it would divide by zero.
    if(accel && framestep && (dx || dy)) sens += std::sqrt(float(dx) * dx + float(dy) * dy) * accel / framestep;
    // From here on sens is degrees per pixel: sensitivity 3 at scale 1 gives 3 / 33, so 11 pixels
    // turn one degree.
    sens /= 33 * sensitivityscale;
    curcamera->yaw += dx * sens;
    curcamera->pitch -= dy * sens * (invmouse ? -1 : 1);
    fixcamerarange();
    // updatecamera copies the player into an attached third-person camera each frame, so a turn
    // not written back here would be lost on the next one. A detached camera keeps its own angles
    // and must not turn the player.
    if(curcamera != localplayer && !detachedcamera && localplayer)
    {
        localplayer->yaw = curcamera->yaw;
        localplayer->pitch = curcamera->pitch;
    }
}

bool thirdpersonview()
{
    return curcamera != localplayer || detachedcamera || inreflection;
}

void updatecamera()
{
    if(!localplayer) return;
    physobj &player = *localplayer;
    dynent *followed = followedplayer();
    // A following spectator is moved onto the followed player, so the code below can place the
    // camera from the local player in either case. A dead player's pitch is replaced by a level
    // view.
    if(followed && followed != localplayer)
    {
        player.yaw = followed->yaw;
        player.pitch = followed->state == statedead ? 0 : followed->pitch;
        player.pos = followed->pos;
        player.simpos = player.pos;
        player.interpoffset = vec3f(0, 0, 0);
    }
    computezoom();

    // In a networked game the third-person setting works only while editing, spectating or in an
    // edit mode.
    bool local = !serverpeer && !remoteclientcount;
    bool allowed = local || player.state == stateediting || player.state == statespectator || (activemodeflags() & modeflagedit);
    const dynent *viewed = game::viewedplayer();
    bool vieweddead = viewed && viewed->state == statedead;
    // A dead player's view is detached even where the third-person setting isn't allowed.
    bool detach = (allowed && thirdperson == 2) || vieweddead;
    if((allowed && thirdperson) || detach)
    {
        physobj &cam = thirdpersoncamera;
        curcamera = &cam;
        // An already detached camera takes only the position, keeping the angles mousemove gave
        // it. The position must be taken afresh each frame, since the offsets below would
        // otherwise add up. The first detached frame copies the whole player, so the view starts
        // from the player's own angles.
        if(detachedcamera && detach) cam.pos = player.pos;
        else
        {
            cam = player;
            detachedcamera = detach;
        }
        // The copy brought along the player's motion and body, which are replaced by a still
        // camera with a small body of its own.
        cam.vel = cam.fallvel = vec3f(0, 0, 0);
        cam.airtime = 0;
        cam.inliquid = 0;
        cam.jumping = false;
        cam.move = -1;
        cam.strafe = 0;
        cam.physstate = physfall;
        cam.floornormal = vec3f(0, 0, 1);
        cam.radius = cam.eyeheight = cam.headroom = cam.xradius = cam.yradius = 2;
        cam.kind = physcamera;

        vec3f f, s, u;
        cameravectors(cam, f, s, u);
        // Editors and free spectators get the plain offsets, so their camera may end up inside
        // walls; for the others pushcamera stops it at the world.
        if(player.state == stateediting || (player.state == statespectator && !followed))
        {
            cam.pos -= f * thirdpersondistance;
            if(thirdpersonup) cam.pos += u * thirdpersonup;
            if(thirdpersonside) cam.pos += s * thirdpersonside;
        }
        else
        {
            pushcamera(cam, -f, thirdpersondistance);
            // A negative offset becomes a positive distance along the opposite direction. Each
            // push starts where the one before it ended.
            if(thirdpersonup) pushcamera(cam, thirdpersonup < 0 ? -u : u, std::fabs(thirdpersonup));
            if(thirdpersonside) pushcamera(cam, thirdpersonside < 0 ? -s : s, std::fabs(thirdpersonside));
        }
    }
    else
    {
        curcamera = localplayer;
        // Clearing this makes the next detached view begin with a full copy of the player.
        detachedcamera = false;
    }
    selectviewcell(curcamera->pos);
}

void calcviewmatrix()
{
    if(!curcamera) return;
    const physobj &cam = *curcamera;
    // Swaps the axes from world to eye: world -x becomes eye right, +z eye up and +y the way into
    // the screen (eye -z). The calls below then apply to a point in reverse order: camera position
    // taken off first, then yaw, pitch and roll undone.
    viewmatrix = mat4f(vec4f(-1, 0, 0, 0), vec4f(0, 0, -1, 0), vec4f(0, 1, 0, 0), vec4f(0, 0, 0, 1));
    matrixrotatey(viewmatrix, cam.roll * degtorad);
    matrixrotatex(viewmatrix, -cam.pitch * degtorad);
    matrixrotatez(viewmatrix, -cam.yaw * degtorad);
    matrixtranslate(viewmatrix, -cam.pos);
    // The rotation is orthonormal: the world vector that maps to an eye
    // axis is that axis's row of the rotation.
    const mat4f &v = viewmatrix;
    // The eye looks down its own -z, so forward is the negated z row.
    viewdir = vec3f(-v.a.z, -v.b.z, -v.c.z);
    viewright = vec3f(v.a.x, v.b.x, v.c.x);
    viewup = vec3f(v.a.y, v.b.y, v.c.y);
    // Off-screen views leave aimpos as the last screen view set it.
    if(viewtarget) return;
    float dist = castray(cam.pos, viewdir, 0, rayglass | rayskipstart);
    // A negative distance means the ray met nothing; the point then lies two map sizes away.
    aimpos = cam.pos + viewdir * (dist < 0 ? 2.0f * mapsize : dist);
}

void setcameramatrices(bool rebuild, bool flush)
{
    if(rebuild) calcviewmatrix();
    camprojmatrix.muld(projmatrix, viewmatrix);
    // Calls without a rebuild, as in renderavatar, change camprojmatrix but leave the inverses of
    // the world's projection, which calcavatarpos needs.
    if(rebuild)
    {
        invviewmatrix.invert(viewmatrix);
        invcamprojmatrix.invert(camprojmatrix);
    }
    setglobalparamv(camprojparam, camprojmatrix.data(), 16);
    const float *view = viewmatrix.data(), *proj = projmatrix.data();
    // The dot product of this plane with a clip position is the point's height relative to the
    // camera: x / proj[0], y / proj[5] and w / proj[11] give back the eye position, and the view
    // entries weigh it by world z.
    if(refractfog) setglobalparamf(fogplaneparam, view[8] / proj[0], view[9] / proj[5], 0, view[10] / proj[11]);
    else
    {
        // Solves clip z and w for eye z, so the plane's dot product with a clip position is the
        // eye depth, negative in front of the camera.
        float k = proj[10] * proj[15] - proj[14] * proj[11];
        setglobalparamf(fogplaneparam, 0, 0, proj[15] / k, -proj[14] / k);
    }
    if(flush && boundshader) flushshaderparams();
}

void renderavatar()
{
    if(curcamera != localplayer || detachedcamera || inreflection) return;
    mat4f oldproj = projmatrix;
    projmatrix.perspective(curavatarfov, curaspect, nearplane, farplane);
    // Scales the z row alone, so the gun keeps its place and size on screen and only its depth
    // changes.
    projmatrix.a.z *= avatardepth;
    projmatrix.b.z *= avatardepth;
    projmatrix.c.z *= avatardepth;
    projmatrix.d.z *= avatardepth;
    setcameramatrices(false, false);
    game::renderhudgun();
    projmatrix = oldproj;
    // Puts the world's camera-projection matrix and fog plane back for the passes that follow.
    setcameramatrices(false, false);
}

vec3f calcavatarpos(const vec3f &p)
{
    vec3f campos = curcamera ? curcamera->pos : vec3f(0, 0, 0);
    vec4f e = viewmatrix.transform(p);
    float t = std::tan(curavatarfov * degtorad / 2), n = nearplane, f = farplane;
    // Projects p as the gun's projection does, without avatardepth: that would only shift the
    // result along its line of sight, and the distance is dropped below.
    vec4f clip(e.x / (t * curaspect), e.y / t, ((f + n) * e.z - 2 * n * f) / (f - n), -e.z);
    vec4f w = invcamprojmatrix.transform(clip);
    vec3f d = w.xyz() / w.w - campos;
    float len = d.magnitude();
    // Only the direction is kept: an offset of length 3 is scaled by 12 / 3 = 4. A near-zero
    // offset is left unscaled to avoid dividing by zero.
    return len > 1e-6f ? campos + d * (12 / len) : campos + d;
}

void calcspherescissor(const vec3f &center, float radius, float &sx1, float &sy1, float &sx2, float &sy2)
{
    vec3f worldpos = center;
    // Mirrors the centre in the water plane: with the plane at 100, a height of 130 becomes 70.
    if(inreflection) worldpos.z = 2 * reflectheight - worldpos.z;
    vec3f e = viewmatrix.transform(worldpos).xyz();
    // Eye z is positive behind the camera. The empty rectangle needs a centre more than two radii
    // behind, so over 20 units for radius 10.
    if(e.z > 2 * radius)
    {
        sx1 = sy1 = 1;
        sx2 = sy2 = -1;
        return;
    }
    // Starts from the whole screen; tighten can only shrink it.
    sx1 = sy1 = -1;
    sx2 = sy2 = 1;
    float f = 1 / std::tan(fovy * degtorad / 2);
    auto tighten = [&](float q, float scale, float &lo, float &hi)
    {
        // Works in the plane of one screen axis and depth, where the sphere is a circle. k is the
        // squared length of the tangents from the eye; at 0 or below the eye is within the circle
        // and no edge can be found.
        float k = q * q + e.z * e.z - radius * radius;
        if(k <= 0) return;
        float g = q / e.z, h = std::sqrt(k) / radius;
        // The slopes of the two tangents. With q = 0, e.z = -10 and radius 6, k is 64 and h is
        // 1.333, giving slopes -0.75 and 0.75.
        for(float n : { (g * g + 1) / (g - h) - g, (g * g + 1) / (g + h) - g })
        {
            // Depth of the tangent point, 64 / 10 = 6.4 in that example, with the point at 6.4 *
            // 0.75 = 4.8 to the side. A point left of the centre bounds the low side, one right of
            // it the high side. The negated test skips points behind the eye and also NaN.
            float m = k / (q * n - e.z);
            if(!(m > 0)) continue;
            float bound = scale * n;
            if(q > m * n) lo = std::fmax(lo, bound);
            else if(q < m * n) hi = std::fmin(hi, bound);
        }
    };
    // f belongs to the vertical field of view, so the horizontal scale is divided by the aspect
    // ratio.
    tighten(e.x, f / curaspect, sx1, sx2);
    tighten(e.y, f, sy1, sy2);
}

ICOMMAND(getcampos, "", (),
{
    vec3f o = curcamera ? curcamera->pos : vec3f(0, 0, 0);
    char buf[128];
    snprintf(buf, sizeof(buf), "%s %s %s", floatstr(o.x), floatstr(o.y), floatstr(o.z));
    returncopy(buf);
});
ICOMMAND(getcamyaw, "", (), returnfloat(curcamera ? curcamera->yaw : 0));
ICOMMAND(getcampitch, "", (), returnfloat(curcamera ? curcamera->pitch : 0));
ICOMMAND(getcamroll, "", (), returnfloat(curcamera ? curcamera->roll : 0));
