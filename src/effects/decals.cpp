// Decal renderers: rings of triangles cut from the world's faces around each
// decal when it is added.
#include "effects/decals.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "effects/facepolys.h"
#include "effects/matsurfs.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/matrix.h"
#include "shared/random.h"
#include "shell/clock.h"
#include "world/faces.h"
#include "world/octree.h"
#include "world/worldops.h"

// Changing the budget rebuilds the rings through initdecals and so drops the decals in them. The
// upper limit matters to decalrecord: 16384 triangles make a ring of 3 * 16384 + 3 = 49155
// vertices, whose indices still fit the ushort fields.
VARFP(maxdecaltris, 1, 1024, 16384, initdecals());
// Milliseconds at full strength for renderers whose timetolive is negative; the fade-out time
// comes on top of it. It is read anew by age(), so a change also affects decals already on the
// walls.
VARP(decalfade, 1000, 10000, 60000);
VARP(decals, 0, 1, 1);
VARP(maxdecaldistance, 1, 512, 10000);
VAR(dbgdec, 0, 0, 1);

namespace
{
    // The first two flags act when a decal is cut, choosing a texture quarter and a random turn.
    // The others pick blending and shader in renderdecals, and setalpha must agree with that
    // blending on how a fade is expressed.
    enum
    {
        decalquarters = 1 << 0,
        decalrotate = 1 << 1,
        decalinverse = 1 << 2,
        decaloverbright = 1 << 3,
        decaladditive = 1 << 4,
        decalsaturate = 1 << 5,
    };

    // One live decal. Its vertices run from startvert up to but not including endvert, and the
    // range may wrap past the end of the ring, so endvert can be the smaller number.
    struct decalrecord
    {
        int millis;
        uchar color[3];
        ushort startvert, endvert;
    };

    struct decalrenderer : boxfacewalker
    {
        const char *texname;
        int flags, fadeintime, fadeouttime, timetolive;
        gltexture *tex = nullptr;
        decalrecord *records = nullptr;
        // Records are live from startdecal up to enddecal, oldest first. Equal indices mean empty,
        // so one slot has to stay unused.
        int maxdecals = 0, startdecal = 0, enddecal = 0;
        decalvertex *verts = nullptr;
        // startvert to endvert is the live range, and lastvert is where the decal being added
        // began. availverts counts what may still be written and excludes a gap of three vertices,
        // so a full ring never has endvert equal to startvert, which would read as empty.
        int maxverts = 0, startvert = 0, endvert = 0, lastvert = 0, availverts = 0;
        GLuint vbo = 0;
        // Set whenever the live range or a vertex changes, so that upload() resends the ring only
        // when it must.
        bool dirty = false;

        // The decal being added (the walker holds its box).
        vec3f center, normal, tangent, bitangent;
        float radius = 0, tcu = 0, tcv = 0;
        uchar color[4];

        decalrenderer(const char *texname, int flags, int fadeintime, int fadeouttime, int timetolive)
            : texname(texname), flags(flags), fadeintime(fadeintime), fadeouttime(fadeouttime), timetolive(timetolive)
        {
        }

        int life() const { return timetolive < 0 ? decalfade : timetolive; }

        void cleanup()
        {
            if(vbo)
            {
                glDeleteBuffers(1, &vbo);
                vbo = 0;
            }
        }

        void init(int tris)
        {
            cleanup();
            delete[] records;
            delete[] verts;
            maxdecals = tris;
            // The extra triangle is the gap that tells full from empty. The size stays a multiple
            // of three, which lets addplanes test for the wrap once per triangle.
            maxverts = 3 * tris + 3;
            records = new decalrecord[maxdecals];
            verts = new decalvertex[maxverts];
            clear();
            // Without a GL version the rings are still built and usable; only the texture is left
            // out.
            if(glversion) tex = loadtexture(texname, 3);
        }

        void clear()
        {
            startdecal = enddecal = 0;
            startvert = endvert = lastvert = 0;
            availverts = maxverts - 3;
            dirty = true;
        }

        int livedecals() const { return enddecal >= startdecal ? enddecal - startdecal : maxdecals - startdecal + enddecal; }
        int liveverts() const { return endvert >= startvert ? endvert - startvert : maxverts - startvert + endvert; }

        // Drops the oldest decal and returns how many vertices that gave back, 0 when no record is
        // left. Callers use the 0 to stop asking for room.
        int freedecal()
        {
            if(startdecal == enddecal) return 0;
            const decalrecord &d = records[startdecal];
            if(++startdecal >= maxdecals) startdecal = 0;
            // A wrapped range is measured round the end: with maxverts 3075, startvert 3069 and
            // endvert 6 it holds 3075 - 3063 = 12 vertices.
            int removed = d.endvert < d.startvert ? maxverts - (d.startvert - d.endvert) : d.endvert - d.startvert;
            startvert = d.endvert;
            // An emptied ring restarts at 0. lastvert has to move along, because add() measures
            // the new decal from lastvert to endvert.
            if(startvert == endvert) startvert = endvert = lastvert = 0;
            availverts += removed;
            return removed;
        }

        void setalpha(const decalrecord &d, int alpha)
        {
            uchar c[3];
            // The overbright blend computes twice source times destination, so a vertex colour of
            // 128 is about neutral and the fade is left to alpha.
            if(flags & decaloverbright) c[0] = c[1] = c[2] = 128;
            else
                for(int k = 0; k < 3; k++)
                    c[k] = flags & (decalinverse | decaladditive) ? uchar(d.color[k] * alpha / 255) : d.color[k];
            uchar a = uchar(clampvalue(alpha, 0, 255));
            for(int i = d.startvert; i != d.endvert;)
            {
                decalvertex &v = verts[i];
                memcpy(v.color, c, 3);
                v.color[3] = a;
                if(++i >= maxverts) i = 0;
            }
            dirty = true;
        }

        // Removes expired decals, then rewrites the alpha of those fading in or out. Records are
        // in order of adding, so each loop can stop at the first decal outside its time window.
        void age()
        {
            if(startdecal == enddecal) return;
            int threshold = gamemillis - life() - fadeouttime;
            int prev = startdecal;
            while(startdecal != enddecal && records[startdecal].millis <= threshold)
                if(++startdecal >= maxdecals) startdecal = 0;
            if(startdecal != prev)
            {
                if(startdecal == enddecal) startvert = endvert = lastvert = 0;
                else startvert = records[startdecal].startvert;
                // Recounts the free vertices from the new range instead of summing what each
                // record held. An empty ring gives 0 - 0 + maxverts - 3, the same as clear().
                availverts = startvert - endvert + (endvert >= startvert ? maxverts : 0) - 3;
                dirty = true;
            }
            if(fadeintime)
            {
                for(int i = enddecal; i != startdecal;)
                {
                    // Goes backwards from the newest decal, as only the latest can still be fading
                    // in. At age 125 of a 500 ms fade the alpha is 125 * 256 / 500 = 64.
                    if(--i < 0) i = maxdecals - 1;
                    const decalrecord &d = records[i];
                    int age = gamemillis - d.millis;
                    if(age >= fadeintime) break;
                    setalpha(d, age * 256 / fadeintime);
                }
            }
            int offset = life() + fadeouttime - gamemillis;
            for(int i = startdecal; i != enddecal;)
            {
                const decalrecord &d = records[i];
                // Time left before removal. With a life of 10000 and a fade of 1000, a decal aged
                // 10250 has 750 left and gets alpha 192; at 1000 or more it isn't fading yet.
                int f = d.millis + offset;
                if(f >= fadeouttime) break;
                setalpha(d, f * 256 / fadeouttime);
                if(++i >= maxdecals) i = 0;
            }
        }

        // Sets up the decal's frame and box, lets the walker feed faces to addplanes, and makes a
        // record only if some triangles were written.
        void add(const vec3f &c, const vec3f &n, float r, int colour, int info)
        {
            if(n.iszero()) return;
            int ir = int(std::ceil(r));
            for(int k = 0; k < 3; k++)
            {
                bbmin[k] = int(c[k]) - ir;
                bbmax[k] = int(c[k]) + ir;
            }
            color[0] = uchar(colour >> 16);
            color[1] = uchar(colour >> 8);
            color[2] = uchar(colour);
            color[3] = 255;
            center = c;
            radius = r;
            normal = n;
            tangent = vec3f(n.z, -n.x, n.y);
            // Takes out the part along the normal so the tangent lies in the surface. For a floor
            // normal (0, 0, 1) the start vector is (1, 0, 0) and nothing is removed.
            tangent -= n * tangent.dot(n);
            if(flags & decalrotate) tangent = rotateaboutaxis(tangent, randombelow(360) * 0.017453292f, n);
            tangent.normalize();
            bitangent = tangent.cross(n);
            tcu = tcv = 0;
            if(flags & decalquarters)
            {
                // The low two bits of info choose the quarter: 3 gives the offset (0.5, 0.5), and
                // higher bits are ignored.
                tcu = 0.5f * (info & 1);
                tcv = 0.5f * ((info >> 1) & 1);
            }
            // Must come before walk(), which moves endvert as pieces are written and may free old
            // decals to make room.
            lastvert = endvert;
            walk();
            int added = endvert - lastvert + (endvert < lastvert ? maxverts : 0);
            if(dbgdec)
                conprintf(conmsgdebug, "tris = %d, verts = %d, total tris = %d", added / 3, added,
                          (maxverts - 3 - availverts) / 3);
            if(endvert == lastvert) return;
            int next = enddecal + 1;
            if(next >= maxdecals) next = 0;
            // Frees the oldest record before enddecal can run into startdecal, which would make a
            // full record ring look empty.
            if(next == startdecal) freedecal();
            decalrecord &d = records[enddecal];
            enddecal = next;
            memcpy(d.color, color, 3);
            d.millis = gamemillis;
            d.startvert = ushort(lastvert);
            d.endvert = ushort(endvert);
            dirty = true;
        }

        void glass(const vertexarray &va) override
        {
            // Surfaces come in runs: skipcount is the number that follow the first one, and the
            // first one's material and orientation are tested for the whole run.
            for(int i = 0; i < va.materialcount; i += va.materials[i].skipcount + 1)
            {
                const materialsurface &first = va.materials[i];
                if((first.material & matvolume) != matglass) continue;
                int dim = first.orient / 2;
                // Odd orientations face the positive direction of their axis. Orientation 5 has
                // dim 2 and is kept only when the decal's normal has a positive z.
                if(first.orient & 1 ? normal[dim] <= 0 : normal[dim] >= 0) continue;
                int u = (dim + 1) % 3, v = (dim + 2) % 3;
                for(int j = i; j <= i + first.skipcount && j < va.materialcount; j++)
                {
                    const materialsurface &m = va.materials[j];
                    if(m.origin[dim] < bbmin[dim] || m.origin[dim] > bbmax[dim]) continue;
                    if(m.origin[u] > bbmax[u] || m.origin[u] + m.usize < bbmin[u]) continue;
                    if(m.origin[v] > bbmax[v] || m.origin[v] + m.vsize < bbmin[v]) continue;
                    facepoly fp;
                    if(facepolygon(diza{}, m.orient, m.origin, std::max(m.usize, m.vsize), &m, -1, fp)) addplanes(fp);
                }
            }
        }

        void face(const diza &c, int orient, const ivec3 &o, int size, int vis) override
        {
            facepoly fp;
            if(facepolygon(c, orient, o, size, nullptr, vis, fp)) addplanes(fp);
        }

        // Each plane of a face polygon that faces the decal, clipped to the
        // decal's square and written to the ring.
        void addplanes(const facepoly &fp)
        {
            const vec3f *pos = fp.pos;
            int numverts = fp.numverts, numplanes = fp.numplanes;
            const vec3f *planes = fp.planes;
            for(int p = 0; p < numplanes; p++)
            {
                const vec3f &n = planes[p];
                if(n.iszero() || n.dot(normal) <= 0) continue;
                // Signed distance from the decal's centre to the plane along its normal. Beyond
                // the radius the face is out of reach; otherwise pcenter is the centre projected
                // onto the plane.
                float dist = n.dot(pos[0] - center);
                if(std::fabs(dist) > radius) continue;
                vec3f pcenter = center + n * dist;
                // Any vector in the plane will do as a start. Using the larger of x and z avoids a
                // zero vector; for n = (0, 1, 0), where both are zero, the second form gives (0,
                // 0, 1).
                vec3f ft = std::fabs(n.x) > std::fabs(n.z) ? vec3f(-n.y, n.x, 0) : vec3f(0, -n.z, n.y);
                ft.normalize();
                vec3f fb = ft.cross(n);
                vec3f pt = (ft * ft.dot(tangent) + fb * fb.dot(tangent)).normalize();
                vec3f pb = ft * ft.dot(bitangent) + fb * fb.dot(bitangent);
                pb.normalize();
                // Projected onto a slanted face, tangent and bitangent need not stay at right
                // angles. Removing the pt part keeps the clip area a square of side 2 * radius,
                // with an unstretched texture.
                pb -= pt * pt.dot(pb);
                pb.normalize();
                float ptc = pt.dot(pcenter), pbc = pb.dot(pcenter);
                vec3f v1[maxfacecorners], v2[maxfacecorners];
                int n1;
                // A polygon with several planes isn't flat, so plane p owns just the fan triangle
                // 0, p + 1, p + 2. With one plane the whole polygon is clipped at once.
                if(numplanes >= 2)
                {
                    v1[0] = pos[0];
                    v1[1] = pos[p + 1];
                    v1[2] = pos[p + 2];
                    n1 = 3;
                }
                else
                {
                    memcpy(static_cast<void *>(v1), pos, sizeof(vec3f) * numverts);
                    n1 = numverts;
                }
                int n2 = slabclip(v1, n1, pt, ptc - radius, ptc + radius, v2);
                if(n2 < 3) continue;
                n1 = slabclip(v2, n2, pb, pbc - radius, pbc + radius, v1);
                if(n1 < 3) continue;
                float h = flags & decalquarters ? 0.25f : 0.5f, scale = h / radius;
                // Maps the square's edges to the texture: at ptc - radius u is tcu, at ptc +
                // radius it is tcu + 2h. A quartered decal with tcu 0.5 thus spans 0.5 to 1.
                float tu = tcu + h - ptc * scale, tv = tcv + h - pbc * scale;
                int need = 3 * (n1 - 2);
                if(need > maxverts - 3) return;
                // Old decals give way to the new one. When none is left, the new decal itself
                // fills the ring; the piece is dropped and those already written stay.
                while(availverts < need)
                    if(!freedecal()) return;
                availverts -= need;
                auto put = [&](const vec3f &q) {
                    decalvertex &dv = verts[endvert++];
                    dv.pos = q;
                    memcpy(dv.color, color, 4);
                    dv.u = pt.dot(q) * scale + tu;
                    dv.v = pb.dot(q) * scale + tv;
                };
                // A clipped polygon of n1 corners becomes a fan of n1 - 2 triangles: six corners
                // give 12 vertices.
                for(int k = 0; k + 2 < n1; k++)
                {
                    put(v1[0]);
                    put(v1[k + 1]);
                    put(v1[k + 2]);
                    if(endvert >= maxverts) endvert = 0;
                }
            }
        }

        // Leaves the buffer bound even when nothing changed, since the attribute pointers set
        // after it refer to the bound buffer.
        void upload()
        {
            if(!vbo)
            {
                glGenBuffers(1, &vbo);
                dirty = true;
            }
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            if(!dirty) return;
            // Allocating anew with no data lets the driver hand out fresh storage rather than wait
            // for draws still using the old one.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(maxverts) * sizeof(decalvertex), nullptr, GL_STREAM_DRAW);
            // The live range is laid out from offset 0, the part up to the ring's end first and
            // the wrapped part behind it, so one draw call covers it.
            int tail = endvert < startvert ? maxverts - startvert : endvert - startvert;
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(tail) * sizeof(decalvertex), &verts[startvert]);
            if(endvert < startvert)
                glBufferSubData(GL_ARRAY_BUFFER, GLintptr(tail) * sizeof(decalvertex),
                                GLsizeiptr(endvert) * sizeof(decalvertex), verts);
            dirty = false;
        }
    };

    decalrenderer renderers[decalkinds] = {
        {"<grey>packages/particles/scorch.png", decalrotate, 500, 1000, -1},
        {"<grey>packages/particles/blood.png", decalquarters | decalrotate | decalinverse, 0, 1000, -1},
        {"<grey>packages/particles/bullet.png", decaloverbright, 0, 1000, -1},
    };
}

void adddecal(int type, const vec3f &center, const vec3f &surface, float radius, int colour, int info)
{
    if(!decals || type < 0 || type >= decalkinds) return;
    if(curcamera && curcamera->pos.dist(center) - radius > maxdecaldistance) return;
    decalrenderer &d = renderers[type];
    // The ring is null until initdecals has run, and without a world there are no faces to cut.
    if(!d.verts || !worldroot) return;
    d.add(center, surface, radius, colour, info);
}

void initdecals()
{
    for(decalrenderer &d : renderers) d.init(maxdecaltris);
}

void cleardecals()
{
    // clear() on a renderer that was never set up would compute availverts as 0 - 3, hence the
    // test.
    for(decalrenderer &d : renderers) if(d.verts) d.clear();
}
// The variable exists so that the registration runs during static initialisation.
static bool decalscleared = addmapreset(mapresetdecals, cleardecals);

void cleanupdecals()
{
    for(decalrenderer &d : renderers) d.cleanup();
}

void renderdecals(bool mainpass)
{
    bool drawn = false;
    for(decalrenderer &d : renderers)
    {
        if(!d.verts) continue;
        // Ageing belongs to the main pass, so further passes in a frame just redraw. It comes
        // before the test of decals, so hidden decals still expire.
        if(mainpass) d.age();
        if(!decals || d.startdecal == d.enddecal || d.startvert == d.endvert) continue;
        if(!drawn)
        {
            // The triangles lie in the same planes as the world's faces; the offset keeps the two
            // from fighting in the depth test. State is set at the first renderer with something
            // to draw and undone at the end only if that happened.
            enablepolygonoffset(GL_POLYGON_OFFSET_FILL);
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            enableattrib(attribvertex);
            enableattrib(attribtexcoord0);
            enableattrib(attribcolor);
            drawn = true;
        }
        shaderprogram *shader = foggedshader;
        if(d.flags & decaloverbright)
        {
            glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
            static shaderprogram *overbright = nullptr;
            if(!overbright) overbright = lookupshader("overbrightdecal");
            shader = overbright;
        }
        else
        {
            if(d.flags & decalinverse)
            {
                glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
                // Here black means no effect, so fog has to pull the source towards black rather
                // than the fog colour. resetfogcolor() undoes this after the draw.
                zerofogcolor();
            }
            else if(d.flags & decaladditive)
            {
                glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
                zerofogcolor();
            }
            else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            if(d.flags & decalsaturate)
            {
                static shaderprogram *saturate = nullptr;
                if(!saturate) saturate = lookupshader("saturatedecal");
                shader = saturate;
            }
        }
        if(shader)
        {
            bindshader(shader);
            flushshaderparams();
        }
        if(d.tex) glBindTexture(GL_TEXTURE_2D, d.tex->id);
        d.upload();
        attribpointer(attribvertex, 3, GL_FLOAT, sizeof(decalvertex), reinterpret_cast<const void *>(offsetof(decalvertex, pos)));
        attribpointer(attribcolor, 4, GL_UNSIGNED_BYTE, sizeof(decalvertex), reinterpret_cast<const void *>(offsetof(decalvertex, color)), 1);
        attribpointer(attribtexcoord0, 2, GL_FLOAT, sizeof(decalvertex), reinterpret_cast<const void *>(offsetof(decalvertex, u)));
        int count = d.liveverts();
        glDrawArrays(GL_TRIANGLES, 0, count);
        extraverts += count;
        if(d.flags & (decalinverse | decaladditive)) resetfogcolor();
        if(intel_vertexarray_bug) glFlush();
    }
    if(drawn)
    {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        disableattrib(attribvertex);
        disableattrib(attribtexcoord0);
        disableattrib(attribcolor);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        disablepolygonoffset(GL_POLYGON_OFFSET_FILL);
    }
}

decalstats decalstate(int type)
{
    decalstats s = {0, 0, 0};
    if(type < 0 || type >= decalkinds || !renderers[type].verts) return s;
    const decalrenderer &d = renderers[type];
    s.decals = d.livedecals();
    s.vertices = d.liveverts();
    s.freeverts = d.availverts;
    return s;
}

// Copies live vertices oldest first, following the wrap, and returns the number written, which is
// cut off at max.
int decalvertices(int type, decalvertex *out, int max)
{
    if(type < 0 || type >= decalkinds || !renderers[type].verts) return 0;
    const decalrenderer &d = renderers[type];
    int n = 0;
    for(int i = d.startvert; i != d.endvert && n < max;)
    {
        out[n++] = d.verts[i];
        if(++i >= d.maxverts) i = 0;
    }
    return n;
}
