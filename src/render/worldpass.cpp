// The world passes of one view: depth pre-pass with occlusion queries, the
// lit arrays, the fogged arrays, blended layers, caustics and alpha faces.
#include "render/geometry.h"

#include <climits>
#include <cmath>

#include "effects/dynlights.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "lighting/maplighting.h"
#include "lighting/pvs.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/occlusion.h"
#include "render/shadowmap.h"
#include "render/va.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shared/strings.h"

// Draws the world arrays of one view, pass by pass, with one render state carrying the cached
// masks and bindings from call to call. decidearray picks the arrays and drawvertexarray draws
// them, setting aside the fogged ones for a sweep of their own after the lit and blended passes.
// The occlusion state settled for the main view steers the later layer, caustics and alpha sweeps,
// and refractions read it too, so drawalphageometry belongs after drawworldgeometry. Pending
// batches must be flushed before a mask, blend mode or query changes, or they would be drawn under
// the wrong state.
int worldvertsdrawn = 0, worldtrisdrawn = 0, extraverts = 0, othertris = 0;
bool inglarepass = false, refractfade = false;
int refractfogdepth = 0;

// Counts only while zpass is off: arrays no farther than this are then drawn without an occlusion
// query.
VAR(oqdist, 0, 256, 1024);
VAR(zpass, 0, 1, 1);
VAR(envpass, 0, 1, 1);
VAR(batchgeom, 0, 1, 1);
VAR(oqmm, 0, 4, 8);
VAR(outline, 0, 0, 1);
HVARP(outlinecolour, 0, 0, 0xFFFFFF);
VAR(dtoutline, 0, 1, 1);
HVAR(blendbrushcolor, 0, 0xC0, 0xFFFFFF);
VARM(causticscale, 0, 50, 10000);
// Time each caustic image lasts: at 75 the 32 images repeat every 2400 milliseconds. Zero turns
// the caustics sweep off.
VARM(causticmillis, 0, 75, 1000);
FVARM(causticcontrast, 0, 0.6f, 1);
VARFP(caustics, 0, 1, 1, loadcaustics(false));

namespace
{
    enum { causticframes = 32 };
    gltexture *caustictex[causticframes] = {};
    // Remembers that caustics were asked for once, so switching the variable on later loads the
    // images at once, while switching it before any use loads nothing.
    bool causticswanted = false;

    growarray<vertexarray *> foggedvas, alphavas;

    vec3f camerapos() { return curcamera ? curcamera->pos : vec3f(0, 0, 0); }

    bool pvshidden(const vertexarray *va) { return viewcellpvs && pvsboxhidden(va->vertexmin, va->vertexmax); }

    void startquery(occlusionquery *q) { glBeginQuery(GL_SAMPLES_PASSED, q->id); }
    void endquery() { glEndQuery(GL_SAMPLES_PASSED); }

    // Skips the GL call when the cached value already matches. Code that calls glColorMask
    // directly goes behind this cache and has to leave GL and the cached flag in agreement.
    // Destination alpha stays unwritten while alpha faces are drawn.
    void setcolormask(renderstate &cur, bool on)
    {
        if(cur.colormask == on) return;
        cur.colormask = on;
        GLboolean b = on ? GL_TRUE : GL_FALSE;
        glColorMask(b, b, b, on && !cur.alphaing ? GL_TRUE : GL_FALSE);
    }

    void setdepthmask(renderstate &cur, bool on)
    {
        if(cur.depthmask == on) return;
        cur.depthmask = on;
        glDepthMask(on ? GL_TRUE : GL_FALSE);
    }

    // Only the position, for depth-only sweeps and caustics.
    void bindpositiononly(renderstate &cur, const vertexarray *va)
    {
        // Bounding box queries run in a mode of their own, which has to end before an array's
        // vertices are bound.
        if(cur.vquery)
        {
            stopbbqueries(false);
            cur.vquery = false;
        }
        if(cur.vbuf != va->vertexbuffer || cur.vbufall || !cur.vattribs)
        {
            bindarraybuffers(cur, 1, va);
            enableattrib(attribvertex);
            cur.vattribs = false;   // the lit attributes must be enabled again
        }
    }

    // The count is in indices, three per triangle, and the offset is in bytes into the bound
    // element buffer. Indices are 16 bits wide, which is where the factor 2 * 3 per triangle in
    // the callers comes from.
    void drawarrayindices(GLuint lo, GLuint hi, int count, size_t offset)
    {
        glDrawRangeElements(GL_TRIANGLES, lo, hi, count, GL_UNSIGNED_SHORT, reinterpret_cast<const void *>(offset));
        drawcalls++;
    }

    // A water-fog view fogs arrays wholly below the fog depth, others the
    // ones the frustum found wholly in fog.
    bool fogged(const vertexarray *va, bool waterfog)
    {
        // With reflectheight 512 and a fog depth of 100, an array whose top is at 412 is fogged
        // and one reaching 413 is not. A fog depth of zero fogs every array.
        if(waterfog) return va->vertexmax.z <= reflectheight - refractfogdepth || !refractfogdepth;
        return va->frustumclass == frustumfogged;
    }

    // The side of a refraction's water plane that is seen.
    bool refractside(const vertexarray *va)
    {
        // An array that straddles the plane passes for both signs, since one test looks at its
        // lowest point and the other at its highest.
        if(inrefraction < 0) return va->vertexmin.z <= reflectheight;
        return va->vertexmax.z > reflectheight;
    }

    // Arrays taking part in the blended, caustics and alpha sweeps.
    bool extrapassvisible(const vertexarray *va, bool waterfog)
    {
        // Reflections don't consult the occlusion state, because decidearray leaves it untouched
        // for them and it still describes another view. Fogged arrays are refused for every view.
        if(inrefraction)
        {
            if(!refractside(va) || va->occlusionstate || isboxculled(va->origin, va->size)) return false;
        }
        else if(inreflection)
        {
            if(va->vertexmax.z <= reflectheight) return false;
        }
        else if(va->occlusionstate) return false;
        return !fogged(va, waterfog);
    }

    // Pass 0 is the lit pass and goes through the batches, pass 1 writes depth only, and pass 2
    // redraws the opaque triangles with whatever shader and blending the caller has set.
    void drawvertexarray(renderstate &cur, vertexarray *va, int pass, bool waterfog, bool doquery)
    {
        switch(pass)
        {
            case 0:
            {
                if(!cur.alphaing) worldvertsdrawn += va->vertexcount;
                // Cleared before the fog test, so that an array leaving early doesn't keep the
                // shadow and light results of an earlier view.
                va->shadowreceiver = 0;
                va->nearlights = 0;
                if(fogged(va, waterfog))
                {
                    if(!cur.alphaing && !cur.blending) foggedvas.add(va);
                    return;
                }
                if(!viewtarget && !inglarepass && !cur.alphaing)
                {
                    va->shadowreceiver = receivesshadow(va) ? 1 : 0;
                    calcdynlightmask(va);
                }
                bool query = doquery && va->query;
                if(query)
                {
                    // The first flush keeps triangles of earlier arrays out of this query's count.
                    // The second, before the query ends, makes sure this array's own triangles are
                    // drawn inside it.
                    drawgeombatches(cur, 0);
                    startquery(va->query);
                }
                addgeombatches(cur, va);
                if(query)
                {
                    drawgeombatches(cur, 0);
                    endquery();
                }
                else if(!batchgeom) drawgeombatches(cur, 0);
                break;
            }
            case 1:
            {
                bool query = doquery && va->query;
                if(query) startquery(va->query);
                bindpositiononly(cur, va);
                // decidearray may just have turned depth writes off for a box query, so they are
                // switched on again for each array.
                setdepthmask(cur, true);
                setcolormask(cur, false);
                if(boundshader != nocolorshader) bindshader(nocolorshader);
                if(cur.alphaing)
                {
                    int tris = va->backalphatris + va->frontalphatris;
                    // The index data holds opaque triangles, then layers, then alpha faces. With
                    // 100 opaque and 20 layer triangles the alpha faces start 2 * 3 * 120 = 720
                    // bytes after indexoffset.
                    drawarrayindices(va->lowvertex, va->highvertex, 3 * tris,
                                     va->indexoffset + 2 * 3 * size_t(va->opaquetris + va->layertris));
                    extraverts += 3 * tris;
                }
                else
                {
                    drawarrayindices(va->lowvertex, va->highvertex, 3 * va->opaquetris, va->indexoffset);
                    extraverts += va->vertexcount;
                }
                if(query) endquery();
                break;
            }
            case 2:
                bindpositiononly(cur, va);
                drawarrayindices(va->lowvertex, va->highvertex, 3 * va->opaquetris, va->indexoffset);
                extraverts += va->vertexcount;
                break;
        }
    }

    void drawfoggedarrays(renderstate &cur, bool doquery)
    {
        static shaderprogram *fogshader = nullptr;
        if(!fogshader) fogshader = lookupvalidshader("fogworld");
        if(fogshader)
        {
            if(refractfade)
            {
                bindshadervariant(fogshader, 0, 2, fogshader->detailshader);
                flushshaderparams();
            }
            else bindshader(fogshader);
        }
        for(vertexarray *va : foggedvas)
        {
            bindpositiononly(cur, va);
            bool query = doquery && va->query;
            if(query) startquery(va->query);
            drawarrayindices(va->lowvertex, va->highvertex, 3 * va->opaquetris, va->indexoffset);
            worldtrisdrawn += va->opaquetris;
            if(query) endquery();
        }
        foggedvas.shrink(0);
    }

    // Blends two neighbouring images by time. At 1000 milliseconds with a period of 75, image 13
    // is current, 14 is next and f is 25 / 75, a third. With a blend of 1 and a contrast of 0.6
    // the frameblend values are 0.4, 0.2, 0.6 and 0.4.
    void setcausticsparams(float blend)
    {
        if(!caustictex[0]) loadcaustics(true);
        int frame = causticmillis ? (gamemillis / causticmillis) % causticframes : 0;
        // The remainder of a negative time is negative in C++, so image -1 becomes 31 and the
        // array index stays in range.
        if(frame < 0) frame += causticframes;
        auto texid = [](int n) { return caustictex[n] ? caustictex[n]->id : notexture ? notexture->id : 0; };
        // The next image goes to unit 1 first, so that unit 0 is the active one when the function
        // is done.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, texid((frame + 1) % causticframes));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texid(frame));
        static shaderprogram *causticshader = nullptr;
        if(!causticshader) causticshader = lookupvalidshader("caustic");
        if(causticshader) bindshader(causticshader);
        float scale = float(maximum(causticscale, 1));
        LOCALPARAMF(texgenS, 1.1f / scale, 0, 0.66f / scale, 0);
        LOCALPARAMF(texgenT, 0, 1.1f / scale, 0.66f / scale, 0);
        float x = blend * causticcontrast;
        // The second remainder keeps the fraction from 0 up to just below 1 for negative times
        // too: -25 with a period of 75 gives 50 / 75.
        float f = causticmillis ? float(((gamemillis % causticmillis) + causticmillis) % causticmillis) / causticmillis : 0;
        LOCALPARAMF(frameblend, (1 - f) * x, f * x, x, 1 - x);
    }

    // Why an array was left out of the lit pass this frame: its state and
    // query; answers whether it is drawn now.
    bool decidearray(renderstate &cur, vertexarray *va, bool doqueries)
    {
        if(inrefraction)
        {
            if(!refractside(va) || va->occlusionstate || isboxculled(va->origin, va->size)) return false;
            return true;
        }
        if(inreflection) return va->vertexmax.z > reflectheight;
        vec3f eye = camerapos();
        // A box around the eye can't be judged by drawing its faces, so such an array is not
        // queried. The margin is 2 units: origin 0 and size 64 count as inside from -2 to 66.
        bool inside = eye.x >= va->origin.x - 2 && eye.y >= va->origin.y - 2 && eye.z >= va->origin.z - 2 &&
                      eye.x <= va->origin.x + va->size + 2 && eye.y <= va->origin.y + va->size + 2 &&
                      eye.z <= va->origin.z + va->size + 2;
        if(!doqueries || (!zpass && va->viewdistance <= oqdist) || inside)
        {
            va->query = nullptr;
            va->occlusionstate = pvshidden(va) ? 1 : 0;
            return va->occlusionstate == 0;
        }
        // State 3 also satisfies this test, so the skip passes on to the children of a skipped
        // array. Dropping the query means that an array whose parent reappears starts again from
        // state 0.
        if(va->parent && va->parent->occlusionstate >= 2)
        {
            va->query = nullptr;
            va->occlusionstate = 3;
            return false;
        }
        // The owner check rejects a query object that has since been handed to another array. Each
        // hidden result raises the state by one up to 2, and any other outcome resets it. This
        // must come before newquery replaces the old query.
        if(va->query && va->query->owner == va && va->query->isoccluded())
            va->occlusionstate = uchar(minimum(va->occlusionstate + 1, 2));
        else va->occlusionstate = 0;
        va->query = newquery(va);
        // A pre-pass array without a query could not be checked again later, so the PVS alone
        // decides. The PVS also has the last word on arrays the query found visible.
        if((!va->query && zpass) || !va->occlusionstate) va->occlusionstate = pvshidden(va) ? 1 : 0;
        if(!va->occlusionstate) return true;
        if(!va->query) return false;
        // Queued arrays need their colour and depth writes, so they are drawn before both are
        // switched off. The pre-pass queues nothing and can skip this.
        if(!zpass && geombatchcount()) drawgeombatches(cur, 0);
        setcolormask(cur, false);
        setdepthmask(cur, false);
        if(!cur.vquery)
        {
            // Forgetting the bound buffer and attributes makes the next array bind its own again
            // after the box drawing.
            cur.vattribs = false;
            cur.vbuf = 0;
            startbbqueries(false);
            cur.vquery = true;
        }
        startquery(va->query);
        // The box grows by one unit on each side, so surfaces lying exactly on the bounds don't
        // compete with its faces in the depth test. Bounds from 10 to 20 give a box from 9 to 21.
        drawbbquery(va->boundsmin - ivec3(1, 1, 1), va->boundsmax - va->boundsmin + ivec3(2, 2, 2));
        endquery();
        return false;
    }

    void finishbatches(renderstate &cur)
    {
        drawgeombatches(cur, 0);
        if(cur.vquery)
        {
            stopbbqueries(false);
            cur.vquery = false;
        }
        setcolormask(cur, true);
        setdepthmask(cur, true);
    }

    vertexarray *viewlist() { return inreflection ? reflectedvas : visiblevas; }
    vertexarray *nextinlist(const vertexarray *va) { return inreflection ? va->reflectnext : va->next; }
}

void setworldparams()
{
    GLOBALPARAMF(colorparams, 2, 2, 2, 1);
    vec3f eye = camerapos();
    GLOBALPARAMF(camera, eye.x, eye.y, eye.z, 0);
    GLOBALPARAMF(ambient, ambientcolor[0] / 255.0f, ambientcolor[1] / 255.0f, ambientcolor[2] / 255.0f, 0);
    GLOBALPARAMF(millis, float(gamemillis) * 0.001f, 0, 0, 0);
    glActiveTexture(GL_TEXTURE0);
}

void loadcaustics(bool force)
{
    // Recorded before the test of the variable, so a request made while caustics are off is
    // honoured when they are switched on.
    if(force) causticswanted = true;
    if(!caustics || !causticswanted) return;
    useshaderbyname("caustic");
    if(caustictex[0]) return;
    for(int i = 0; i < causticframes; i++)
    {
        fixedstring name;
        formatfixed(name, "<grey><noswizzle>packages/caustics/caust%.2d.png", i);
        caustictex[i] = loadtexture(name);
    }
}

void cleanupcaustics()
{
    // Only the pointers are dropped. The empty first entry makes the next caustics sweep load the
    // images again.
    for(gltexture *&t : caustictex) t = nullptr;
}

void freegeometrylists()
{
    cleargeombatches();
    foggedvas.destroy();
    alphavas.destroy();
}

void drawworldgeometry(float causticsblend, bool waterfog)
{
    if(!causticscale || !causticmillis) causticsblend = 0;
    bool mainpass = !inreflection && !inrefraction && !viewtarget && !inglarepass;
    bool doqueries = oqfrags && oqgeom && mainpass;
    bool depthprepass = doqueries && zpass;
    bool shadowing = shadowmap && !viewtarget && !inglarepass;
    renderstate cur;
    if(mainpass)
    {
        flipquerypools();
        worldvertsdrawn = worldtrisdrawn = 0;
    }
    // Without a pre-pass the first loop already draws lit arrays, so the shadow map and the shader
    // parameters must be ready before it.
    if(!depthprepass)
    {
        if(shadowmap && mainpass) updateshadowmap();
        setworldparams();
        if(shadowing) bindshadowmap();
    }
    finddynlights();
    cleargeombatches();
    int blendcount = 0;
    bool depthtest = false;

    for(vertexarray *va = viewlist(); va; va = nextinlist(va))
    {
        if(!va->opaqueranges) continue;
        if(!decidearray(cur, va, doqueries)) continue;
        // With a pre-pass the layers are counted in the lit loops below instead, once it is known
        // which arrays are really drawn.
        if(!depthprepass) blendcount += va->layerranges;
        drawvertexarray(cur, va, depthprepass ? 1 : 0, waterfog, doqueries);
    }
    finishbatches(cur);

    if(depthprepass)
    {
        // Sends the depth draws and queries on their way, so that results can arrive while the
        // shadow map and the first lit arrays are prepared.
        glFlush();
        if(shadowmap && mainpass)
        {
            // The map binds buffers, textures and masks of its own: the
            // pass's state starts again after it.
            if(cur.vquery) stopbbqueries(false);
            guarddisableattribs();
            updateshadowmap();
            cur = renderstate();
        }
        setworldparams();
        if(shadowing) bindshadowmap();
        // The lit triangles land on the depth the pre-pass wrote, and the strict comparison would
        // reject them.
        glDepthFunc(GL_LEQUAL);
        depthtest = true;
        for(vertexarray *va = visiblevas; va; va = va->next)
        {
            if(!va->opaqueranges || va->occlusionstate) continue;
            blendcount += va->layerranges;
            drawvertexarray(cur, va, 0, waterfog, false);
        }
        drawgeombatches(cur, 0);
        // Second look at the arrays left out of the pre-pass: their box queries were tested
        // against this frame's depth, so one that has just come into view can still be drawn now.
        for(vertexarray *va = visiblevas; va; va = va->next)
        {
            if(!va->opaqueranges || !va->occlusionstate) continue;
            if(va->parent && va->parent->occlusionstate >= 2)
            {
                va->occlusionstate = 2;
                continue;
            }
            if(va->query)
            {
                int frags = va->query->fragments;
                bool known = frags >= 0;
                if(!known)
                {
                    GLint available = 1;
                    // With oqwait set, available stays 1 and reading the result blocks until it is
                    // there. Otherwise a late result counts as unknown, and the array is drawn
                    // unless the PVS hides it.
                    if(!oqwait) glGetQueryObjectiv(va->query->id, GL_QUERY_RESULT_AVAILABLE, &available);
                    if(available)
                    {
                        GLuint samples = 0;
                        glGetQueryObjectuiv(va->query->id, GL_QUERY_RESULT, &samples);
                        // A negative count means not read yet, so a huge sample count is clamped
                        // before it could turn negative.
                        va->query->fragments = frags = int(minimum(samples, GLuint(INT_MAX)));
                        known = true;
                    }
                }
                if(known && frags < oqfrags)
                {
                    va->occlusionstate = 2;
                    continue;
                }
            }
            // Going back to state 0 also admits the array to the layer, caustics and alpha sweeps
            // that follow.
            va->occlusionstate = pvshidden(va) ? 1 : 0;
            if(va->occlusionstate) continue;
            blendcount += va->layerranges;
            drawvertexarray(cur, va, 0, waterfog, false);
        }
        drawgeombatches(cur, 0);
    }

    if(blendcount)
    {
        if(!depthtest)
        {
            glDepthFunc(GL_LEQUAL);
            depthtest = true;
        }
        setdepthmask(cur, false);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Set directly because only destination alpha is to be kept. The cached flag stays true,
        // which is correct again once the full mask is restored below.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        cur.blending = true;
        for(vertexarray *va = viewlist(); va; va = nextinlist(va))
        {
            if(!va->layerranges || !extrapassvisible(va, waterfog)) continue;
            // Layer ranges follow the opaque ranges, and their indices follow the opaque
            // triangles: 100 of those put the first layer index 600 bytes in.
            addgeombatches(cur, va, va->ranges + va->opaqueranges, va->layerranges,
                           va->indexoffset + 2 * 3 * size_t(va->opaquetris));
            if(!batchgeom) drawgeombatches(cur, 0);
        }
        drawgeombatches(cur, 0);
        cur.blending = false;
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        setdepthmask(cur, true);
    }

    // The lit pass sets fogged arrays aside before it would start their query, so without a
    // pre-pass the query has to run here.
    if(foggedvas.length) drawfoggedarrays(cur, doqueries && !zpass);

    if(causticsblend != 0)
    {
        if(!depthtest)
        {
            glDepthFunc(GL_LEQUAL);
            depthtest = true;
        }
        setdepthmask(cur, false);
        glEnable(GL_BLEND);
        setcausticsparams(causticsblend);
        // Multiplies what is already on screen by the shader's colour. Destination alpha would be
        // multiplied as well, so it is masked off when refractfade is set.
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        if(refractfade) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        for(vertexarray *va = viewlist(); va; va = nextinlist(va))
        {
            if(!va->opaqueranges || !extrapassvisible(va, waterfog)) continue;
            drawvertexarray(cur, va, 2, waterfog, false);
        }
        if(refractfade) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_BLEND);
        setdepthmask(cur, true);
    }

    if(depthtest) glDepthFunc(GL_LESS);
    guarddisableattribs();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Draws the back faces of all listed arrays, then the front faces, each side as a depth sweep
// followed by a blended sweep. State 1 alone doesn't exclude an array here, only together with the
// PVS; state 2 or more does, except in reflections.
void drawalphageometry(bool waterfog)
{
    alphavas.shrink(0);
    bool hasback = false;
    for(vertexarray *va = viewlist(); va; va = nextinlist(va))
    {
        if(!va->backalphatris && !va->frontalphatris) continue;
        if(inrefraction)
        {
            if(!refractside(va) || va->occlusionstate >= 2 || isboxculled(va->origin, va->size)) continue;
            if(va->occlusionstate == 1 && pvshidden(va)) continue;
        }
        else if(inreflection)
        {
            if(va->vertexmax.z <= reflectheight) continue;
        }
        else if(va->occlusionstate >= 2 || (va->occlusionstate == 1 && pvshidden(va))) continue;
        if(fogged(va, waterfog)) continue;
        alphavas.add(va);
        if(va->backalphatris) hasback = true;
    }
    // Leaves before any GL state has been touched.
    if(alphavas.empty()) return;

    renderstate cur;
    for(int r = hasback ? 0 : 1; r < 2; r++)
    {
        cur.alphaing = r + 1;
        // Culling front faces leaves the back ones, which must be blended first because the front
        // faces lie over them.
        if(r == 0) glCullFace(GL_FRONT);
        // Depth of every alpha face first, so that only the nearest layer of
        // each side shows.
        cur.colormask = true;
        // The cached flag was just forced to true, so this call is certain to reach GL whatever
        // mask was in force.
        setcolormask(cur, false);
        setdepthmask(cur, true);
        if(boundshader != nocolorshader) bindshader(nocolorshader);
        for(vertexarray *va : alphavas)
        {
            bindpositiononly(cur, va);
            int tris = va->backalphatris + va->frontalphatris;
            drawarrayindices(va->lowvertex, va->highvertex, 3 * tris,
                             va->indexoffset + 2 * 3 * size_t(va->opaquetris + va->layertris));
            extraverts += 3 * tris;
        }

        setdepthmask(cur, false);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        cur.colormask = true;
        setworldparams();
        cur.colorscale = vec3f(1, 1, 1);
        cur.alphascale = -1;
        // Only fragments at the depth just laid down pass, which leaves one blended layer per side
        // at each pixel.
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_BLEND);
        // The source colour is added unscaled, so the shader has to deliver it already multiplied
        // by alpha.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        for(vertexarray *va : alphavas)
        {
            if(r == 0 && !va->backalphatris) continue;
            drawvertexarray(cur, va, 0, waterfog, false);
        }
        drawgeombatches(cur, 0);

        guarddisableattribs();
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        // The buffers are unbound, so the cache is cleared too; otherwise the second side could
        // take its array as still bound.
        cur.vbuf = 0;
        cur.vattribs = false;
        setfogcolor(curfogcolor);
        setdepthmask(cur, true);
        glDisable(GL_BLEND);
        glDepthFunc(GL_LESS);
        if(r == 0) glCullFace(GL_BACK);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, refractfade ? GL_FALSE : GL_TRUE);
}
