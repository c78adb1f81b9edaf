// Lightning bolts: a jagged band from a particle's start point to its end
// point, its joints displaced by jitter renewed every `lnjittermillis` and
// blended from the old values to the new; the texture scrolls along it.
#pragma once

#include "effects/particles/particles.h"

extern int lnjittermillis, lnjitterradius, lnscrollmillis;
extern float lnjitterscale, lnscrollscale, lnblendpower;

enum { lightningjitters = 64, maxlightningsegments = 64 };

struct lightningrenderer : listrenderer
{
    // Two jitter sets (the current one and the one before), renewed at
    // `lastjitter` (0 before the first renewal).
    int jitterx[2][lightningjitters], jittery[2][lightningjitters];
    int current = 0, lastjitter = 0;

    lightningrenderer(const char *texname, int texclamp, int type);
    void update() override;
    void begindraw() override;
    void enddraw() override;
    void drawparticle(particle &p, const vec3f &o, const vec3f &d, int blend, int age) override;
    void growbounds(vec3f &bbmin, vec3f &bbmax, int &maxfade, const vec3f &o, const vec3f &d, int fade, float size,
                    int gravity) override;

    // How many segments a bolt of this length has.
    static int segments(float length);
    // The joints of a bolt of half width w from o to d at this moment:
    // joints[0] = o .. joints[n] = d; returns n.
    int joints(const vec3f &o, const vec3f &d, float w, vec3f *out) const;
};

// Renderer 9 of the table.
extern lightningrenderer lightningbolts;
