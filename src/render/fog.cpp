// The fog state every shader reads, and the liquid the camera is in.
#include "render/camera.h"

#include <algorithm>
#include <cmath>

#include "effects/liquids.h"
#include "gl/gl.h"
#include "physics/physics.h"
#include "render/hud.h"
#include "script/script.h"
#include "world/octree.h"

float curfogstart = 0, curfogend = 1000000, oldfogstart = 0, oldfogend = 1000000;
vec3f curfogcolor, oldfogcolor;

namespace
{
    // The colour of air as bytes, kept by the variable's change action.
    uchar fogcolourbytes[3] = { 0x80, 0x99, 0xB3 };

    globalparamref fogparamsparam("fogparams"), fogcolorparam("fogcolor");

    vec3f bytecolor(const uchar *c) { return vec3f(c[0], c[1], c[2]) / 255.0f; }

    void setclearcolor(const vec3f &color) { glClearColor(color.x, color.y, color.z, 1); }
}

VARM(fog, 16, 4000, 1000024);
HVARMF(fogcolour, 0, 0x8099B3, 0xFFFFFF,
{
    fogcolourbytes[0] = uchar(fogcolour >> 16);
    fogcolourbytes[1] = uchar(fogcolour >> 8);
    fogcolourbytes[2] = uchar(fogcolour);
});

void setfogparams(float start, float end)
{
    float range = end - start;
    // Lets a distance d become end / range - d / range, which is 1 at start and 0 at end: for 0 to
    // 4000, d = 1000 gives 0.75. Start and end must differ, or this divides by zero.
    setglobalparamf(fogparamsparam, 1 / range, end / range);
}

void setfogcolor(const vec3f &color) { setglobalparamf(fogcolorparam, color.x, color.y, color.z, 0); }

void blendfog(int mat, float blend, float logblend, float &start, float &end, vec3f &color)
{
    switch(mat & matvolume)
    {
        case matwater:
            color += bytecolor(getwatercolour(mat)) * blend;
            // Liquid fog adds nothing to start, so it begins at the camera. Its end is four times
            // the liquid's fog depth, at least 32 and no further than air's: 150 gives 600, 5
            // gives 32.
            end += std::min(fog, std::max(4 * getwaterfog(mat), 32)) * logblend;
            break;
        case matlava:
            color += bytecolor(getlavacolour(mat)) * blend;
            end += std::min(fog, std::max(4 * getlavafog(mat), 32)) * logblend;
            break;
        default:
            color += bytecolor(fogcolourbytes) * blend;
            // Air fog starts at about an eighth of its end: (4000 + 64) / 8 = 508.
            start += (fog + 64) * logblend / 8;
            end += fog * logblend;
            break;
    }
}

void setfog(int fogmat, float blend, int abovemat)
{
    // Maps 0..1 onto 0..1 but rises steeply at first: blend 0.5 gives about 0.88, so the distances
    // reach the camera's own material sooner than the colour does.
    float logblend = std::log(1 + 255 * blend) / std::log(256.0f), start = 0, end = 0;
    vec3f color(0, 0, 0);
    blendfog(fogmat, blend, logblend, start, end, color);
    // At blend 1 the material above has no weight, and abovemat isn't looked at.
    if(blend < 1) blendfog(abovemat, 1 - blend, 1 - logblend, start, end, color);
    curfogstart = start;
    curfogend = end;
    curfogcolor = color;
    setfogcolor(color);
    setfogparams(start, end);
    setclearcolor(color);
}

void setnofog(const vec3f &color)
{
    curfogstart = 0;
    curfogend = 1000000;
    curfogcolor = color;
    resetfog();
}

void resetfog()
{
    setfogcolor(curfogcolor);
    setfogparams(curfogstart, curfogend);
    setclearcolor(curfogcolor);
}

void pushfogdist(float start, float end)
{
    // There is one saved copy, so pushes don't nest: a second push before the pop overwrites the
    // values to go back to. The colour has its own copy with the same limit.
    oldfogstart = curfogstart;
    oldfogend = curfogend;
    curfogstart = start;
    curfogend = end;
    setfogparams(start, end);
}

void popfogdist()
{
    curfogstart = oldfogstart;
    curfogend = oldfogend;
    setfogparams(curfogstart, curfogend);
}

void resetfogdist() { setfogparams(curfogstart, curfogend); }
// Changes only the shader parameters, as zerofogcolor does; the current fog stays stored for the
// matching reset call.
void clearfogdist() { setfogparams(0, 1000000); }

void pushfogcolor(const vec3f &color)
{
    oldfogcolor = curfogcolor;
    curfogcolor = color;
    setfogcolor(color);
}

void popfogcolor()
{
    curfogcolor = oldfogcolor;
    setfogcolor(curfogcolor);
}

void zerofogcolor() { setfogcolor(vec3f(0, 0, 0)); }
void resetfogcolor() { setfogcolor(curfogcolor); }

float findliquidtop(int fogmat, int &abovemat)
{
    abovemat = 0;
    vec3f o = curcamera ? curcamera->pos : vec3f(0, 0, 0);
    // A camera beside or below the world is moved to its edge; one above it skips the loop and
    // gets mapsize.
    int x = clampvalue(int(o.x), 0, mapsize - 1), y = clampvalue(int(o.y), 0, mapsize - 1), z = std::max(int(o.z), 0);
    while(z < mapsize)
    {
        ivec3 origin;
        int size;
        const diza &c = findcubeat(ivec3(x, y, z), 0, origin, size);
        int cls = c.material & matvolume;
        // Only the volume class is compared, so variants of one liquid count as a single body.
        if(cls != (fogmat & matvolume))
        {
            if(cls == matwater || cls == matlava) abovemat = c.material;
            return float(z);
        }
        // Climbs to the top face of the cube just looked at: origin 64 and size 32 go on at 96.
        z = origin.z + size;
    }
    return float(mapsize);
}

void blendfogoverlay(int mat, float blend, vec3f &color)
{
    int cls = mat & matvolume;
    if(cls != matwater && cls != matlava)
    {
        // Anything but water and lava adds plain white, which leaves the screen untinted.
        color += vec3f(blend);
        return;
    }
    const uchar *c = cls == matwater ? getwatercolour(mat) : getlavacolour(mat);
    // Scales by the brightest channel, so that dark liquids still let light through, and keeps
    // each channel at 0.4 or more: for (32, 64, 128) the divisor is 144 and the result about (0.4,
    // 0.44, 0.89).
    float k = 1 / std::min(std::max(c[0], std::max(c[1], c[2])) * 0.875f + 32, 255.0f);
    for(int i = 0; i < 3; i++) color[i] += std::max(c[i] * k, 0.4f) * blend;
}

void drawfogoverlay(int fogmat, float fogblend, int abovemat)
{
    shaderprogram *s = useshaderbyname("fogoverlay");
    if(!s) return;
    bindshader(s);
    glEnable(GL_BLEND);
    // Multiplies what is already on the screen by the overlay colour.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    vec3f overlay(0, 0, 0);
    blendfogoverlay(fogmat, fogblend, overlay);
    blendfogoverlay(abovemat, 1 - fogblend, overlay);
    glVertexAttrib4f(attribcolor, overlay.x, overlay.y, overlay.z, 1);
    drawscreenquad();
    glDisable(GL_BLEND);
}
