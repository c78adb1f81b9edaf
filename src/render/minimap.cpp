/*
 * The radar picture is made by rendering the world from above into the window's back buffer and
 * copying the result into a texture. The bounds of the vertex arrays, narrowed to the open part of
 * the octree, give the centre, radius and scale that later turn world positions into texture
 * coordinates. A private camera and a mirrored orthographic projection stand in for the player's
 * view while the ordinary drawing passes run. The camera pointer and the view target are put back
 * before the copy.
 */
#include "render/minimap.h"

#include <cmath>

#include "effects/liquids.h"
#include "effects/matrender.h"
#include "game/tables.h"
#include "gl/gl.h"
#include "gl/texture.h"
#include "lighting/pvs.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/geometry.h"
#include "render/mapmodels.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "shell/loading.h"
#include "shell/window.h"
#include "world/octree.h"

GLuint minimaptex = 0;
vec3f minimapcenter(0, 0, 0), minimapradius(0, 0, 0), minimapscale(0, 0, 0);

VARM(minimapheight, 0, 0, 2 << 16);
HVARM(minimapcolour, 0, 0, 0xFFFFFF);
VARM(minimapclip, 0, 0, 1);
// The side is a power of two, from 128 to 1024 texels. A change redraws at once only when a
// texture exists; otherwise the new value waits for the next drawing.
VARFP(minimapsize, 7, 8, 10, { if(minimaptex) drawminimap(); });

namespace
{
    vec3f minimapcolourvec()
    {
        // Unpacks 0xRRGGBB into components from 0 to 1: 0x336699 gives 51, 102 and 153, so 0.2,
        // 0.4 and 0.6.
        return vec3f(float((minimapcolour >> 16) & 0xFF), float((minimapcolour >> 8) & 0xFF), float(minimapcolour & 0xFF)) / 255.0f;
    }

    // Widens the box by every leaf that is not solid and not clip material.
    void openbox(const diza *c, const ivec3 &o, int size, vec3f &lo, vec3f &hi)
    {
        for(int i = 0; i < 8; i++)
        {
            // The low three bits of the child number choose the upper half in x, y and z, so child
            // 5 is shifted by `size` in x and z.
            ivec3 co(o.x + ((i & 1) ? size : 0), o.y + ((i & 2) ? size : 0), o.z + ((i & 4) ? size : 0));
            const diza &d = c[i];
            if(d.children) openbox(d.children, co, size / 2, lo, hi);
            else if(!isentirelysolid(d) && (d.material & matclipfield) != matclip)
            {
                lo.x = minimum(lo.x, float(co.x));
                lo.y = minimum(lo.y, float(co.y));
                lo.z = minimum(lo.z, float(co.z));
                hi.x = maximum(hi.x, float(co.x + size));
                hi.y = maximum(hi.y, float(co.y + size));
                hi.z = maximum(hi.z, float(co.z + size));
            }
        }
    }

    void drawminimappass()
    {
        // Solid geometry and models come before water, materials and alpha faces, which have to be
        // laid over a finished opaque picture.
        drawworldgeometry(0, false);
        drawmapmodels();
        renderwater();
        rendermaterials();
        drawalphageometry(false);
    }
}

void drawminimap()
{
    if(!(activemodeflags() & (modeflagcapture | modeflagctf | modeflagcollect)))
    {
        cleanupminimap();
        return;
    }
    showprogress(0, "generating mini-map...");

    // The picture is drawn in the window before it is copied, so it must fit there as well as in a
    // texture. With `minimapsize` 10 and a window 800 pixels high, 1024 is halved to 512.
    int size = 1 << minimapsize, lim = minimum(hwtexsize, minimum(screenw, screenh));
    while(size > lim && size > 1) size /= 2;
    if(!minimaptex) glGenTextures(1, &minimaptex);

    float ms = float(mapsize);
    // The box starts inside out, so the first array with real bounds sets both ends. Arrays whose
    // own bounds are inside out hold no vertices and are passed over.
    vec3f lo(ms, ms, ms), hi(0, 0, 0);
    for(const vertexarray *va : allvertexarrays)
    {
        if(va->vertexmax.x < va->vertexmin.x || va->vertexmax.y < va->vertexmin.y || va->vertexmax.z < va->vertexmin.z)
            continue;
        lo.x = minimum(lo.x, float(va->vertexmin.x));
        lo.y = minimum(lo.y, float(va->vertexmin.y));
        lo.z = minimum(lo.z, float(va->vertexmin.z));
        hi.x = maximum(hi.x, float(va->vertexmax.x));
        hi.y = maximum(hi.y, float(va->vertexmax.y));
        hi.z = maximum(hi.z, float(va->vertexmax.z));
    }
    if(minimapclip && worldroot)
    {
        vec3f olo(ms, ms, ms), ohi(0, 0, 0);
        openbox(worldroot, ivec3(0, 0, 0), mapsize / 2, olo, ohi);
        // Only x and y are narrowed to the open space; the height range stays that of the
        // geometry, because the camera height and depth range are derived from it.
        lo.x = maximum(lo.x, olo.x);
        lo.y = maximum(lo.y, olo.y);
        hi.x = minimum(hi.x, ohi.x);
        hi.y = minimum(hi.y, ohi.y);
    }
    vec3f radius = (hi - lo) * 0.5f;
    // The centre is taken before the radii are made equal, so the shorter side grows evenly both
    // ways. A box of 100 to 900 by 300 to 700 has its centre at 500, 500 and radii 400 and 200; it
    // becomes a square of radius 400, and y then covers 100 to 900.
    minimapcenter = lo + radius;
    radius.x = radius.y = maximum(radius.x, radius.y);
    minimapradius = radius;
    // An empty world has no extent: the scale stays finite.
    float r = maximum(radius.x, 1.0f);
    // With size 256 and radius 512, a point on the edge lands at 0.5 + 0.5 - 1/256, which is
    // 255/256.
    minimapscale = vec3f((0.5f - 1.0f / size) / r, (0.5f - 1.0f / size) / r, 1);

    static physobj minimapcamera;
    // Any value but 0 keeps `drawmapmodels` from issuing occlusion queries for this view.
    viewtarget = 2;
    physobj *oldcamera = curcamera;
    if(oldcamera) minimapcamera = *oldcamera;
    resetcameraobject(minimapcamera);
    minimapcamera.pos = vec3f(minimapcenter.x, minimapcenter.y,
                              maximum(minimapcenter.z + radius.z + 1, float(minimapheight)));
    minimapcamera.yaw = 0;
    minimapcamera.pitch = -90;
    minimapcamera.roll = 0;
    curcamera = &minimapcamera;
    selectviewcell(vec3f(-1, -1, -1));

    // The far plane lies one unit below height 0, so the floor of the world is still inside the
    // depth range.
    projmatrix.ortho(-radius.x, radius.x, -radius.y, radius.y, 0, minimapcamera.pos.z + 1);
    // The picture is mirrored in x, so front faces turn counter-clockwise
    // until the pass ends.
    projmatrix.a.x = -projmatrix.a.x;
    projmatrix.a.y = -projmatrix.a.y;
    projmatrix.a.z = -projmatrix.a.z;
    projmatrix.a.w = -projmatrix.a.w;
    setcameramatrices(true, false);

    vec3f colour = minimapcolourvec();
    setnofog(colour);
    glClearColor(colour.x, colour.y, colour.z, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, size, size);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    drawcalls = batchbinds = othertris = extraverts = 0;

    findvisiblearrays(false);
    queryreflections();
    drawreflections();

    drawminimappass();
    // A cutting height inside the world asks for a second pass. With geometry up to 400 and the
    // height at 250, the first pass looks down from 401 and the second from 250, where whatever
    // lies higher is behind the near plane. Only depth is cleared between them, so the first
    // picture stays wherever the second draws nothing.
    if(minimapheight > 0 && minimapheight < minimapcenter.z + radius.z)
    {
        glClear(GL_DEPTH_BUFFER_BIT);
        minimapcamera.pos.z = float(minimapheight);
        setcameramatrices(true, false);
        drawminimappass();
    }

    glFrontFace(GL_CW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, screenw, screenh);
    curcamera = oldcamera;
    viewtarget = 0;

    glBindTexture(GL_TEXTURE_2D, minimaptex);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB5, 0, 0, size, size, 0);
    settexparams(minimaptex, 3, bilinear ? 1 : 0, GL_RGB5);
    // The border takes the clear colour, so a lookup outside the picture looks like empty ground
    // instead of repeating the edge texels.
    GLfloat border[4] = {colour.x, colour.y, colour.z, 1};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void bindminimap()
{
    glBindTexture(GL_TEXTURE_2D, minimaptex);
}

void cleanupminimap()
{
    if(minimaptex) glDeleteTextures(1, &minimaptex);
    minimaptex = 0;
}
