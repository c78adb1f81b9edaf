// Map models: which link records a view draws, in what order, and their
// occlusion queries.
#include "render/mapmodels.h"

#include "effects/liquids.h"
#include "game/life.h"
#include "gl/gl.h"
#include "lighting/pvs.h"
#include "models/model.h"
#include "models/rendermodel.h"
#include "physics/dynent.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "world/entities.h"

// Gathering threads the link records in view into one list through `next`, and drawing then walks
// it from the front. The flag `entflagqueued` hands entities from one step to the other: an entity
// that several records list is drawn at its first turn and unflagged there, so it appears once.
// The query stored in a record is read at a later gathering and decides which end of the list the
// record joins. The extra passes build their own list through the separate link `rnext`; outside
// reflections they start from the list the main view left behind.
cubeentlinks *mapmodellist = nullptr;

namespace
{
    // Records eligible for a query, over the whole run: every `oqmm`-th gets one.
    int mapmodelqueries = 0;

    // The looping map-model animation; the game picks a trigger's.
    enum { animmapmodel = 36 | 0x80 };

    vec3f camerapos() { return curcamera ? curcamera->pos : vec3f(0, 0, 0); }

    occlusionquery *recordquery(const cubeentlinks *oe) { return static_cast<occlusionquery *>(oe->query); }

    // Outside the side or near planes, wholly in fog, or hidden by the PVS.
    bool recordculled(const cubeentlinks &oe)
    {
        if(isboxfogged(oe.o, oe.size)) return true;
        return viewcellpvs && pvsboxhidden(oe.bbmin, oe.bbmax);
    }

    // A box query is useless from inside the box: it would pass nothing.
    bool cameraoutside(const cubeentlinks &oe)
    {
        // Lying more than one unit beyond the box on a single axis is enough. With a box from 10
        // to 20 in x, an eye at x 21 still counts as within that span and one at 21.5 does not.
        vec3f eye = camerapos();
        for(int d = 0; d < 3; d++)
            if(eye[d] < oe.bbmin[d] - 1 || eye[d] > oe.bbmax[d] + 1) return true;
        return false;
    }

    // The seen side of the water plane of the extra pass.
    bool onseenside(const cubeentlinks &oe)
    {
        // A box that crosses the plane passes on both sides: with the plane at 100, one reaching
        // from 80 to 120 is drawn above it as well as below it.
        if(inreflection || inrefraction > 0) return oe.bbmax.z > reflectheight;
        return oe.bbmin.z < reflectheight;
    }

    // Marks the record's drawable entities; false when none was.
    bool markentities(const cubeentlinks &oe, const growarray<worldent *> &ents, int skip)
    {
        bool marked = false;
        for(int id : oe.mapmodels)
        {
            if(!ents.inrange(id)) continue;
            worldent &e = *ents[id];
            if(e.flags & skip) continue;
            e.flags |= entflagqueued;
            marked = true;
        }
        return marked;
    }
}

void collectmapmodels(const growarray<worldent *> &ents, bool doquery)
{
    mapmodellist = nullptr;
    cubeentlinks **tail = &mapmodellist;
    vec3f eye = camerapos();
    for(vertexarray *va = visiblevas; va; va = va->next)
    {
        if(va->modellinks.empty() || va->frustumclass > frustumcrossing || va->occlusionstate > 1) continue;
        for(cubeentlinks *oe : va->modellinks)
        {
            if(recordculled(*oe)) continue;
            occlusionquery *q = recordquery(oe);
            // Query records are reused, so a result counts only while the query still names this
            // record as its owner.
            if(doquery && q && q->owner == oe && q->isoccluded())
            {
                oe->distance = -1;
                oe->next = nullptr;
                *tail = oe;
                tail = &oe->next;
                continue;
            }
            if(!markentities(*oe, ents, entflagnodraw)) continue;
            ivec3 hi = oe->o + ivec3(oe->size, oe->size, oe->size);
            oe->distance = int(distancetobox(eye, oe->o, hi));
            // The walk stops at the first hidden record, which keeps the visible ones in front.
            // With distances 10, 30, -1 in the list, 20 goes in before 30 and 40 goes in before
            // -1.
            cubeentlinks **link = &mapmodellist;
            while(*link && (*link)->distance >= 0 && (*link)->distance < oe->distance) link = &(*link)->next;
            oe->next = *link;
            *link = oe;
            // A record inserted at the very end now holds the end link. If `tail` stayed behind,
            // the next hidden record would overwrite the link to this one and drop it from the
            // list.
            if(tail == link) tail = &oe->next;
        }
    }
}

void drawmapmodelent(int id)
{
    if(!worldents.inrange(id)) return;
    worldent &e = *worldents[id];
    int anim = animmapmodel, basetime = 0;
    if(e.flags & entflagtrigger) game::animatemapmodel(e, anim, basetime);
    if(!mapmodels.inrange(e.attr2) || !mapmodels[e.attr2].m) return;
    entitylight light;
    light.color = e.lightcolor;
    light.dir = e.lightdir;
    light.millis = e.lighttime;
    rendermodel(&light, mapmodels[e.attr2], anim, e.o, float(e.attr1), 0, 0x83, nullptr, nullptr, basetime, 0, 1.0f);
}

void drawmapmodels()
{
    bool doquery = !viewtarget && oqfrags && oqmm;
    collectmapmodels(worldents, doquery);
    resetmodelbatches();
    for(cubeentlinks *oe = mapmodellist; oe && oe->distance >= 0; oe = oe->next)
    {
        bool drawn = false;
        occlusionquery *q = nullptr;
        for(int id : oe->mapmodels)
        {
            if(!worldents.inrange(id) || !(worldents[id]->flags & entflagqueued)) continue;
            if(!drawn)
            {
                // The counter stands last in the condition, so it advances only for records that
                // could take a query; with `oqmm` 4 the fourth, eighth and so on get one. A
                // distance that truncated to 0 means the eye is in or right beside the node's
                // cube, where a query tells nothing useful.
                q = doquery && oe->distance > 0 && !(++mapmodelqueries % oqmm) ? newquery(oe) : nullptr;
                // Stored even when null: a record without a query can't be judged hidden, so the
                // next gathering treats it as visible.
                oe->query = q;
                if(q) setmodelquery(q);
                drawn = true;
            }
            drawmapmodelent(id);
            worldents[id]->flags &= ~entflagqueued;
        }
        if(drawn && q) finishmodelquery();
    }
    renderbatchedmodels();

    bool boxes = false;
    for(cubeentlinks *oe = mapmodellist; oe; oe = oe->next)
    {
        if(oe->distance >= 0) continue;
        // No query comes back when the eye is inside the box or the pool is full. The record then
        // returns to the drawn part of the list at the next gathering, provided it is still in
        // view.
        occlusionquery *q = doquery && cameraoutside(*oe) ? newquery(oe) : nullptr;
        oe->query = q;
        if(!q) continue;
        if(!boxes)
        {
            startbbqueries(true);
            boxes = true;
        }
        glBeginQuery(GL_SAMPLES_PASSED, q->id);
        drawbbquery(oe->bbmin, oe->bbmax - oe->bbmin);
        glEndQuery(GL_SAMPLES_PASSED);
    }
    if(boxes) stopbbqueries(true);
}

void redrawmapmodels()
{
    cubeentlinks *list = nullptr;
    if(inreflection)
    {
        for(vertexarray *va = reflectedvas; va; va = va->reflectnext)
        {
            if(va->viewdistance > reflectdist) continue;
            for(cubeentlinks *oe : va->modellinks)
            {
                oe->rnext = list;
                list = oe;
            }
        }
    }
    else
    {
        // Relinking through `rnext` leaves `mapmodellist` as it was, so several extra passes can
        // start from it.
        cubeentlinks **tail = &list;
        for(cubeentlinks *oe = mapmodellist; oe; oe = oe->next)
        {
            if(oe->distance < 0) continue;
            *tail = oe;
            tail = &oe->rnext;
        }
        *tail = nullptr;
    }
    for(cubeentlinks *oe = list; oe; oe = oe->rnext)
    {
        if(!onseenside(*oe) || isboxfogged(oe->o, oe->size)) continue;
        markentities(*oe, worldents, entflagnodraw | entflagqueued);
    }
    resetmodelbatches();
    for(cubeentlinks *oe = list; oe; oe = oe->rnext)
        for(int id : oe->mapmodels)
        {
            if(!worldents.inrange(id) || !(worldents[id]->flags & entflagqueued)) continue;
            drawmapmodelent(id);
            worldents[id]->flags &= ~entflagqueued;
        }
    renderbatchedmodels();
}
