// The shadow map: its render target, projection, casters and receivers.
#include "render/shadowmap.h"

#include <cmath>

#include "game/gamescene.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "lighting/maplighting.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "render/rendertarget.h"
#include "script/script.h"
#include "world/entities.h"

VARP(shadowmap, 0, 0, 1);
VARFP(shadowmapsize, 7, 9, 11, cleanshadowmap());
// Half the width of the square the map covers, in world units. With the default 96 and a 512 texel
// map, a texel is 2 * 96 / 512 = 0.375 units wide.
VARP(shadowmapradius, 64, 96, 256);
VAR(shadowmapheight, 0, 32, 128);
VARP(shadowmapdist, 128, 256, 512);
// The target remembers its colour format across resizes, so both format settings must run
// `cleanshadowmap` before `colorformats` is consulted again.
VARFP(fpshadowmap, 0, 0, 1, cleanshadowmap());
VARFP(shadowmapprecision, 0, 0, 1, cleanshadowmap());
VARP(shadowmapintensity, 0, 40, 100);
VARP(blurshadowmap, 0, 1, 3);
VARP(blursmsigma, 1, 100, 200);
VARFULL(shadowmapcasters, "shadowmapcasters", identreadonly, 1, 0, 0, nullptr);
VARP(shadowmapbias, 0, 5, 1024);
VARP(shadowmappeelbias, 0, 20, 1024);
VAR(smdepthpeel, 0, 1, 1);
VARFULL(smoothshadowmappeel, "smoothshadowmappeel", identreadonly, 1, 0, 0, nullptr);
VAR(debugsm, 0, 0, 1);

namespace
{
    uchar ambientbytes[3] = {0, 0, 0};
}

// A grey level stands for its grey; the bytes are kept apart for the shaders.
HVARMF(shadowmapambient, 0, 0, 0xFFFFFF,
{
    if(shadowmapambient <= 255) shadowmapambient |= (shadowmapambient << 8) | (shadowmapambient << 16);
    ambientbytes[0] = uchar(shadowmapambient >> 16);
    ambientbytes[1] = uchar(shadowmapambient >> 8);
    ambientbytes[2] = uchar(shadowmapambient);
});

vec3f shadowdir(0, 0.7071068f, 1), shadowfocus(0, 0, 0);
float shadowcastertop = 0;
bool inshadowmap = false;
mat4f shadowmatrix;

static void setshadowdirfromangle()
{
    // Angle 0 gives (0, 0.7071, 1) and 90 gives (-0.7071, 0, 1). The vector is not of unit length:
    // with z at 1, x and y are the sideways shift per unit of height, and `castsshadow` multiplies
    // them by height differences.
    float a = shadowmapangle * float(M_PI / 180);
    shadowdir = vec3f(-std::sin(a) * 0.7071068f, std::cos(a) * 0.7071068f, 1);
}
VARMF(shadowmapangle, 0, 0, 360, setshadowdirfromangle());

namespace
{
    const float degrees = 0.017453292f;

    // The sub-texel remainders that keep the map's texels fixed in the world.
    vec2f shadowoffset(0, 0);

    // The light's horizontal direction turned into the camera's yaw frame.
    vec2f turneddir(float yaw)
    {
        float c = std::cos(-yaw), s = std::sin(-yaw);
        return vec2f(shadowdir.x * c - shadowdir.y * s, shadowdir.x * s + shadowdir.y * c);
    }

    vec3f camerapos() { return curcamera ? curcamera->pos : vec3f(0, 0, 0); }
    float camerayaw() { return curcamera ? curcamera->yaw * degrees : 0; }
    float camerapitch() { return curcamera ? curcamera->pitch * degrees : 0; }

    shaderprogram *receivershader()
    {
        static shaderprogram *s = nullptr;
        if(!s) s = lookupvalidshader("shadowmapreceiver");
        return s;
    }

    struct shadowmaptexture : rendertarget
    {
        const GLenum *colorformats() const override
        {
            // One list serves three preferences by starting further along: a start at [1] skips
            // the float format, a start at [2] the 16-bit one as well. The float setting wins when
            // both are on.
            static const GLenum formats[] = {GL_RGBA16F, GL_RGBA16, GL_RGBA, GL_RGBA8, 0};
            if(fpshadowmap && hastexturefloat) return &formats[0];
            if(shadowmapprecision) return &formats[1];
            return &formats[2];
        }

        bool swaptexs() const override { return true; }
        // Most frames of a map without models near the camera draw nothing.
        bool deferstart() const override { return true; }

        bool scissorrender(int &x, int &y, int &w, int &h) override
        {
            x = y = 2;
            w = vieww - 4;
            h = viewh - 4;
            return true;
        }

        bool scissorblur(int &x, int &y, int &w, int &h) override
        {
            // Turns the casters' box into pixels, rounded outwards, widened by twice the blur
            // radius and kept off the two-texel border. In a 512 view with blur 1, x from -0.5 to
            // 0.25 gives 126 to 322, so w is 196. An empty box (1 to -1) gives a negative size,
            // which `dorender` tests for.
            x = maximum(int(std::floor((scissorx1 + 1) / 2 * vieww)) - 2 * blursize, 2);
            y = maximum(int(std::floor((scissory1 + 1) / 2 * viewh)) - 2 * blursize, 2);
            w = minimum(int(std::ceil((scissorx2 + 1) / 2 * vieww)) + 2 * blursize, vieww - 2) - x;
            h = minimum(int(std::ceil((scissory2 + 1) / 2 * viewh)) + 2 * blursize, viewh - 2) - y;
            return true;
        }

        void doclear() override
        {
            // The world's depth pass may have left colour writes off.
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            // glClear obeys the write masks: with depth writes off, the previous frame's depths
            // would stay and could hide this frame's casters.
            glDepthMask(GL_TRUE);
            glClearColor(0, 0, 0, 0);
            glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
        }

        bool dorender() override;

        void dodebug(int w, int h) override
        {
            if(!shadowmapcasters) return;
            glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
            debugscissor(w, h);
            glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
            debugblurtiles(w, h);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }

        bool flipdebug() const override { return false; }
    };

    shadowmaptexture target;

    // The receivers' back faces below the casters, their depth kept in blue
    // by the largest-value blending, so that a shadow does not reach through
    // a floor onto what lies under it.
    void drawshadowreceivers()
    {
        if(shaderprogram *s = receivershader()) bindshader(s);
        enableattrib(attribvertex);
        glCullFace(GL_FRONT);
        glDepthMask(GL_FALSE);
        // Only faces farther away than the stored caster depth pass. With the default clear depth
        // of 1 nothing is greater where no caster was drawn, so those texels keep their cleared
        // blue. Depth writes are off so that each receiver is compared with the casters and not
        // with another receiver.
        glDepthFunc(GL_GREATER);
        if(!ati_minmax_bug) glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
        glEnable(GL_BLEND);
        // Taking the maximum makes the result independent of the order in which overlapping
        // receivers are drawn. The blend factors have no effect in this mode.
        glBlendEquation(GL_MAX);
        glBlendFunc(GL_ONE, GL_ONE);

        renderstate cur;
        for(vertexarray *va = visiblevas; va; va = va->next)
        {
            if(!va->opaqueranges || va->frustumclass > 1 || !receivesshadow(va)) continue;
            // Arrays in the same vertex buffer are drawn without binding again, which relies on
            // them sharing an index buffer too, since `indexoffset` is an offset into the bound
            // one.
            if(cur.vbuf != va->vertexbuffer)
            {
                bindarraybuffers(cur, 1, va);
                enableattrib(attribvertex);
            }
            glDrawRangeElements(GL_TRIANGLES, va->lowvertex, va->highvertex, 3 * va->opaquetris, GL_UNSIGNED_SHORT,
                                reinterpret_cast<const void *>(va->indexoffset));
            drawcalls++;
            extraverts += va->vertexcount;
        }

        // State goes back to fixed values, not to those found on entry, so what follows gets
        // back-face culling, a less-than depth test and depth writes on.
        glDisable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glCullFace(GL_BACK);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        if(!ati_minmax_bug) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        disableattrib(attribvertex);
    }

    bool shadowmaptexture::dorender()
    {
        const float yaw = camerayaw(), pitch = camerapitch(), radius = float(shadowmapradius);
        const vec3f cam = camerapos();
        const vec2f r = turneddir(yaw);
        const float cy = std::cos(yaw), sy = std::sin(yaw);
        // Looking level puts the map's centre a full radius ahead of the camera; looking straight
        // down puts it at the camera.
        const float ahead = std::cos(pitch) * radius;
        const vec2f forward(-sy * ahead, cy * ahead);
        float tx = 2 * radius / vieww, ty = 2 * radius / viewh;
        // The remainder of the camera's position in map axes, divided by the texel size, is taken
        // off again. A fixed world point therefore moves by whole texels as the camera moves, and
        // shadow edges do not shimmer.
        shadowoffset.x = -std::fmod(cy * cam.x + sy * cam.y - r.x * cam.z, tx);
        shadowoffset.y = -std::fmod(-sy * cam.x + cy * cam.y - r.y * cam.z, ty);

        float h = float(shadowmapheight);
        mat4f shear(vec4f(1, 0, 0, 0), vec4f(0, 1, 0, 0), vec4f(r.x, r.y, 1, 0), vec4f(0, 0, 0, 1));
        shadowmatrix.ortho(-radius, radius, -radius, radius, -float(shadowmapdist), float(shadowmapdist));
        shadowmatrix.mul(mat4f(shadowmatrix), shear);
        // Read the steps from the last to the first: a point is taken relative to the camera,
        // turned, moved, sheared and scaled. The shear adds r * (z - h) and this move adds r * h,
        // so h drops out of x and y. `calcshadowmapbb` repeats the same sum by hand and must
        // change together with it.
        matrixtranslate(shadowmatrix, vec3f(h * r.x + shadowoffset.x, h * r.y + shadowoffset.y + std::fabs(ahead), -h));
        matrixrotatez(shadowmatrix, -float(M_PI) - yaw);
        matrixtranslate(shadowmatrix, vec3f(0, 0, 0) - cam);
        GLOBALPARAMV(shadowmatrix, shadowmatrix.data(), 16);

        shadowfocus = cam + shadowdir * h +
                      vec3f(forward.x + cy * shadowoffset.x - sy * shadowoffset.y, forward.y + sy * shadowoffset.x + cy * shadowoffset.y, 0);

        glVertexAttrib4f(attribcolor, 0, 0, 0, 1);
        float peel = smoothshadowmappeel ? 0 : float(shadowmappeelbias);
        // Biases are in world units, divided by the depth range to become map depths. With the
        // defaults the first value is -5 / 256 = -0.0195 and the second 1 - 25 / 256 = 0.902, or
        // 0.980 when the smooth peel drops the extra 20.
        GLOBALPARAMF(shadowmapbias, -float(shadowmapbias) / shadowmapdist, 1 - (shadowmapbias + peel) / shadowmapdist, 0, 0);

        shadowmapcasters = 0;
        // Starts at the bottom of the depth range so that `addshadowcaster` can only raise it.
        // `shadowfocus` must already be set, as both caster tests read it during the scene call
        // below.
        shadowcastertop = shadowfocus.z - shadowmapdist;
        inshadowmap = true;
        game::rendergamescene(false);
        inshadowmap = false;
        // Must come before the receivers are drawn: `receivesshadow` compares arrays with this
        // top, and also needs the finished caster count and scissor box.
        shadowcastertop = minimum(shadowcastertop, shadowfocus.z);

        if(!shadowmapcasters) return false;
        // A caster may have been counted without anything calling `startshadowmapdraw`, so the
        // target is bound here at the latest. A repeated call in the same `render` changes
        // nothing.
        begindraw();
        if(smdepthpeel)
        {
            int x = 0, y = 0, w = 0, hh = 0;
            if(!rtscissor) drawshadowreceivers();
            else if(scissorblur(x, y, w, hh) && w > 0 && hh > 0)
            {
                // Receivers matter only around the casters, so the view-wide scissor is narrowed
                // to the area that will be blurred.
                glScissor(x, y, w, hh);
                drawshadowreceivers();
            }
        }
        return true;
    }
}

void updateshadowmap()
{
    if(!shadowmap) return;
    target.render(1 << shadowmapsize, 1 << shadowmapsize, blurshadowmap, blursmsigma * 0.01f);
}

void startshadowmapdraw()
{
    if(inshadowmap) target.begindraw();
}

void bindshadowmap()
{
    if(!shadowmap || !target.rendertex) return;
    glActiveTexture(GL_TEXTURE7);
    glBindTexture(GL_TEXTURE_2D, target.rendertex);
    // Works on a copy, because `shadowmatrix` has to stay in clip space for drawing the casters.
    mat4f project = shadowmatrix;
    project.cliptotexture(-1, 1 - float(shadowmapbias) / shadowmapdist);
    GLOBALPARAMV(shadowmapproject, project.data(), 16);
    glActiveTexture(GL_TEXTURE0);
    float c[3];
    for(int i = 0; i < 3; i++)
    {
        // With any sky light, a sky of 80 and an ambient of 20 give 80 * 0.6 + 20 * 0.4 = 56.
        // Without it the ambient is doubled, so 20 gives 40. Neither goes below 25, while a colour
        // set by hand is used as it is.
        float ambient = ambientcolor[i], sky = skylightcolor[i];
        if(shadowmapambient) c[i] = ambientbytes[i];
        else if(skylightcolor[0] || skylightcolor[1] || skylightcolor[2])
            c[i] = maximum(maximum(sky, ambient) * 0.6f + ambient * 0.4f, 25.0f);
        else c[i] = maximum(ambient * 2, 25.0f);
    }
    GLOBALPARAMF(shadowmapambient, c[0] / 255, c[1] / 255, c[2] / 255, 0);
}

void calcshadowmapbb(const vec3f &centre, float radius, float zradius, float &x1, float &y1, float &x2, float &y2)
{
    const float yaw = camerayaw(), c = std::cos(yaw), s = std::sin(yaw), mapradius = float(shadowmapradius);
    const vec2f r = turneddir(yaw);
    vec3f d = centre - camerapos();
    float x = -c * d.x - s * d.y + r.x * d.z + shadowoffset.x;
    float y = std::cos(camerapitch()) * mapradius + shadowoffset.y + r.y * d.z + s * d.x - c * d.y;
    // The shear spreads a tall object along the shadow direction. With r = (0, 0.7071), radius 16
    // and zradius 24, dy is 17, so at map radius 96 the half height is 33 / 96 = 0.34 and the half
    // width 16 / 96 = 0.17. The results are not clamped to -1..1.
    float dx = std::fabs(r.x * zradius), dy = std::fabs(r.y * zradius);
    x1 = (x - dx - radius) / mapradius;
    x2 = (x + dx + radius) / mapradius;
    y1 = (y - dy - radius) / mapradius;
    y2 = (y + dy + radius) / mapradius;
}

bool castsshadow(const vec3f &centre, float radius)
{
    if(!inshadowmap) return false;
    if(centre.z + radius <= shadowfocus.z - shadowmapdist || centre.z - radius >= shadowfocus.z) return false;
    float mapradius = float(shadowmapradius), m = radius * 0.7071068f;
    // Slides the focus along the light to the sphere's height: 40 units below the focus, a
    // shadowdir.x of 0.7071 moves the centre by -28.3. This quick test uses the world's axes and
    // ignores the yaw; `addshadowcaster` works with the turned map.
    float hx = shadowdir.x * (centre.z - shadowfocus.z) + shadowfocus.x;
    if(centre.x + radius <= hx - mapradius - m || centre.x - radius >= hx + mapradius + m) return false;
    float hy = shadowdir.y * (centre.z - shadowfocus.z) + shadowfocus.y;
    if(centre.y + radius <= hy - mapradius - m || centre.y - radius >= hy + mapradius + m) return false;
    return true;
}

bool addshadowcaster(const vec3f &centre, float radius, float zradius)
{
    if(centre.z + zradius <= shadowfocus.z - shadowmapdist || centre.z - zradius >= shadowfocus.z) return false;
    shadowcastertop = maximum(shadowcastertop, centre.z + zradius);
    float x1, y1, x2, y2;
    calcshadowmapbb(centre, radius, zradius, x1, y1, x2, y2);
    if(!target.addscissorbox(x1, y1, x2, y2, 2)) return false;
    shadowmapcasters++;
    return true;
}

bool receivesshadow(const vertexarray *va)
{
    // `updateshadowmap` returns early when the map is off and leaves the old caster count
    // standing, so both are tested.
    if(!shadowmap || !shadowmapcasters) return false;
    const ivec3 &lo = va->castermin, &hi = va->castermax;
    if(hi.z <= shadowfocus.z - shadowmapdist || shadowcastertop <= lo.z) return false;
    float zr = (hi.z - lo.z) * 0.5f;
    if(zr < 0 || hi.x < lo.x || hi.y < lo.y) return false;
    // Half the diagonal of a square with the longer side, so the circle encloses the box at any
    // yaw: a side of 64 gives 45.3.
    float r = maximum(hi.x - lo.x, hi.y - lo.y) * 0.7071068f;
    vec3f centre = (vec3f(lo) + vec3f(hi)) * 0.5f;
    float x1, y1, x2, y2;
    calcshadowmapbb(centre, r, zr, x1, y1, x2, y2);
    // The view spans 2 units, so blur 1 in a 512 view gives 8 / 512 = 0.0156, which is 4 texels.
    // The lower limit of 1 avoids dividing by zero before the first render.
    float margin = float(4 * target.blursize + 4), mx = margin / maximum(target.vieww, 1), my = margin / maximum(target.viewh, 1);
    if(x2 + mx < target.scissorx1 || y2 + my < target.scissory1 || x1 - mx > target.scissorx2 || y1 - my > target.scissory2)
        return false;
    if(!blurtile) return true;
    int tx1 = clampvalue(int(x1 * 16 + 16), 0, 31), tx2 = clampvalue(int(x2 * 16 + 16), 0, 31),
        ty1 = clampvalue(int(y1 * 16 + 16), 0, 31), ty2 = clampvalue(int(y2 * 16 + 16), 0, 31);
    // Sets bits tx1 to tx2: columns 3 to 5 give 63 & ~7 = 56. Column 31 is handled apart because
    // shifting a 32-bit word by 32 is undefined.
    uint mask = (tx2 == 31 ? ~0u : (1u << (tx2 + 1)) - 1) & ~((1u << tx1) - 1);
    for(int y = ty1; y <= ty2; y++) if(target.blurtiles[y] & mask) return true;
    return false;
}

void drawshadowmapdebug()
{
    if(shadowmap) target.debug();
}

const rendertarget &shadowmaptarget() { return target; }

void cleanshadowmap() { target.cleanup(true); }

void guessshadowdir()
{
    if(shadowmapangle) return;
    float x = 0, y = 0;
    if(sunlight)
    {
        x = sundirection.x;
        y = sundirection.y;
    }
    else
    {
        vec3f lights(0, 0, 0), models(0, 0, 0);
        int nlights = 0, nmodels = 0;
        for(const worldent *e : worldents)
        {
            if(!e) continue;
            if(e->type == entlight && !e->attr1)
            {
                lights += e->o;
                nlights++;
            }
            else if(e->type == entmapmodel || e->type >= entshells)
            {
                models += e->o;
                nmodels++;
            }
        }
        // Without both a light and a model there is no direction to derive, and the averages would
        // divide by zero; `shadowdir` keeps its value.
        if(!nlights || !nmodels) return;
        vec3f d = lights / float(nlights) - models / float(nmodels);
        x = d.x;
        y = d.y;
    }
    if(!x && !y) return;
    float len = std::sqrt(x * x + y * y);
    // Only the compass direction is taken from the guess; the slope is the same as for a set
    // angle. Lights averaging 60 units along x from the models give (0.7071, 0, 1).
    shadowdir = vec3f(x / len * 0.7071068f, y / len * 0.7071068f, 1);
}
