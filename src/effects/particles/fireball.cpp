// The fireball renderer: one static sphere mesh for every fireball, laid
// with its texture as seen from the camera, turned slowly and grown over
// its life; with the camera inside, the inner surface is drawn.
#include "effects/particles/fireball.h"

#include <algorithm>
#include <cmath>

#include "effects/depthfx.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "shared/matrix.h"
#include "shared/runtime.h"

namespace
{
    // Zero means not yet created; begindraw tests the vertex buffer alone, so the two must be made
    // and released together.
    GLuint spherevbuf = 0, sphereibuf = 0;

    // Builds the mesh on the stack and uploads it once. It needs a current GL context and leaves
    // both buffers bound.
    void makespherebuffers()
    {
        spherevertex verts[spherevertices];
        ushort indices[sphereindices];
        buildsphere(verts, indices);
        glGenBuffers(1, &spherevbuf);
        glBindBuffer(GL_ARRAY_BUFFER, spherevbuf);
        glBufferData(GL_ARRAY_BUFFER, sizeof(verts), verts, GL_STATIC_DRAW);
        glGenBuffers(1, &sphereibuf);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sphereibuf);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    }
}

// Writes a unit sphere ring by ring from the +z pole to the -z pole. The arrays must hold
// spherevertices and sphereindices entries: the two polar bands give 12 triangles each and the
// four between them 24 each, 120 in all.
void buildsphere(spherevertex *verts, ushort *indices)
{
    const int rings = 6, points = 12;
    spherevertex *v = verts;
    float a = 1;
    for(int i = 0; i <= rings; i++, a -= 1.0f / rings)
    {
        float phi = (1 - a) * float(M_PI);
        // The poles get exact values because the sine of a rounded pi is not quite zero, which
        // would leave the points of a polar ring slightly apart.
        float sinphi = i == 0 || i == rings ? 0 : std::sin(phi);
        float cosphi = i == 0 ? 1 : i == rings ? -1 : std::cos(phi);
        float h = 0;
        for(int j = 0; j <= points; j++, h += 0.083333336f, v++)
        {
            // The last point closes the seam on the first one exactly.
            float theta = j == points ? 0 : h * 2 * float(M_PI);
            v->pos[0] = -std::sin(theta) * sinphi;
            v->pos[1] = std::cos(theta) * sinphi;
            v->pos[2] = cosphi;
            // The repeated additions can drift just past 0 or 1; without the clamp the conversion
            // to ushort could leave its range.
            v->u = ushort(clampvalue(h, 0.0f, 1.0f) * 65535);
            v->v = ushort(clampvalue(a, 0.0f, 1.0f) * 65535);
        }
    }
    ushort *n = indices;
    for(int b = 0; b < rings; b++)
        for(int k = 0; k < points; k++)
        {
            // Odd bands are walked backwards, so the next band starts near where the last one
            // ended and successive triangles keep sharing vertices. Band 1 starts at c = 11 + 13 =
            // 24.
            int c = (b & 1 ? points - 1 - k : k) + (points + 1) * b;
            // In the first band c and c + 1 are both the pole, so this triangle would have no
            // area. The test below drops the matching one at the other pole.
            if(b > 0)
            {
                *n++ = ushort(c);
                *n++ = ushort(c + points + 1);
                *n++ = ushort(c + 1);
            }
            if(b < rings - 1)
            {
                *n++ = ushort(c + 1);
                *n++ = ushort(c + points + 1);
                *n++ = ushort(c + points + 2);
            }
        }
}

// Grows linearly and stops at the full size once age reaches fade. Size 4, growth 16 and fade 200
// give 8 at age 50. A fade of zero counts as fully grown, which avoids the division.
float fireballrenderer::radiusat(const particle &p, int age)
{
    float t = p.fade > 0 ? std::min(float(age) / p.fade, 1.0f) : 1.0f;
    return p.size + p.growth * t;
}

void fireballrenderer::begindraw()
{
    static shaderprogram *plain = nullptr, *glare = nullptr, *soft = nullptr, *soft8 = nullptr;
    if(!plain) plain = lookupshader("explosion");
    if(!glare) glare = lookupshader("explosionglare");
    if(!soft) soft = lookupshader("explosionsoft");
    if(!soft8) soft8 = lookupshader("explosionsoft8");
    shaderprogram *s = plain;
    // The glare pass is decided first, so binddepthfx is not even called in it. Outside it, a
    // successful bind selects a soft shader to match the target's format.
    if(inglarepass) s = glare;
    else if(binddepthfx()) s = depthfxtarget.floattarget() ? soft : soft8;
    if(s && s != boundshader) bindshader(s);
    if(boundshader) flushshaderparams();
    if(!spherevbuf) makespherebuffers();
    // The buffers must be bound before the pointers are set: the pointer arguments are offsets
    // into the bound vertex buffer, and drawparticle passes an offset into the index buffer.
    glBindBuffer(GL_ARRAY_BUFFER, spherevbuf);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, sphereibuf);
    glVertexAttribPointer(attribvertex, 3, GL_FLOAT, GL_FALSE, sizeof(spherevertex), nullptr);
    // GL_TRUE maps the ushort coordinates back to 0 to 1.
    glVertexAttribPointer(attribtexcoord0, 2, GL_UNSIGNED_SHORT, GL_TRUE, sizeof(spherevertex),
                          reinterpret_cast<const void *>(offsetof(spherevertex, u)));
    glEnableVertexAttribArray(attribvertex);
    glEnableVertexAttribArray(attribtexcoord0);
}

// With the buffers left bound, later draws from client memory would have their pointers taken as
// buffer offsets.
void fireballrenderer::enddraw()
{
    glDisableVertexAttribArray(attribvertex);
    glDisableVertexAttribArray(attribtexcoord0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void fireballrenderer::drawparticle(particle &p, const vec3f &o, const vec3f &d, int blend, int age)
{
    (void)d;
    float r = radiusat(p, age), drawn = 1.25f * r;
    // The negated comparison also rejects a radius that is not a number. Fog is tested with the
    // drawn radius, a quarter larger than the nominal one.
    if(!(r > 0) || isfoggedsphere(drawn, o)) return;
    vec3f cam = curcamera ? curcamera->pos : vec3f(0, 0, 0);
    vec3f v = o - cam;
    // In a reflection the height difference is measured from the reflecting plane, not from the
    // camera.
    if(inreflection) v.z = o.z - reflectheight;
    bool inside = drawn >= o.dist(cam);
    vec3f s, t;
    float h = std::sqrt(v.x * v.x + v.y * v.y), len = v.magnitude();
    // Inside the sphere, or looking straight up or down at it, the axes below are undefined or
    // would divide by zero, so the camera's own axes are used.
    if(inside || h <= 1e-6f || len <= 1e-6f)
    {
        s = viewright;
        t = viewup;
    }
    else
    {
        // s is horizontal and t completes the right angle; both have length 1 and are
        // perpendicular to the view line. For v = (0, 10, 0) they are (1, 0, 0) and (0, 0, -1).
        s = vec3f(v.y, -v.x, 0) / h;
        t = vec3f(v.x * v.z, v.y * v.z, -h * h) / (h * len);
    }
    mat3f m;
    // The axis is the unit diagonal, each part being 1 / sqrt(3). The angle comes from the game
    // clock, so all fireballs turn together, and the texture axes go through the same matrix.
    m.rotationabout(float(gamemillis) * 0.0024958209f, vec3f(0.57735026f, 0.57735026f, 0.57735026f));
    vec3f gens = m.transform(s), gent = m.transform(t);
    // Negating one axis mirrors the sphere and reverses the winding of its triangles, so the inner
    // surface becomes the front for a camera inside.
    mat4f w(mat3f(m.a * r, m.b * r, m.c * (inside ? -r : r)), o), world;
    world.mul(camprojmatrix, w);

    static localparamref texgens("texgenS"), texgent("texgenT"), matrix("explosionmatrix"), center("center"),
        millis("millis"), blendparams("blendparams");
    setlocalparam(texgens, gens.x, gens.y, gens.z);
    setlocalparam(texgent, gent.x, gent.y, gent.z);
    setlocalparammatrix(matrix, world.data());
    setlocalparam(center, o.x, o.y, o.z);
    setlocalparam(millis, gamemillis * 0.001f);
    if(inside) setlocalparam(blendparams, 0.5f, 0.25f);
    else setlocalparam(blendparams, 4, 0);

    // blend / 510 is half the blend on a 0 to 1 scale, the alpha of the second pass below. 2.5
    // times the final radius is the diameter of the fully grown sphere as drawn.
    setdepthfxparams(float(depthfxblend), inside ? blend / 510.0f : 0, depthfxblend <= 2.5f * (p.growth + p.size), &p);

    // The second pass exists only for a camera inside, in the main view. GL_GEQUAL picks the
    // pixels the first pass lost to nearer geometry, and GL_LESS must be restored for whatever is
    // drawn next.
    int passes = inside && !inreflection && !inrefraction ? 2 : 1;
    for(int pass = 0; pass < passes; pass++)
    {
        float alpha = (pass ? blend / 2.0f : float(blend)) / 255.0f;
        glVertexAttrib4f(attribcolor, p.color[0] / 255.0f, p.color[1] / 255.0f, p.color[2] / 255.0f, alpha);
        // The part behind walls shows at half strength.
        if(pass) glDepthFunc(GL_GEQUAL);
        glDrawRangeElements(GL_TRIANGLES, 0, spherevertices - 1, sphereindices, GL_UNSIGNED_SHORT, nullptr);
        if(pass) glDepthFunc(GL_LESS);
        othertris += sphereindices;
        drawcalls++;
    }
}

// Zeroing the names makes the next begindraw build the buffers again, for instance in a new
// context.
void fireballrenderer::releasegl()
{
    if(spherevbuf) glDeleteBuffers(1, &spherevbuf);
    if(sphereibuf) glDeleteBuffers(1, &sphereibuf);
    spherevbuf = sphereibuf = 0;
}

// Covers the sphere at its largest, since the bounds must hold for the whole life. Size 4 with
// growth 16 gives (16 + 4 + 1) * 1.25 = 26.25 around o; the same 1.25 is used when drawing.
void fireballrenderer::growbounds(vec3f &bbmin, vec3f &bbmax, int &maxfade, const vec3f &o, const vec3f &d, int fade,
                                  float size, int gravity)
{
    (void)d, (void)gravity;
    maxfade = std::max(maxfade, fade);
    // An entity fireball grows by its second attribute over its life.
    float r = ((seedingemitter ? seedingemitter->growth : 0) + size + 1) * 1.25f;
    for(int k = 0; k < 3; k++)
    {
        bbmin[k] = std::min(bbmin[k], o[k] - r);
        bbmax[k] = std::max(bbmax[k], o[k] + r);
    }
}

fireballrenderer fireballs("packages/particles/explosion.png", 0, partkindfireball | partglareflag | partownshader);
fireballrenderer bluefireballs("packages/particles/plasma.png", 0, partkindfireball | partglareflag | partownshader);
