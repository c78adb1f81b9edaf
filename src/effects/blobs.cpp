// Blob shadow renderers: a position cache over rings of records, vertices
// and indices, drawn from client memory before GL 3 and in one batched draw
// per renderer after it.
#include "effects/blobs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/facepolys.h"
#include "effects/matsurfs.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "world/octree.h"

// Shadow blobs are cut from the upward faces of the world around a position, kept in rings, and
// drawn again from there while position and radius stay the same. renderblob calls addblob, where
// lookup either finds the blob through the hash cache or has generate walk the world; face and
// glass pass polygons to addface for clipping, which hands them to addpoly for storing. From GL 3
// on, draw queues records and flush sends them in one call, while older versions draw at once.
// endblobs must close a batch, since it flushes both renderers and undoes the GL state that
// makecurrent set up.
VARP(blobs, 0, 1, 1);
// Position and alpha of the cached vertices depend on this and the next three settings, so a
// change has to make the cached blobs stale.
VARFP(blobintensity, 0, 60, 100, resetblobs());
VARFP(blobheight, 1, 32, 128, resetblobs());
VARFP(blobfadelow, 1, 8, 32, resetblobs());
VARFP(blobfadehigh, 1, 8, 32, resetblobs());
VARFP(blobmargin, 0, 1, 16, resetblobs());
VAR(dbgblob, 0, 0, 1);
// At the upper limit of 16384 triangles init makes 49155 indices and 24577 vertices, so ring
// positions still fit the ushort fields of blobrecord. A larger limit has to keep that true.
VARFP(blobstattris, 128, 4096, 16384, initblobs(0));
VARFP(blobdyntris, 128, 4096, 16384, initblobs(1));

namespace
{
    enum : ushort { noblob = 0xFFFF };
    // blobcontinue marks a record that carries on the blob of the record before it, because a ring
    // wrapped in between. blobqueued marks one that waits for flush.
    enum { blobcontinue = 1 << 0, blobqueued = 1 << 1 };
    // Corners after the x, y and z clips and the two band splits.
    enum { maxblobcorners = 3 * maxfacecorners };

    // Records stamped at or before this time count as stale in lookup.
    int blobresettime = 0;

    struct blobrecord
    {
        vec3f o;
        float radius;
        int millis;
        // The ranges exclude their end and don't wrap, so a record's vertices and indices are
        // contiguous. next links records within the flush queue.
        ushort startindex, endindex, startvert, endvert, next, flags;
    };

    struct blobrenderer;
    blobrenderer *currentblobrenderer = nullptr;

    // Splits a polygon at the two heights, keeping every corner.
    int splitbands(const vec3f *in, int n, float below, float above, vec3f *out)
    {
        // vertexat gives a ramp at the bottom, a constant middle and a ramp at the top. Extra
        // corners where an edge crosses below or above keep the interpolated alpha right along the
        // edges.
        int m = 0;
        const vec3f *p = &in[n - 1];
        float pc = p->z;
        // With v at height 4, *p at 12 and level 8, the factor is (8 - 4) / (12 - 4) = 0.5, the
        // middle of the edge.
        auto cross = [&](const vec3f &v, float c, float level) { return v + (*p - v) * ((level - c) / (pc - c)); };
        // A pass adds at most three corners, so the loop stops once fewer than three still fit in
        // out.
        for(int i = 0; i < n && m <= maxblobcorners - 3; i++)
        {
            const vec3f &v = in[i];
            float c = v.z;
            if(c < below)
            {
                if(pc > above) out[m++] = cross(v, c, above);
                if(pc > below) out[m++] = cross(v, c, below);
            }
            else if(c > above)
            {
                if(pc < below) out[m++] = cross(v, c, below);
                if(pc < above) out[m++] = cross(v, c, above);
            }
            else if(pc < below && c > below) out[m++] = cross(v, c, below);
            else if(pc > above && c < above) out[m++] = cross(v, c, above);
            out[m++] = v;
            p = &v;
            pc = c;
        }
        return m;
    }

    // Three rings, of records, vertices and indices, advance together: new blobs go in at the end
    // positions and freeblob takes the oldest off at the start positions. The base class's walk()
    // leads to face and glass, which work on the box generate has set. lastblob is the record
    // being filled.
    struct blobrenderer : boxfacewalker
    {
        const char *texname;
        gltexture *tex = nullptr;
        ushort *cache = nullptr;
        int cachesize = 0;
        blobrecord *records = nullptr;
        int maxblobs = 0, startblob = 0, endblob = 0;
        blobvertex *verts = nullptr;
        int maxverts = 0, startvert = 0, endvert = 0, availverts = 0;
        ushort *indexes = nullptr;
        int maxindexes = 0, startindex = 0, endindex = 0, availindexes = 0;
        GLuint ebo = 0, vbo = 0;
        ushort *stagingindexes = nullptr;
        blobvertex *stagingverts = nullptr;
        int flushindexes = 0, flushverts = 0, flushfirst = -1, flushlast = -1;
        blobrecord *lastblob = nullptr;
        int generated = 0;

        // The blob being cut (the walker holds the integer box).
        vec3f blobmin, blobmax;
        float alphalow = 0, alphahigh = 0;
        uchar alpha = 0;

        explicit blobrenderer(const char *texname) : texname(texname) {}

        // Drops the GL objects and the queue but keeps the rings, so cached blobs can be uploaded
        // again afterwards.
        void cleanup()
        {
            if(ebo) glDeleteBuffers(1, &ebo);
            if(vbo) glDeleteBuffers(1, &vbo);
            ebo = vbo = 0;
            delete[] stagingindexes;
            delete[] stagingverts;
            stagingindexes = nullptr;
            stagingverts = nullptr;
            // A flag left set would make queue() skip the record from then on.
            for(int i = flushfirst; i >= 0 && i < maxblobs;)
            {
                records[i].flags &= ~blobqueued;
                i = records[i].next == noblob ? -1 : records[i].next;
            }
            flushfirst = flushlast = -1;
            flushindexes = flushverts = 0;
        }

        void init(int tris)
        {
            cleanup();
            delete[] cache;
            delete[] records;
            delete[] verts;
            delete[] indexes;
            cache = nullptr;
            records = nullptr;
            verts = nullptr;
            indexes = nullptr;
            cachesize = maxblobs = maxverts = maxindexes = 0;
            startblob = endblob = startvert = endvert = startindex = endindex = 0;
            availverts = availindexes = 0;
            lastblob = nullptr;
            generated = 0;
            if(currentblobrenderer == this) currentblobrenderer = nullptr;
            if(!tris) return;
            // 4096 triangles give 2048 cache slots and records, 12291 indices and 6145 vertices.
            cachesize = tris / 2;
            maxblobs = tris / 2;
            maxindexes = 3 * tris + 3;
            maxverts = std::min(3 * tris / 2 + 1, 65535);
            cache = new ushort[cachesize];
            std::fill(cache, cache + cachesize, ushort(noblob));
            records = new blobrecord[maxblobs];
            memset(static_cast<void *>(records), 0, sizeof(blobrecord) * maxblobs);
            verts = new blobvertex[maxverts];
            indexes = new ushort[maxindexes];
            // One vertex and one triangle's indices are held back, so even a full ring has its end
            // apart from its start.
            availverts = maxverts - 1;
            availindexes = maxindexes - 3;
            if(glversion) tex = loadtexture(texname, 3);
        }

        bool allocated() const { return records != nullptr; }

        bool live(int i) const
        {
            // With start 5 and end 2 in a ring of 8, records 5, 6, 7, 0 and 1 are live.
            return startblob <= endblob ? i >= startblob && i < endblob : i >= startblob || i < endblob;
        }

        bool freeblob()
        {
            if(startblob == endblob) return false;
            blobrecord &b = records[startblob];
            // The record being filled is not given up. addpoly takes false as no more room and
            // leaves out the rest of its polygon.
            if(&b == lastblob) return false;
            // Its vertices are about to be reused, so a blob waiting to be drawn has to go out
            // first.
            if(b.flags & blobqueued) flush();
            if(++startblob >= maxblobs) startblob = 0;
            startvert = b.endvert >= maxverts ? 0 : b.endvert;
            availverts += b.endvert - b.startvert;
            startindex = b.endindex >= maxindexes ? 0 : b.endindex;
            availindexes += b.endindex - b.startindex;
            // lookup asks for a later time than blobresettime, so a cache slot still naming this
            // record no longer matches.
            b.millis = blobresettime;
            b.flags = 0;
            return true;
        }

        blobrecord &newblob(const vec3f &o, float radius)
        {
            blobrecord &b = records[endblob];
            int next = endblob + 1;
            if(next >= maxblobs) next = 0;
            if(next == startblob)
            {
                // freeblob refuses lastblob, so lastblob moves to the new record first and the
                // oldest one can go.
                lastblob = &b;
                freeblob();
            }
            endblob = next;
            b.o = o;
            b.radius = radius;
            b.millis = totalmillis;
            b.next = noblob;
            b.flags = 0;
            b.startindex = b.endindex = ushort(endindex);
            b.startvert = b.endvert = ushort(endvert);
            lastblob = &b;
            return b;
        }

        // A wrap of a ring left the current record behind the ring ends.
        void split()
        {
            // Nothing wrapped, so the record can go on growing. Otherwise a record with vertices
            // gets a continuation at the ring ends, and an empty one simply moves there: vertices
            // 6100 to 6144 in a ring of 6145 are followed by a record starting at 0.
            if(lastblob->endvert == endvert && lastblob->endindex == endindex) return;
            if(lastblob->endvert != lastblob->startvert)
            {
                vec3f o = lastblob->o;
                float radius = lastblob->radius;
                newblob(o, radius).flags |= blobcontinue;
            }
            else
            {
                lastblob->startindex = lastblob->endindex = ushort(endindex);
                lastblob->startvert = lastblob->endvert = ushort(endvert);
            }
        }

        void vertexat(int i, const vec3f &p)
        {
            blobvertex &v = verts[i];
            v.pos = p;
            v.u = (p.x - blobmin.x) / (blobmax.x - blobmin.x);
            v.v = (p.y - blobmin.y) / (blobmax.y - blobmin.y);
            v.color[0] = v.color[1] = v.color[2] = 255;
            // With blobintensity 60 and full fade alpha is 153; over a bottom ramp of 8, alphalow
            // is about 19.1 and a vertex 2 above blobmin.z gets 38.
            float a = alpha;
            if(p.z < blobmin.z + blobfadelow) a = (p.z - blobmin.z) * alphalow;
            else if(p.z > blobmax.z - blobfadehigh) a = (blobmax.z - p.z) * alphahigh;
            v.color[3] = uchar(clampvalue(int(a), 0, 255));
        }

        // Stores a polygon as a triangle fan: 5 corners make 3 triangles with 5 vertices and 9
        // indices. When a ring end comes in between, the fan is broken into pieces, and each piece
        // repeats q[0] and the last corner used, because a record's indices may refer only to its
        // own vertices.
        void addpoly(const vec3f *q, int n)
        {
            split();
            int remaining = n - 2, last = 1;
            while(remaining > 0)
            {
                // The first triangle takes three vertices, a further one takes one. With maxverts
                // 6145 and endvert 6141 two triangles fit.
                int room = maxverts - endvert - 2;
                if(room <= 0)
                {
                    // One or two places at the end of the ring can't hold a triangle. They are
                    // charged to the current record as padding, so freeblob gives them back with
                    // it.
                    while(availverts < maxverts - endvert)
                        if(!freeblob()) return;
                    availverts -= maxverts - endvert;
                    lastblob->endvert = ushort(maxverts);
                    endvert = 0;
                    split();
                    room = maxverts - 2;
                }
                // endindex and maxindexes are both multiples of 3, so at least one triangle's
                // indices fit before the ring end.
                int tris = std::min(std::min(remaining, room), (maxindexes - endindex) / 3);
                while(availverts < tris + 2 || availindexes < 3 * tris)
                    if(!freeblob()) return;
                int first = endvert;
                vertexat(endvert++, q[0]);
                vertexat(endvert++, q[last]);
                for(int t = 0; t < tris; t++)
                {
                    indexes[endindex++] = ushort(first);
                    indexes[endindex++] = ushort(endvert - 1);
                    indexes[endindex++] = ushort(endvert);
                    vertexat(endvert++, q[++last]);
                }
                availverts -= tris + 2;
                availindexes -= 3 * tris;
                lastblob->endvert = ushort(endvert);
                lastblob->endindex = ushort(endindex);
                if(endvert >= maxverts) endvert = 0;
                if(endindex >= maxindexes) endindex = 0;
                remaining -= tris;
                if(remaining > 0) split();
            }
        }

        void glass(const vertexarray &va) override
        {
            for(int i = 0; i < va.materialcount; i += va.materials[i].skipcount + 1)
            {
                const materialsurface &first = va.materials[i];
                if((first.material & matvolume) != matglass || first.orient == 4) continue;
                int dim = first.orient / 2, u = (dim + 1) % 3, v = (dim + 2) % 3;
                for(int j = i; j <= i + first.skipcount && j < va.materialcount; j++)
                {
                    const materialsurface &m = va.materials[j];
                    if(m.origin[dim] < blobmin[dim] || m.origin[dim] > blobmax[dim]) continue;
                    if(m.origin[u] > blobmax[u] || m.origin[u] + m.usize < blobmin[u]) continue;
                    if(m.origin[v] > blobmax[v] || m.origin[v] + m.vsize < blobmin[v]) continue;
                    facepoly fp;
                    if(facepolygon(diza{}, m.orient, m.origin, std::max(m.usize, m.vsize), &m, -1, fp)) addface(fp, m.orient);
                }
            }
        }

        void face(const diza &c, int orient, const ivec3 &o, int size, int vis) override
        {
            facepoly fp;
            if(facepolygon(c, orient, o, size, nullptr, vis, fp)) addface(fp, orient);
        }

        void addface(const facepoly &fp, int orient)
        {
            int dim = orient / 2;
            // A flat face has one position on its own axis, so this one test settles that axis and
            // the clip for it is left out below.
            if(fp.flat && (fp.pos[0][dim] < blobmin[dim] || fp.pos[0][dim] > blobmax[dim])) return;
            vec3f lo = fp.pos[0], hi = fp.pos[0];
            for(int k = 1; k < fp.numverts; k++)
            {
                for(int d = 0; d < 3; d++)
                {
                    lo[d] = std::min(lo[d], fp.pos[k][d]);
                    hi[d] = std::max(hi[d], fp.pos[k][d]);
                }
            }
            for(int k = 0; k < 3; k++)
                if(hi[k] < blobmin[k] || lo[k] > blobmax[k]) return;
            for(int p = 0; p < fp.numplanes; p++)
            {
                vec3f v1[maxblobcorners], v2[maxblobcorners];
                int n1;
                // A face of two planes is cut as the triangles 0, 1, 2 and 0, 2, 3; a single plane
                // goes through as one polygon.
                if(fp.numplanes >= 2)
                {
                    v1[0] = fp.pos[0];
                    v1[1] = fp.pos[p + 1];
                    v1[2] = fp.pos[p + 2];
                    n1 = 3;
                }
                else
                {
                    memcpy(static_cast<void *>(v1), fp.pos, sizeof(vec3f) * fp.numverts);
                    n1 = fp.numverts;
                }
                // A z of zero or less in the normal means a wall or a face turned down, which
                // takes no shadow.
                if((v1[1] - v1[0]).cross(v1[2] - v1[0]).z <= 0) continue;
                if(!fp.flat || dim != 0)
                {
                    n1 = slabclip(v1, n1, vec3f(1, 0, 0), blobmin.x, blobmax.x, v2);
                    if(n1 < 3) continue;
                    memcpy(static_cast<void *>(v1), v2, sizeof(vec3f) * n1);
                }
                if(!fp.flat || dim != 1)
                {
                    n1 = slabclip(v1, n1, vec3f(0, 1, 0), blobmin.y, blobmax.y, v2);
                    if(n1 < 3) continue;
                    memcpy(static_cast<void *>(v1), v2, sizeof(vec3f) * n1);
                }
                // A level floor has one height, so it needs neither the z clip nor the band
                // corners; vertexat gives its corners one alpha.
                if(fp.flat && dim == 2)
                {
                    addpoly(v1, n1);
                    continue;
                }
                n1 = slabclip(v1, n1, vec3f(0, 0, 1), blobmin.z, blobmax.z, v2);
                if(n1 < 3) continue;
                n1 = splitbands(v2, n1, blobmin.z + blobfadelow, blobmax.z - blobfadehigh, v1);
                if(n1 > 2) addpoly(v1, n1);
            }
        }

        void generate(const vec3f &o, float radius, float fade)
        {
            newblob(o, radius);
            // With the default settings and o.z at 100 the box runs from 60 to 108: alpha rises up
            // to 68, is constant up to 100 and falls to zero at 108.
            blobmin = vec3f(o.x - radius, o.y - radius, o.z - blobheight - blobfadelow);
            blobmax = vec3f(o.x + radius, o.y + radius, o.z + blobfadehigh);
            for(int k = 0; k < 3; k++)
            {
                // Widened by 2, so that dropping the fraction in the conversion to int can't make
                // the walked box smaller than the blob's.
                bbmin[k] = int(blobmin[k]) - 2;
                bbmax[k] = int(blobmax[k]) + 2;
            }
            float scale = blobintensity * fade * 2.55f;
            alphalow = scale / blobfadelow;
            alphahigh = scale / blobfadehigh;
            alpha = uchar(clampvalue(int(scale), 0, 255));
            walk();
            generated++;
        }

        void refade(blobrecord &first, float fade)
        {
            // The same ramps as in generate and vertexat, worked out again from o because blobmin
            // and blobmax belong to the blob cut last. These formulas have to change together.
            float scale = blobintensity * fade * 2.55f;
            float bottom = first.o.z - (blobfadelow + blobheight), top = first.o.z + blobfadehigh;
            for(int i = int(&first - records);;)
            {
                blobrecord &b = records[i];
                b.millis = totalmillis;
                // A record of one or two vertices is just padding at the ring end and holds no
                // triangle.
                if(b.endvert - b.startvert > 2)
                    for(int k = b.startvert; k < b.endvert; k++)
                    {
                        blobvertex &v = verts[k];
                        float a = scale;
                        if(v.pos.z < bottom + blobfadelow) a = (v.pos.z - bottom) * scale / blobfadelow;
                        else if(v.pos.z > top - blobfadehigh) a = (top - v.pos.z) * scale / blobfadehigh;
                        v.color[3] = uchar(clampvalue(int(a), 0, 255));
                    }
                if(++i >= maxblobs) i = 0;
                if(!live(i) || !(records[i].flags & blobcontinue)) break;
            }
        }

        // The blob's first record, found in the cache or cut now; -1 when
        // its first record went to a continuation of its own.
        int lookup(const vec3f &o, float radius, float fade)
        {
            uint x, y;
            memcpy(&x, &o.x, sizeof(x));
            memcpy(&y, &o.y, sizeof(y));
            // z is left out of the hash and compared below with the rest of o. Blobs that share a
            // slot push each other out of the cache; the older record stays in the ring until
            // freeblob reaches it.
            uint hash = (x ^ ~y ^ (0x7FFFFFFFu - y) ^ uint(int(radius))) % uint(cachesize);
            ushort &slot = cache[hash];
            if(slot < maxblobs)
            {
                blobrecord &b = records[slot];
                if(b.millis > blobresettime && b.o == o && b.radius == radius)
                {
                    // refade stamps the record, so further calls at the same totalmillis skip the
                    // work.
                    if(fade < 1 && totalmillis > b.millis) refade(b, fade);
                    return slot;
                }
            }
            int first = endblob;
            generate(o, radius, fade);
            slot = records[first].flags & blobcontinue ? ushort(noblob) : ushort(first);
            return slot == noblob ? -1 : slot;
        }

        void setupstate()
        {
            if(foggedshader)
            {
                bindshader(foggedshader);
                flushshaderparams();
            }
            // The shadow lies in the same plane as the surface it was cut from, and the offset
            // keeps the two from fighting over depth. Depth writes are off, since the shadow is
            // only an overlay.
            enablepolygonoffset(GL_POLYGON_OFFSET_FILL);
            glDepthMask(GL_FALSE);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            if(!dbgblob) glEnable(GL_BLEND);
            enableattrib(attribvertex);
            enableattrib(attribtexcoord0);
            enableattrib(attribcolor);
        }

        // A field's address in client memory, or its offset in the bound
        // buffer when base is null (no member access through a null pointer).
        static const void *fieldat(const blobvertex *base, size_t offset)
        {
            return reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(base) + offset);
        }
        void pointattribs(const blobvertex *base)
        {
            attribpointer(attribvertex, 3, GL_FLOAT, sizeof(blobvertex), fieldat(base, offsetof(blobvertex, pos)));
            attribpointer(attribcolor, 4, GL_UNSIGNED_BYTE, sizeof(blobvertex), fieldat(base, offsetof(blobvertex, color)), 1);
            attribpointer(attribtexcoord0, 2, GL_FLOAT, sizeof(blobvertex), fieldat(base, offsetof(blobvertex, u)));
        }

        void makecurrent()
        {
            if(currentblobrenderer == this) return;
            blobrenderer *previous = currentblobrenderer;
            if(!previous) setupstate();
            if(glversion < 300)
            {
                // With a buffer bound, the pointers would be taken as offsets into it, not as
                // client memory.
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                pointattribs(verts);
                if(tex && (!previous || previous->tex != tex)) glBindTexture(GL_TEXTURE_2D, tex->id);
            }
            currentblobrenderer = this;
        }

        void queue(int i)
        {
            blobrecord &b = records[i];
            if(b.flags & blobqueued) return;
            if(flushfirst < 0)
            {
                flushfirst = i;
                flushindexes = flushverts = 0;
            }
            else records[flushlast].next = ushort(i);
            flushlast = i;
            b.flags |= blobqueued;
            b.next = noblob;
            flushindexes += b.endindex - b.startindex;
            flushverts += b.endvert - b.startvert;
        }

        void draw(int first)
        {
            for(int i = first;;)
            {
                blobrecord &b = records[i];
                if(b.endvert - b.startvert > 2)
                {
                    if(glversion < 300)
                    {
                        glDrawRangeElements(GL_TRIANGLES, b.startvert, b.endvert - 1, b.endindex - b.startindex,
                                            GL_UNSIGNED_SHORT, &indexes[b.startindex]);
                        extraverts += b.endvert - b.startvert;
                    }
                    else queue(i);
                }
                if(++i >= maxblobs) i = 0;
                if(!live(i) || !(records[i].flags & blobcontinue)) break;
            }
        }

        // flush calls this when mapping fails: the batch goes undrawn, but its records can be
        // queued again.
        void emptyqueue()
        {
            for(int i = flushfirst; i >= 0;)
            {
                records[i].flags &= ~blobqueued;
                i = records[i].next == noblob ? -1 : records[i].next;
            }
            flushfirst = flushlast = -1;
            flushindexes = flushverts = 0;
        }

        void flush()
        {
            if(flushfirst < 0) return;
            makecurrent();
            if(!ebo) glGenBuffers(1, &ebo);
            if(!vbo) glGenBuffers(1, &vbo);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            // Allocating without data gives the buffers fresh storage, so the unsynchronized map
            // below can't overwrite what an earlier draw still reads.
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(maxindexes) * sizeof(ushort), nullptr, GL_STREAM_DRAW);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(maxverts) * sizeof(blobvertex), nullptr, GL_STREAM_DRAW);
            ushort *idata;
            blobvertex *vdata;
            if(!intel_mapbufferrange_bug)
            {
                const GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
                vdata = static_cast<blobvertex *>(glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(flushverts) * sizeof(blobvertex), access));
                idata = static_cast<ushort *>(glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(flushindexes) * sizeof(ushort), access));
                if(!vdata || !idata)
                {
                    if(vdata) glUnmapBuffer(GL_ARRAY_BUFFER);
                    if(idata) glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
                    emptyqueue();
                    return;
                }
            }
            else
            {
                if(!stagingindexes) stagingindexes = new ushort[maxindexes];
                if(!stagingverts) stagingverts = new blobvertex[maxverts];
                idata = stagingindexes;
                vdata = stagingverts;
            }
            int vcount = 0, icount = 0;
            for(int i = flushfirst; i >= 0;)
            {
                blobrecord &b = records[i];
                memcpy(static_cast<void *>(vdata + vcount), &verts[b.startvert], sizeof(blobvertex) * (b.endvert - b.startvert));
                // Ring positions become positions in the packed buffer: index 130 of a record
                // starting at 120, copied to place 40, becomes 50.
                for(int k = b.startindex; k < b.endindex; k++) idata[icount++] = ushort(indexes[k] - b.startvert + vcount);
                vcount += b.endvert - b.startvert;
                b.flags &= ~blobqueued;
                i = b.next == noblob ? -1 : b.next;
            }
            if(!intel_mapbufferrange_bug)
            {
                glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
                glUnmapBuffer(GL_ARRAY_BUFFER);
            }
            else
            {
                glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(icount) * sizeof(ushort), idata);
                glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vcount) * sizeof(blobvertex), vdata);
            }
            // Needs vbo still bound, since null makes the pointers offsets into the bound buffer.
            pointattribs(nullptr);
            if(tex) glBindTexture(GL_TEXTURE_2D, tex->id);
            glDrawRangeElements(GL_TRIANGLES, 0, vcount - 1, icount, GL_UNSIGNED_SHORT, nullptr);
            extraverts += vcount;
            flushfirst = flushlast = -1;
            flushindexes = flushverts = 0;
        }

        void addblob(const vec3f &o, float radius, float fade)
        {
            if(glversion < 300) makecurrent();
            int first = lookup(o, radius, fade);
            if(first >= 0) draw(first);
        }
    };

    blobrenderer renderers[2] = {blobrenderer("<grey>packages/particles/blob.png"), blobrenderer("<grey>packages/particles/blob.png")};
}

void initblobs(int which)
{
    // -1 sets up both renderers. A single number acts only on one already allocated, so changing a
    // size setting before first use allocates nothing. With blobs at 0 the memory is released.
    if(which < 0 || which == 0) if(which < 0 || renderers[0].allocated()) renderers[0].init(blobs ? blobstattris : 0);
    if(which < 0 || which == 1) if(which < 0 || renderers[1].allocated()) renderers[1].init(blobs ? blobdyntris : 0);
}

// Frees nothing: blobs are cut anew on their next lookup, and the stale records leave the rings in
// their turn.
void resetblobs() { blobresettime = totalmillis; }

void renderblob(int type, const vec3f &o, float radius, float fade)
{
    if(!blobs || type < 0 || type > 1) return;
    if(inrefraction < 0 && o.z - blobheight - blobfadelow >= reflectheight) return;
    if(!renderers[type].allocated()) initblobs(-1);
    if(!renderers[type].allocated()) return;
    renderers[type].addblob(o, radius + blobmargin, fade);
}

void endblobs()
{
    // Comes before the check and before the state is undone, because flush itself may make a
    // renderer current.
    for(blobrenderer &r : renderers) r.flush();
    if(!currentblobrenderer) return;
    disableattrib(attribvertex);
    disableattrib(attribtexcoord0);
    disableattrib(attribcolor);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if(glversion >= 300) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    disablepolygonoffset(GL_POLYGON_OFFSET_FILL);
    currentblobrenderer = nullptr;
}

void cleanupblobs()
{
    for(blobrenderer &r : renderers) r.cleanup();
}

blobstats blobstate(int type)
{
    blobstats s = {false, 0, 0, 0, 0};
    if(type < 0 || type > 1 || !renderers[type].allocated()) return s;
    const blobrenderer &r = renderers[type];
    s.allocated = true;
    s.blobs = r.endblob >= r.startblob ? r.endblob - r.startblob : r.maxblobs - r.startblob + r.endblob;
    s.vertices = r.maxverts - 1 - r.availverts;
    s.indices = r.maxindexes - 3 - r.availindexes;
    s.generated = r.generated;
    return s;
}

int lookupblob(int type, const vec3f &o, float radius, float fade)
{
    if(type < 0 || type > 1) return -1;
    if(!renderers[type].allocated()) initblobs(-1);
    if(!renderers[type].allocated()) return -1;
    return renderers[type].lookup(o, radius, fade);
}

int blobtriangles(int type, int record, blobvertex *out, int max)
{
    if(type < 0 || type > 1 || !renderers[type].allocated() || record < 0) return 0;
    const blobrenderer &r = renderers[type];
    int n = 0;
    for(int i = record;;)
    {
        const blobrecord &b = r.records[i];
        // Three entries per triangle, so a max that is not a multiple of 3 can cut the last
        // triangle short.
        for(int k = b.startindex; k < b.endindex && n < max; k++) out[n++] = r.verts[r.indexes[k]];
        if(++i >= r.maxblobs) i = 0;
        if(!r.live(i) || !(r.records[i].flags & blobcontinue)) break;
    }
    return n;
}

// Checks the rules the rings rely on and returns the first one found broken, or an empty string
// when they hold or nothing is allocated.
const char *blobringfault(int type)
{
    if(type < 0 || type > 1 || !renderers[type].allocated()) return "";
    const blobrenderer &r = renderers[type];
    std::vector<char> vused(r.maxverts, 0), iused(r.maxindexes, 0);
    int vsum = 0, isum = 0;
    for(int i = r.startblob; i != r.endblob;)
    {
        const blobrecord &b = r.records[i];
        if(b.startvert > b.endvert || b.endvert > r.maxverts) return "a record's vertices leave the ring";
        if(b.startindex > b.endindex || b.endindex > r.maxindexes) return "a record's indices leave the ring";
        for(int k = b.startvert; k < b.endvert; k++)
            if(vused[k]++) return "two records share a vertex";
        for(int k = b.startindex; k < b.endindex; k++)
        {
            if(iused[k]++) return "two records share an index";
            // flush moves a record's vertices as a block, so its indices must stay within them.
            if(r.indexes[k] < b.startvert || r.indexes[k] >= b.endvert) return "an index points outside its record";
        }
        vsum += b.endvert - b.startvert;
        isum += b.endindex - b.startindex;
        if(++i >= r.maxblobs) i = 0;
    }
    // Padding counts as used here too, since it lies inside a record's range.
    if(vsum != r.maxverts - 1 - r.availverts) return "the free vertex count is off";
    if(isum != r.maxindexes - 3 - r.availindexes) return "the free index count is off";
    return "";
}
