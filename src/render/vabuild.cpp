// Geometry building: the partition of the octree into subtrees by face count,
// gathering each subtree's faces (single faces, merged faces, sky faces at the
// world's edge) into the collector, sorting its batches and filling the
// array; and the full rebuild with the settings that tune the split.
#include "effects/blobs.h"
#include "effects/emitters.h"
#include "effects/materials.h"
#include "effects/matsurfs.h"
#include "gl/envmaps.h"
#include "gl/gl.h"
#include "gl/slots.h"
#include "gl/texture.h"
#include "lighting/light.h"
#include "lighting/lightmaps.h"
#include "render/frame.h"
#include "render/occlusion.h"
#include "render/shadowmap.h"
#include "render/tjoints.h"
#include "render/va_local.h"
#include "script/script.h"
#include "shell/clock.h"
#include "shell/loading.h"
#include "world/entities.h"
#include "world/faces.h"
#include "world/raycast.h"
#include "world/worldops.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Builds the world's vertex arrays in one bottom-up walk of the octree. The partition counts faces
// per subtree and, where a subtree has enough, gathers its leaves into the collector `vc`, groups
// the triangles into sorted batches and copies the result into the pending GL buffers. Merged
// faces that reach beyond an array wait in `mergelists` until an enclosing one takes them.
// Counting and gathering share the queue of known face visibilities and must meet the leaves in
// the same order. A full rebuild first clears every array and finds the t-joints, then partitions,
// and computes bounds last.
VARFP(filltjoints, 0, 1, 1, rebuildgeometry(false));
VARF(vafacemax, 64, 384, 256 * 256, rebuildgeometry(false));
VARF(vafacemin, 0, 96, 256 * 256, rebuildgeometry(false));
VARF(vacubesize, 32, 128, 0x1000, rebuildgeometry(false));

namespace
{
    // A diza of level n is 1 << n units wide, so level 12 is 4096 units: the largest array size
    // and also the block that stored face coordinates are relative to.
    enum { maxmergelevel = 12, maxarraysize = 0x1000 };

    // A merged face waiting for the array of the diza its grid level names.
    struct mergedface
    {
        uchar orient, lmid, numverts;   // numverts: count in bits 0..3, surface flags above
        ushort mat, tex, envmap;
        const facevert *verts;
        int tjoints;
    };
    // One list per level. Gathering an array may queue faces for levels above its own; they stay
    // here after the array is finished, and the partition passes them upwards.
    growarray<mergedface> mergelists[maxmergelevel + 1];

    // The partition's progress and the merge state of the subtree in
    // progress (bits as vertexarray::mergeflags; the highest merge level).
    int vaprogress = 0;
    int curmergeflags = 0, curmergelevel = 0;

    // Every subtree of this size gets an array, however few faces it has. A world of 1024 units
    // gives 512, one of 16384 gives 4096.
    int toparraysize() { return minimum(int(maxarraysize), mapsize / 2); }

    // The full rebuild hands the t-joint walk's face visibility on to the
    // builder, which would work the same out again for every face. The
    // partition meets the non-empty leaves in the walk's order and queues
    // their visibility; an array's gathering, which meets the leaves of its
    // subtree that no array below took in the same order, reads them from
    // where its subtree's start.
    const uint *knownleafvis = nullptr;
    // The rank counts the leaves the partition has taken from the walk's list; viscursor is the
    // gathering's place in pendingvis, the queue of leaves not yet in an array.
    int knownleafcount = 0, knownleafrank = 0;
    growarray<uint> pendingvis;
    int viscursor = 0;

    // Face corners in eighths per orientation, as a sky face made on that
    // side lists them.
    const uchar skycorners[6][4][3] = {
        {{0, 8, 8}, {0, 8, 0}, {0, 0, 0}, {0, 0, 8}}, {{8, 8, 8}, {8, 0, 8}, {8, 0, 0}, {8, 8, 0}},
        {{8, 0, 8}, {0, 0, 8}, {0, 0, 0}, {8, 0, 0}}, {{0, 8, 0}, {0, 8, 8}, {8, 8, 8}, {8, 8, 0}},
        {{0, 0, 0}, {0, 8, 0}, {8, 8, 0}, {8, 0, 0}}, {{0, 0, 8}, {8, 0, 8}, {8, 8, 8}, {0, 8, 8}}};

    // The side of a face at its boundary is one full flat solid square.
    bool fullflatside(const diza &c, int orient)
    {
        if(!faceatboundary(c, orient)) return false;
        for(int k = 0; k < 4; k++) if(c.edges[faceedges[orient][k]] != 0x80) return false;
        return true;
    }

    // Bit i for each side i of the diza that lies on the world's boundary and
    // needs sky faces made there.
    int edgeskysides(const diza &c, const ivec3 &o, int size)
    {
        // Low sides take bit 2d and high sides bit 2d + 1. In a world of 1024 units, a leaf of 512
        // at (0, 512, 0) touches low x, high y and low z: 1 + 8 + 16 = 25.
        int sides = 0;
        for(int d = 0; d < 3; d++)
        {
            if(o[d] == 0) sides |= 1 << (2 * d);
            if(o[d] + size == mapsize) sides |= 2 << (2 * d);
        }
        // Empty and alpha leaves cover nothing, so all their boundary sides need sky; a solid leaf
        // needs none, and any other leaf loses only the sides it closes completely.
        if(!sides || isempty(c) || (c.material & matalpha)) return sides;
        if(isentirelysolid(c)) return 0;
        for(int i = 0; i < 6; i++) if((sides & (1 << i)) && fullflatside(c, i)) sides &= ~(1 << i);
        return sides;
    }

    // Each round clears the lowest set bit, so the loop runs once per set bit: 25 takes three
    // rounds.
    int countbits(int v)
    {
        int n = 0;
        for(; v; v &= v - 1) n++;
        return n;
    }

    // Faces a leaf will add; also writes the leaf's visibility byte.
    int countcubefaces(diza &c, const ivec3 &o, int size)
    {
        int count = 0, visible = 0, planes = 0, untextured = 0;
        for(int i = 0; i < 6; i++)
        {
            int vis = facealphavis(c, i, o, size);
            if(vis & 1)
            {
                visible |= 1 << i;
                bool stored = c.ext && (c.ext->surfaces[i].numverts & 0x0f);
                // A merged face counts only in the leaf that stores its vertices. The other leaves
                // it covers have the merged bit but no vertices, and counting them would inflate
                // the total that decides the split.
                if(c.merged & (1 << i))
                {
                    if(stored) count++;
                }
                else
                {
                    count++;
                    if(c.texture[i] && !stored) untextured |= 1 << i;
                }
            }
            if((vis & 2) && facehasarea(c, i)) planes |= 1 << i;
        }
        // The low six bits are the sides with a plane; the top two compare them with the visible
        // sides. Visible 0x03 with planes 0x03 gives 0x43. With planes 0x07 it gives 0x87, or 0xc7
        // if a visible unmerged face has a texture but no stored vertices.
        c.visible = uchar(planes | (!visible ? 0 : visible == planes ? 0x40 : untextured ? 0xc0 : 0x80));
        return count;
    }

    // The result goes into the batch key, so faces that reflect different maps end up in different
    // ranges.
    int faceenvmap(const vslot &vs, int orient, const ivec3 &o, int size)
    {
        if(!(slotshadertype(vs) & shaderenvmapped)) return 0;
        return slottexmask(vs) & slotenvmapbit ? 1 : closestfaceenvmap(orient, o, size);
    }

    // The first t-joint point of face `orient` in the leaf's chain, or -1.
    int facetjoints(const diza &c, int orient)
    {
        // The chain is ordered by edge number and orientation n owns 16n to 16n + 15, so for
        // orientation 2 the walk skips to 32 and accepts up to 47. The chain runs on into later
        // orientations, so a reader has to stop by edge number.
        int tj = filltjoints && c.ext ? c.ext->tjoints : -1;
        while(tj >= 0 && tjointlist[tj].edge < 16 * orient) tj = tjointlist[tj].next;
        return tj >= 0 && tjointlist[tj].edge < 16 * (orient + 1) ? tj : -1;
    }

    // Queues the merged faces this leaf stores whose level lies above minlevel; -1 takes all of
    // them. Returns the highest level queued, or -1 for none. The entries point into the leaf's
    // extension, which must stay where it is until they are emitted.
    int queuemergedfaces(diza &c, const ivec3 &o, int size, int minlevel)
    {
        if(!c.ext || isempty(c)) return -1;
        int highest = -1;
        for(int i = 0; i < 6; i++)
        {
            if(!(c.merged & (1 << i))) continue;
            const facesurf &surf = c.ext->surfaces[i];
            int n = surf.numverts & 0x0f;
            if(!n)
            {
                if(minlevel < 0) curmergeflags |= 2;
                continue;
            }
            const facevert *verts = c.ext->verts() + surf.verts;
            // The face waits for the diza of this level, which may lie above the array being
            // gathered. Larger grids are held at level 12, as there is no list beyond it.
            int level = minimum(mergedfacegrid(o, size, verts, n), int(maxmergelevel));
            if(level <= minlevel) continue;
            curmergelevel = maximum(curmergelevel, level);
            highest = maximum(highest, level);
            int tj = facetjoints(c, i);
            const vslot &vs = facevslot(c.texture[i]);
            if(surf.numverts & 0x20)
            {
                mergelists[level].add({uchar(i), surf.lmid[0], surf.numverts, c.material, c.texture[i],
                                       ushort(faceenvmap(vs, i, o, size)), verts, tj});
            }
            if(surf.numverts & 0x40)
            {
                // A blended face is queued a second time with its layer's variant and second
                // lightmap. Bit 0x80 says this layer has vertices of its own, stored after the
                // first n. Dropping 0x20 from the flags keeps grass off this entry.
                const vslot &layer = facevslot(vs.layer);
                mergelists[level].add({uchar(i), surf.lmid[1], uchar(surf.numverts & ~0x20), c.material, ushort(vs.layer),
                                       ushort(faceenvmap(layer, i, o, size)), surf.numverts & 0x80 ? verts + n : verts, tj});
            }
        }
        if(highest >= 0) curmergeflags |= 1;
        return highest;
    }

    // Used when an existing array is kept while those around it are rebuilt. Its faces above
    // minlevel were drawn by an enclosing array that is gone, so they are queued again for the new
    // one.
    int requeuemergedfaces(diza &c, const ivec3 &o, int size, int level, int minlevel)
    {
        // No merged face was queued from this array's subtree, so there is nothing to find below
        // and the stored level answers at once.
        if(c.ext && c.ext->va && !(c.ext->va->mergeflags & 1)) return c.ext->va->highestmerge;
        if(c.children)
        {
            int highest = -1;
            for(int i = 0; i < 8; i++)
                highest = maximum(highest, requeuemergedfaces(c.children[i], ivec3(i, o, size / 2), size / 2, level - 1, minlevel));
            return highest;
        }
        if(c.ext && c.merged) return queuemergedfaces(c, o, size, minlevel);
        return -1;
    }

    void emitmergedfaces(int level, const ivec3 &o)
    {
        // Stored corners are eighths of a unit within a 4096 block. With o.x at 5120 the block
        // starts at 4096, and a stored x of 8200 becomes 4096 + 1025 = 5121.
        vec3f block(float(o.x & ~4095), float(o.y & ~4095), float(o.z & ~4095));
        for(const mergedface &mf : mergelists[level])
        {
            int n = mf.numverts & 0x0f;
            cornerbuffer<vec3f, 16> pos;
            for(int k = 0; k < n; k++) pos[k] = block + vec3f(mf.verts[k].x, mf.verts[k].y, mf.verts[k].z) / 8.0f;
            const vslot &vs = facevslot(mf.tex);
            int grass = slothasgrass(vs) && mf.orient != 4 && (mf.numverts & 0x20) ? 2 : 0;
            emitfacepolygon(vs, mf.orient, pos, mf.tex, mf.lmid, mf.verts, n, mf.tjoints, mf.envmap, grass,
                            (mf.mat & matalpha) != 0, mf.numverts & 0x60);
        }
        curmergeflags |= 4;
        mergelists[level].shrink(0);
    }

    // The uncovered parts of a leaf's world-edge sides, for sky faces.
    void collectedgesky(const diza &c, const ivec3 &o, int size)
    {
        int sides = edgeskysides(c, o, size);
        for(int i = 0; i < 6; i++)
        {
            if(!(sides & (1 << i))) continue;
            int d = i / 2, ua = (d + 2) % 3, va = (d + 1) % 3;
            // Both rectangles are in eighths within the 4096 block, in the order umin, umax, vmin,
            // vmax. The open one starts inverted, so if nothing widens it the intersection below
            // is empty and no sky is added.
            facerect side = {(o[ua] & 0xfff) * 8, (o[ua] & 0xfff) * 8 + size * 8, (o[va] & 0xfff) * 8, (o[va] & 0xfff) * 8 + size * 8};
            facerect open = {side.umax, side.umin, side.vmax, side.vmin};
            facecoverbounds(c, i, o, size, side, open, matalpha);
            facerect r = {maximum(side.umin, open.umin), minimum(side.umax, open.umax), maximum(side.vmin, open.vmin),
                          minimum(side.vmax, open.vmax)};
            if(r.empty()) continue;
            // 64 square eighths make one square unit, rounded up: a whole side of 512 units is
            // 4096 x 4096 eighths, which gives 262144.
            vc.skyarea += ((r.umax - r.umin) * (r.vmax - r.vmin) + 63) >> 6;
            vc.edgeskybounds[i].add({ushort(r.umin), ushort(r.umax), ushort(r.vmin), ushort(r.vmax)});
        }
    }

    // Sky quads over the collected world-edge rectangles, facing inwards.
    void emitedgesky()
    {
        const ivec3 &o = vc.origin;
        for(int i = 0; i < 6; i++)
        {
            growarray<mergerun> &bounds = vc.edgeskybounds[i];
            if(bounds.empty()) continue;
            // Marks every side but the opposite one: rectangles on side 0 clear bit 1 and give
            // 0x3d.
            vc.skysides |= 0x3f & ~(1 << (i ^ 1));
            int n = mergeedgeruns(bounds.buf, bounds.length);
            int d = i / 2, ua = (d + 2) % 3, va = (d + 1) % 3;
            for(int r = 0; r < n; r++)
            {
                const mergerun &m = bounds[r];
                int idx[4];
                bool fits = true;
                for(int k = 0; k < 4 && fits; k++)
                {
                    // The opposite side's corner order turns the quad inwards;
                    // it lies on the world's side itself.
                    const uchar *corner = skycorners[i ^ 1][k];
                    worldvertex v = {};
                    v.pos[d] = float(i & 1 ? o[d] + vc.size : o[d]);
                    // Corner entries are 0 or 8 and here only pick the start or the end of the
                    // rectangle, which is already in eighths.
                    v.pos[ua] = float(o[ua] & ~4095) + (corner[ua] ? m.uend : m.ustart) / 8.0f;
                    v.pos[va] = float(o[va] & ~4095) + (corner[va] ? m.vend : m.vstart) / 8.0f;
                    // In the build form 128 is zero, so after signvertex these vertices have a
                    // zero normal and tangent.
                    const uchar nb[4] = {128, 128, 128, 0}, tb[4] = {128, 128, 128, 128};
                    memcpy(v.norm, nb, 4);
                    memcpy(v.tangent, tb, 4);
                    vc.skyfloor = minimum(vc.skyfloor, int(std::floor(v.pos.z)));
                    idx[k] = addworldvertex(v);
                    fits = idx[k] >= 0;
                }
                // A full vertex collector costs only this quad, since later ones may still match
                // existing vertices. A full index list ends this side, because every quad needs
                // six more.
                if(!fits) continue;
                if(vc.skyindices + 6 > maxworldindices) break;
                vc.skyindices += 6;
                for(int k : {0, 1, 2, 0, 2, 3}) vc.edgeskyindices.add(ushort(idx[k]));
            }
        }
    }

    // Gathers a subtree into the collector, passing over those that already have an array, and
    // returns the highest merge level met. Children go first because their faces may be queued for
    // this diza's level. The path stack must follow the descent and be restored on the way out.
    int gathercube(diza &c, const ivec3 &o, int size, int level, int mergelevel)
    {
        if(c.ext && c.ext->va) return maximum(mergelevel, c.ext->va->highestmerge);
        if(c.children)
        {
            pathstack[++pathdepth] = c.children;
            c.visible = 0;
            for(int i = 0; i < 8; i++)
            {
                int m = gathercube(c.children[i], ivec3(i, o, size / 2), size / 2, level - 1, -1);
                // For a diza with children, the visible byte holds one bit per child instead of
                // face bits: set when the child's subtree has a face merged at this diza's level
                // or higher.
                if(m >= level) c.visible |= 1 << i;
                mergelevel = maximum(mergelevel, m);
            }
            pathdepth--;
            if(level <= maxmergelevel && !mergelists[level].empty()) emitmergedfaces(level, o);
            if(c.ext && c.ext->ents && !c.ext->ents->mapmodels.empty()) vc.modellinks.add(c.ext->ents);
            return mergelevel;
        }
        collectedgesky(c, o, size);
        if(!isempty(c))
        {
            // The cursor moves on for each non-empty leaf, just as the partition queued them.
            // Skipping or adding a leaf here would give every later leaf its neighbour's
            // visibility. Known values fill 18 bits, so they cannot collide with -1.
            int known = knownleafvis && viscursor < pendingvis.length ? int(pendingvis[viscursor++]) : -1;
            emitcubefaces(c, o, size, known);
            if(c.merged) mergelevel = maximum(mergelevel, queuemergedfaces(c, o, size, -1));
        }
        if(c.material != matair) genmatsurfs(c, o, size, vc.matsurfs);
        if(c.ext && c.ext->ents && !c.ext->ents->mapmodels.empty()) vc.modellinks.add(c.ext->ents);
        if(level <= maxmergelevel && !mergelists[level].empty()) emitmergedfaces(level, o);
        return mergelevel;
    }
}

namespace
{
    const lightmaptexture *lightmaptex(int id) { return lightmaptextures.inrange(id) ? &lightmaptextures[id] : nullptr; }

    bool hasunlit(int id)
    {
        const lightmaptexture *t = lightmaptex(id);
        return t && t->unlitx >= 0;
    }


    bool batchkeyless(const batchkey &x, const batchkey &y)
    {
        // Alpha kind and then layer kind decide first, which yields the order opaque, layer, back
        // alpha, front alpha. An array stores only a count per group, so its readers depend on
        // this order.
        if(x.alphakind != y.alphakind) return x.alphakind < y.alphakind;
        if(x.layerkind != y.layerkind) return x.layerkind < y.layerkind;
        if(x.slotindex == y.slotindex)
        {
            if(x.lightmapid != y.lightmapid) return x.lightmapid < y.lightmapid;
            if(x.envmapid != y.envmapid) return x.envmapid < y.envmapid;
            return x.texgenaxis < y.texgenaxis;
        }
        const vslot &xs = facevslot(x.slotindex), &ys = facevslot(y.slotindex);
        // Shader names give an order that a map reload keeps.
        if(int c = strcmp(slotshadername(xs), slotshadername(ys))) return c < 0;
        if(slotparamcount(xs) != slotparamcount(ys)) return slotparamcount(xs) < slotparamcount(ys);
        return x.slotindex < y.slotindex;
    }

    // A key's grouping for sharing lightmaps with faces that have none.
    int keykind(const batchkey &k)
    {
        // Bit 0 comes from the lightmap's type or, for a reserved lightmap, from the shader. The
        // top layer adds 2, back alpha 4 and front alpha 6, so a front alpha face with shader bit
        // 0 set and no lit map is kind 7.
        const lightmaptexture *t = k.lightmapid >= reservedlightmaps ? lightmaptex(k.lightmapid) : nullptr;
        int kind = t ? t->type & 0x0f : slotshadertype(facevslot(k.slotindex)) & 1;
        if(k.layerkind == 0x60) kind += 2;
        else if(k.alphakind) kind += 2 * k.alphakind + 2;
        return kind;
    }

    // Unlit faces (lightmap 0) take a lit lightmap texture whose unlit texel
    // they can point at, so that they join lit batches.
    void shareunlitlightmaps(const growarray<batchkey> &remap)
    {
        // The largest kind is 15 + 6 = 21, so masking with 31 changes no value and only bounds the
        // array index.
        enum { kinds = 32 };
        int lastlm[kinds] = {}, firstlm[kinds] = {}, firstpos[kinds];
        for(int &p : firstpos) p = -1;
        for(int pos = 0; pos < vc.keys.length; pos++)
        {
            const batchkey &k = vc.keys[pos];
            int kind = keykind(k) & (kinds - 1);
            if(k.lightmapid >= reservedlightmaps)
            {
                // A lit map without an unlit texel resets the choice to 0, so unlit keys after it
                // do not borrow from a map further back.
                int last = hasunlit(k.lightmapid) ? k.lightmapid : 0;
                lastlm[kind] = last;
                if(last && !firstlm[kind])
                {
                    firstlm[kind] = last;
                    firstpos[kind] = pos;
                }
            }
            else if(k.lightmapid == 0 && lastlm[kind])
            {
                batchlists &b = vc.batch(k);
                // Batches that finishbatches has already paired with a lit batch of the same slot
                // keep that choice.
                if(b.replacement < 1) b.replacement = lastlm[kind];
            }
        }
        // Those before the first lit key of their kind take its lightmap.
        auto fillbefore = [&](int kind0, int alphakind, int layerkind) {
            // With no lit key in either of the two kinds both positions are -1, and the loop does
            // not run.
            int limit = maximum(firstpos[kind0], firstpos[kind0 + 1]);
            for(int pos = 0; pos < limit; pos++)
            {
                const batchkey &k = vc.keys[pos];
                if(k.lightmapid != 0 || k.alphakind != alphakind || (layerkind && k.layerkind != layerkind)) continue;
                int lm = firstlm[keykind(k) & (kinds - 1)];
                if(lm) vc.batch(k).replacement = lm;
            }
        };
        fillbefore(0, 0, 0x20);
        fillbefore(2, 0, 0x60);
        fillbefore(4, 1, 0);
        fillbefore(6, 2, 0);

        for(const batchkey &k : remap)
        {
            batchlists &b = vc.batch(k);
            if(b.replacement <= 0) continue;
            const lightmaptexture *t = lightmaptex(b.replacement);
            if(!t || t->width <= 0 || t->height <= 0) continue;
            // Points at the centre of the unlit texel, scaled so that 32767 is the texture's far
            // edge. Texel 3 of a 512 wide map gives (98301 + 16383.5) / 512 = 223.99, rounded up
            // to 224.
            short u = short(int(std::ceil((t->unlitx * 32767.0f + 16383.5f) / t->width)));
            short v = short(int(std::ceil((t->unlity * 32767.0f + 16383.5f) / t->height)));
            for(growarray<ushort> &list : b.indices)
            {
                for(ushort &i : list)
                {
                    worldvertex &w = vc.verts[i];
                    // Coordinates (0, 0) mean not yet assigned, so the vertex can be changed in
                    // place for all its triangles. One that already points elsewhere is copied, or
                    // the other batch would lose its coordinates; if the collector is full the old
                    // index stays.
                    if(w.lm[0] == 0 && w.lm[1] == 0)
                    {
                        w.lm[0] = u;
                        w.lm[1] = v;
                    }
                    else if(w.lm[0] != u || w.lm[1] != v)
                    {
                        worldvertex copy = w;
                        copy.lm[0] = u;
                        copy.lm[1] = v;
                        int n = addworldvertex(copy);
                        if(n >= 0) i = ushort(n);
                    }
                }
            }
            batchkey target = k;
            target.lightmapid = ushort(b.replacement);
            // A batch that already has this key takes over the triangles. Without one the batch
            // keeps its lists, and fillvertexarray writes the borrowed lightmap into its range.
            if(batchlists *into = vc.batches.find(target))
            {
                for(int l = 0; l < 2; l++) into->indices[l].putbytes(b.indices[l].buf, b.indices[l].length);
            }
        }
    }

    // Lists the batches that will become ranges and pairs unlit ones with a lit batch that is
    // otherwise the same. The table's order does not matter: an unlit batch met first is listed
    // with -1 and taken off again when its partner turns up. Sorting must come before the sharing,
    // which goes by position in the list.
    void finishbatches()
    {
        growarray<batchkey> remap;
        for(batchlists &b : vc.batches)
        {
            if(b.indices[0].empty() && b.indices[1].empty()) continue;
            // This batch has been promised to a lit one, so it gets no range of its own.
            if(b.replacement >= 1) continue;
            if(b.key.lightmapid >= reservedlightmaps && hasunlit(b.key.lightmapid))
            {
                batchkey k0 = b.key;
                k0.lightmapid = 0;
                batchlists *unlit = vc.batches.find(k0);
                if(unlit && unlit->replacement < 1)
                {
                    if(unlit->replacement < 0) vc.keys.removevalue(k0);
                    else remap.add(k0);
                    unlit->replacement = b.key.lightmapid;
                }
            }
            else if(b.key.lightmapid == 0)
            {
                remap.add(b.key);
                b.replacement = -1;
            }
            vc.keys.add(b.key);
        }
        sortrange(vc.keys.begin(), vc.keys.end(), batchkeyless);
        shareunlitlightmaps(remap);
        vc.matsurfs.shrink(optimizematsurfs(vc.matsurfs.buf, vc.matsurfs.length));
    }

    // An array's vertices fit its buffer's 16-bit numbering, so adding its
    // first vertex keeps the indices' order: the bounds come from the local
    // ones, and both loops stay simple enough to vectorise.
    void copyindices(ushort *&out, const growarray<ushort> &list, int first, ushort &low, ushort &high)
    {
        ushort lo = 0xffff, hi = 0;
        const ushort *in = list.buf;
        int n = list.length;
        for(int k = 0; k < n; k++)
        {
            lo = minimum(lo, in[k]);
            hi = maximum(hi, in[k]);
        }
        ushort *to = out;
        for(int k = 0; k < n; k++) to[k] = ushort(in[k] + first);
        out += n;
        // An empty list needs its own values, since adding first to 0xffff would wrap. For 2, 5, 3
        // with first at 100 the output is 102, 105, 103, with low 102 and high 105.
        low = n ? ushort(lo + first) : ushort(0xffff);
        high = n ? ushort(hi + first) : ushort(0);
    }

    // Moves the collector's contents into the array and the pending buffers. Indices are local
    // until here and are shifted by firstvertex as they are written, so the vertices must be
    // placed first.
    void fillvertexarray(vertexarray *va)
    {
        int indices = 0;
        for(const batchkey &k : vc.keys)
        {
            const batchlists &b = vc.batch(k);
            indices += b.indices[0].length + b.indices[1].length;
        }
        int skycount = vc.edgeskyindices.length + vc.skytexindices.length;

        va->vertexcount = vc.verts.length;
        // Counts all triangles as opaque for now; the loop over the ranges moves the other kinds
        // to their own totals.
        va->opaquetris = indices / 3;
        va->lowvertex = 0;
        va->highvertex = ushort(maximum(va->vertexcount - 1, 0));
        va->firstvertex = 0;
        if(va->vertexcount)
        {
            // All three kinds are tested together before anything is reserved, since an upload
            // restarts the numbering that firstvertex and the index offsets are read from.
            if(pendingoverflow(va->vertexcount, indices, skycount)) uploadpending();
            va->firstvertex = ushort(pendingcount(pendingvertices));
            auto *out = reinterpret_cast<worldvertex *>(reservepending(va, pendingvertices, va->vertexcount, sizeof(worldvertex)));
            for(int i = 0; i < va->vertexcount; i++)
            {
                out[i] = vc.verts[i];
                signvertex(out[i]);
            }
            va->lowvertex += va->firstvertex;
            va->highvertex += va->firstvertex;
        }

        va->materialcount = vc.matsurfs.length;
        if(va->materialcount)
        {
            size_t bytes = size_t(va->materialcount) * sizeof(materialsurface);
            va->materials = static_cast<materialsurface *>(allocorexit(bytes));
            memcpy(static_cast<void *>(va->materials), vc.matsurfs.buf, bytes);
        }

        va->edgeskyindices = vc.edgeskyindices.length;
        va->skytexindices = vc.skytexindices.length;
        if(skycount)
        {
            va->skyindexoffset = size_t(pendingcount(pendingskyindices)) * 2;
            auto *out = reinterpret_cast<ushort *>(reservepending(va, pendingskyindices, skycount, 2));
            for(ushort i : vc.edgeskyindices) *out++ = ushort(i + va->firstvertex);
            for(ushort i : vc.skytexindices) *out++ = ushort(i + va->firstvertex);
        }

        va->opaqueranges = vc.keys.length;
        if(va->opaqueranges)
        {
            va->indexoffset = size_t(pendingcount(pendingindices)) * 2;
            auto *out = reinterpret_cast<ushort *>(reservepending(va, pendingindices, indices, 2));
            va->ranges = new elementrange[va->opaqueranges];
            for(int k = 0; k < vc.keys.length; k++)
            {
                const batchkey &key = vc.keys[k];
                const batchlists &b = vc.batch(key);
                elementrange &r = va->ranges[k];
                r.slotindex = key.slotindex;
                r.lightmapid = ushort(b.replacement > 0 ? b.replacement : key.lightmapid);
                r.envmapid = key.envmapid;
                r.texgenaxis = key.texgenaxis;
                r.layerkind = key.layerkind;
                copyindices(out, b.indices[0], va->firstvertex, r.lowvertex[0], r.highvertex[0]);
                copyindices(out, b.indices[1], va->firstvertex, r.lowvertex[1], r.highvertex[1]);
                r.counts[0] = ushort(b.indices[0].length);
                // The second count includes the first: lists of 30 and 12 indices store 30 and 42,
                // which is 14 triangles.
                r.counts[1] = ushort(b.indices[0].length + b.indices[1].length);
                int tris = r.counts[1] / 3;
                int *ranges = nullptr, *count = nullptr;
                if(key.layerkind == 0x60)
                {
                    ranges = &va->layerranges;
                    count = &va->layertris;
                }
                else if(key.alphakind == 1)
                {
                    ranges = &va->backalpharanges;
                    count = &va->backalphatris;
                }
                else if(key.alphakind == 2)
                {
                    ranges = &va->frontalpharanges;
                    count = &va->frontalphatris;
                }
                if(!ranges) continue;
                va->opaqueranges--;
                va->opaquetris -= tris;
                ++*ranges;
                *count += tris;
            }
        }

        for(int k = 0; k < vc.keys.length; k++)
        {
            const vslot &vs = facevslot(vc.keys[k].slotindex);
            va->texturetypes |= slottexmask(vs) & 0xff;
            if(slotshadertype(vs) & shaderenvmapped) va->texturetypes |= 0x80;
        }

        if(!vc.grassfaces.empty())
        {
            if(va->grassfaces.empty()) swapvalues(va->grassfaces, vc.grassfaces);
            else
            {
                for(const grassface &g : vc.grassfaces) va->grassfaces.add(g);
                vc.grassfaces.shrink(0);
            }
            useshaderbyname("grass");
        }

        for(cubeentlinks *oe : vc.modellinks) va->modellinks.add(oe);
    }

    // Gathers one subtree and gives its diza an array, or leaves the diza without one if nothing
    // came of it. The lengths noted first allow the merged-face lists to be restored in that case.
    void makeva(diza &c, const ivec3 &o, int size, int level)
    {
        int lengths[maxmergelevel + 1];
        for(int k = 0; k <= maxmergelevel; k++) lengths[k] = mergelists[k].length;
        vc.origin = o;
        vc.size = size;
        // Starts as an inverted box, low corner at the far end, so it remains inverted when no
        // triangle faces the shadow-map light.
        vc.castermin = vec3f(o + ivec3(size, size, size));
        vc.castermax = vec3f(o);

        gathercube(c, o, size, level, -1);
        ivec3 vmin = o + ivec3(size, size, size), vmax = o;
        if(!vc.verts.empty())
        {
            // Rounding is monotonic, so the box of the rounded positions is
            // the rounded box of the positions.
            vec3f lo = vc.verts[0].pos, hi = lo;
            for(const worldvertex &v : vc.verts)
            {
                for(int d = 0; d < 3; d++)
                {
                    lo[d] = minimum(lo[d], v.pos[d]);
                    hi[d] = maximum(hi[d], v.pos[d]);
                }
            }
            for(int d = 0; d < 3; d++)
            {
                vmin[d] = minimum(vmin[d], int(std::floor(lo[d])));
                vmax[d] = maximum(vmax[d], int(std::ceil(hi[d])));
            }
        }
        // Comes after the box is measured, so quads on the world's side do not widen vertexmin and
        // vertexmax.
        emitedgesky();

        if(size == toparraysize() || vc.verts.length || vc.matsurfs.length || vc.edgeskyindices.length ||
           vc.skytexindices.length || vc.grassfaces.length || vc.modellinks.length)
        {
            finishbatches();
            vertexarray *va = new vertexarray;
            va->origin = o;
            va->size = size;
            va->skysides = vc.skysides;
            va->skyfloor = vc.skyfloor;
            va->edgeskyarea = vc.skyarea;
            fillvertexarray(va);
            worldvertcount += va->vertexcount;
            worldtricount += va->totaltris();
            vertexarraycount++;
            allvertexarrays.add(va);
            // Only a diza without an extension grows one here, so no queued merged face can be
            // pointing into it.
            if(!c.ext) growcubeextra(c, 0, true);
            c.ext->va = va;
            va->vertexmin = vmin;
            va->vertexmax = vmax;
            va->materialmin = o + ivec3(size, size, size);
            va->materialmax = o;
            for(int i = 0; i < va->materialcount; i++)
            {
                const materialsurface &m = va->materials[i];
                int kind = m.material & matvolume;
                if(kind != matwater && kind != matlava && kind != matglass) continue;
                // The surface's u extent runs along the axis after its normal and v along the one
                // after that: orientation 5 has usize along x and vsize along y. The sky code
                // above assigns the two the other way round.
                int d = m.orient / 2, ua = (d + 1) % 3, vaxis = (d + 2) % 3;
                va->materialmin[d] = minimum(va->materialmin[d], m.origin[d]);
                va->materialmax[d] = maximum(va->materialmax[d], m.origin[d]);
                va->materialmin[vaxis] = minimum(va->materialmin[vaxis], m.origin[vaxis]);
                va->materialmax[vaxis] = maximum(va->materialmax[vaxis], m.origin[vaxis] + m.vsize);
                va->materialmin[ua] = minimum(va->materialmin[ua], m.origin[ua]);
                va->materialmax[ua] = maximum(va->materialmax[ua], m.origin[ua] + m.usize);
            }
            for(int d = 0; d < 3; d++)
            {
                va->castermin[d] = int(std::floor(vc.castermin[d]));
                va->castermax[d] = int(std::ceil(vc.castermax[d]));
            }
            va->mergeflags = curmergeflags;
            va->highestmerge = curmergelevel;
        }
        else
        {
            // Removes the faces this gathering queued. Without an array here, an enclosing one
            // walks the same leaves and queues them again, and they would be drawn twice.
            for(int k = 0; k <= maxmergelevel; k++) mergelists[k].shrink(lengths[k]);
        }
        vc.clear();
    }

    // Splits the eight children of an octet into arrays bottom-up; returns
    // the faces left for an enclosing array. Leaves the subtree's merge state
    // in curmergelevel and curmergeflags.
    int partitionvas(diza *octet, const ivec3 &o, int size, int level)
    {
        if(++vaprogress % 4096 == 0)
            showprogress(float(vaprogress) / maximum(cubeoctetcount, 1), "recalculating geometry...");
        pathstack[++pathdepth] = octet;
        int total = 0, levelmerge = 0, levelflags = 0;
        for(int i = 0; i < 8; i++)
        {
            diza &c = octet[i];
            ivec3 co(i, o, size);
            // Reset for each child, so that an array records the merging of its own subtree and
            // not of the siblings before it.
            curmergelevel = 0;
            curmergeflags = 0;
            int count = 0;
            if(c.ext && c.ext->va)
            {
                // An array kept from before counts as a root until an enclosing one adopts it
                // below, and it adds nothing to the face total.
                rootvertexarrays.add(c.ext->va);
                if(c.ext->va->mergeflags & 1) requeuemergedfaces(c, co, size, level, level);
            }
            else
            {
                // Remembers where this child's roots and queued visibilities begin; an array made
                // for the child claims everything from there on.
                int firstroot = rootvertexarrays.length, firstvis = pendingvis.length;
                if(c.children) count = partitionvas(c.children, co, size / 2, level - 1);
                else
                {
                    if(!isempty(c))
                    {
                        count = countcubefaces(c, co, size);
                        if(knownleafvis)
                        {
                            if(knownleafrank < knownleafcount) pendingvis.add(knownleafvis[knownleafrank++]);
                            else knownleafvis = nullptr;
                        }
                    }
                    count += countbits(edgeskysides(c, co, size));
                }
                int tcount = count + (level <= maxmergelevel ? mergelists[level].length : 0);
                // With the default settings 200 faces at size 64 are passed up, being no more than
                // 384 and in too small a diza, while at size 128 they get an array because 96 is
                // enough there.
                if(tcount > vafacemax || (tcount >= vafacemin && size >= vacubesize) || size == toparraysize())
                {
                    loadprogress = clampvalue(float(vaprogress) / maximum(cubeoctetcount, 1), 0.0f, 1.0f);
                    viscursor = firstvis;
                    makeva(c, co, size, level);
                    if(c.ext && c.ext->va)
                    {
                        // The new array has taken these leaves. Removing them leaves in the queue
                        // exactly those an enclosing array will meet, since its gathering stops at
                        // dizas with an array.
                        pendingvis.shrink(firstvis);
                        vertexarray *va = c.ext->va;
                        for(int r = firstroot; r < rootvertexarrays.length; r++)
                        {
                            rootvertexarrays[r]->parent = va;
                            va->children.add(rootvertexarrays[r]);
                        }
                        rootvertexarrays.shrink(firstroot);
                        rootvertexarrays.add(va);
                        // Merged faces above this array wait for an enclosing one.
                        if(curmergelevel > level)
                        {
                            levelmerge = maximum(levelmerge, curmergelevel);
                            // Bit 2 describes what this array emitted itself, so it is not handed
                            // to the enclosing one.
                            levelflags |= curmergeflags & ~4;
                        }
                        continue;
                    }
                    // The subtree produced nothing to draw, so its count is dropped. Its
                    // visibility entries stay queued, because an enclosing array will walk these
                    // leaves again.
                    count = 0;
                }
            }
            // No array of this level took the waiting faces, so they move up one. Left here, the
            // next sibling's gathering at this level would emit them as its own.
            if(level < maxmergelevel && !mergelists[level].empty())
            {
                growarray<mergedface> &from = mergelists[level], &to = mergelists[level + 1];
                if(to.empty()) swapvalues(from, to);
                else
                {
                    to.putbytes(from.buf, from.length);
                    from.shrink(0);
                }
            }
            total += count;
            levelmerge = maximum(levelmerge, curmergelevel);
            levelflags |= curmergeflags;
        }
        pathdepth--;
        // The caller reads the merge state from these globals after the call, so they get the
        // result over all eight children instead of the last child's.
        curmergelevel = levelmerge;
        curmergeflags = levelflags;
        return total;
    }

    // Loads the slot of every variant the opaque and layer ranges draw.
    void loadworldslots()
    {
        growarray<int> seen;
        for(const vertexarray *va : allvertexarrays)
        {
            // The sort puts opaque and layer ranges first, so the sum of the two counts covers
            // exactly those.
            for(int k = 0; k < va->opaqueranges + va->layerranges; k++)
            {
                int slot = va->ranges[k].slotindex;
                if(seen.find(slot) < 0) seen.add(slot);
            }
        }
        for(int k = 0; k < seen.length; k++)
        {
            loadprogress = float(k + 1) / seen.length;
            facevslot(seen[k]);
        }
        loadprogress = 0;
    }
}

void buildvas()
{
    // Depth is the base-2 logarithm of the world size: 1024 gives 10, so the root's children are
    // 512 wide and start at level 9.
    int depth = 0;
    while((1 << depth) < mapsize) depth++;
    vaprogress = 0;
    // Slots may have changed since the last build.
    vc.clear();
    // Emptied without touching the arrays; the partition lists those that remain and the new ones
    // again.
    rootvertexarrays.shrink(0);
    partitionvas(worldroot, ivec3(0, 0, 0), mapsize / 2, depth - 1);
    loadprogress = 0;
    // Sends off what the last arrays left pending; until then their buffer names are 0.
    uploadpending();
    // The sky totals are summed afresh over all arrays, since an edit replaces only some of them.
    explicitsky = 0;
    skyarea = 0;
    for(const vertexarray *va : allvertexarrays)
    {
        explicitsky += va->skytexindices;
        skyarea += va->edgeskyarea;
    }
    visiblevas = reflectedvas = nullptr;
}

void rebuildgeometry(bool full)
{
    // Without a GL context (a server, or before start-up made one) there is
    // nothing to draw the world with.
    if(!worldroot || !glversion) return;
    showprogress(0, "clearing vertex arrays...");
    // With every array gone the partition visits all leaves, which the visibility list needs: it
    // has an entry for each non-empty one. The t-joint chains are cut too, so none points into the
    // list emptied below.
    clearvas(worldroot);
    forgetqueryowners();
    resetcubeplanecache();
    if(full) collectenvmaps();
    guessshadowdir();
    relinkents();
    tjointlist.shrink(0);
    if(filltjoints)
    {
        fixtjoints();
        // Borrows the walk's buffer, which must stay untouched until buildvas is done; the pointer
        // is cleared before the buffer is destroyed.
        knownleafvis = tjointleafvis.buf;
        knownleafcount = tjointleafvis.length;
        knownleafrank = 0;
    }
    buildvas();
    knownleafvis = nullptr;
    pendingvis.destroy();
    tjointleafvis.destroy();
    if(full) loadworldslots();
    setupmaterials();
    // The roots are enough, as each one updates its children before itself; this has to wait until
    // buildvas has linked them.
    for(vertexarray *va : rootvertexarrays) updatevabb(va, true);
    geometrystamp = totalmillis;
    // The faces under cached blob shadows may have changed.
    resetblobs();
    updateentitylighting();
    if(full)
    {
        seedemitters();
        genallenvmaps();
    }
}
// The variable exists for its initialiser, which hands rebuildgeometry over during static
// initialisation.
static bool geometryhookset = setgeometrychanged(rebuildgeometry);

ICOMMAND(recalc, "", (), rebuildgeometry(true));
