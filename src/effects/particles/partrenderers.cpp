// The renderer family: the base operations, the pooled list renderers, the
// vertex-array renderers and the table of 24.
#include "effects/particles/particles.h"

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "effects/decals.h"
#include "effects/particles/fireball.h"
#include "effects/particles/lensflares.h"
#include "effects/particles/lightning.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "script/script.h"
#include "shared/random.h"
#include "shared/matrix.h"
#include "shared/runtime.h"
#include "ui/font.h"
#include "world/raycast.h"
#include "world/worldops.h"

// Stores, ages, lands and draws particles behind one table of renderers. Sprites, tapes and trails
// live in fixed arrays whose vertices are rebuilt in update and uploaded for draw; the other kinds
// live in linked lists of pooled nodes and are aged while they are drawn. Both ways call
// stepparticle for position, fading and ground contact, and then remove what has expired.
// initparticles must run before the array renderers accept anything, because their arrays are made
// in setup.
VARFP(maxparticles, 10, 4000, 40000, initparticles());
VARFP(fewparticles, 10, 100, 40000, initparticles());
int particleemitoffset = 0;

namespace
{
    // While this is null, tracked particles stay at the points they were created with.
    particlepathhook pathhook = nullptr;

    const char *const kindnames[] = {"part", "tape", "trail", "text", "textup", "meter", "metervs", "fireball", "lightning", "flare"};

    // Formats into the free rest of info, always terminated.
    void appendformat(char *info, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
    void appendformat(char *info, size_t size, const char *fmt, ...)
    {
        size_t len = strlen(info);
        if(len >= size - 1) return;
        va_list args;
        va_start(args, fmt);
        vsnprintf(info + len, size - len, fmt, args);
        va_end(args);
    }

    // Nodes shared by every list renderer, allocated 256 at a time and
    // never given back.
    particlenode *freenodes = nullptr;

    // An empty pool is refilled with a chain of 256 nodes whose last link is null. A node still
    // holds what its previous particle left, so addparticle has to set every field.
    particlenode *takenode()
    {
        if(!freenodes)
        {
            particlenode *chunk = new particlenode[256];
            for(int i = 0; i < 256; i++) chunk[i].next = i + 1 < 256 ? &chunk[i + 1] : nullptr;
            freenodes = chunk;
        }
        particlenode *n = freenodes;
        freenodes = n->next;
        return n;
    }

    // The link is overwritten here, so the caller must first take the node out of its list and
    // release any text it owns.
    void givenode(particlenode *n)
    {
        n->next = freenodes;
        freenodes = n;
    }

    void setcolour(particle &p, int colour)
    {
        p.color[0] = uchar(colour >> 16);
        p.color[1] = uchar(colour >> 8);
        p.color[2] = uchar(colour);
    }

    // 32 turns of the base corners (-1, 1), (1, 1), (1, -1), (-1, -1) by
    // 11.25 degrees each.
    struct rotationtable
    {
        // genverts picks a row by flag bits 2..6. Row 8, for example, is a turn of 90 degrees and
        // takes (-1, 1) to (-1, -1).
        float corners[32][4][2];
        rotationtable()
        {
            const float base[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
            for(int i = 0; i < 32; i++)
            {
                double a = i * 11.25 * M_PI / 180;
                float c = float(std::cos(a)), s = float(std::sin(a));
                for(int k = 0; k < 4; k++)
                {
                    corners[i][k][0] = base[k][0] * c - base[k][1] * s;
                    corners[i][k][1] = base[k][0] * s + base[k][1] * c;
                }
            }
        }
    };
    const rotationtable rotations;

    struct particlevertex
    {
        vec3f pos;
        uchar color[4];
        float u, v;
    };

    // Builds a quad of half width w from s to e, turned towards the camera: its side is
    // perpendicular to both the band and the line of sight. If the camera lies on the band's line,
    // or s equals e, the cross product is zero; it is then left unnormalised and the band
    // collapses to no width. Vertices 0 and 3 are at e, 1 and 2 at s, so the texture's u runs from
    // e to s.
    void band(const vec3f &s, const vec3f &e, float w, particlevertex *vs)
    {
        vec3f c = curcamera ? curcamera->pos : vec3f(0, 0, 0);
        vec3f side = (e - c).cross(e - s);
        if(!side.iszero()) side.normalize();
        side *= w;
        vs[0].pos = e - side;
        vs[1].pos = s - side;
        vs[2].pos = s + side;
        vs[3].pos = e + side;
    }

    // Keeps particle i in parts[i] and its quad in verts[4 * i] to verts[4 * i + 3]; the two must
    // move together. Live particles fill the first numparts slots in no order of age. K picks the
    // geometry at compile time and must agree with the low byte of type. Setting lastupdate to -1
    // forces the next update to rebuild even within the same millisecond.
    template<int K> struct varenderer : partrenderer
    {
        particlevertex *verts = nullptr;
        particle *parts = nullptr;
        int maxparts = 0, numparts = 0, lastupdate = -1, randommask;
        GLuint vbo = 0;

        varenderer(const char *texname, int clamp, int type, int collide, int randommask)
            : partrenderer(texname, clamp, type, collide), randommask(randommask)
        {
        }

        void setup(int limit) override
        {
            delete[] parts;
            delete[] verts;
            parts = new particle[limit];
            verts = new particlevertex[4 * limit];
            maxparts = limit;
            numparts = 0;
            lastupdate = -1;
        }

        void clear() override
        {
            numparts = 0;
            lastupdate = -1;
        }

        // Only tracked types store an owner in the union, so others must not be compared. Matches
        // are just marked dead; the next update closes the gaps.
        void clearowned(const physobj *owner) override
        {
            if(!(type & parttracked)) return;
            for(int i = 0; i < numparts; i++)
                if(!owner || parts[i].owner == owner) parts[i].fade = -1;
            lastupdate = -1;
        }

        particle *addparticle(const vec3f &o, const vec3f &d, int fade, int colour, float size, int gravity) override
        {
            if(!maxparts) return nullptr;
            // A full array overwrites a random slot, since finding the oldest particle would need
            // a search.
            particle *p = numparts < maxparts ? &parts[numparts++] : &parts[randombelow(maxparts)];
            p->o = o;
            p->d = d;
            p->gravity = gravity;
            p->fade = fade;
            p->millis = gamemillis + particleemitoffset;
            setcolour(*p, colour);
            p->size = size;
            // Besides the owner this clears the union's other uses; callers fill in theirs
            // afterwards.
            p->owner = nullptr;
            // Bit 7 forces new texture coordinates and colour, as the slot's vertices may be
            // another particle's. The mask limits the random bits: 127 keeps them all, while 97
            // keeps bits 0, 5 and 6, so flames vary in cell and left-right mirroring but are not
            // turned upside down.
            p->flags = uchar(0x80 | (randommask ? int(nextrandom() & 0x7f) & randommask : 0));
            lastupdate = -1;
            return p;
        }

        void genverts(particle &p, particlevertex *vs, bool regen)
        {
            int blend, age;
            vec3f o, d;
            stepparticle(this, p, blend, age, o, d, true);
            // The particle is marked dead but its vertices are still written, so a one-pass
            // particle shows once before the next update removes it.
            if(blend < 2 || p.fade <= 5) p.fade = -1;
            // Tapes fade evenly over their life. The others stay at full strength until blend
            // drops below 64, roughly the last quarter: blend 100 gives 255, blend 32 gives 128.
            int a = K == partkindtape ? blend : std::min(4 * blend, 255);
            if(p.flags & 0x80) regen = true;
            if(regen)
            {
                p.flags &= ~0x80;
                float ua = 0, ub = 1, va = 0, vb = 1;
                if(type & partrandomcell)
                {
                    // The texture is a 2 x 2 grid: bit 5 picks the column, bit 6 the row, and bits
                    // 0 and 1 mirror the cell. Flags 0x21 give u from 0.5 to 1, swapped to run
                    // from 1 to 0.5.
                    ua = 0.5f * ((p.flags >> 5) & 1);
                    ub = ua + 0.5f;
                    if(p.flags & 1) std::swap(ua, ub);
                    va = 0.5f * ((p.flags >> 6) & 1);
                    vb = va + 0.5f;
                    if(p.flags & 2) std::swap(va, vb);
                }
                else if(type & particoncell)
                {
                    ua = 0.25f * (p.flags & 3);
                    va = 0.25f * ((p.flags >> 2) & 3);
                    ub = ua + 0.25f;
                    vb = va + 0.25f;
                }
                const float us[4] = {ua, ub, ub, ua}, vs2[4] = {va, va, vb, vb};
                for(int k = 0; k < 4; k++)
                {
                    vs[k].u = us[k];
                    vs[k].v = vs2[k];
                }
            }
            for(int k = 0; k < 4; k++)
            {
                if(type & partmodulate)
                {
                    // The blend function of modulated particles ignores alpha, so fading has to
                    // darken the colour itself, anew at every update: 200 at a = 128 becomes 100.
                    vs[k].color[0] = uchar((p.color[0] * a) >> 8);
                    vs[k].color[1] = uchar((p.color[1] * a) >> 8);
                    vs[k].color[2] = uchar((p.color[2] * a) >> 8);
                    vs[k].color[3] = 255;
                }
                else
                {
                    // Here only alpha changes with age; the colour bytes stay from the last
                    // regeneration.
                    if(regen) memcpy(vs[k].color, p.color, 3);
                    vs[k].color[3] = uchar(a);
                }
            }
            if(K == partkindpart)
            {
                if(type & partrotated)
                {
                    const float(*c)[2] = rotations.corners[(p.flags >> 2) & 31];
                    for(int k = 0; k < 4; k++) vs[k].pos = o + viewright * (p.size * c[k][0]) + viewup * (p.size * c[k][1]);
                }
                else
                {
                    vs[0].pos = o + (viewup - viewright) * p.size;
                    vs[1].pos = o + (viewup + viewright) * p.size;
                    vs[2].pos = o + (viewright - viewup) * p.size;
                    vs[3].pos = o - (viewup + viewright) * p.size;
                }
            }
            else if(K == partkindtape) band(o, d, p.size, vs);
            else
            {
                // This is the slope of the path in stepparticle, in the units of d: with gravity
                // 20 and age 400, 20 is taken off d.z. A particle covers v x 0.0002 per ms, so v /
                // 75 makes a tail of about 67 ms of travel.
                vec3f v(d.x, d.y, p.gravity ? d.z - float(age) / p.gravity : d.z);
                band(o, o - v / 75, p.size, vs);
            }
        }

        void update() override
        {
            // Further passes in the same millisecond reuse the vertices. A missing buffer forces
            // the work, so contents come back after releasegl.
            if(lastupdate == gamemillis && vbo) return;
            lastupdate = gamemillis;
            for(int j = 0; j < numparts; j++)
            {
                // Dead particles at the end are dropped first, then the last live one fills the
                // hole. With 1 and 4 of 0..4 dead, 4 is dropped and 3 moves to slot 1, leaving
                // three. The moved particle needs full regeneration, because slot 1 still holds
                // the dead one's colour and coordinates.
                if(parts[j].fade < 0)
                {
                    while(numparts > 0 && parts[numparts - 1].fade < 0) numparts--;
                    if(j >= numparts) break;
                    parts[j] = parts[--numparts];
                    genverts(parts[j], &verts[4 * j], true);
                }
                else genverts(parts[j], &verts[4 * j], false);
            }
            // An empty renderer is not drawn: no upload.
            if(!glversion || !numparts) return;
            if(!vbo) glGenBuffers(1, &vbo);
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            // Passing null gives the buffer fresh storage, so the driver need not wait for draws
            // still using the old one. Sizing it by maxparts each time also follows a changed
            // limit.
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(maxparts) * 4 * sizeof(particlevertex), nullptr, GL_STREAM_DRAW);
            glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(numparts) * 4 * sizeof(particlevertex), verts);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }

        void draw() override
        {
            if(!vbo) return;
            bindtexture();
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            // With a buffer bound these pointers are byte offsets into it, so they must follow the
            // layout of particlevertex.
            attribpointer(attribvertex, 3, GL_FLOAT, sizeof(particlevertex), reinterpret_cast<const void *>(offsetof(particlevertex, pos)));
            attribpointer(attribtexcoord0, 2, GL_FLOAT, sizeof(particlevertex), reinterpret_cast<const void *>(offsetof(particlevertex, u)));
            attribpointer(attribcolor, 4, GL_UNSIGNED_BYTE, sizeof(particlevertex), reinterpret_cast<const void *>(offsetof(particlevertex, color)), 1);
            enableattrib(attribvertex);
            enableattrib(attribtexcoord0);
            enableattrib(attribcolor);
            bindquadindices();
            if(numparts > 0)
            {
                // From version 300 on the quads are drawn through indices; 16384 quads use 65536
                // vertices, the range of a 16-bit index. Older versions draw GL_QUADS directly.
                if(glversion >= 300) drawquads(0, std::min(numparts, 16384));
                else glDrawArrays(GL_QUADS, 0, 4 * numparts);
            }
            unbindquadindices();
            // Forgets the immediate layer's applied format too: the texts and
            // meters drawn next must not use this buffer's pointers.
            disableattribs();
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }

        bool hasparticles() override { return numparts > 0; }
        int countparticles() override { return numparts; }

        void releasegl() override
        {
            if(vbo) glDeleteBuffers(1, &vbo);
            vbo = 0;
        }

        static void growsphere(vec3f &lo, vec3f &hi, const vec3f &c, float r)
        {
            for(int k = 0; k < 3; k++)
            {
                lo[k] = std::min(lo[k], c[k] - r);
                hi[k] = std::max(hi[k], c[k] + r);
            }
        }

        void growbounds(vec3f &bbmin, vec3f &bbmax, int &maxfade, const vec3f &o, const vec3f &d, int fade, float size,
                        int gravity) override
        {
            maxfade = std::max(maxfade, fade);
            // The half diagonal of a square with half side size, so a sprite fits at whatever
            // angle it is turned.
            float r = size * 1.4142137f;
            growsphere(bbmin, bbmax, o, r);
            if(K == partkindtape) growsphere(bbmin, bbmax, d, r);
            if(K == partkindtrail)
            {
                vec3f v(d.x, d.y, gravity ? d.z - float(fade) / gravity : d.z);
                growsphere(bbmin, bbmax, o - v / 75, r);
            }
            if(gravity)
            {
                // The position at the end of life, by the same formula as stepparticle; the two
                // must change together. Fade 1000, d.z 100 and gravity 20 give 20 - 5 = 15 units
                // up.
                float t = float(fade);
                vec3f end = o + d * (t * 0.0002f);
                end.z -= t * t * (0.0001f / gravity);
                growsphere(bbmin, bbmax, end, r);
                if(d.z * gravity > 0 && fade > d.z * gravity)
                    growsphere(bbmin, bbmax, vec3f(o.x, o.y, o.z + 0.0003f * d.z * (d.z * gravity)), r);
            }
        }
    };

    // Texts facing the camera, centred on the particle and scaled by its
    // size; "textup" texts are scattered by where the particle is stored.
    struct textrenderer : listrenderer
    {
        using listrenderer::listrenderer;
        // Runs when a text expires, is replaced in a full list or is cleared. Bit 0 decides
        // whether the string belongs to the particle or to the caller.
        void freeparticle(particle &p) override
        {
            if(p.flags & 1) delete[] p.text;
            p.text = nullptr;
        }
        void begindraw() override {}
        void enddraw() override {}
        void drawparticle(particle &p, const vec3f &o, const vec3f &d, int blend, int age) override
        {
            (void)d, (void)age;
            if(!p.text || !p.text[0]) return;
            float s = p.size * 0.0125f;
            int w = 0, h = 0;
            textbounds(p.text, w, h);
            // The up axis is negated because text coordinates grow downwards. The third axis
            // points at the viewer, so the 50 units added below bring the text forward: 1.25 world
            // units at size 2.
            mat3x4f m(viewright * s, viewup * -s, viewdir * -s, o);
            int x = -w / 2, y = 0;
            if(kind() == partkindtextup)
            {
                // The scatter comes from the node's address, which stays put while the particle
                // lives, so the text does not jump between frames. It shifts x by -50..49 and y by
                // -100..0, which is upwards.
                uint v = (uint(reinterpret_cast<uintptr_t>(&p)) * 1103515245u + 12345u) >> 16;
                x += int(v % 100) - 50;
                y = -int(v % 101);
            }
            m.d += m.a * float(x) + m.b * float(y) + m.c * 50.0f;
            // The pointer refers to a local matrix and must be reset before this method returns.
            texttransform = &m;
            drawtext(p.text, 0, 0, p.color[0], p.color[1], p.color[2], blend);
            texttransform = nullptr;
        }
    };

    VARP(outlinemeters, 0, 0, 1);

    // A rounded progress bar facing the camera, drawn opaque: the filled
    // part in the particle's colour, the rest in the second colour
    // ("metervs") or black.
    struct meterrenderer : listrenderer
    {
        // The frame of the meter being drawn, set by drawparticle before point or strip is used.
        vec3f origin, right, down;

        using listrenderer::listrenderer;
        void begindraw() override
        {
            glDisable(GL_BLEND);
            defvertex(3);
        }
        void enddraw() override { glEnable(GL_BLEND); }

        void point(float x, float y) const
        {
            vec3f v = origin + right * x + down * y;
            attribf(v.x, v.y, v.z);
        }
        // Ten pairs over 0..180 degrees: the left end's half circle at x0,
        // the right end's at x1, of radius r about the centre line.
        void strip(float x0, float x1, float r) const
        {
            beginprim(GL_TRIANGLE_STRIP);
            for(int a = 0; a <= 180; a += 20)
            {
                const vec2f &sc = sincosdeg[a];
                point(x0 - r * sc.y, 0.5f - r * sc.x);
                point(x1 + r * sc.y, 0.5f - r * sc.x);
            }
            endimmediate();
        }
        static void colour(float r, float g, float b) { glVertexAttrib4f(attribcolor, r, g, b, 1); }

        void drawparticle(particle &p, const vec3f &o, const vec3f &d, int blend, int age) override
        {
            (void)d, (void)blend, (void)age;
            // One unit is the height of a text line at this size. The bar runs from 0 to 8 along
            // right, and starting 4 units to the left centres it on the particle.
            float s = float(FONTH) * p.size * 0.0125f;
            right = viewright * s;
            down = viewup * -s;
            origin = o - right * 4;
            // Maps progress 0..100 to 0..8 units: 50 ends the filled part at 4.
            float t = p.meter[3] * 0.08f;
            if(outlinemeters)
            {
                // Drawn first and with radius 0.6, so that the bar of radius 0.5 painted over it
                // leaves a rim of 0.1.
                colour(0, 0.8f, 0);
                strip(0, 8, 0.6f);
            }
            if(kind() == partkindmetervs) colour(p.meter[0] / 255.0f, p.meter[1] / 255.0f, p.meter[2] / 255.0f);
            else colour(0, 0, 0);
            beginprim(GL_TRIANGLE_STRIP);
            for(int a = 0; a <= 180; a += 20)
            {
                const vec2f &sc = sincosdeg[a];
                // The left edge bulges to the right, matching the round end of the filled part at
                // t. At full progress both edges coincide and nothing of the rest remains.
                point(t + 0.5f * sc.y, 0.5f - 0.5f * sc.x);
                point(8 + 0.5f * sc.y, 0.5f - 0.5f * sc.x);
            }
            endimmediate();
            if(outlinemeters)
            {
                colour(0, 0.8f, 0);
                beginprim(GL_TRIANGLE_FAN);
                for(int a = 0; a <= 180; a += 20)
                {
                    const vec2f &sc = sincosdeg[a];
                    point(t + 0.6f * sc.y, 0.5f - 0.6f * sc.x);
                }
                endimmediate();
            }
            colour(p.color[0] / 255.0f, p.color[1] / 255.0f, p.color[2] / 255.0f);
            strip(0, t, 0.5f);
        }
    };

    textrenderer texts(nullptr, 0, partkindtext | partalphablend);
    meterrenderer meters(nullptr, 0, partkindmeter | partalphablend | partuntextured);
    meterrenderer metersvs(nullptr, 0, partkindmetervs | partalphablend | partuntextured);
}

// The type numbers combine a kind in the low byte with the flag bits: 0x402 is a trail with alpha
// blending, 0x1001 a tape in the glare pass. Renderers defined elsewhere enter by address only, so
// it does not matter which file's objects are constructed first.
partrenderer *particlerenderers[partrenderercount] = {
    new varenderer<partkindpart>("<grey>packages/particles/blood.png", 3, 0x1c300, 1, 127),
    new varenderer<partkindtrail>("packages/particles/base.png", 3, 0x402, 0, 0),
    new varenderer<partkindpart>("<grey>packages/particles/smoke.png", 3, 0x1c400, 0, 127),
    new varenderer<partkindpart>("<grey>packages/particles/steam.png", 3, 0x1c000, 0, 127),
    new varenderer<partkindpart>("<grey>packages/particles/flames.png", 3, 0x5200, 0, 97),
    new varenderer<partkindpart>("packages/particles/ball1.png", 3, 0x41000, 0, 0),
    new varenderer<partkindpart>("packages/particles/ball2.png", 3, 0x41000, 0, 0),
    new varenderer<partkindpart>("packages/particles/ball3.png", 3, 0x41000, 0, 0),
    new varenderer<partkindtape>("packages/particles/flare.jpg", 3, 0x1001, 0, 0),
    &lightningbolts,
    &fireballs,
    &bluefireballs,
    new varenderer<partkindpart>("packages/particles/spark.png", 3, 0x1d000, 0, 127),
    new varenderer<partkindpart>("packages/particles/base.png", 3, 0x1d000, 0, 127),
    new varenderer<partkindpart>("<grey>packages/particles/snow.png", 3, 0x1c200, -1, 127),
    new varenderer<partkindpart>("packages/particles/muzzleflash1.jpg", 3, 0x5d800, 0, 127),
    new varenderer<partkindpart>("packages/particles/muzzleflash2.jpg", 3, 0x5d800, 0, 127),
    new varenderer<partkindpart>("packages/particles/muzzleflash3.jpg", 3, 0x5d800, 0, 127),
    new varenderer<partkindpart>("packages/hud/items.png", 3, 0xc0000, 0, 0),
    new varenderer<partkindpart>("<colorify:1/1/1>packages/hud/items.png", 3, 0xc0000, 0, 0),
    &texts,
    &meters,
    &metersvs,
    &lensflares,
};

bool setparticlepathhook(particlepathhook hook)
{
    pathhook = hook;
    return true;
}

void partrenderer::bindtexture()
{
    if(!texname) return;
    // If loading gives null, the texture bound before stays in use and the next draw tries again.
    if(!tex) tex = loadtexture(texname, texclamp);
    if(tex) glBindTexture(GL_TEXTURE_2D, tex->id);
}

void partrenderer::describerenderer()
{
    // The kind is capped at the last name, so a larger low byte cannot read past the array.
    snprintf(info, sizeof(info), "%d\t%s(", countparticles(), kindnames[std::min(kind(), int(partkindflare))]);
    auto letter = [&](bool on, const char *text) {
        if(on && strlen(info) < sizeof(info) - 1) appendformat(info, sizeof(info), "%s", text);
    };
    letter(type & partglareflag, "g,");
    letter(type & partsoft, "s,");
    letter(type & partalphablend, "l,");
    letter(type & partmodulate, "m,");
    letter(type & partrandomcell, "r,");
    letter(type & (0x4000 | 0x8000 | partrotated), "f,");
    letter(collide != 0, "c,");
    size_t len = strlen(info);
    // The last comma becomes the closing bracket; with no letters the opening bracket is cut off
    // instead. Twelve smoke particles read "12", a tab, then "part(l,f): smoke.png".
    if(len && info[len - 1] == ',') info[len - 1] = ')';
    else if(len) info[len - 1] = '\0';
    if(texname)
    {
        const char *title = strrchr(texname, '/');
        appendformat(info, sizeof(info), ": %s", title ? title + 1 : texname);
    }
}

void listrenderer::setup(int limit) { this->limit = limit; }

// Releases each particle's data, then joins the whole list to the pool in one step through its
// last node.
void listrenderer::clear()
{
    count = 0;
    if(!list) return;
    particlenode *last = list;
    for(particlenode *n = list; n; n = n->next)
    {
        freeparticle(n->p);
        last = n;
    }
    last->next = freenodes;
    freenodes = list;
    list = nullptr;
}

void listrenderer::clearowned(const physobj *owner)
{
    if(!(type & parttracked)) return;
    for(particlenode **prev = &list; *prev;)
    {
        particlenode *n = *prev;
        if(!owner || n->p.owner == owner)
        {
            *prev = n->next;
            givenode(n);
            count--;
        }
        else prev = &n->next;
    }
}

particle *listrenderer::addparticle(const vec3f &o, const vec3f &d, int fade, int colour, float size, int gravity)
{
    // A full list (a flood of texts or shots from the server) reuses its
    // oldest particle, the last node, instead of growing.
    particlenode *n;
    // New particles go in at the head, so the tail is the oldest. Before setup the limit is 0 and
    // maxparticles stands in. Reusing a node leaves count unchanged.
    if(count >= (limit > 0 ? limit : maxparticles) && list)
    {
        particlenode **last = &list;
        while((*last)->next) last = &(*last)->next;
        n = *last;
        *last = nullptr;
        // This must come before the fields are overwritten below, or an owned text would be lost.
        freeparticle(n->p);
    }
    else
    {
        n = takenode();
        count++;
    }
    n->next = list;
    list = n;
    particle &p = n->p;
    p.o = o;
    p.d = d;
    p.gravity = gravity;
    p.fade = fade;
    p.millis = gamemillis + particleemitoffset;
    setcolour(p, colour);
    p.size = size;
    p.owner = nullptr;
    p.flags = 0;
    return &p;
}

void listrenderer::draw()
{
    begindraw();
    bindtexture();
    for(particlenode **prev = &list; *prev;)
    {
        particlenode *n = *prev;
        int blend, age;
        vec3f o, d;
        stepparticle(this, n->p, blend, age, o, d, particlestep);
        if(blend > 0) drawparticle(n->p, o, d, blend, age);
        // A one-pass particle survives the extra views and goes only after a pass that advances
        // particles, so the main view still shows it.
        if(blend <= 0 || (n->p.fade <= 5 && particlestep))
        {
            *prev = n->next;
            freeparticle(n->p);
            givenode(n);
            count--;
        }
        else prev = &n->next;
    }
    enddraw();
}

void stepparticle(partrenderer *r, particle &p, int &blend, int &age, vec3f &o, vec3f &d, bool step)
{
    o = p.o;
    d = p.d;
    // The hook moves only the local copies; the stored points stay as they were created.
    if(r->type & parttracked && p.owner && pathhook) pathhook(p.owner, o, d);
    if(p.fade <= 5)
    {
        age = 1;
        blend = 255;
        return;
    }
    age = gamemillis - p.millis;
    // Falls from 255 to 0 over the life: age 500 of 1000 gives 255 - 128 = 127.
    blend = std::max(255 - (age << 8) / p.fade, 0);
    if(p.gravity)
    {
        // After a long frame the age may exceed the life; capping it keeps the landing test on the
        // path's end point, not beyond it.
        if(age > p.fade) age = p.fade;
        float t = float(age);
        o += d * (t * 0.0002f);
        o.z -= t * t * (0.0001f / p.gravity);
    }
    // collideheight is a cheap threshold that spares a ray per particle per frame. Extra views
    // skip the test, so landing and its decal happen once, in the main view.
    if(r->collide && p.collideheight > o.z && step)
    {
        if(r->collide < 0)
        {
            blend = 0;
            return;
        }
        float h = p.collideheight, ground;
        float t = -1;
        // The particle has drifted since the height was measured, so the floor is looked up again
        // below its present position. With no hit the ground is taken as 8 below: the particle
        // flies on and is tested again 7 units lower.
        if(h > 0)
        {
            rayhitnormal = vec3f(0, 0, 1);
            t = castray(vec3f(o.x, o.y, h), vec3f(0, 0, -1), 8, rayglass);
        }
        ground = t >= 0 ? h - t : o.z - 8;
        if(o.z < ground + 1)
        {
            if(r->collide <= 2 && decals)
            {
                vec3f at(o.x, o.y, ground);
                vec3f camera = curcamera ? curcamera->pos : at;
                float radius = 2 * p.size;
                if(camera.dist(at) - radius <= maxdecaldistance)
                {
                    // Points from the landing place back to the start. A particle that has not
                    // moved gives a zero vector, which must not be normalised.
                    vec3f back = p.o - o;
                    if(!back.iszero()) back.normalize();
                    int colour = (p.color[0] << 16) | (p.color[1] << 8) | p.color[2];
                    adddecal(r->collide, at, back, radius, colour, r->type & partrandomcell ? (p.flags >> 5) & 3 : 0);
                }
            }
            blend = 0;
        }
        else p.collideheight = ground + 1;
    }
}

void initparticles()
{
    static bool looked = false;
    // Shaders can be looked up only once GL is running, so a call before that leaves the lookup to
    // a later one.
    if(!looked && glversion)
    {
        lookupparticleshaders();
        looked = true;
    }
    for(partrenderer *r : particlerenderers)
        r->setup(r->type & partfew ? std::min(fewparticles, maxparticles) : maxparticles);
}

void clearparticles()
{
    for(partrenderer *r : particlerenderers) r->clear();
}
static bool particlescleared = addmapreset(mapresetparticles, clearparticles);

// The particles themselves stay; with its buffer gone, each array renderer makes a new one at its
// next update.
void cleanupparticles()
{
    for(partrenderer *r : particlerenderers) r->releasegl();
}

void removetrackedparticles(const physobj *owner)
{
    for(partrenderer *r : particlerenderers) r->clearowned(owner);
}
