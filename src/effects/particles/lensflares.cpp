// Lens flares: collected every frame, drawn last of the particles as
// camera-facing sprites without the depth test.
#include "effects/particles/lensflares.h"

#include "edit/editmode.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "lighting/light.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "world/entities.h"
#include "world/raycast.h"

VAR(flarelights, 0, 0, 1);
// Compared with a squared distance in particleflare, so 1000 reaches about 31.6 units from the
// view axis.
VARP(flarecutoff, 0, 1000, 10000);
VARP(flaresize, 20, 100, 500);

namespace
{
    // The chain: a cell of the sheet (negative: a sparkle of that colour
    // channel), where along the line from the centre (0) to the light (1),
    // the scale of the flare's size and the alpha. The last three rows are
    // the sparkles.
    struct flarerow
    {
        int type;
        float position, scale;
        uchar alpha;
    };
    const flarerow flarerows[12] = {
        {2, 1.3f, 0.04f, 153},  {3, 1.0f, 0.1f, 102},    {1, 0.5f, 0.2f, 77},    {3, 0.2f, 0.05f, 77},
        {0, 0.0f, 0.04f, 77},   {5, -0.25f, 0.07f, 127}, {5, -0.4f, 0.02f, 153}, {5, -0.6f, 0.04f, 102},
        {5, -1.0f, 0.03f, 51},  {-1, 1.0f, 0.3f, 255},   {-2, 1.0f, 0.2f, 255},  {-3, 1.0f, 0.25f, 255},
    };

    // The point of the view axis nearest to p.
    vec3f axispoint(const vec3f &camera, const vec3f &p) { return camera + viewdir * (p - camera).dot(viewdir); }
}

flarerenderer lensflares("<grey>packages/particles/lensflares.png", 3, partkindflare | partownshader);

// The renderer owns this fixed array for its whole life; numflares says how many entries are valid
// this frame.
flarerenderer::flarerenderer(const char *texname, int texclamp, int type)
    : partrenderer(texname, texclamp, type), flares(new flare[maxflares])
{
}

flarerenderer::~flarerenderer() { delete[] flares; }

bool flarerenderer::hasparticles() { return numflares > 0 && !inglarepass && !inreflection && !inrefraction; }

// Turns one flare into its chain by placing each row along the line through centre and light.
// Changes shine, so the order in which flares are expanded decides which star cells they get.
int flarerenderer::sprites(const flare &f, flaresprite *out)
{
    // The sparkle rows must stay last in the table, because leaving them out is just a shorter
    // loop.
    int n = f.sparkle ? 12 : 9;
    for(int i = 0; i < n; i++)
    {
        const flarerow &row = flarerows[i];
        flaresprite &s = out[i];
        // Negative positions land on the far side of the centre: a light 10 units off the axis
        // puts the row at -0.25 2.5 units opposite.
        s.pos = f.centre + (f.o - f.centre) * row.position;
        s.size = row.scale * f.size;
        if(row.type >= 0)
        {
            s.cell = row.type;
            s.color[0] = f.color[0];
            s.color[1] = f.color[1];
            s.color[2] = f.color[2];
        }
        else
        {
            // Runs through 0 to 9, which selects cells 6 to 15 of the sheet.
            shine = (shine + 1) % 10;
            s.cell = shine + 6;
            // -1, -2 and -3 become channels 0, 1 and 2. The other two stay black, so the three
            // sparkles together carry the flare's full colour.
            int channel = -row.type - 1;
            for(int k = 0; k < 3; k++) s.color[k] = k == channel ? f.color[k] : 0;
        }
        s.color[3] = row.alpha;
    }
    return n;
}

void flarerenderer::draw()
{
    if(!textureshader) return;
    bindshader(textureshader);
    flushshaderparams();
    // Sprites of the chain lie anywhere along the line and must not be cut by walls; whether the
    // light itself is hidden was settled by the ray in addflare.
    glDisable(GL_DEPTH_TEST);
    if(!tex) tex = loadtexture(texname, 0);
    if(tex) glBindTexture(GL_TEXTURE_2D, tex->id);
    // The three attributes must be supplied below in this order for every corner: position,
    // texture coordinate, colour.
    defvertex(3);
    deftexcoord0(2);
    defcolor(4, GL_UNSIGNED_BYTE);
    beginprim(GL_QUADS);
    flaresprite chain[12];
    for(int i = 0; i < numflares; i++)
    {
        int n = sprites(flares[i], chain);
        for(int j = 0; j < n; j++)
        {
            const flaresprite &s = chain[j];
            // The low two bits are the column and the next two the row, each a quarter of the
            // sheet. Cell 6 starts at (0.5, 0.25).
            float ua = 0.25f * (s.cell & 3), va = 0.25f * ((s.cell >> 2) & 3);
            const vec3f up = viewup * s.size, right = viewright * s.size;
            const vec3f corners[4] = {s.pos + up - right, s.pos + up + right, s.pos + right - up, s.pos - up - right};
            const float us[4] = {ua, ua + 0.25f, ua + 0.25f, ua}, vs[4] = {va + 0.25f, va + 0.25f, va, va};
            for(int k = 0; k < 4; k++)
            {
                attribf(corners[k].x, corners[k].y, corners[k].z);
                attribf(us[k], vs[k]);
                attribub(s.color[0], s.color[1], s.color[2], s.color[3]);
            }
        }
    }
    endimmediate();
    glEnable(GL_DEPTH_TEST);
}

// strength must lie between 0 and 1, or the scaled channels would not fit a byte. centre is
// expected on the view axis, as axispoint returns it.
void addflare(const vec3f &o, const vec3f &centre, uchar r, uchar g, uchar b, float strength, float size, bool sparkle)
{
    flarerenderer &fr = lensflares;
    // The cheap tests come before the ray, so a full list costs no ray casts.
    if(fr.numflares >= flarerenderer::maxflares || !curcamera) return;
    vec3f hit;
    if(!sightline(o, curcamera->pos, hit)) return;
    // The slot is taken only after every test has passed, so a rejected light uses up none of the
    // 64.
    flare &f = fr.flares[fr.numflares++];
    f.o = o;
    f.centre = centre;
    f.size = size;
    f.color[0] = uchar(int(r * strength));
    f.color[1] = uchar(int(g * strength));
    f.color[2] = uchar(int(b * strength));
    f.sparkle = sparkle;
}

void makelightflares()
{
    // Emptied before the early return below, so switching the flares off or entering edit mode
    // leaves none from the last frame.
    lensflares.numflares = 0;
    // Starting from the clock moves the sparkles on by one cell every 10 ms, whatever the frame
    // rate.
    lensflares.shine = gamemillis / 10;
    if(editmode || !flarelights || !curcamera) return;
    const vec3f camera = curcamera->pos;
    for(int id : lightcachelookup(int(camera.x), int(camera.y)))
    {
        // The ids come from a cache, so they are checked against the entity list and the entity's
        // type before use.
        if(id < 0 || id >= worldents.length) continue;
        const worldent &e = *worldents[id];
        if(e.type != entlight) continue;
        int radius = e.attr1;
        float dist = camera.dist(e.o);
        // Beyond its radius a light throws no flare. This also keeps the strength below from going
        // negative: radius 200 at distance 50 gives 0.75.
        if(radius && dist > radius) continue;
        // A light with a radius must be in view; a sun-like one (radius 0)
        // shows beyond the fog too.
        if(isvisiblesphere(0, e.o) > (radius ? frustuminside : frustumfogged)) continue;
        vec3f centre = axispoint(camera, e.o);
        // The size grows with the distance, so a sun-like flare looks equally big from everywhere;
        // at flaresize 100 it equals the distance.
        if(!radius) addflare(e.o, centre, uchar(e.attr2), uchar(e.attr3), uchar(e.attr4), 1, flaresize * dist * 0.01f, true);
        else
            addflare(e.o, centre, uchar(e.attr2), uchar(e.attr3), uchar(e.attr4), (radius - dist) / radius,
                     flaresize * 0.2f, false);
    }
}

void particleflare(const vec3f &p, uchar r, uchar g, uchar b, bool sun, bool sparkle)
{
    if(!curcamera) return;
    if(isvisiblesphere(0, p) > (sun ? frustumfogged : frustuminside)) return;
    const vec3f camera = curcamera->pos;
    vec3f centre = axispoint(camera, p);
    if(sun)
    {
        addflare(p, centre, r, g, b, 1, camera.dist(p) * flaresize * 0.01f, sparkle);
        return;
    }
    // Zero turns these flares off, and the division below needs a positive cutoff.
    if(flarecutoff <= 0) return;
    // Fades with the squared distance from the view axis. At a cutoff of 1000, 10 units off the
    // axis leaves (1000 - 100) / 1000 = 0.9.
    float strength = (flarecutoff - p.squareddist(centre)) / flarecutoff;
    if(strength < 0) return;
    addflare(p, centre, r, g, b, strength, flaresize * 0.2f, sparkle);
}
