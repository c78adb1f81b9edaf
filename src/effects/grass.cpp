// Grass blades: rows generated per sector around the camera, one stream
// buffer, drawn with the shared quad indices.
#include "effects/grass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "edit/editmode.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "gl/texture.h"
#include "lighting/maplighting.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/random.h"
#include "shared/runtime.h"

namespace
{
    // Builds grass as textured quads on the CPU and draws them blended, far batches first.
    // generategrass centres eight 45-degree sectors on the camera, cuts each nearby grass face
    // into rows across each sector it touches, sorts the resulting batches and uploads the
    // vertices. rendergrass then draws what the last generategrass left, so that call must come
    // first. A batch points at its face inside a vertex array, so dropgrassbatches has to run
    // before such faces are freed.
    uchar grasstint[3] = {0xFF, 0xFF, 0xFF};
}

VARP(grass, 0, 0, 1);
VAR(dbggrass, 0, 0, 1);
VARP(grassdist, 0, 256, 10000);
// The share of grassdist at which fading starts: 0.2 of 256 is 51.2 units.
FVARP(grasstaper, 0, 0.2f, 1);
FVARP(grassstep, 0.5f, 2, 8);
VARP(grassheight, 1, 4, 64);
VARM(grassanimmillis, 0, 3000, 60000);
FVARM(grassanimscale, 0, 0.03f, 1);
VARM(grassscale, 1, 2, 64);
// A colour of 0 is turned into white; the callback also splits the value into the bytes that
// genrows copies to the vertices.
HVARMF(grasscolour, 0, 0xFFFFFF, 0xFFFFFF, {
    if(!grasscolour) grasscolour = 0xFFFFFF;
    grasstint[0] = uchar((grasscolour >> 16) & 0xFF);
    grasstint[1] = uchar((grasscolour >> 8) & 0xFF);
    grasstint[2] = uchar(grasscolour & 0xFF);
});
FVARM(grassalpha, 0, 1, 1);

namespace
{
    // Sector i is centred on 112.5 + 45 i degrees. The bounds are unit normals pointing out of the
    // sector, so inside it both distances are negative. Dividing by c makes across change the
    // distance to bound1 by exactly -1 and to bound2 by +1 per unit, which genrows relies on when
    // it trims rows.
    grasssector makesector(int i)
    {
        const float rad = float(M_PI / 180), c = std::cos(22.5f * rad);
        float a = (112.5f + 45 * i) * rad, e1 = a - 22.5f * rad, e2 = a + 22.5f * rad, b1 = a - 112.5f * rad,
              b2 = a + 112.5f * rad;
        grasssector s;
        s.dir = vec3f(std::cos(a), std::sin(a), 0);
        s.across = vec3f(-std::sin(a) / c, std::cos(a) / c, 0);
        s.edge1 = vec3f(std::cos(e1) / c, std::sin(e1) / c, 0);
        s.edge2 = vec3f(std::cos(e2) / c, std::sin(e2) / c, 0);
        s.bound1 = vec4f(std::cos(b1), std::sin(b1), 0, 0);
        s.bound2 = vec4f(std::cos(b2), std::sin(b2), 0, 0);
        return s;
    }
}

grasssector grasssectors[8] = {makesector(0), makesector(1), makesector(2), makesector(3),
                               makesector(4), makesector(5), makesector(6), makesector(7)};

namespace
{
    growarray<bladevertex> bladeverts;
    growarray<grassbatch> batches;

    // Per row index mod 32: where the blade strip starts, and its sway.
    float bladeoffsets[32] = {-1};
    float bladesway[32] = {};
    int lastswaymillis = -1;

    GLuint grassbuffer = 0;
    int grassbuffersize = 0;
    shaderprogram *grassshader = nullptr;
    bool grassshaderlooked = false;

    float bounddistance(const vec4f &plane, const vec3f &p) { return plane.dot3(p) + plane.w; }

    // Works once per game time, however many batches ask; with a stopped clock, changed sway
    // settings wait until it moves. With offset 0, period 3000 and time 750 the sine is 1, so the
    // sway is the full grassanimscale.
    void updatesway()
    {
        if(gamemillis == lastswaymillis) return;
        lastswaymillis = gamemillis;
        // A period of 0 would divide by zero: the blades then stand still.
        for(int j = 0; j < 32; j++)
            bladesway[j] = grassanimmillis
                               ? grassanimscale * std::sin(2 * float(M_PI) * (bladeoffsets[j] + gamemillis / float(grassanimmillis)))
                               : 0.0f;
    }

    GLuint lightmapfor(const grassface &g)
    {
        int i = nolightmaps && (g.lightmapid < 6 || (fullbright && editmode)) ? 2 : g.lightmapid;
        // An id outside the list falls back to the placeholder texture, or to 0 when there is
        // none.
        if(lightmaptextures.inrange(i)) return lightmaptextures[i].id;
        return notexture ? notexture->id : 0;
    }

    // The point where row plane tk (along dir) crosses the polygon's chain
    // on one side: the left chain descends from the top vertex towards lower
    // indices, the right one towards higher indices. For a convex polygon
    // each side has exactly one edge spanning tk.
    bool rowpoint(const grassface &g, const float *tv, float tk, bool left, vec3f &out)
    {
        int n = g.cornercount;
        for(int a = 0; a < n; a++)
        {
            int b = (a + 1) % n;
            float ta = tv[a], tb = tv[b];
            // Left edges rise with the index, right edges fall.
            if(left ? !(ta < tb && ta <= tk && tk <= tb) : !(ta > tb && tb <= tk && tk <= ta)) continue;
            // The strict comparison above rules out edges parallel to the row, so tb - ta is not
            // zero. With ta 10, tb 20 and tk 14 the point lies 0.4 along the edge.
            float f = (tk - ta) / (tb - ta);
            out = g.corners[a] + (g.corners[b] - g.corners[a]) * f;
            return true;
        }
        return false;
    }

    void addblade(const vec3f &p, float h, float u, float v, const uchar *colour, const grassface &g)
    {
        bladevertex &bv = bladeverts.add();
        bv.pos = vec3f(p.x, p.y, p.z + h);
        for(int c = 0; c < 4; c++) bv.colour[c] = colour[c];
        bv.tc = vec2f(u, v);
        // Taken from the ground point, not the raised one, so the top and bottom of a blade get
        // the same light.
        bv.lm = vec2f(g.lmuplane.dot3(p) + g.lmuplane.w, g.lmvplane.dot3(p) + g.lmvplane.w);
    }

    void genrows(const grasssector &w, const grassface &g, const gltexture &tex, const vec3f &camera, grassbatch *&batch)
    {
        const float s = grassstep, D = float(grassdist);
        float t = w.dir.dot(camera);
        // Rows sit at whole multiples of the step in world space, so they stay put while the
        // camera moves. With step 2 and t 101, k0 is 51, a row at 102.
        long k0 = long(std::ceil(t / s));
        float tv[4], tmin = 1e30f, tmax = -1e30f;
        for(int i = 0; i < 4; i++)
        {
            tv[i] = w.dir.dot(g.corners[i]);
            tmin = std::fmin(tmin, tv[i]);
            tmax = std::fmax(tmax, tv[i]);
        }
        if(tmax < k0 * s || tmin > t + D) return;
        // Counted from k0, and at least 1, so the row nearest the camera is left out. With t 101,
        // step 2 and a face from 110 to 131, first is 4 and last 14: rows 110 to 130.
        long first = std::max(long(std::ceil(tmin / s)) - k0, 1L), last = long(std::floor(std::fmin(t + D, tmax) / s)) - k0;
        if(last < first) return;

        // Texture widths per world unit, chosen so that the image keeps its proportions over the
        // blade height. A 256 by 64 image with scale 2 and height 4 gives 0.125, one repeat in 8
        // units.
        float texscale = tex.h * grassscale / float(grassheight * std::max(tex.w, 1));
        vec3f n = g.plane.xyz(), tc = n.cross(w.dir) * texscale;
        // A grasstaper of 1 would make the difference 0, hence the lower limit.
        float fadestart = D * grasstaper, fadescale = 1 / std::fmax(D - fadestart, 1e-6f);
        // The height gained per unit along across while staying on the face's plane; it needs a
        // face that is not vertical.
        float rise = -(w.across.x * n.x + w.across.y * n.y) / n.z;

        // From far to near, since the blades are blended without writing depth.
        for(long k = k0 + last; k >= k0 + first; k--)
        {
            float tk = k * s;
            vec3f l, r;
            if(!rowpoint(g, tv, tk, true, l) || !rowpoint(g, tv, tk, false, r)) continue;
            float pl = bounddistance(w.bound1, l), pr = bounddistance(w.bound2, r);
            // The left end lies outside the sector. If the right end is not inside the same bound,
            // nothing of the row remains; otherwise moving by pl along across puts the left end
            // exactly on the bound, and rise keeps it on the ground.
            if(pl > 0)
            {
                if(bounddistance(w.bound1, r) >= 0) continue;
                l += vec3f(w.across.x * pl, w.across.y * pl, rise * pl);
            }
            if(pr > 0)
            {
                if(bounddistance(w.bound2, l) >= 0) continue;
                r -= vec3f(w.across.x * pr, w.across.y * pr, rise * pr);
            }
            // The batch is made at the first row that survives, so a face without rows leaves
            // none. All sectors of the face share it, which keeps its quads contiguous. The
            // pointer into batches stays good because no other batch is added until this face is
            // done.
            if(!batch)
            {
                grassbatch &b = batches.add();
                b.face = &g;
                b.distance = 0;
                b.texture = tex.id;
                b.lightmap = lightmapfor(g);
                b.firstquad = bladeverts.length / 4;
                b.quadcount = 0;
                batch = &b;
                updatesway();
            }
            batch->quadcount++;
            // The remainder of a negative k is negative in C++, so 32 is added: k -3 gives 29. As
            // k is fixed in the world, a row keeps its offset.
            int j = int(((k % 32) + 32) % 32);
            float ul = tc.dot(l) + bladeoffsets[j], ur = tc.dot(r) + bladeoffsets[j];
            float sway = grassheight * texscale * bladesway[j];
            // With D 256 and grasstaper 0.2, a row 153.6 away has fade 102.4 / 204.8 = 0.5, which
            // halves both its height and its alpha.
            float dk = tk - t, fade = dk > fadestart ? (D - dk) * fadescale : 1;
            float h = grassheight * fade;
            uchar colour[4] = {grasstint[0], grasstint[1], grasstint[2], uchar(clampvalue(int(fade * grassalpha * 255), 0, 255))};
            // Sway shifts the texture at the two top corners alone, so the blades lean while their
            // feet stay in place.
            addblade(r, h, ur + sway, 0, colour, g);
            addblade(l, h, ul + sway, 0, colour, g);
            addblade(l, 0, ul, 1, colour, g);
            addblade(r, 0, ur, 1, colour, g);
        }
    }

    void genface(const grassface &g, const vec3f &camera)
    {
        if(isfoggedsphere(g.radius, g.centre)) return;
        float d = camera.dist(g.centre);
        if(d - g.radius > grassdist) return;
        texslot &slot = *lookupvslot(g.slotindex, false).slot;
        // The texture is loaded when the first face in range needs it and then kept in the slot.
        // After a failed load the next such face tries again.
        if(!slot.grasstex)
        {
            if(!slot.autograss) return;
            slot.grasstex = loadtexture(slot.autograss, 2);
            if(!slot.grasstex) return;
        }
        grassbatch *batch = nullptr;
        // A sector is skipped when the face's bounding sphere lies wholly beyond one of its
        // bounds.
        for(const grasssector &w : grasssectors)
            if(bounddistance(w.bound1, g.centre) <= g.radius && bounddistance(w.bound2, g.centre) <= g.radius)
                genrows(w, g, *slot.grasstex, camera, batch);
        if(batch) batch->distance = d;
    }

    // The buffer keeps its largest size so far. If it holds 8000 bytes and 5000 are needed, 8000
    // are allocated afresh without data, so the driver need not wait for draws still using the old
    // storage, and then 5000 are written.
    void upload()
    {
        if(!grassbuffer) glGenBuffers(1, &grassbuffer);
        glBindBuffer(GL_ARRAY_BUFFER, grassbuffer);
        int needed = bladeverts.length * int(sizeof(bladevertex));
        grassbuffersize = std::max(needed, grassbuffersize);
        glBufferData(GL_ARRAY_BUFFER, grassbuffersize, needed == grassbuffersize ? bladeverts.buf : nullptr, GL_STREAM_DRAW);
        if(needed < grassbuffersize) glBufferSubData(GL_ARRAY_BUFFER, 0, needed, bladeverts.buf);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    // The pointers are byte offsets into the buffer bound to GL_ARRAY_BUFFER, so grassbuffer must
    // be bound first.
    void pointattribs(int firstvertex)
    {
        const uintptr_t base = uintptr_t(firstvertex) * sizeof(bladevertex);
        const int stride = int(sizeof(bladevertex));
        attribpointer(attribvertex, 3, GL_FLOAT, stride, reinterpret_cast<const void *>(base + offsetof(bladevertex, pos)));
        attribpointer(attribcolor, 4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<const void *>(base + offsetof(bladevertex, colour)), 1);
        attribpointer(attribtexcoord0, 2, GL_FLOAT, stride, reinterpret_cast<const void *>(base + offsetof(bladevertex, tc)));
        attribpointer(attribtexcoord1, 2, GL_FLOAT, stride, reinterpret_cast<const void *>(base + offsetof(bladevertex, lm)));
    }
}

void generategrass()
{
    if(!grass || !grassdist) return;
    bladeverts.setlength(0);
    batches.setlength(0);
    // The initial -1 marks offsets not drawn yet. The random values lie from 0 to just under 1, so
    // this happens once.
    if(bladeoffsets[0] < 0)
        for(float &o : bladeoffsets) o = float(nextrandom() & 0xFFFFFF) * (1.0f / 16777216.0f);
    if(!curcamera) return;
    const vec3f camera = curcamera->pos;
    for(grasssector &w : grasssectors)
    {
        // Puts both bounds through the camera; genface and genrows depend on this being done
        // first.
        w.bound1.w = -w.bound1.dot3(camera);
        w.bound2.w = -w.bound2.dot3(camera);
    }
    for(vertexarray *va = visiblevas; va; va = va->next)
    {
        if(va->grassfaces.empty() || va->occlusionstate || va->viewdistance > grassdist) continue;
        // In a reflection or a positive refraction, arrays wholly below reflectheight are skipped.
        // Otherwise those starting at or above it are, so it must lie above an array's base for
        // its grass to appear in the main pass too.
        if(inreflection || inrefraction > 0)
        {
            if(reflectheight > va->origin.z + va->size) continue;
        }
        else if(reflectheight <= va->origin.z) continue;
        for(const grassface &g : va->grassfaces) genface(g, camera);
    }
    if(batches.empty()) return;
    // Sorting moves the batches but not the vertices, so each firstquad stays right.
    sortrange(batches.buf, batches.buf + batches.length,
              [](const grassbatch &a, const grassbatch &b) { return a.distance > b.distance; });
    upload();
}

void rendergrass()
{
    if(!grass || !grassdist || batches.empty() || dbggrass) return;
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The source colour is not multiplied by alpha in this blend, so any such scaling has to
    // happen before it.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    if(!grassshaderlooked)
    {
        grassshader = lookupvalidshader("grass");
        // Set just on success, so a missing shader is looked up again at the next call.
        grassshaderlooked = grassshader != nullptr;
    }
    if(grassshader) bindshader(grassshader);

    glBindBuffer(GL_ARRAY_BUFFER, grassbuffer);
    for(int slot : {int(attribvertex), int(attribcolor), int(attribtexcoord0), int(attribtexcoord1)}) enableattrib(slot);
    bindquadindices();
    // The shared indices address maxquads quads: longer runs are drawn in
    // chunks, each with the attributes moved to its first vertex.
    int chunk = 0;
    pointattribs(0);

    GLuint lasttex = 0, lastlm = 0;
    // Forces both textures to be bound for the first batch drawn, whatever their ids.
    bool boundtex = false;
    for(const grassbatch &b : batches)
    {
        const grassface &g = *b.face;
        if(inreflection || inrefraction)
        {
            bool out = inrefraction < 0 ? reflectheight < g.lowz : reflectheight > g.highz + grassheight;
            if(out || isfoggedsphere(g.radius, g.centre)) continue;
        }
        if(!boundtex || b.texture != lasttex)
        {
            glBindTexture(GL_TEXTURE_2D, b.texture);
            lasttex = b.texture;
        }
        if(!boundtex || b.lightmap != lastlm)
        {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, b.lightmap);
            glActiveTexture(GL_TEXTURE0);
            lastlm = b.lightmap;
        }
        boundtex = true;
        for(int q = b.firstquad, end = b.firstquad + b.quadcount; q < end;)
        {
            // If maxquads were 1000, quads 900 to 1099 would be drawn as 100 from chunk 0 and 100
            // from chunk 1. The chunk carries over between batches, as sorting lets firstquad jump
            // back and forth. Below version 300 a batch is drawn in one call.
            int c = glversion >= 300 ? q / maxquads : 0;
            if(c != chunk)
            {
                chunk = c;
                pointattribs(chunk * maxquads * 4);
            }
            int base = chunk * maxquads, n = glversion >= 300 ? std::min(end, base + maxquads) - q : end - q;
            drawquads(q - base, n);
            q += n;
        }
        othertris += 2 * b.quadcount;
    }

    // Also unbinds the quad indices and forgets the immediate layer's format,
    // whose pointers were overwritten here.
    disableattribs();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

// Releases the GL side and leaves the lists alone. The next upload makes a new buffer, and the
// next rendergrass that has batches looks the shader up again.
void cleanupgrass()
{
    if(grassbuffer) glDeleteBuffers(1, &grassbuffer);
    grassbuffer = 0;
    grassbuffersize = 0;
    grassshader = nullptr;
    grassshaderlooked = false;
}

void dropgrassbatches()
{
    batches.setlength(0);
    bladeverts.setlength(0);
}

// The references stay valid, but generategrass and dropgrassbatches change what they show.
const growarray<bladevertex> &grassvertices() { return bladeverts; }
const growarray<grassbatch> &grassbatches() { return batches; }
