// The visible world geometry in plain forms: the edit outline, the blend
// brush's preview, the depth of the world for depth effects and the sky
// faces with their statistics. Each binds the arrays for positions only.
#include "render/geometry.h"

#include <climits>

#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/hud.h"
#include "render/occlusion.h"
#include "render/va.h"

// Walks the visible vertex arrays, or for reflections the tree under the root arrays, and draws
// their triangles with nothing but positions enabled. The outline, brush and depth passes each
// hold a local binding object that rebinds buffers as the vertex buffer changes and cleans up when
// it leaves scope. The sky pass keeps its binding in a shared variable instead, because a
// recursive walk and a public draw function both use it. The four sky totals here are reset at the
// start of drawskyfaces and gathered by addskybounds, so they describe the latest pass.
int skyfacemask = 0, skyclip = INT_MAX, skyindexcount = 0, explicitskycount = 0;

namespace
{
    // Positions of one array's vertex buffer, bound unless it is bound already.
    struct positionbinding
    {
        GLuint vbuf = 0;

        // Only the vertex buffer is compared, so arrays that share one must share their index
        // buffer too. The first bind is the one that resets other attributes and arms the
        // destructor.
        void bind(const vertexarray *va)
        {
            if(vbuf == va->vertexbuffer) return;
            if(!vbuf) guarddisableattribs();
            vbuf = va->vertexbuffer;
            glBindBuffer(GL_ARRAY_BUFFER, va->vertexbuffer);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, va->indexbuffer);
            attribpointer(attribvertex, 3, GL_FLOAT, sizeof(worldvertex), nullptr, 0);
            enableattrib(attribvertex);
        }

        // Does nothing if no array was bound, since no attribute was enabled then.
        ~positionbinding()
        {
            if(!vbuf) return;
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            disableattrib(attribvertex);
        }
    };

    // The offset is in bytes into the bound index buffer, whose indices are 16-bit. The array's
    // lowvertex and highvertex must enclose every index drawn, as glDrawRangeElements requires.
    void drawindices(const vertexarray *va, int count, size_t offset)
    {
        glDrawRangeElements(GL_TRIANGLES, va->lowvertex, va->highvertex, count, GL_UNSIGNED_SHORT,
                            reinterpret_cast<const void *>(offset));
    }

    void drawopaque(const vertexarray *va)
    {
        drawindices(va, 3 * va->opaquetris, va->indexoffset);
        drawcalls++;
        extraverts += va->vertexcount;
    }

    // The back- and front-alpha triangles follow the opaque and blended ones.
    int alphatris(const vertexarray *va) { return va->backalphatris + va->frontalphatris; }
    void drawalpha(const vertexarray *va)
    {
        // Skips the opaque and layer triangles at three 2-byte indices each: with 100 opaque and
        // 20 layer triangles the alpha ones start 720 bytes past indexoffset.
        drawindices(va, 3 * alphatris(va), va->indexoffset + 2 * 3 * size_t(va->opaquetris + va->layertris));
        extraverts += 3 * alphatris(va);
    }

    // Splits 0xRRGGBB into components from 0 to 1: 0xFF8000 gives about (1, 0.5, 0).
    vec3f colourof(int hex) { return vec3f(float((hex >> 16) & 0xFF), float((hex >> 8) & 0xFF), float(hex & 0xFF)) / 255.0f; }

    // A shader looked up until it is found, then kept.
    shaderprogram *cachedshader(shaderprogram *&s, const char *name)
    {
        if(!s) s = lookupvalidshader(name);
        return s;
    }
}

// ---------------------------------------------------------------------------
// Edit outline and blend brush

void drawworldoutline()
{
    if(notextureshader) bindshader(notextureshader);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    vec3f c = colourof(outlinecolour);
    // No colour array is enabled, so this constant attribute colours every vertex.
    glVertexAttrib4f(attribcolor, c.x, c.y, c.z, 1);
    enablepolygonoffset(GL_POLYGON_OFFSET_LINE);
    if(!dtoutline) glDisable(GL_DEPTH_TEST);
    {
        positionbinding b;
        for(vertexarray *va = visiblevas; va; va = va->next)
        {
            // A state of 2 or more hides the whole array. At state 1 the opaque part is left out
            // below but the alpha part is still drawn.
            if(va->occlusionstate >= 2) continue;
            bool alpha = va->backalpharanges || va->frontalpharanges;
            if(!alpha && (!va->opaqueranges || va->occlusionstate)) continue;
            b.bind(va);
            if(va->opaqueranges && !va->occlusionstate) drawopaque(va);
            if(alpha) drawalpha(va);
        }
    }
    if(!dtoutline) glEnable(GL_DEPTH_TEST);
    disablepolygonoffset(GL_POLYGON_OFFSET_LINE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void renderblendbrush(GLuint tex, float x, float y, float w, float h)
{
    static shaderprogram *s = nullptr;
    if(shaderprogram *brush = cachedshader(s, "blendbrush")) bindshader(brush);
    // The brush redraws faces whose depth is already stored, so equal depths must pass; GL_LESS
    // would reject them.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    vec3f c = colourof(blendbrushcolor);
    glVertexAttrib4f(attribcolor, c.x, c.y, c.z, 0.25f);
    // Coefficients that map the brush rectangle to 0..1, so w and h must not be zero. With x = 64
    // and w = 32, a world x of 80 gives 80 / 32 - 2 = 0.5.
    LOCALPARAMF(texgenS, 1 / w, 0, 0, -x / w);
    LOCALPARAMF(texgenT, 0, 1 / h, 0, -y / h);
    {
        positionbinding b;
        for(vertexarray *va = visiblevas; va; va = va->next)
        {
            if(!va->opaqueranges || va->occlusionstate) continue;
            // The overlap test is horizontal only, and boxes that merely touch do not count.
            if(x >= va->origin.x + va->size || y >= va->origin.y + va->size || va->origin.x >= x + w || va->origin.y >= y + h)
                continue;
            b.bind(va);
            drawopaque(va);
        }
    }
    glDisable(GL_BLEND);
    glDepthFunc(GL_LESS);
}

// ---------------------------------------------------------------------------
// Depth effects

void renderdepthobstacles(const vec3f &boxmin, const vec3f &boxmax, float scale, const float *ranges, int numranges)
{
    static shaderprogram *world = nullptr, *split = nullptr;
    // One channel per component: at most four.
    numranges = clampvalue(numranges, -4, 4);
    float scales[4] = {0, 0, 0, 0}, offsets[4] = {0, 0, 0, 0};
    shaderprogram *s;
    if(numranges < 0)
    {
        s = cachedshader(split, "depthfxsplitworld");
        // Each channel is 256 times finer than the one before: a scale of 512 with -3 gives 1/512,
        // 0.5 and 128, and leaves the fourth at 0. The ranges are not read in this case, nor when
        // numranges is 0.
        for(int i = 0; i < -numranges; i++) scales[i] = i ? 256 * scales[i - 1] : 1 / scale;
    }
    else
    {
        s = cachedshader(world, "depthfxworld");
        if(!numranges)
            for(float &v : scales) v = 1 / scale;
        for(int i = 0; i < numranges; i++)
        {
            scales[i] = 1 / scale;
            // Scale and offset together measure depth from the start of the range: with scale 128
            // and range 64, a depth of 96 becomes 0.75 - 0.5 = 0.25.
            offsets[i] = -ranges[i] / scale;
        }
    }
    if(s) bindshader(s);
    LOCALPARAMF(depthscale, scales[0], scales[1], scales[2], scales[3]);
    LOCALPARAMF(depthoffsets, offsets[0], offsets[1], offsets[2], offsets[3]);

    positionbinding b;
    for(vertexarray *va = visiblevas; va; va = va->next)
    {
        if(!va->opaqueranges || va->occlusionstate) continue;
        bool overlaps = true;
        // Boxes that only touch count as overlapping here, and all three axes must overlap.
        for(int d = 0; d < 3; d++)
            if(va->origin[d] > boxmax[d] || va->origin[d] + va->size < boxmin[d]) overlaps = false;
        if(!overlaps) continue;
        b.bind(va);
        drawopaque(va);
        if(alphatris(va))
        {
            drawalpha(va);
            drawcalls++;
        }
    }
}

// ---------------------------------------------------------------------------
// Sky faces

namespace
{
    // The vertex buffer the sky faces are drawn from; 0 none yet this pass.
    GLuint skyvbuf = 0;

    bool hassky(const vertexarray *va) { return va->edgeskyindices || va->skytexindices; }

    // A reflection sees an array above the water plane that is in the frustum.
    bool reflectsky(const vertexarray *va)
    {
        // Occlusion matters only to arrays fully inside the frustum; the class frustuminside + 4
        // is always rejected.
        bool seen = (va->frustumclass != frustuminside && va->frustumclass != frustuminside + 4) ||
                    (va->frustumclass == frustuminside && va->occlusionstate < 2);
        return seen && va->origin.z + va->size > reflectheight && !isboxculled(va->origin, va->size);
    }
}

void addskybounds(const vertexarray *va)
{
    skyindexcount += va->edgeskyindices;
    explicitskycount += va->skytexindices;
    skyfacemask |= va->skysides & 0x3F;
    float eyez = curcamera ? curcamera->pos.z : 0;
    // Skyclip otherwise keeps the lowest skyfloor: floors of 512 and 256 leave 256. An eye at or
    // above the floor of an array with any of the low five side bits sets it to 0 instead. Without
    // a camera the eye height counts as 0.
    if((va->skysides & 0x1F) && eyez >= va->skyfloor) skyclip = 0;
    else skyclip = minimum(skyclip, va->skyfloor);
}

// Leaves its buffers and attribute bound for the next array; drawskyfaces clears them at the end
// of the pass.
void drawarraysky(const vertexarray *va, bool explicitonly)
{
    if(!skyvbuf || skyvbuf != va->vertexbuffer)
    {
        if(!skyvbuf) guarddisableattribs();
        glBindBuffer(GL_ARRAY_BUFFER, va->vertexbuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, va->skyindexbuffer);
        attribpointer(attribvertex, 3, GL_FLOAT, sizeof(worldvertex), nullptr, 0);
        if(!skyvbuf) enableattrib(attribvertex);
        skyvbuf = va->vertexbuffer;
    }
    int count = explicitonly ? va->skytexindices : va->edgeskyindices + va->skytexindices;
    // Edge indices come first, so the explicit ones start after them: 30 edge indices put them 60
    // bytes further on.
    size_t offset = va->skyindexoffset + (explicitonly ? 2 * size_t(va->edgeskyindices) : 0);
    drawindices(va, count, offset);
    drawcalls++;
    othertris += count / 3;
}

void drawreflectedskyfaces(const growarray<vertexarray *> &list, int inherit)
{
    for(vertexarray *va : list)
    {
        // A parent class of frustumoutside or above overwrites the child's own and stays stored in
        // it; a lower one leaves the child's class alone.
        if(inherit >= frustumoutside) va->frustumclass = uchar(inherit);
        // Rejecting an array drops its whole subtree.
        if(!reflectsky(va)) continue;
        if(hassky(va))
        {
            addskybounds(va);
            drawarraysky(va, false);
        }
        if(va->children.length) drawreflectedskyfaces(va->children, va->frustumclass);
    }
}

// Reflections draw both kinds of sky face whatever explicitonly says. The result comes from the
// counts, not the draws, so it is true even when explicitonly leaves only edge faces that were not
// drawn.
bool drawskyfaces(bool explicitonly)
{
    skyclip = INT_MAX;
    skyfacemask = skyindexcount = explicitskycount = 0;
    // Must be 0 before the first array, which then sets up the attribute as well as the buffers.
    skyvbuf = 0;
    if(inreflection)
    {
        for(vertexarray *va : rootvertexarrays)
        {
            if(!reflectsky(va)) continue;
            if(hassky(va))
            {
                addskybounds(va);
                drawarraysky(va, false);
            }
            if(va->children.length) drawreflectedskyfaces(va->children, va->frustumclass);
        }
    }
    else
    {
        for(vertexarray *va = visiblevas; va; va = va->next)
        {
            // Arrays skipped here add nothing to the totals either. Without the 0x80 bit, an
            // occluded array still contributes its sky.
            if(va->occlusionstate >= 2 && (va->skysides & 0x80)) continue;
            if(!hassky(va)) continue;
            addskybounds(va);
            if(!explicitonly || va->skytexindices) drawarraysky(va, explicitonly);
        }
    }
    if(skyvbuf)
    {
        disableattrib(attribvertex);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        skyvbuf = 0;
    }
    return skyindexcount + explicitskycount > 0;
}
