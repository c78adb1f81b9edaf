// The lightning renderer.
#include "effects/particles/lightning.h"

#include <algorithm>
#include <cmath>

#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/texture.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/random.h"
#include "shared/runtime.h"

VAR(lnjittermillis, 0, 100, 1000);
VAR(lnjitterradius, 0, 4, 100);
FVAR(lnjitterscale, 0, 0.5f, 10);
// The lower limit of 1 matters: drawparticle divides by this value and takes a remainder with it.
VAR(lnscrollmillis, 1, 300, 5000);
FVAR(lnscrollscale, 0, 0.125f, 10);
FVAR(lnblendpower, 0, 0.25f, 1000);

namespace
{
    // Gives whole numbers from -radius to radius. Radius 4 takes the remainder by 9, 0 to 8, and
    // subtracts 4; radius 0 gives 0.
    int jittervalue(int radius) { return int(nextrandom() & 0x7FFFFFFF) % (2 * radius + 1) - radius; }
}

lightningrenderer::lightningrenderer(const char *texname, int texclamp, int type) : listrenderer(texname, texclamp, type)
{
    // Bolts laid out before the first update find only zeros and come out straight.
    std::fill(&jitterx[0][0], &jitterx[0][0] + 2 * lightningjitters, 0);
    std::fill(&jittery[0][0], &jittery[0][0] + 2 * lightningjitters, 0);
}

// Keeps two jitter tables, the newest at current and the one before it in the other slot. joints
// blends from the old to the new, so bolts move smoothly between renewals.
void lightningrenderer::update()
{
    // With no renewal time the jitter is renewed on every update.
    if(lastjitter && lnjittermillis && gamemillis - lastjitter <= lnjittermillis) return;
    auto fill = [this] {
        int radius = lnjitterradius;
        for(int i = 0; i < lightningjitters; i++)
        {
            jittery[current][i] = jittervalue(radius);
            jitterx[current][i] = jittervalue(radius);
        }
    };
    // The first time both tables need values: this fills one, and after the flip the other is
    // filled below.
    if(!lastjitter) fill();
    current ^= 1;
    // Rounded down to a multiple of the interval, so late frames do not shift the rhythm: at 1234
    // with an interval of 100 it becomes 1200, and the blend is already 34 ms in.
    lastjitter = lnjittermillis ? gamemillis - gamemillis % lnjittermillis : gamemillis;
    fill();
}

void lightningrenderer::begindraw()
{
    // The ribbon is turned towards the camera and may wind either way, so culling would drop parts
    // of it. enddraw switches it back on.
    glDisable(GL_CULL_FACE);
    defvertex(3);
    deftexcoord0(2);
}

void lightningrenderer::enddraw() { glEnable(GL_CULL_FACE); }

// One segment for every 8 units, rounded up: 100 units give 13. The minimum of 2 leaves at least
// one joint free to move, and the maximum bounds the arrays of the callers.
int lightningrenderer::segments(float length)
{
    return clampvalue(int(std::ceil(length * 0.125f)), 2, int(maxlightningsegments));
}

// Writes n + 1 points and returns n, so out needs maxlightningsegments + 1 entries. Each joint
// builds on the one before, so the offsets add up along the bolt.
int lightningrenderer::joints(const vec3f &o, const vec3f &d, float w, vec3f *out) const
{
    int n = segments(o.dist(d));
    // The step is one part in n + 1 while the last joint is set to d, so the last segment spans
    // about two steps and takes up the drift.
    vec3f step = (d - o) / float(n + 1);
    // Bolts to different end points use different parts of the table.
    // The sum is kept in int range first: far points must not overflow it.
    float sum = d.x + d.y + d.z;
    // Converting a float outside int's range is undefined, and clampvalue alone would not settle a
    // value that is not a number.
    sum = std::isfinite(sum) ? clampvalue(sum, -2.0e9f, 2.0e9f) : 0;
    // Depends only on the end point, so a bolt keeps its part of the table from frame to frame.
    // The mask needs lightningjitters to be a power of two.
    int s = int((uint(int(sum)) * 413293u + 12345u) >> 16) & (lightningjitters - 1);
    // Both choices are perpendicular to step. Picking by the larger component avoids a zero vector
    // unless step itself is zero, and that case passes the tests below without a division.
    vec3f q1 = std::fabs(step.x) > std::fabs(step.z) ? vec3f(-step.y, step.x, 0) : vec3f(0, -step.z, step.y);
    if(!q1.iszero()) q1.normalize();
    vec3f q2 = q1.cross(step);
    if(!q2.iszero()) q2.normalize();
    float wn = 0, wo = 0;
    // A radius of 0 gives no jitter values to scale.
    if(lnjitterradius > 0)
    {
        float f = lnjittermillis ? clampvalue(float(gamemillis - lastjitter) / lnjittermillis, 0.0f, 1.0f) : 1.0f;
        // With the default power of 0.25 the change is quick at first: a sixteenth of the interval
        // already gives a weight of one half.
        f = std::pow(f, lnblendpower);
        // Dividing by the radius brings the table values to -1 to 1, so the radius sets how fine
        // the steps are, and lnjitterscale times the width how far a joint moves on each axis.
        wn = lnjitterscale * f * w / lnjitterradius;
        wo = lnjitterscale * (1 - f) * w / lnjitterradius;
    }
    const int *cx = jitterx[current], *cy = jittery[current], *ox = jitterx[current ^ 1], *oy = jittery[current ^ 1];
    out[0] = o;
    for(int i = 1; i <= n; i++)
    {
        int k = (s + i - 1) & (lightningjitters - 1);
        if(i == n) out[i] = d;
        else
            out[i] = out[i - 1] + step + q2 * (cy[k] * wn + oy[k] * wo) + q1 * (cx[k] * wn + ox[k] * wo);
    }
    return n;
}

void lightningrenderer::drawparticle(particle &p, const vec3f &o, const vec3f &d, int blend, int age)
{
    (void)age;
    float w = p.size;
    // Also rejects a width that is not a number, and protects the division by w further down.
    if(!(w > 0)) return;
    // The bolt stays at full strength until blend falls below 64, then fades: 32 gives 128.
    int a = std::min(4 * blend, 255);
    if(type & partmodulate)
        glVertexAttrib4f(attribcolor, (p.color[0] * a >> 8) / 255.0f, (p.color[1] * a >> 8) / 255.0f,
                         (p.color[2] * a >> 8) / 255.0f, 1);
    else glVertexAttrib4f(attribcolor, p.color[0] / 255.0f, p.color[1] / 255.0f, p.color[2] / 255.0f, a / 255.0f);
    vec3f pts[maxlightningsegments + 1];
    int n = joints(o, d, w, pts);
    float ratio = tex && tex->w > 0 ? float(tex->h) / tex->w : 1.0f;
    // u slides from 0 towards -1 once per lnscrollmillis. With width 1, a square texture and the
    // default scale each segment advances it by 1; wider bolts stretch the texture in proportion.
    float u = -float(gamemillis % lnscrollmillis) / lnscrollmillis, du = 8 * lnscrollscale * ratio / w;
    vec3f cam = curcamera ? curcamera->pos : vec3f(0, 0, 0);
    beginprim(GL_TRIANGLE_STRIP);
    for(int i = 1; i <= n; i++)
    {
        const vec3f &prev = pts[i - 1], &at = pts[i];
        // Perpendicular to both the segment and the line of sight, so the ribbon shows its full
        // width to the camera. A segment pointing straight at the camera gives zero and collapses
        // to a line.
        vec3f side = (at - cam).cross(at - prev);
        if(!side.iszero()) side.normalize();
        side *= w;
        vec3f l = prev - side, r = prev + side;
        attribf(l.x, l.y, l.z);
        attribf(u, 1);
        attribf(r.x, r.y, r.z);
        attribf(u, 0);
        u += du;
        // Every segment emits only its starting pair, so the strip needs one closing pair at the
        // end, 2n + 2 vertices in all.
        if(i == n)
        {
            l = at - side;
            r = at + side;
            attribf(l.x, l.y, l.z);
            attribf(u, 1);
            attribf(r.x, r.y, r.z);
            attribf(u, 0);
        }
    }
    endimmediate();
}

// Both ends count, since d is the bolt's other end and not a velocity; each is padded by the
// width.
void lightningrenderer::growbounds(vec3f &bbmin, vec3f &bbmax, int &maxfade, const vec3f &o, const vec3f &d, int fade,
                                   float size, int gravity)
{
    (void)gravity;
    maxfade = std::max(maxfade, fade);
    for(const vec3f *c : {&o, &d})
        for(int k = 0; k < 3; k++)
        {
            bbmin[k] = std::min(bbmin[k], (*c)[k] - size);
            bbmax[k] = std::max(bbmax[k], (*c)[k] + size);
        }
}

lightningrenderer lightningbolts("packages/particles/lightning.jpg", 2, partkindlightning | parttracked | partglareflag);
