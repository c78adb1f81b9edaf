// Texture batches of the world passes and the GL texture state they bind.
#include "render/geometry.h"

#include "edit/editmode.h"
#include "effects/dynlights.h"
#include "gl/envmaps.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "lighting/lightmaps.h"
#include "lighting/maplighting.h"
#include "render/camera.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "shell/clock.h"

// Collects the element ranges of vertex arrays into groups that share GL state, then draws each
// group with as few state changes and calls as it can. addgeombatches merges the ranges of one
// array after another into a sorted list; drawgeombatches walks that list, binds what differs from
// the renderstate's record of the current GL state, issues the draws and empties the list. The
// records in renderstate must match what GL really has bound, since a bind is skipped when they
// agree. The drawcalls defined here takes precedence over the weak placeholder; batchbinds counts
// shader selections.
int drawcalls = 0, batchbinds = 0;

namespace
{
    // One element range appended this pass. Group heads are linked by
    // `next`; the other members of a group hang off its head by `batch`.
    struct geombatch
    {
        // Points into the caller's or the vertex array's own range table and is read again while
        // drawing, so that table must stay in place until drawgeombatches has run.
        const elementrange *es;
        vslot *vs;
        size_t offset;   // byte offset of the range's first index
        vertexarray *va;
        int next, batch;
    };

    growarray<geombatch> geombatches;
    // Groups are linked by index into geombatches, not by pointer, because adding an entry may
    // move the array. A firstbatch of -1 means nothing has been collected.
    int firstbatch = -1, numbatches = 0;

    // The group key, in order: vertex buffer, light mask, shader, parameter
    // count, slot index, lightmap, environment map, scroll axis.
    int comparebatch(const geombatch &a, const geombatch &b)
    {
        // The vertex buffer leads the key so that groups of one buffer lie together and the
        // attribute pointers change as seldom as possible. The keys after it run from state shared
        // by many ranges to state shared by few.
        if(a.va->vertexbuffer != b.va->vertexbuffer) return a.va->vertexbuffer < b.va->vertexbuffer ? -1 : 1;
        // The light mask is compared as unsigned, the same way dynlightmask is compared when
        // drawing, so a mask with its top bit set sorts last instead of first.
        if(a.va->nearlights != b.va->nearlights) return uint(a.va->nearlights) < uint(b.va->nearlights) ? -1 : 1;
        const texslot *sa = a.vs->slot, *sb = b.vs->slot;
        if(sa->shader != sb->shader) return sa->shader < sb->shader ? -1 : 1;
        if(sa->params.length != sb->params.length) return sa->params.length < sb->params.length ? -1 : 1;
        if(a.es->slotindex != b.es->slotindex) return a.es->slotindex < b.es->slotindex ? -1 : 1;
        if(a.es->lightmapid != b.es->lightmapid) return a.es->lightmapid < b.es->lightmapid ? -1 : 1;
        if(a.es->envmapid != b.es->envmapid) return a.es->envmapid < b.es->envmapid ? -1 : 1;
        if(a.es->texgenaxis != b.es->texgenaxis) return a.es->texgenaxis < b.es->texgenaxis ? -1 : 1;
        return 0;
    }

    geombatch &newbatch(const elementrange &es, vertexarray *va, size_t offset)
    {
        // The reference is valid only until the next add. The entry starts outside every list; the
        // caller links it.
        geombatch &b = geombatches.add();
        b.es = &es;
        b.vs = &batchvslot(es.slotindex);
        b.offset = offset;
        b.va = va;
        b.next = b.batch = -1;
        return b;
    }
}

vslot &batchvslot(int slotindex) { return lookupvslot(slotindex, true); }

// Every range either opens a group or joins one, so the group count never exceeds the range count,
// and the difference is the number of ranges that were merged.
int geombatchgroups() { return numbatches; }
int geombatchcount() { return geombatches.length; }

void cleargeombatches()
{
    geombatches.shrink(0);
    firstbatch = -1;
    numbatches = 0;
}

// Adds one array's ranges to the sorted list. With null ranges the array's own table is used, the
// part chosen by cur.alphaing; otherwise count and indices, the byte offset of the first range,
// come from the caller. Ranges must follow each other without gaps in the index buffer, because
// each offset is found by adding up the lengths before it.
void addgeombatches(renderstate &cur, vertexarray *va, const elementrange *ranges, int count, size_t indices)
{
    if(!ranges)
    {
        ranges = va->ranges;
        count = va->opaqueranges;
        indices = va->indexoffset;
        if(cur.alphaing)
        {
            // The table holds opaque, layer, back alpha and front alpha ranges in that order, so
            // the alpha pass steps over the first two kinds. An alphaing of 1 takes the back
            // ranges only, a higher value the front ones too.
            int skip = va->opaqueranges + va->layerranges;
            ranges += skip;
            count = va->backalpharanges + (cur.alphaing > 1 ? va->frontalpharanges : 0);
            // Three indices of two bytes each per triangle: 100 opaque and 20 layer triangles put
            // the first alpha range 720 bytes further on.
            indices += 2 * size_t(va->opaquetris + va->layertris) * 3;
        }
    }
    if(count <= 0) return;
    if(firstbatch < 0)
    {
        // The first array is linked as it stands, each range a group of its own, without
        // comparing. This relies on its ranges already being in key order.
        firstbatch = geombatches.length;
        numbatches = count;
        for(int i = 0; i < count; i++)
        {
            geombatch &b = newbatch(ranges[i], va, indices);
            // The entry has just been added, so the array's length is the index the next one will
            // get.
            b.next = i + 1 < count ? geombatches.length : -1;
            indices += 2 * size_t(ranges[i].counts[1]);
        }
        return;
    }
    // Resume where this array's previous range went: its ranges arrive in
    // order, so appending an array walks the groups about once.
    int prevgroup = -1, curgroup = firstbatch;
    // A merge of two sorted lists: prevgroup and curgroup are kept from one range to the next and
    // only move forward.
    for(int i = 0; i < count; i++)
    {
        geombatch b = newbatch(ranges[i], va, indices);
        int index = geombatches.length - 1;
        indices += 2 * size_t(ranges[i].counts[1]);
        for(;;)
        {
            // The list was not empty at the start, so curgroup can only run out after prevgroup
            // has been set. Both then stay at the end, and the remaining ranges are appended one
            // after another.
            if(curgroup < 0)
            {
                // The last group.
                geombatches[prevgroup].next = index;
                numbatches++;
                prevgroup = index;
                break;
            }
            geombatch &g = geombatches[curgroup];
            int order = comparebatch(b, g);
            if(order < 0)
            {
                // The new head goes in before curgroup and becomes curgroup itself, so the array's
                // next range is compared with it first and can join it if the keys are equal.
                geombatches[index].next = curgroup;
                if(prevgroup < 0) firstbatch = index;
                else geombatches[prevgroup].next = index;
                numbatches++;
                curgroup = index;
                break;
            }
            if(order == 0)
            {
                // Members are inserted directly behind the head, which keeps its place in the
                // group list. If entries 5 and then 9 join head 0, the chain reads 0, 9, 5.
                geombatches[index].batch = g.batch;
                g.batch = index;
                break;
            }
            prevgroup = curgroup;
            curgroup = g.next;
        }
    }
}

// Leaves the texture's unit active when it binds, and changes nothing when the record already
// holds the texture. Callers go back to unit 0 themselves.
void bindstatetexture(renderstate &cur, int unit, GLuint tex, GLenum target)
{
    if(unit < 0 || unit > 7 || cur.textures[unit] == tex) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(target, tex);
    cur.textures[unit] = tex;
}

// Mode 0 sets up the whole vertex layout, other modes the position only; vbufall remembers which,
// so a later full pass on the same buffer knows it must set the rest. The pointers are offsets
// into the bound buffer, so the buffer has to be bound first. The caller enables the attributes.
void bindarraybuffers(renderstate &cur, int mode, const vertexarray *va)
{
    guarddisableattribs();
    glBindBuffer(GL_ARRAY_BUFFER, va->vertexbuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, va->indexbuffer);
    cur.vbuf = va->vertexbuffer;
    cur.vbufall = mode == 0;
    const int stride = sizeof(worldvertex);
    attribpointer(attribvertex, 3, GL_FLOAT, stride, reinterpret_cast<const void *>(offsetof(worldvertex, pos)), 0);
    if(mode == 0)
    {
        attribpointer(attribnormal, 3, GL_BYTE, stride, reinterpret_cast<const void *>(offsetof(worldvertex, norm)), 1);
        attribpointer(attribtexcoord0, 2, GL_FLOAT, stride, reinterpret_cast<const void *>(offsetof(worldvertex, tc)), 0);
        attribpointer(attribtexcoord1, 2, GL_SHORT, stride, reinterpret_cast<const void *>(offsetof(worldvertex, lm)), 0);
        attribpointer(attribtangent, 4, GL_BYTE, stride, reinterpret_cast<const void *>(offsetof(worldvertex, tangent)), 1);
    }
}

namespace
{
    gltexture *firsttexture(const texslot *slot)
    {
        gltexture *t = slot && slot->textures.length ? slot->textures[0].texture : nullptr;
        return t ? t : notexture;
    }

    // Brings the scroll parameter up to date for a slot and projection axis. The upload happens
    // only when the axis changes or the scroll itself did, which is signalled by setting texgendim
    // to -1.
    void settexgenscroll(renderstate &cur, int orient, texslot *slot, vslot *vs)
    {
        if(slot != cur.texgenslot || vs != cur.texgenvslot)
        {
            gltexture *prev = firsttexture(cur.texgenslot), *next = firsttexture(slot);
            const vslot *old = cur.texgenvslot;
            // The scroll depends on these values alone within one moment of game time, so a slot
            // that agrees in all of them can keep the computed scroll.
            bool same = old && slot && slot->textures.length && prev && next && prev->w == next->w && prev->h == next->h &&
                        old->rotation == vs->rotation && old->scale == vs->scale && old->offset[0] == vs->offset[0] &&
                        old->offset[1] == vs->offset[1] && old->scroll[0] == vs->scroll[0] &&
                        old->scroll[1] == vs->scroll[1];
            if(!same)
            {
                const texrotation &r = texrotationtable[clampvalue(vs->rotation, 0, 7)];
                float u = vs->scroll[0], v = vs->scroll[1];
                // The swap comes before the flips, as the flips act on the rotated axes. A scroll
                // of 0.001 along u at 2000 milliseconds gives x = 2, or with swapxy y = 2, which
                // flipy then turns into -2.
                if(r.swapxy) std::swap(u, v);
                vec2f scroll(u * float(gamemillis), v * float(gamemillis));
                if(r.flipx) scroll.x = -scroll.x;
                if(r.flipy) scroll.y = -scroll.y;
                if(scroll.x != cur.texgenscroll.x || scroll.y != cur.texgenscroll.y)
                {
                    cur.texgenscroll = scroll;
                    cur.texgendim = -1;
                }
            }
            cur.texgenslot = slot;
            cur.texgenvslot = vs;
        }
        if(orient != cur.texgendim)
        {
            GLOBALPARAMF(texgenscroll, cur.texgenscroll.x, cur.texgenscroll.y, 0, 0);
            cur.texgendim = orient;
        }
    }

    // Looks a shader up by name once and keeps the result in s. A lookup that gave null is tried
    // again on the next call.
    shaderprogram *cachedshader(shaderprogram *&s, const char *name)
    {
        if(!s) s = lookupvalidshader(name);
        return s;
    }

    // Picks the program for one part of a group from the pass, the shadow state and the number of
    // dynamic lights, then sends the slot's parameters. visibledynlights must already be that of
    // the group's array, so bindlightmaptextures has to run first.
    void selectbatchshader(renderstate &cur, texslot &slot, vslot &vs, bool shadowed)
    {
        shaderprogram *s = slot.shader;
        if(!s || !s->detailshader) return;
        shaderprogram *d = s->detailshader;
        if(inglarepass)
        {
            static shaderprogram *noglare = nullptr, *noglareblend = nullptr, *noglarealpha = nullptr;
            shaderprogram *glare = cur.blending ? cachedshader(noglareblend, "noglareblendworld")
                                   : cur.alphaing ? cachedshader(noglarealpha, "noglarealphaworld")
                                                  : cachedshader(noglare, "noglareworld");
            if(d->numvariants(4))
            {
                shaderprogram *first = d->getvariant(0, 4);
                // Row 4 is indexed by light count only if its first variant carries type bit 8;
                // otherwise column 1 is the blended form and column 0 the plain one.
                int index = first && (first->type & 8) ? cur.visibledynlights : cur.blending ? 1 : 0;
                bindshadervariant(s, index, 4, glare);
            }
            else if(glare) bindprogram(glare);
            else return;
        }
        else if(refractfade && !cur.blending && !cur.alphaing)
            bindshadervariant(s, cur.visibledynlights, shadowed ? 3 : 2, d);
        else if(shadowed) bindshadervariant(s, cur.visibledynlights, 1, d);
        else if(cur.visibledynlights > 0) bindshadervariant(s, cur.visibledynlights - 1, 0, d);
        else if(boundshader != d && !(d->type & (shaderinvalid | shaderdeferred))) bindprogram(d);
        // Parameters go to the bound program, so they are sent after the choice above, even when
        // the program did not change, since the slot may have.
        flushshaderparams(&slot);
        setslotparams(slot, vs);
    }

    // Binds a slot's own textures and its colour scale, and records the slot as current.
    void bindslottextures(renderstate &cur, int pass, texslot &slot, vslot &vs)
    {
        if(pass == 0)
        {
            const gltexture *t = firsttexture(&slot);
            bindstatetexture(cur, 0, t ? t->id : 0);
        }
        if(cur.alphaing)
        {
            float alpha = cur.alphaing == 1 ? vs.alphaback : vs.alphafront;
            if(cur.colorscale != vs.colorscale || cur.alphascale != alpha)
            {
                cur.colorscale = vs.colorscale;
                cur.alphascale = alpha;
                // The colour is multiplied by alpha before blending, and the fog colour is scaled
                // alike so that fog does not brighten faint faces. An alpha of 0.5 and a white
                // scale give 1, 1, 1, 0.5.
                GLOBALPARAMF(colorparams, 2 * alpha * vs.colorscale.x, 2 * alpha * vs.colorscale.y,
                             2 * alpha * vs.colorscale.z, alpha);
                setfogcolor(curfogcolor * alpha);
            }
        }
        else if(cur.colorscale != vs.colorscale)
        {
            cur.colorscale = vs.colorscale;
            GLOBALPARAMF(colorparams, 2 * vs.colorscale.x, 2 * vs.colorscale.y, 2 * vs.colorscale.z, 1);
        }
        int type = slot.shader ? slot.shader->type : 0;
        // Unit 0 is the primary texture and unit 1 the lightmap. Type bits 1 and 2 each reserve
        // one more unit, so with both set the environment map is on unit 3 and the slot's other
        // textures start at 4. lightmapunits must count the same way.
        int tmu = 2, envmaptmu = -1;
        if(type & 1) tmu++;
        if(type & 2) envmaptmu = tmu++;
        for(const slottex &t : slot.textures)
        {
            if(t.type == texprimary || t.combined >= 0 || !t.texture) continue;
            if(t.type == texenvmap)
            {
                if(envmaptmu >= 0) bindstatetexture(cur, envmaptmu, t.texture->id, GL_TEXTURE_CUBE_MAP);
                continue;
            }
            if(tmu > 7) break;
            bindstatetexture(cur, tmu++, t.texture->id);
        }
        glActiveTexture(GL_TEXTURE0);
        cur.curslot = &slot;
        cur.curvslot = &vs;
    }

    GLuint lightmaptex(int id) { return lightmaptextures.inrange(id) ? GLuint(lightmaptextures[id].id) : 0; }

    // The lightmap-side textures a group binds on units 1..3, as
    // `bindlightmaptextures` chooses them (-1: the unit is left alone).
    void lightmapunits(const geombatch &b, long long (&units)[3])
    {
        int lmid = b.es->lightmapid;
        if(nolightmaps && (lmid < reservedlightmaps || (fullbright && editmode))) lmid = 2;
        units[0] = lightmaptex(lmid);
        units[1] = units[2] = -1;
        int type = b.vs->slot->shader ? b.vs->slot->shader->type : 0;
        int envmaptmu = 2;
        if(type & 1)
        {
            // The lightmap after this one is used if its type says it is the matching kind,
            // otherwise lightmap 1 stands in. With lightmap 5, unit 2 gets lightmap 6 or lightmap
            // 1.
            bool dirmap = lmid + 1 < lightmaptextures.length && (lightmaptextures[lmid + 1].type & 0xF) == 2;
            units[1] = lightmaptex(dirmap ? lmid + 1 : 1);
            envmaptmu = 3;
        }
        if(type & 2)
        {
            int id = b.es->envmapid;
            // An id of 1 leaves the unit as bindslottextures set it, so the slot's own cube map
            // stays bound.
            if(id != 1)
            {
                GLuint tex = 0;
                if(id == 2) tex = skyenvmap ? skyenvmap->id : 0;
                else if(id >= 3) tex = lookupenvmap(ushort(id));
                units[envmaptmu - 1] = tex;
            }
        }
    }

    void bindlightmaptextures(renderstate &cur, const geombatch &b)
    {
        // The copy shows afterwards whether anything was bound, so that unit 0 is made active
        // again only if needed.
        GLuint before[8];
        memcpy(before, cur.textures, sizeof(before));
        long long units[3];
        lightmapunits(b, units);
        int type = b.vs->slot->shader ? b.vs->slot->shader->type : 0;
        for(int i = 0; i < 3; i++)
        {
            if(units[i] < 0) continue;
            // The environment map is the last unit the shader reads.
            bool envmap = (type & 2) && i == ((type & 1) ? 2 : 1);
            bindstatetexture(cur, i + 1, GLuint(units[i]), envmap ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
        }
        if(memcmp(before, cur.textures, sizeof(before))) glActiveTexture(GL_TEXTURE0);
        // Light parameters are sent again only when the mask changes. The count returned here
        // selects the shader variant for the draws that follow.
        if(uint(b.va->nearlights) != cur.dynlightmask)
        {
            cur.visibledynlights = setdynlightparams(b.va);
            cur.dynlightmask = uint(b.va->nearlights);
        }
    }

    // The draws of one group, issued together: one multi-draw call costs
    // the driver one state check where separate calls cost one each.
    struct pendingdraws
    {
        growarray<GLsizei> counts;
        growarray<const void *> offsets;
        GLuint lo = 0, hi = 0;

        // Everything pending is drawn with the state bound at the time of the flush, so a caller
        // must flush before it changes a buffer, texture, parameter or program.
        void add(GLuint low, GLuint high, int count, size_t offset)
        {
            if(counts.empty())
            {
                lo = low;
                hi = high;
            }
            else
            {
                lo = minimum(lo, low);
                hi = maximum(hi, high);
            }
            counts.add(count);
            offsets.add(reinterpret_cast<const void *>(offset));
            worldtrisdrawn += count / 3;
        }

        void flush()
        {
            if(counts.empty()) return;
            // Only the single draw can pass on the vertex range; the multi-draw call has no
            // argument for it. Either way it counts as one draw call.
            if(counts.length == 1) glDrawRangeElements(GL_TRIANGLES, lo, hi, counts[0], GL_UNSIGNED_SHORT, offsets[0]);
            else glMultiDrawElements(GL_TRIANGLES, counts.buf, GL_UNSIGNED_SHORT, offsets.buf, counts.length);
            drawcalls++;
            counts.shrink(0);
            offsets.shrink(0);
        }
    };
    pendingdraws groupdraws;

    // A group that binds nothing the group before it did not: the same
    // buffer, slot, scroll, lights and lightmap textures. Its draws can
    // join the previous group's call.
    bool samestate(const renderstate &cur, int pass, const geombatch &b)
    {
        // Only the full pass records all the state compared here, so other passes never join
        // groups.
        if(pass != 0 || b.va->vertexbuffer != cur.vbuf || !cur.vbufall || b.vs != cur.curvslot ||
           b.es->texgenaxis != cur.texgendim || uint(b.va->nearlights) != cur.dynlightmask)
            return false;
        long long units[3];
        lightmapunits(b, units);
        for(int i = 0; i < 3; i++)
            if(units[i] >= 0 && GLuint(units[i]) != cur.textures[i + 1]) return false;
        return true;
    }

    // Whether a group has faces drawn with the shadow-map variant.
    bool hasshadowed(int head)
    {
        for(int i = head; i >= 0; i = geombatches[i].batch)
        {
            const geombatch &b = geombatches[i];
            if(b.va->shadowreceiver && b.es->counts[0] < b.es->counts[1]) return true;
        }
        return false;
    }

    // The group's draws without shadows join the pending call, whose shader
    // is selected once; those with shadows follow in a call of their own.
    void drawbatchgroup(renderstate &cur, int head, bool selected)
    {
        int shadowed = -1;
        for(int i = head; i >= 0; i = geombatches[i].batch)
        {
            const geombatch &b = geombatches[i];
            const elementrange &es = *b.es;
            bool receiver = b.va->shadowreceiver != 0;
            // A range stores its unshadowed indices first, counts[0] of them, out of counts[1] in
            // total. An array that receives no shadow draws them all in one piece; a receiver with
            // counts 300 and 420 draws 300 here and 120 in the second loop.
            int count = receiver ? es.counts[0] : es.counts[1];
            if(count > 0)
            {
                if(!selected)
                {
                    selectbatchshader(cur, *b.vs->slot, *b.vs, false);
                    batchbinds++;
                    selected = true;
                }
                // The vertex bounds are kept separately for the two parts, so a draw that covers
                // both needs the union.
                GLuint lo = es.lowvertex[0], hi = es.highvertex[0];
                if(!receiver)
                {
                    lo = minimum(lo, GLuint(es.lowvertex[1]));
                    hi = maximum(hi, GLuint(es.highvertex[1]));
                }
                groupdraws.add(lo, hi, count, b.offset);
            }
            // Remembers the first member with a shadowed part, where the second loop can begin.
            if(shadowed < 0 && count < es.counts[1]) shadowed = i;
        }
        if(shadowed < 0) return;
        // The draws so far were meant for the unshadowed shader and must be issued before another
        // is bound.
        groupdraws.flush();
        selected = false;
        for(int i = shadowed; i >= 0; i = geombatches[i].batch)
        {
            const geombatch &b = geombatches[i];
            const elementrange &es = *b.es;
            if(!b.va->shadowreceiver || es.counts[0] >= es.counts[1]) continue;
            if(!selected)
            {
                selectbatchshader(cur, *b.vs->slot, *b.vs, true);
                batchbinds++;
                selected = true;
            }
            // The shadowed part begins right after the unshadowed indices, two bytes each: with
            // counts of 300 and 420 it lies 600 bytes in.
            groupdraws.add(es.lowvertex[1], es.highvertex[1], es.counts[1] - es.counts[0], b.offset + 2 * size_t(es.counts[0]));
        }
        // Leaving nothing pending keeps the next group from joining draws made with the shadowed
        // shader.
        groupdraws.flush();
    }
}

void drawgeombatches(renderstate &cur, int pass)
{
    if(firstbatch < 0)
    {
        cleargeombatches();
        return;
    }
    bool depth = !cur.alphaing;
    // Alpha faces are tested against depth but do not write it.
    if(cur.depthmask != depth)
    {
        cur.depthmask = depth;
        glDepthMask(depth ? GL_TRUE : GL_FALSE);
    }
    if(!cur.colormask)
    {
        cur.colormask = true;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, cur.alphaing ? GL_FALSE : GL_TRUE);
    }
    if(!cur.vattribs)
    {
        // Occlusion queries and attribute setup use other buffers and pointers. Ending the query
        // state and zeroing vbuf makes the first group set up its vertex layout again.
        if(cur.vquery)
        {
            stopbbqueries(false);
            cur.vquery = false;
        }
        cur.vbuf = 0;
        cur.vattribs = true;
    }
    // Forgetting the slot makes the first group go through the full slot binding, whatever was
    // drawn before this call.
    cur.curslot = nullptr;
    cur.curvslot = nullptr;
    for(int i = firstbatch; i >= 0; i = geombatches[i].next)
    {
        geombatch &b = geombatches[i];
        // Draws left pending were made with the shader of the state now
        // bound: a group that changes none of it adds to them.
        if(!groupdraws.counts.empty())
        {
            // Groups with shadowed parts change the shader midway, so they never join. A joining
            // group skips every bind below and keeps the selected shader.
            if(!hasshadowed(i) && samestate(cur, pass, b))
            {
                drawbatchgroup(cur, i, true);
                continue;
            }
            groupdraws.flush();
        }
        if(b.va->vertexbuffer != cur.vbuf || (pass == 0 && !cur.vbufall))
        {
            bindarraybuffers(cur, pass, b.va);
            enableattrib(attribvertex);
            if(pass == 0)
            {
                enableattrib(attribtexcoord0);
                enableattrib(attribtexcoord1);
                enableattrib(attribnormal);
                enableattrib(attribtangent);
            }
        }
        texslot &slot = *b.vs->slot;
        if(b.vs == cur.curvslot)
        {
            if(b.es->texgenaxis != cur.texgendim) settexgenscroll(cur, b.es->texgenaxis, &slot, b.vs);
        }
        else
        {
            bindslottextures(cur, pass, slot, *b.vs);
            // Even on the same axis a different slot may scroll differently, so it is checked too
            // while the axis is one of 0 to 2.
            if(b.es->texgenaxis != cur.texgendim || (cur.texgendim >= 0 && cur.texgendim <= 2 && b.vs != cur.texgenvslot))
                settexgenscroll(cur, b.es->texgenaxis, &slot, b.vs);
        }
        if(pass == 0) bindlightmaptextures(cur, b);
        drawbatchgroup(cur, i, false);
    }
    // The last group's draws may still be pending, and they need the state bound above.
    groupdraws.flush();
    cleargeombatches();
}
