// The map's environment maps: collected from its entities, rendered into cube
// maps after each rebuild, and chosen by distance.
#include "gl/envmaps.h"

#include <cstdlib>

#include <enet/enet.h>

#include "effects/materials.h"
#include "effects/sky.h"
#include "gl/gl.h"
#include "gl/gl_local.h"
#include "net/client.h"
#include "render/frame.h"
#include "script/script.h"
#include "shell/clock.h"
#include "world/entities.h"

// Liquids and glass pick their maps with the face size in mind.
VARFP(envmapsize, 4, 7, 10, setupmaterials());
// Stands in for an entity whose first attribute is 0. The value is copied into the entry, so a
// change shows only after the next `collectenvmaps`.
VARM(envmapradius, 0, 128, 10000);
VARM(envmapbb, 0, 0, 1);
VAR(aaenvmap, 0, 2, 4);

growarray<envmapentry> envmaps;
gltexture *skyenvmap = nullptr;

void clearenvmaps()
{
    // A sky map without the transient flag is only forgotten here, not cleaned up.
    if(skyenvmap && (skyenvmap->type & texturetransient)) cleanuptexture(skyenvmap);
    skyenvmap = nullptr;
    for(envmapentry &e : envmaps)
        if(e.tex) glDeleteTextures(1, &e.tex);
    envmaps.shrink(0);
}

void collectenvmaps()
{
    // The old entries hold the only names of their GL textures, so these must be deleted before
    // the list is refilled.
    clearenvmaps();
    if(skybox[0]) skyenvmap = loadenvmap(skybox, false, true);
    for(const worldent *e : worldents)
    {
        if(e->type != entenvmap) continue;
        envmapentry m;
        // A zero attribute asks for the default, any other is clamped: a size of 12 becomes 9 and
        // a size of 2 becomes 4.
        m.radius = e->attr1 ? clampvalue(int(e->attr1), 0, 10000) : envmapradius;
        m.size = e->attr2 ? clampvalue(int(e->attr2), 4, 9) : 0;
        m.blur = e->attr3 ? clampvalue(int(e->attr3), 1, 2) : 0;
        m.origin = e->o;
        m.tex = 0;
        envmaps.add(m);
    }
}

// View direction of each face, by GL face: yaw and pitch in degrees.
static void faceview(GLenum target, float &yaw, float &pitch)
{
    pitch = 0;
    switch(target)
    {
        case GL_TEXTURE_CUBE_MAP_POSITIVE_X: yaw = 270; break;
        case GL_TEXTURE_CUBE_MAP_NEGATIVE_X: yaw = 90; break;
        case GL_TEXTURE_CUBE_MAP_POSITIVE_Y: yaw = 0; break;
        case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y: yaw = 180; break;
        case GL_TEXTURE_CUBE_MAP_POSITIVE_Z: yaw = 270; pitch = 90; break;
        default: yaw = 270; pitch = -90; break;
    }
}

// Size 7 with `aaenvmap` 2 asks for 1 << 9 = 512. A 1024x768 window allows that, and the face is
// stored at 128. A window 100 high halves it to 64, and then 64 is stored too.
void envmaprendersize(int size, int &rendersize, int &texsize)
{
    // Faces are drawn in the window, so it bounds the supersampling too.
    int limit = minimum(minimum(screenw, screenh), hwcubetexsize);
    if(maxtexsize && maxtexsize < limit) limit = maxtexsize;
    rendersize = 1 << (size + aaenvmap);
    while(rendersize > limit && rendersize > 1) rendersize /= 2;
    texsize = minimum(rendersize, 1 << size);
}

GLuint genenvmap(const vec3f &origin, int size, int blur)
{
    int rendersize = 0, texsize = 0;
    envmaprendersize(size, rendersize, texsize);

    GLuint tex = 0;
    glGenTextures(1, &tex);
    glViewport(0, 0, rendersize, rendersize);
    // Both buffers are sized for the drawn face, the larger of the two sizes, at three bytes a
    // pixel without row padding.
    size_t bytes = size_t(rendersize) * size_t(rendersize) * 3;
    uchar *pixels = static_cast<uchar *>(allocorexit(bytes)), *spare = static_cast<uchar *>(allocorexit(bytes));
    glPixelStorei(GL_PACK_ALIGNMENT, texalign(rendersize, 3));
    for(const cubeside &side : cubesides)
    {
        float yaw = 0, pitch = 0;
        faceview(side.target, yaw, pitch);
        // Each flip or swap mirrors the image and reverses the winding. An odd number of them
        // needs counter-clockwise fronts; none or two keep the usual clockwise.
        glFrontFace((side.flipx == side.flipy) == side.swapxy ? GL_CCW : GL_CW);
        drawcubemapface(origin, yaw, pitch, side);
        glReadPixels(0, 0, rendersize, rendersize, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        // `face` holds the current image and `other` the scratch space, exchanged after each step.
        // Both start afresh for every side, so `pixels` and `spare` still name the allocations to
        // free.
        uchar *face = pixels, *other = spare;
        if(texsize < rendersize)
        {
            scaleimage(face, rendersize, rendersize, 3, 0, other, texsize, texsize);
            swapvalues(face, other);
        }
        // Blurring follows the reduction, so its radius counts stored texels.
        if(blur > 0)
        {
            blurimage(blur, 3, texsize, texsize, other, face, 0);
            swapvalues(face, other);
        }
        createtexture(tex, texsize, texsize, face, 3, 2, GL_RGB5, side.target);
    }
    glFrontFace(GL_CW);
    free(pixels);
    free(spare);
    glViewport(0, 0, screenw, screenh);
    // Rendering every map can take long enough for the server to give up on us.
    if(clientnethost) enet_host_service(clientnethost, nullptr, 0);
    touchcubemap(tex);
    return tex;
}

void genenvmaps()
{
    if(envmaps.empty()) return;
    const char *caption = "generating environment maps...";
    showprogress(0, caption);
    int lastshown = clockmillis();
    for(int i = 0; i < envmaps.length; i++)
    {
        envmapentry &e = envmaps[i];
        // An entity can only lower the size: with `envmapsize` 7, a 5 gives faces of 32 and a 9
        // still gives 128.
        e.tex = genenvmap(e.origin, e.size && e.size < envmapsize ? e.size : envmapsize, e.blur);
        if(renderedframe) continue;
        int now = clockmillis();
        if(now - lastshown >= 250)
        {
            showprogress(float(i + 1) / envmaps.length, caption);
            lastshown = now;
        }
    }
}

// Entries out of range are skipped, and with none left the answer is 2, the sky's. At equal
// distance the earlier entity wins.
int closestenvmap(const vec3f &o)
{
    int best = 2;
    float bestdist = 1e16f;
    for(int i = 0; i < envmaps.length; i++)
    {
        const envmapentry &e = envmaps[i];
        float dist = o.dist(e.origin);
        if(envmapbb)
        {
            float r = float(e.radius);
            if(o.x < e.origin.x - r || o.x > e.origin.x + r || o.y < e.origin.y - r || o.y > e.origin.y + r ||
               o.z < e.origin.z - r || o.z > e.origin.z + r)
                continue;
        }
        else if(dist > e.radius) continue;
        if(dist < bestdist)
        {
            // `lookupenvmap` takes the same 3 off again.
            best = i + 3;
            bestdist = dist;
        }
    }
    return best;
}

// Measures from the centre of the face. For orient 5, o (64, 64, 64) and size 32, the point is
// (80, 80, 96); orient 4 gives (80, 80, 64).
int closestfaceenvmap(int orient, const ivec3 &o, int size)
{
    vec3f p(o);
    int dim = orient / 2;
    for(int i = 0; i < 3; i++)
        if(i == dim) p[i] += orient & 1 ? size : 0;
        else p[i] += size / 2;
    return closestenvmap(p);
}

GLuint lookupenvmap(ushort index)
{
    GLuint sky = skyenvmap ? skyenvmap->id : 0;
    if(index < 3) return index ? sky : 0;
    int i = index - 3;
    // An index kept from a longer list answers 0 instead of reading past the end.
    if(i >= envmaps.length) return 0;
    return envmaps[i].tex ? envmaps[i].tex : sky;
}
