// Model instances: culling, lighting, batching per model, model queries and
// the bounding boxes shown in edit mode.
#include "models/rendermodel.h"

#include <algorithm>
#include <cmath>

#include "edit/editmode.h"
#include "effects/dynlights.h"
#include "effects/blobs.h"
#include "effects/liquids.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "lighting/light.h"
#include "lighting/pvs.h"
#include "models/animmodel.h"
#include "models/ragdoll.h"
#include "physics/dynent.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/occlusion.h"
#include "render/shadowmap.h"
#include "script/script.h"
#include "shared/containers.h"
#include "shell/clock.h"

// Culls, lights and draws model instances, at once or gathered by model. The rendermodel functions
// find the model and hand over to renderinstance, which appends to that model's batch while a pass
// is open and draws directly otherwise. A pass opens with resetmodelbatches, may wrap instances in
// setmodelquery and finishmodelquery to share a query, and ends with renderbatchedmodels, which
// draws and closes it. Batches and copied attachment lists are shared state here, while each
// entity keeps its query and its count of hidden results for later passes.
VAR(maxmodelradiusdistance, 10, 200, 1000);
VAR(showboundingbox, 0, 0, 2);
VAR(oqdynent, 0, 1, 1);

namespace {

constexpr float radians = float(M_PI / 180);

// One queued instance; the culling flags are gone, modelcullvfc now means
// that only its blob shadow shows.
struct batchedmodel
{
    vec3f pos, color, dir;
    int anim;
    float yaw, pitch, trans;
    int basetime, basetime2;
    int flags;
    dynent *d;
    int attached;            // first copy in modelattached, -1 none
    occlusionquery *query;   // drawn inside it, or null
};

// The instances of one model this pass.
struct modelbatch
{
    model *m = nullptr;
    // Lets renderbatchedmodels skip the blob or ghost loop of a batch in which no instance needs
    // it.
    int flags = 0;           // the instances' flags together
    growarray<batchedmodel> batched;
};

struct transparentmodel
{
    model *m;
    // Points into a batch's list, so nothing may be queued between filling this list and drawing
    // from it.
    const batchedmodel *bm;
    float dist;
};

// Program-long: the records are kept and reused so that a frame allocates
// nothing once the scene has been seen.
growarray<modelbatch> batches;
growarray<transparentmodel> transparent;
// Per pass: batches in use (-1 closed), copies of queued attachment lists,
// the query newly queued instances carry.
int numbatches = -1;
// Lists lie end to end, each with its closing record. Instances hold an index and not a pointer,
// because growing may move the storage.
growarray<modelattach> modelattached;
occlusionquery *modelquery = nullptr;

bool inwaterpass() { return inreflection || inrefraction != 0; }

vec3f camerapos() { return curcamera ? curcamera->pos : vec3f(0, 0, 0); }

// A refraction seen from above the water shows what lies above it only by
// its blob shadow.
bool onlyblobshows(const vec3f &center, float radius)
{
    return inrefraction < 0 && center.z - radius >= reflectheight;
}

void beginquery(occlusionquery *q) { glBeginQuery(GL_SAMPLES_PASSED, q->id); }
void endquery() { glEndQuery(GL_SAMPLES_PASSED); }

modelbatch &getbatch(model *m)
{
    // The index kept in the model may date from an earlier pass. It counts only if it is below
    // numbatches and that slot names this same model, so models need no reset between passes.
    if(m->batch >= 0 && m->batch < numbatches && batches[m->batch].m == m) return batches[m->batch];
    // A slot from an earlier pass is reused when there is one. Adding may move the records, so a
    // returned reference holds only until the next call.
    if(numbatches >= batches.length) batches.add();
    modelbatch &b = batches[numbatches];
    b.batched.shrink(0);
    b.m = m;
    b.flags = 0;
    m->batch = numbatches++;
    return b;
}

void renderbatched(model *m, const batchedmodel &bm)
{
    modelattach *a = bm.attached >= 0 ? &modelattached[bm.attached] : nullptr;
    int anim = bm.anim;
    if(inshadowmap)
    {
        startshadowmapdraw();
        // Shadow maps take the instance's opacity as shadow strength and draw shape only, so the
        // bright and ghost flags do not matter there.
        GLOBALPARAMF(shadowintensity, bm.trans, 0, 0, 0);
        anim |= animshapeonly;
    }
    else
    {
        if(bm.flags & modelfullbright) anim |= animbright;
        if(bm.flags & modelghost) anim |= animghost;
    }
    m->render(anim, bm.basetime, bm.basetime2, bm.pos, bm.yaw, bm.pitch, bm.d, a, bm.color, bm.dir, bm.trans);
}

// The blob under an instance: at the ragdoll's centre when it has one.
void addblob(int flags, const vec3f &o, dynent *d, const vec3f &bbradius, float fade)
{
    vec3f at = d && d->ragdoll ? d->ragdoll->center : o;
    // Without an entity the wider side of the box counts: half sizes 12 and 20 give 20.
    float radius = d ? d->radius : maximum(bbradius.x, bbradius.y);
    renderblob(flags & modeldynshadow ? 1 : 0, at, radius, fade);
}

// White line loops of the four upright faces of a box.
void drawbbox(const vec3f &center, float below, float above, float xradius, float yradius)
{
    // A yradius of 0 asks for a square box.
    if(yradius <= 0) yradius = xradius;
    vec3f lo(center.x - xradius, center.y - yradius, center.z - below);
    float h = below + above;
    glVertexAttrib4f(attribcolor, 1, 1, 1, 1);
    defvertex();
    // The first corner is repeated at the end so that the fourth face can read corner i + 1.
    const vec2f corners[5] = {vec2f(0, 0), vec2f(2 * xradius, 0), vec2f(2 * xradius, 2 * yradius), vec2f(0, 2 * yradius),
                              vec2f(0, 0)};
    for(int i = 0; i < 4; i++)
    {
        const vec2f &p = corners[i], &q = corners[i + 1];
        beginprim(GL_LINE_LOOP);
        attribf(lo.x + p.x, lo.y + p.y, lo.z);
        attribf(lo.x + q.x, lo.y + q.y, lo.z);
        attribf(lo.x + q.x, lo.y + q.y, lo.z + h);
        attribf(lo.x + p.x, lo.y + p.y, lo.z + h);
        endimmediate();
    }
}

// A grey ellipse of 15 points at the centre's height.
void drawellipse(const vec3f &center, float xradius, float yradius, float yaw)
{
    glVertexAttrib4f(attribcolor, 0.5f, 0.5f, 0.5f, 1);
    defvertex();
    beginprim(GL_LINE_LOOP);
    float turn = (yaw + 90) * radians, c = std::cos(turn), s = std::sin(turn);
    for(int i = 0; i < 15; i++)
    {
        // 15 points at 24 degrees make the full circle, which is then turned by yaw + 90 degrees.
        float t = i * 24 * radians, x = xradius * std::cos(t), y = yradius * std::sin(t);
        attribf(center.x + x * c - y * s, center.y + x * s + y * c, center.z);
    }
    endimmediate();
}

void drawboundingbox(model *m, const vec3f &o, float yaw, dynent *d)
{
    bindshader(notextureshader);
    if(d && showboundingbox == 1)
    {
        // The entity's pos is at eye height, so the box reaches eyeheight below it and headroom
        // above.
        drawbbox(d->pos, d->eyeheight, d->headroom, d->radius, 0);
        drawellipse(d->pos, d->xradius, d->yradius, d->yaw);
        return;
    }
    vec3f center, radius;
    if(showboundingbox == 1) m->collisionbounds(center, radius);
    else m->boundbox(center, radius);
    rotateboxyaw(center, radius, int(yaw));
    center += o;
    drawbbox(center, radius.z, radius.z, radius.x, radius.y);
}

// The entity's box query of a hidden instance, when the camera is outside
// the box (from inside, the box would hide nothing).
void rendermodelquery(dynent *d, const vec3f &center, float radius)
{
    vec3f cam = camerapos();
    startshadowmapdraw();
    startbbqueries();
    // One unit of margin on each axis. Clearing the pointer means the next cullmodel finds no
    // query result and cannot hide the instance by it.
    if(std::fabs(cam.x - center.x) < radius + 1 && std::fabs(cam.y - center.y) < radius + 1 &&
       std::fabs(cam.z - center.z) < radius + 1)
        d->occlusionquerypointer = nullptr;
    else if((d->occlusionquerypointer = newquery(d)))
    {
        // Adds one to the truncated double radius: 2.3 gives 4 + 1 = 5. The box draws only when
        // newquery returned a query.
        int edge = 1 - int(-2 * radius);
        beginquery(d->occlusionquerypointer);
        drawbbquery(ivec3(int(center.x - radius), int(center.y - radius), int(center.z - radius)), ivec3(edge, edge, edge));
        endquery();
    }
    stopbbqueries();
}

// Lights an instance: the light record is brought up to date at most once
// per game millisecond; without a record the light is worked out and not
// kept.
void lightinstance(entitylight *light, const vec3f &o, int flags, dynent *d, float cullradius, vec3f &color, vec3f &dir)
{
    color = vec3f(1, 1, 1);
    dir = vec3f(0, 0, 1);
    // The light is sampled above an entity's origin: eyeheight 14 and headroom 1 raise the point
    // by 11.25. A ragdoll is sampled above its centre instead, since the body may lie away from o.
    vec3f at = o;
    if(d && d->ragdoll) at = d->ragdoll->center + vec3f(0, 0, cullradius / 2);
    else if(d && d->kind < physcamera) at.z += 0.75f * (d->eyeheight + d->headroom);
    if(flags & modellight)
    {
        if(light)
        {
            // Further passes within the same millisecond reuse the record, so its dynamic light is
            // not added twice.
            if(light->millis != gamemillis)
            {
                computelightat(at, light->color, light->dir, (flags & modellightfast) != 0, nullptr, 0.4f);
                dynlightcolorat(at, light->color, (flags & modelhud) != 0);
                light->millis = gamemillis;
            }
        }
        else
        {
            computelightat(at, color, dir, (flags & modellightfast) != 0, nullptr, 0.4f);
            dynlightcolorat(at, color, (flags & modelhud) != 0);
        }
    }
    // With modellight clear, a record's stored colour and direction are used as they stand.
    if(light)
    {
        color = light->color;
        dir = light->dir;
    }
    // Added to the caller's copy after the record was read, so it does not build up in the record.
    if(flags & modeldynlight) dynlightcolorat(at, color, (flags & modelhud) != 0);
}

void renderinstance(model *m, entitylight *light, int anim, const vec3f &o, float yaw, float pitch, int flags, dynent *d,
                    modelattach *a, int basetime, int basetime2, float trans)
{
    bool waterpass = inwaterpass();
    // True where this pass may show blob shadows; cullmodel then lets through an instance of which
    // only the blob is seen.
    bool blobonly = !shadowmap && !inglarepass && (flags & (modelshadow | modeldynshadow)) && blobs;
    vec3f center, bbradius;
    m->boundbox(center, bbradius);
    float radius = bbradius.magnitude();
    if(d && d->ragdoll)
    {
        center = d->ragdoll->center;
        // The larger radius is kept, since a sprawling body can reach beyond the model's box.
        radius = maximum(radius, d->ragdoll->radius);
    }
    else
    {
        // Turns the box centre about z by yaw: a centre at (4,0) with yaw 90 moves to (0,4). Pitch
        // is left out.
        float c = std::cos(yaw * radians), s = std::sin(yaw * radians);
        center = vec3f(center.x * c - center.y * s, center.y * c + center.x * s, center.z) + o;
    }
    if(flags & modelcullset)
    {
        // Queries are stored in the entity, so without one there is nowhere to keep a result.
        if(!oqfrags || !oqdynent || !d) flags &= ~modelcullquery;
        if(int culled = cullmodel(center, radius, flags, d, blobonly))
        {
            // A hidden entity is not drawn, so its box is drawn into the query instead. Without
            // this no new result would come to show that it is visible again.
            if(culled & (modelculledbox | modelculledquery) && flags & modelcullquery && !waterpass)
                rendermodelquery(d, center, radius);
            return;
        }
        if(waterpass || inshadowmap) flags &= ~modelcullquery;
    }

    if(flags & modelnorender) anim |= animnodraw;
    else if(showboundingbox && !inshadowmap && !waterpass && editmode) drawboundingbox(m, o, yaw, d);

    vec3f color(1, 1, 1), dir(0, 0, 1);
    if(!inshadowmap)
    {
        if(d)
        {
            // Getting here means the instance was not culled, so the count of hidden results
            // starts over. Water passes look from elsewhere and leave it alone.
            if(!waterpass) d->occluded = 0;
            if(!light) light = &d->light;
        }
        lightinstance(light, o, flags, d, radius, color, dir);
    }

    // The list ends at the record with a null tag. Models are written into the caller's own array,
    // before it is copied below; an entry without a name keeps its m.
    for(modelattach *ai = a; ai && ai->tag; ai++)
        if(ai->name) ai->m = loadmodel(ai->name, -1, false);

    if(numbatches >= 0)
    {
        modelbatch &b = getbatch(m);
        batchedmodel &bm = b.batched.add();
        bm.query = modelquery;
        bm.pos = o;
        bm.color = color;
        bm.dir = dir;
        bm.anim = anim;
        bm.yaw = yaw;
        bm.pitch = pitch;
        bm.trans = trans;
        bm.basetime = basetime;
        bm.basetime2 = basetime2;
        // The culling flags have done their work, which frees modelcullvfc to carry its second
        // meaning in the queue.
        bm.flags = flags & ~(modelcullvfc | modelculldist | modelcullocclude);
        // Passes without blobs drop the shadow flags, so the blob loop finds nothing to do for
        // this instance.
        if(!blobonly || inreflection || inrefraction > 0) bm.flags &= ~(modelshadow | modeldynshadow);
        else if(flags & modelcullvfc && onlyblobshows(center, radius)) bm.flags |= modelcullvfc;
        b.flags |= bm.flags;
        bm.d = d;
        bm.attached = -1;
        if(a)
        {
            // The caller's list may be gone by the time the batch is drawn, so it is copied. The
            // closing record goes along, because readers find the end by it.
            bm.attached = modelattached.length;
            modelattach *ai = a;
            for(; ai->tag; ai++) modelattached.add(*ai);
            modelattached.add(*ai);
        }
        // The entity's own query replaces the shared one set by setmodelquery.
        if(flags & modelcullquery) bm.query = d->occlusionquerypointer = newquery(d);
        return;
    }

    if(blobonly && !inreflection && inrefraction <= 0)
    {
        addblob(flags, o, d, bbradius, trans);
        endblobs();
        // The blob is already drawn, and nothing else of the instance shows in this refraction.
        if(flags & modelcullvfc && onlyblobshows(center, radius)) return;
    }
    m->startrender();
    if(inshadowmap)
    {
        startshadowmapdraw();
        anim |= animshapeonly;
        GLOBALPARAMF(shadowintensity, trans, 0, 0, 0);
    }
    else
    {
        if(flags & modelfullbright) anim |= animbright;
        if(flags & modelghost) anim |= animghost;
    }
    occlusionquery *q = flags & modelcullquery ? (d->occlusionquerypointer = newquery(d)) : nullptr;
    if(q) beginquery(q);
    m->render(anim, basetime, basetime2, o, yaw, pitch, d, a, color, dir, trans);
    if(q) endquery();
    m->endrender();
}

} // namespace

int cullmodel(const vec3f &center, float radius, int flags, dynent *d, bool blobonly)
{
    vec3f cam = camerapos();
    // The limit is counted in radii, so large models stay visible farther out: radius 5 with the
    // default 200 is dropped beyond 1000 units.
    if(flags & modelculldist && (center - cam).magnitude() / radius > maxmodelradiusdistance) return modelculleddist;
    if(flags & modelcullvfc)
    {
        if(inreflection || inrefraction > 0)
        {
            // These views show what is above the water plane, so a sphere wholly below it is
            // dropped.
            if(center.z + radius <= reflectheight) return modelculledview;
        }
        else if(inrefraction < 0)
        {
            // Seen from above, things deeper than the fog reaches are lost in it. With the surface
            // at 100 and a fog depth of 50, a sphere whose top is at 40 is dropped.
            if(refractfog && center.z + radius < reflectheight - refractfogdepth) return modelculledview;
            // With blobs in play this case is let through, and onlyblobshows sorts it out after
            // culling.
            if(!blobonly && center.z - radius >= reflectheight) return modelculledview;
        }
        if(inwaterpass() && (center - cam).magnitude() - radius > reflectdist) return modelculledview;
        if(isfoggedsphere(radius, center)) return modelculledview;
        if(inshadowmap && !castsshadow(center, radius)) return modelculledview;
    }
    if(inshadowmap)
    {
        // Shadow passes only read the results that other views left in the entity and never change
        // them.
        if(d)
        {
            if(flags & modelcullocclude && d->occluded >= 3) return modelculledbox;
            if(flags & modelcullquery && d->occluded >= 1 && d->occlusionquerypointer &&
               d->occlusionquerypointer->owner == d && d->occlusionquerypointer->isoccluded())
                return modelculledquery;
        }
        return addshadowcaster(center, radius, radius) ? 0 : modelculledview;
    }
    if(flags & modelcullocclude)
    {
        // Bounds are widened to whole units: centre 10.5 with radius 2 gives 8 to 13.
        ivec3 bbmin(int(center.x - radius), int(center.y - radius), int(center.z - radius));
        ivec3 bbmax(int(center.x) + int(radius + 1), int(center.y) + int(radius + 1), int(center.z) + int(radius + 1));
        if(bboccluded(bbmin, bbmax))
        {
            // 3 marks an entity hidden by the box test, the value the shadow pass asks for. Hidden
            // query results count up to 2 only, so the two kinds stay apart.
            if(!inwaterpass() && d) d->occluded = 3;
            return modelculledbox;
        }
    }
    if(flags & modelcullquery && d && d->occlusionquerypointer && d->occlusionquerypointer->owner == d &&
       d->occlusionquerypointer->isoccluded())
    {
        if(!inwaterpass() && d->occluded < 2) d->occluded++;
        return modelculledquery;
    }
    return 0;
}

bool bboccluded(const ivec3 &bbmin, const ivec3 &bbmax)
{
    // The precomputed visibility is asked first; the second test runs only when that does not hide
    // the box.
    return (viewcellpvs && pvsboxhidden(bbmin, bbmax)) || isbboccluded(bbmin, bbmax);
}

void rendermodel(entitylight *light, const char *name, int anim, const vec3f &o, float yaw, float pitch, int flags,
                 dynent *d, modelattach *a, int basetime, int basetime2, float trans)
{
    // Instances that cast no shadow leave before the model is looked up or loaded.
    if(inshadowmap && !(flags & (modelshadow | modeldynshadow))) return;
    model *m = loadmodel(name, -1, false);
    if(m) renderinstance(m, light, anim, o, yaw, pitch, flags, d, a, basetime, basetime2, trans);
}

void rendermodel(entitylight *light, mapmodelentry &mmi, int anim, const vec3f &o, float yaw, float pitch,
                 int flags, dynent *d, modelattach *a, int basetime, int basetime2, float trans)
{
    if(inshadowmap && !(flags & (modelshadow | modeldynshadow))) return;
    model *m = mmi.m ? mmi.m : loadmodel(mmi.name, -1, false);
    if(m) renderinstance(m, light, anim, o, yaw, pitch, flags, d, a, basetime, basetime2, trans);
}

void resetmodelbatches()
{
    // Zero opens the pass, whereas -1 makes renderinstance draw at once. Old batch contents are
    // emptied by getbatch when a slot is taken again.
    numbatches = 0;
    modelattached.shrink(0);
}

void setmodelquery(occlusionquery *q) { modelquery = q; }

void finishmodelquery()
{
    if(!modelquery) return;
    int count = 0;
    for(int i = 0; i < numbatches; i++)
    {
        const modelbatch &b = batches[i];
        // Instances under the current query were queued last, so looking at the end of each batch
        // is enough. The count is of batches, not instances.
        if(!b.batched.empty() && b.batched.last().query == modelquery) count++;
    }
    // Nothing was queued, so the query never runs and its result is set by hand. A single batch is
    // left for renderbatchedmodels, which can enclose it in one begin and end.
    if(!count) modelquery->fragments = 0;
    else if(count >= 2)
    {
        int minattached = -1;
        // Beginning a query again discards its earlier samples, so a query spread over several
        // batches is drawn here within one begin and end.
        beginquery(modelquery);
        for(int i = 0; i < numbatches; i++)
        {
            modelbatch &b = batches[i];
            if(b.batched.empty() || b.batched.last().query != modelquery) continue;
            b.m->startrender();
            do
            {
                // Copied out, since the slot no longer belongs to the batch after the pop. The run
                // is drawn from last to first.
                batchedmodel bm = b.batched.pop();
                renderbatched(b.m, bm);
                if(bm.attached >= 0 && (minattached < 0 || bm.attached < minattached)) minattached = bm.attached;
            } while(!b.batched.empty() && b.batched.last().query == modelquery);
            b.m->endrender();
        }
        endquery();
        // Frees the drawn instances' attachment lists: lists at 6 and 9 cut the array back to 6.
        // No instance still queued may have its list beyond that point.
        if(minattached >= 0) modelattached.shrink(minattached);
    }
    modelquery = nullptr;
}

void renderbatchedmodels()
{
    const vec3f cam = camerapos();
    occlusionquery *query = nullptr;
    for(int i = 0; i < numbatches; i++)
    {
        modelbatch &b = batches[i];
        // finishmodelquery may have emptied a batch that is still counted.
        if(b.batched.empty()) continue;
        if(b.flags & (modelshadow | modeldynshadow))
        {
            vec3f center, bbradius;
            b.m->boundbox(center, bbradius);
            bool added = false;
            for(const batchedmodel &bm : b.batched)
                if(bm.flags & (modelshadow | modeldynshadow) && blobs)
                {
                    addblob(bm.flags, bm.pos, bm.d, bbradius, bm.trans);
                    added = true;
                }
            if(added) endblobs();
        }
        if(b.flags & modelghost)
        {
            bool started = false;
            for(const batchedmodel &bm : b.batched)
            {
                // A set modelcullvfc leaves an instance with its blob alone, which was drawn
                // above.
                if((bm.flags & (modelghost | modelcullvfc)) != modelghost || bm.query) continue;
                if(!started) b.m->startrender();
                started = true;
                renderbatched(b.m, bm);
            }
            if(started) b.m->endrender();
        }
        bool started = false;
        for(const batchedmodel &bm : b.batched)
        {
            if(bm.flags & (modelcullvfc | modelghost)) continue;
            // Only one sample query can be active at a time, so the old one ends before the next
            // begins. Neighbours with the same query share one begin and end.
            if(bm.query != query)
            {
                if(query) endquery();
                query = bm.query;
                if(query) beginquery(query);
            }
            // Translucent instances wait for sorting, except in shadow maps or under a query that
            // their entity does not own. Beginning such a shared query again later would lose the
            // samples already counted.
            if(bm.trans >= 1 || (query && query->owner != bm.d) || inshadowmap)
            {
                if(!started) b.m->startrender();
                started = true;
                renderbatched(b.m, bm);
            }
            else
            {
                vec3f at = bm.d && bm.d->ragdoll ? bm.d->ragdoll->center : bm.pos;
                transparent.add({b.m, &bm, (at - cam).magnitude()});
            }
        }
        // The query is closed with the batch so that it does not take in the next model's draws.
        if(query)
        {
            endquery();
            query = nullptr;
        }
        if(started) b.m->endrender();
    }
    if(!transparent.empty())
    {
        // Instances at equal distance keep the order in which they were queued, so they do not
        // swap between frames.
        std::stable_sort(transparent.begin(), transparent.end(),
                         [](const transparentmodel &x, const transparentmodel &y) { return x.dist < y.dist; });
        model *current = nullptr;
        for(const transparentmodel &t : transparent)
        {
            // Sorting can interleave models, so a model may start more than once: the order A, B,
            // A starts A twice.
            if(t.m != current)
            {
                if(current) current->endrender();
                current = t.m;
                current->startrender();
            }
            if(t.bm->query != query)
            {
                if(query) endquery();
                query = t.bm->query;
                if(query) beginquery(query);
            }
            renderbatched(t.m, *t.bm);
        }
        if(query) endquery();
        if(current) current->endrender();
        // The entries point into batches that the next pass will overwrite.
        transparent.shrink(0);
    }
    // Closes the pass: until the next resetmodelbatches, rendermodel draws directly.
    numbatches = -1;
}
