// The emitters of the map's particle entities: built from the entity list,
// measured after every full geometry rebuild, run once a frame.
#include "effects/emitters.h"

#include <algorithm>
#include <cmath>

#include "edit/editmode.h"
#include "edit/entedit.h"
#include "effects/particles/lensflares.h"
#include "lighting/pvs.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/occlusion.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/runtime.h"
#include "shared/strings.h"
#include "shell/clock.h"
#include "world/entities.h"
#include "world/worldops.h"

VARP(emitmillis, 1, 17, 1000);
VARP(showparticles, 0, 1, 1);
VAR(cullparticles, 0, 1, 1);
VAR(replayparticles, 0, 1, 1);
VAR(seedparticles, 0, 3000, 10000);
VAR(dbgpcull, 0, 0, 1);
VAR(dbgpseed, 0, 0, 1);
VARP(particlesize, 20, 100, 500);

growarray<particleemitter> emitters;
bool emittersrebuild = false;

// When the last emission step began (a multiple of emitmillis).
static int laststep = 0;

void buildemitters()
{
    emitters.shrink(0);
    for(worldent *e : worldents)
    {
        if(e->type != entparticles) continue;
        particleemitter &em = emitters.add();
        em = particleemitter();
        em.ent = e;
        em.bbmin = em.bbmax = e->o;
        em.growth = float(e->attr2);
    }
    emittersrebuild = false;
}

void clearemitters()
{
    emitters.shrink(0);
    emittersrebuild = true;
}
static bool emitterscleared = addmapreset(mapresetemitters, clearemitters);

void seedemitters()
{
    showprogress(0, "seeding particles");
    buildemitters();
    canemit = true;
    // A step of 0 (seedparticles 1..9) would never end: at least 1 ms.
    int step = std::max(1, std::min(emitmillis, seedparticles / 10));
    for(particleemitter &em : emitters)
    {
        seedingemitter = &em;
        for(int t = 0; t < seedparticles; t += step) makeparticles(*em.ent);
        seedingemitter = nullptr;
        em.lastemit = -seedparticles;
        em.centre = (em.bbmin + em.bbmax) * 0.5f;
        em.radius = em.bbmin.dist(em.bbmax) * 0.5f;
        for(int k = 0; k < 3; k++)
        {
            em.cullmin[k] = int(std::floor(em.bbmin[k]));
            em.cullmax[k] = int(std::ceil(em.bbmax[k]));
        }
        if(dbgpseed) conprintf(conmsgdebug, "radius: %f, maxfade: %d", em.radius, em.maxfade);
    }
}

namespace
{
    // Out of the view, beyond the fog or hidden by the visible sets.
    bool emitterhidden(const particleemitter &em)
    {
        if(isfoggedsphere(em.radius, em.centre)) return true;
        return viewcellpvs && pvsboxhidden(em.cullmin, em.cullmax);
    }

    // The emitters, each run, skipped or replaying the time it was hidden.
    void runemitters()
    {
        newparticlecount = 0;
        int ran = 0;
        bool replayed = false;
        for(particleemitter &em : emitters)
        {
            const worldent &e = *em.ent;
            if(curcamera->pos.dist(e.o) > float(maxparticledistance))
            {
                em.lastemit = gamemillis;
                continue;
            }
            if(cullparticles && em.maxfade >= 0 && emitterhidden(em))
            {
                em.lastcull = gamemillis;
                continue;
            }
            makeparticles(e);
            ran++;
            if(replayparticles && em.maxfade > 5 && em.lastemit < em.lastcull)
            {
                // The particles it would have made while hidden, started in
                // the past; those already faded are not added at all.
                particleemitoffset = std::max(-em.maxfade, em.lastemit - gamemillis + emitmillis);
                while(particleemitoffset < 0)
                {
                    makeparticles(e);
                    particleemitoffset += emitmillis;
                    replayed = true;
                }
                particleemitoffset = 0;
            }
            em.lastemit = gamemillis;
        }
        if(dbgpcull && (canemit || replayed) && newparticlecount)
            conprintf(conmsgdebug, "%d emitters, %d particles", ran, newparticlecount);
    }

    // The entity's type name over each entity, the selected ones also in a
    // second colour, and a marker splash at each.
    void showentities()
    {
        char name[260];
        auto label = [&name](const worldent &e, int colour) {
            particletextcopy(e.o, copybounded(name, enttypename(e.type), sizeof(name)), 1, colour, 2.0f, 0);
        };
        for(int i : selectedents)
            if(worldents.inrange(i)) label(*worldents[i], 0xFF4B19);
        for(worldent *e : worldents)
        {
            if(e->type == entnone) continue;
            label(*e, 0x1EC850);
            if(particlesallowed() && canemitparticles())
                particlesplash(partglow, 0x3232FF, 150, 2, 40, e->o, float(particlesize) * 0.0032f, 2);
        }
    }
}

void updateparticles()
{
    if(emittersrebuild) buildemitters();
    if(minimized)
    {
        canemit = false;
        return;
    }
    // A game clock that went back (a new game) starts the steps again.
    canemit = gamemillis - laststep >= emitmillis || gamemillis < laststep;
    if(canemit) laststep = gamemillis - gamemillis % emitmillis;
    // The lights' flares first: the flare entities add theirs below.
    makelightflares();
    if(curcamera && !(editmode && !showparticles)) runemitters();
    if(editmode) showentities();
}
