// Lighting one diza on a worker: each lit face's polygon, planes, vertex
// normals and lights, its tiles by the layout's result code, and the diza's
// new surfaces.
#include "lighting/lightbake.h"

#include <algorithm>
#include <cstring>

#include "gl/glfuncs.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "lighting/light.h"
#include "lighting/lightcolours.h"
#include "lighting/lumelfinish.h"
#include "lighting/lumelsample.h"
#include "lighting/vertexnormals.h"
#include "render/normals.h"
#include "shared/runtime.h"
#include "world/entities.h"
#include "world/faces.h"
#include "world/merge.h"

// Lights the faces of one cube on a worker. For each face lightcube builds the polygon, planes and
// vertex normals, gathers candidate lights and runs the fit, whose code decides which layers,
// lightmap results and vertices the face keeps. The faces are collected in local arrays and
// written to an extension at the end, which the task carries back. A result belongs to no face
// while its orient is negative, and only such a result can be dropped from the worker's ring.
// Several workers may run this at once, so the light cache is read under lightdatalock and ring
// space is given back under lighttasklock.
lightblendregionhook lightblendregion = nullptr;
lightblendoptimizehook lightblendoptimize = nullptr;

namespace
{
    // The variant a face's texture names, falling back as the renderer does
    // when it names nothing loaded; never loads (workers cannot).
    const vslot &facevariant(int index)
    {
        const vslot *vs = vslots.inrange(index) ? vslots[index] : nullptr;
        if(vs && vs->slot && vs->slot->loaded) return *vs;
        if(slots.length > 1 && slots[1]->variants) return *slots[1]->variants;
        return dummyvslot;
    }

    int shadertype(const vslot &vs)
    {
        return vs.slot && vs.slot->shader ? vs.slot->shader->type & shadertypemask : 0;
    }

    bool edgesdiffer(const diza &c, int f)
    {
        uint w = c.faces[f >> 1];
        // True unless all four bytes of the word match: 0x80808080 gives false, 0x80808070 true.
        // On false lightcube skips the search for a bend.
        return w != (w & 0xff) * 0x01010101u;
    }

    vec3f planenormal(const vec3f &a, const vec3f &b, const vec3f &c)
    {
        vec3f n = (b - a).cross(c - a);
        // Points on one line give a zero cross product, which is returned as it is rather than
        // divided by its zero length.
        if(n.squaredlen() > 0) n.normalize();
        return n;
    }

    // The candidate lights of a lighting box, in entity order.
    void gatherlights(lightworker &w, const ivec3 &bo, int bsize, const vec3f *pos, const vec3f *normals, int count)
    {
        w.lights.shrink(0);
        auto consider = [&](const worldent &l) {
            if(l.type != entlight) return;
            int r = l.attr1;
            // A radius of 0 means no limit, so such a light skips this box test and the distance
            // test below.
            if(r >= 1)
                for(int a = 0; a < 3; a++)
                    if(float(bo[a]) > l.o[a] + r || l.o[a] - r > float(bo[a] + bsize)) return;
            // A light stays if it is in front of, and within reach of, at least one of the first
            // four vertices; returning at the first hit adds it once.
            for(int k = 0; k < std::min(count, 4); k++)
            {
                vec3f d = l.o - pos[k];
                if(d.dot(normals[k]) <= 0) continue;
                if(r && d.magnitude() >= r) continue;
                w.lights.add(&l);
                return;
            }
        };
        // A lookup yields the list of one cache cell, so a box larger than a cell goes through all
        // entities instead.
        if(bsize <= (1 << lightcachesize))
        {
            // The cache is shared: read it under the lock, copying the list.
            if(lightdatalock) SDL_LockMutex(lightdatalock);
            growarray<int> ids;
            for(int id : lightcachelookup(bo.x, bo.y)) ids.add(id);
            if(lightdatalock) SDL_UnlockMutex(lightdatalock);
            for(int id : ids)
                if(worldents.inrange(id)) consider(*worldents[id]);
        }
        else
            for(const worldent *e : worldents) consider(*e);
    }

    // Sky light counts only if one of its channels exceeds the ambient one: sky 0x10, 0x10, 0x30
    // over ambient 0x19 is true by its blue.
    bool skyorsun()
    {
        if(sunlight) return true;
        for(int c = 0; c < 3; c++)
            if(skylightcolor[c] > ambientcolor[c]) return true;
        return false;
    }

    // Drops the alpha byte of the newest result's texels in place.
    void dropalpha(lightmapresult &r)
    {
        int n = r.width * r.height;
        // Source and target overlap, texel 2 moving from bytes 8-10 to 6-8, hence memmove; going
        // upwards never overwrites a texel still to be read.
        for(int i = 0; i < n; i++) memmove(r.colour + i * 3, r.colour + i * 4, 3);
        r.bpp = 3;
        r.type &= ~0x10;
    }

    // Stored polygons have at most 15 vertices and so fit the arrays. The second plane is set only
    // when numplanes is 2.
    struct facework
    {
        int count = 0;
        facevert verts[16];
        vec3f pos[16], normals[16], planes[2];
        int numplanes = 1;
    };

    // One lighting pass of a face with the worker's state set; the code.
    int lightface(lightworker &w, facework &fw, facevert *out)
    {
        return fitsurfacelightmap(w, fw.planes, fw.numplanes, fw.pos, fw.normals, fw.count, out);
    }

    // Has to precede each fit, which works from the worker's state. Type bit 0x10 adds the alpha
    // byte, making 4 bytes a texel.
    void setstate(lightworker &w, const vslot &vs, int type, int orient)
    {
        w.type = type;
        w.bpp = type & 0x10 ? 4 : 3;
        w.orient = orient;
        w.rotation = vs.rotation & 7;
        w.vs = &vs;
        w.sl = vs.slot;
    }

    // A blend-only face: grey texels carrying the blend alpha. Wholly
    // transparent shows the bottom layer alone, wholly opaque the top alone,
    // both on the full-bright texture; a mixed tile is shared by both layers.
    template<class F>
    bool lightblendonly(lightworker &w, facework &fw, const vslot &vs, int shader, int f, facesurf &s, facevert *out,
                        F finishface)
    {
        setstate(w, vs, (shader & 1) | 0x10, f);
        lightmapresult *before = w.tail;
        int code = fitsurfacelightmap(w, fw.planes, fw.numplanes, fw.pos, fw.normals, fw.count, out, true);
        // A changed tail shows that the fit added a result, which then has to be either attached
        // to the face or dropped.
        lightmapresult *r = w.tail != before ? w.tail : nullptr;
        switch(code)
        {
            case lumeltileambientclear:
                if(r) w.dropnewest();
                s.lmid[0] = 0;
                s.lmid[1] = 2;
                finishface(false, 0x40);
                break;
            case lumeltileambient:
                if(r) w.dropnewest();
                s.lmid[0] = 2;
                s.lmid[1] = 0;
                finishface(false, 0x20);
                break;
            case lumeltilemixed:
                if(!r) return false;
                r->orient = f;
                r->flags = 0x60;
                finishface(true, 0x60);
                break;
            default:
                if(r) w.dropnewest();
                return false;
        }
        return true;
    }
}

void lightworker::dropnewest()
{
    lightmapresult *r = tail;
    if(!r || r->orient >= 0) return;
    if(lighttasklock) SDL_LockMutex(lighttasklock);
    // With no other record in the ring it can be emptied outright; otherwise the record stays
    // linked as an empty, finished header, so the chain is not broken.
    if(head == r)
    {
        head = tail = nullptr;
        ringstart = ringused = 0;
        if(current == r) current = nullptr;
    }
    else
    {
        // Give back everything past the header: up to the ring's live end,
        // or, when the direction texels wrapped to the ring's start, the
        // whole rest.
        int pos = int(reinterpret_cast<uchar *>(r) - ring), end = (ringstart + ringused) % ringsize;
        int shrink = end > pos ? end - pos - lightresultheader : r->size - lightresultheader;
        ringused -= shrink;
        r->size -= shrink;
        r->width = r->height = 0;
        r->done = 1;
        if(current == r) current = nullptr;
    }
    if(lighttasklock) SDL_UnlockMutex(lighttasklock);
}

// Works face by face, carrying over the faces not asked for, and leaves t.newext untouched when
// nothing changed or all six surfaces end up plain.
lightmapresult *lightcube(lightworker &w, lighttask &t)
{
    w.current = nullptr;
    w.cube = t.cube;
    diza &c = *t.cube;
    cubeextra *ext = c.ext;
    facesurf surfs[6];
    // Six faces of up to 15 vertices in two copies make 180, so a start index fits the uchar in
    // facesurf.
    facevert newverts[6 * 15 * 2];
    int numverts = 0;
    // Vertices are stored in eighths relative to a 4096 block: x = 5000 gives block 4096 and
    // offset 904, stored as 7232, which fits a ushort.
    ivec3 block(t.origin.x & ~4095, t.origin.y & ~4095, t.origin.z & ~4095);
    bool changed = false;

    for(int f = 0; f < 6; f++)
    {
        int b = (t.usefaces >> (4 * f)) & 15;
        facesurf &s = surfs[f];
        s = {{0, 0}, 0, 0x20};
        if(!b)
        {
            if(ext)
            {
                s = ext->surfaces[f];
                // Flag 0x80 means a second copy of the vertices follows the first; both move, cut
                // to what the extension holds.
                int n = (s.numverts & 0x0f) * (s.numverts & 0x80 ? 2 : 1);
                n = std::min(n, std::max(ext->maxverts - int(s.verts), 0));
                memcpy(newverts + numverts, ext->verts() + s.verts, n * sizeof(facevert));
                s.verts = uchar(numverts);
                numverts += n;
            }
            continue;
        }

        const vslot &vs = facevariant(c.texture[f]);
        const vslot *layer = nullptr;
        if(vs.layer && !(c.material & 0x400)) layer = &facevariant(vs.layer);
        int toptype = shadertype(vs), layertype = layer ? shadertype(*layer) : 0;
        int shader = toptype | layertype;

        facework fw;
        ivec3 bo = t.origin;
        int bsize = t.size;
        int twist = 0;
        int stored = ext ? ext->surfaces[f].numverts & 0x0f : 0;
        if(stored && int(ext->surfaces[f].verts) + stored <= ext->maxverts)
        {
            fw.count = stored;
            const facevert *src = ext->verts() + ext->surfaces[f].verts;
            for(int k = 0; k < stored; k++)
            {
                fw.verts[k] = src[k];
                fw.verts[k].u = fw.verts[k].v = fw.verts[k].norm = 0;
            }
            if(c.merged & (1 << f))
            {
                // The lighting box grows to cover the merged polygon. Its size is a power of two,
                // so masking aligns the corner: x = 96 with size 64 gives 64.
                bsize = 1 << mergedfacegrid(t.origin, t.size, fw.verts, stored);
                bo = ivec3(t.origin.x & ~(bsize - 1), t.origin.y & ~(bsize - 1), t.origin.z & ~(bsize - 1));
            }
            else if(edgesdiffer(c, f))
                twist = quadtwist(fw.verts, stored, t.size);
        }
        else
        {
            ivec3 q[4];
            cubefacecorners(c, f, q);
            if(edgesdiffer(c, f)) twist = quadbend(q[0], q[1], q[2], q[3]);
            // Starting at corner 1 moves the diagonal on which the quad splits to the other pair
            // of corners. Bits 1 and 2 then choose the triangles: b = 1 without a bend takes
            // corners 0, 1, 2, and b = 6 takes 1, 3, 0.
            int start = (b & 4) || twist < 0 ? 1 : 0;
            int order[4] = {start, (start + 1) & 3, (start + 2) & 3, (start + 3) & 3};
            bool use[4] = {true, (b & 1) != 0, true, (b & 2) != 0};
            for(int k = 0; k < 4; k++)
            {
                if(!use[k]) continue;
                ivec3 p = q[order[k]];
                facevert &v = fw.verts[fw.count++];
                // Corner 8 of a cube of size 16 at x = 32 gives 128 + 256 = 384, which is 48 after
                // the division by 8.
                v.x = ushort(p.x * t.size + (t.origin.x & 4095) * 8);
                v.y = ushort(p.y * t.size + (t.origin.y & 4095) * 8);
                v.z = ushort(p.z * t.size + (t.origin.z & 4095) * 8);
                v.u = v.v = v.norm = 0;
            }
        }
        // Fewer than three points make no face; it keeps the plain surface set above and takes no
        // vertices.
        if(fw.count < 3) continue;
        for(int k = 0; k < fw.count; k++)
            fw.pos[k] = vec3f(fw.verts[k].x, fw.verts[k].y, fw.verts[k].z) / 8.0f + vec3f(block);

        fw.planes[0] = planenormal(fw.pos[0], fw.pos[1], fw.pos[2]);
        vec3f facenormal = fw.planes[0];
        if(fw.count >= 4 && twist)
        {
            // A bent quad is two triangles sharing the diagonal 0-2, each with its own plane.
            fw.planes[1] = planenormal(fw.pos[0], fw.pos[2], fw.pos[3]);
            fw.numplanes = 2;
            facenormal = fw.planes[0] + fw.planes[1];
            if(facenormal.squaredlen() > 0) facenormal.normalize();
        }
        for(int k = 0; k < fw.count; k++)
        {
            // On a bent face the two diagonal vertices belong to both triangles and use the
            // averaged normal; vertex 1 uses the first plane and vertex 3 the second.
            const vec3f &ref = fw.numplanes == 1 ? fw.planes[0]
                               : k == 0 || k == 2 ? facenormal
                               : k == 1           ? fw.planes[0]
                                                  : fw.planes[1];
            smoothnormalat(fw.pos[k], ref, fw.normals[k]);
        }
        bool keepverts = stored > 0;
        if(shader & 3)
        {
            // The normals live in the vertices, so these must be kept even if the face ends
            // without a lightmap.
            for(int k = 0; k < fw.count; k++) fw.verts[k].norm = encodenormal(fw.normals[k]);
            keepverts = true;
        }

        if(t.blendonly) w.lights.shrink(0);
        else gatherlights(w, bo, bsize, fw.pos, fw.normals, fw.count);
        bool mayblend = layer && ((lightblendregion && lightblendregion(bo, bsize)) ||
                                  (vs.slot && vs.slot->layermaskname));
        // The face's vertices go into the new list; a face that ends up
        // keeping neither lightmap nor vertices gives them back.
        int first = numverts;
        memcpy(newverts + first, fw.verts, fw.count * sizeof(facevert));
        s.verts = uchar(first);
        // Settles the face's surface and moves numverts to just past what it keeps. Four vertices,
        // flags 0x60 and two copies are stored as 0xE4.
        auto finishface = [&](bool keep, int copies, int flags) {
            if(keep)
            {
                s.numverts = uchar(fw.count | flags | (copies > 1 ? 0x80 : 0));
                numverts = first + fw.count * copies;
            }
            else
            {
                s.numverts = uchar(flags);
                s.verts = 0;
                numverts = first;
            }
            changed = true;
        };
        // Without room for its tile a face keeps what it had.
        auto keepold = [&]() {
            if(stored)
            {
                s = ext->surfaces[f];
                int n = stored * (s.numverts & 0x80 ? 2 : 1);
                n = std::min(n, std::max(ext->maxverts - int(s.verts), 0));
                memcpy(newverts + first, ext->verts() + s.verts, n * sizeof(facevert));
                s.verts = uchar(first);
                numverts = first + n;
            }
            else
            {
                s = {{0, 0}, 0, 0x20};
                numverts = first;
            }
        };
        if(t.blendonly)
        {
            if(!layer) continue;
            if(!lightblendonly(w, fw, vs, shader, f, s, newverts + first,
                               [&](bool keep, int flags) { finishface(keep, 1, flags); }))
                keepold();
            continue;
        }
        // With no candidate light, sky, sun or possible blend, the face is left to ambient light
        // and needs no fit.
        if(!mayblend && !w.lights.length && !skyorsun())
        {
            finishface(keepverts, 1, 0x20);
            continue;
        }

        int toplayer = (toptype & 1) | (layer ? 0x10 : 0);
        setstate(w, vs, toplayer, f);
        lightmapresult *before = w.tail;
        int code = lightface(w, fw, newverts + first);
        lightmapresult *r = w.tail != before ? w.tail : nullptr;
        // A code that promises a tile is void without a result; this lets the cases from
        // lumeltileclear up use r unchecked.
        if(code >= lumeltileclear && !r) code = 0;
        auto drop = [&]() {
            if(r) w.dropnewest();
            r = nullptr;
        };
        // One tile serves both layers unless just one of them has type bit 1, or both have it and
        // their rotations differ.
        bool differs = layer && (((toptype ^ layertype) & 1) || ((toptype & layertype & 1) && vs.rotation != layer->rotation));
        // Relights the bottom layer with its own variant into the second copy
        // of the vertices when the face keeps them, else over the first.
        auto relightbottom = [&](int copyflags) -> lightmapresult * {
            int at = first;
            if(keepverts || copyflags)
            {
                at = first + fw.count;
                // Starts from clean vertices, because the first copy was already handed to the top
                // layer's fit as its output.
                memcpy(newverts + at, fw.verts, fw.count * sizeof(facevert));
            }
            setstate(w, *layer, layertype & 1, f);
            lightmapresult *prev = w.tail;
            int bottom = lightface(w, fw, newverts + at);
            lightmapresult *br = w.tail != prev ? w.tail : nullptr;
            // The bottom is lit without alpha, so only an opaque tile counts; any other result is
            // given back and the bottom goes without.
            if(bottom == lumeltileopaque && br) return br;
            if(br) w.dropnewest();
            return nullptr;
        };
        switch(code)
        {
            case lumeltileambientclear:
                drop();
                finishface(keepverts, 1, layer ? 0x40 : 0x20);
                break;
            case lumeltileambient:
                drop();
                finishface(keepverts, 1, 0x20);
                break;
            case lumeltileclear:
                if(!differs)
                {
                    if(r->bpp > 3) dropalpha(*r);
                    r->orient = f;
                    r->flags = 0x40;
                    finishface(true, 1, 0x40);
                }
                else
                {
                    // The top's tile is dropped first, so its ring space is free when the bottom
                    // is lit.
                    drop();
                    lightmapresult *br = relightbottom(0);
                    if(br)
                    {
                        br->orient = f;
                        br->flags = 0x40 | (keepverts ? 0x80 : 0);
                        finishface(true, keepverts ? 2 : 1, 0x40);
                    }
                    else finishface(keepverts, 1, 0x40);
                }
                break;
            case lumeltileopaque:
                if(r->bpp > 3) dropalpha(*r);
                r->orient = f;
                r->flags = 0x20;
                finishface(true, 1, 0x20);
                break;
            case lumeltilemixed:
                r->orient = f;
                if(!differs)
                {
                    r->flags = 0x60;
                    finishface(true, 1, 0x60);
                }
                else
                {
                    // The top is attached (orient set), so dropping a bottom
                    // result cannot take it.
                    lightmapresult *br = relightbottom(0x80);
                    // The second copy of the vertices was written whether or not the bottom got a
                    // tile, so two copies are kept in both cases.
                    r->flags = 0x20 | 0x80;
                    if(br)
                    {
                        br->orient = f;
                        br->flags = 0x40 | 0x80;
                    }
                    finishface(true, 2, 0x60);
                }
                break;
            default:
                drop();
                keepold();
                break;
        }
    }

    bool plain = true;
    for(const facesurf &s : surfs)
        if(s.lmid[0] || s.lmid[1] || s.numverts != 0x20) plain = false;
    if(changed && !plain)
    {
        cubeextra *dst = ext;
        // An extension with enough room is reused, which makes newext equal to the cube's ext;
        // stoplightworkers tests for that before freeing.
        if(!ext || ext->maxverts < numverts) dst = newcubeextra(ext, numverts);
        memcpy(dst->surfaces, surfs, sizeof(surfs));
        memcpy(dst->verts(), newverts, numverts * sizeof(facevert));
        t.newext = dst;
    }
    // A cube that ends with no current result hands back lightnoresults instead of null.
    return w.current ? w.current : lightnoresults;
}
