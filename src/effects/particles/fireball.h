// Fireballs: explosions and plasma balls drawn as one shared textured sphere
// that grows over the particle's life and turns slowly.
#pragma once

#include "effects/particles/particles.h"
#include "shared/containers.h"

// The sphere: 7 rings of 13 points (the last point of a ring repeats the
// first so the seam closes), 120 triangles.
enum { spherevertices = 91, sphereindices = 360 };
struct spherevertex
{
    float pos[3];
    ushort u, v;
};
void buildsphere(spherevertex *verts, ushort *indices);

struct fireballrenderer : listrenderer
{
    using listrenderer::listrenderer;
    void begindraw() override;
    void enddraw() override;
    void drawparticle(particle &p, const vec3f &o, const vec3f &d, int blend, int age) override;
    void releasegl() override;
    void growbounds(vec3f &bbmin, vec3f &bbmax, int &maxfade, const vec3f &o, const vec3f &d, int fade, float size,
                    int gravity) override;

    // The sphere's radius at an age: the start size grown by the particle's
    // growth over its fade.
    static float radiusat(const particle &p, int age);
};

// Renderers 10 and 11 of the table.
extern fireballrenderer fireballs, bluefireballs;
