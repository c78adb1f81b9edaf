// pending: models are not drawn yet; a map model is its bounding box. Weak
// so that the real definitions take precedence.
#include "models/rendermodel_pending.h"

#include <cmath>

#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "models/model.h"
#include "physics/dynent.h"
#include "render/occlusion.h"

// Stands in for model drawing with flat-coloured boxes, while keeping the batching and query
// bookkeeping that the renderer's calls depend on. resetmodelbatches opens a pass, rendermodel
// then files an instance under its model's batch with the query current at that moment, and
// renderbatchedmodels draws what is queued and closes the pass. With no pass open, a box is drawn
// at once. The weak attribute lets an ordinary definition of the same function win at link time
// without a duplicate-symbol error.
#define PENDING __attribute__((weak))

namespace
{
    struct boxinstance
    {
        vec3f o, color;
        float yaw;
        occlusionquery *query;
    };
    struct boxbatch
    {
        model *m = nullptr;
        growarray<boxinstance> instances;
    };
    growarray<boxbatch> batches;
    // -1 means batching is closed; otherwise it is the number of slots of batches used in this
    // pass. Slots beyond it stay in the array for later passes, so batches.length can be larger.
    int numbatches = -1;
    occlusionquery *modelquery = nullptr;

    // The centre of the instance's box and its half extents.
    void instancebox(model *m, const boxinstance &b, vec3f &centre, vec3f &radius)
    {
        m->boundbox(centre, radius);
        float s = std::sin(b.yaw * float(M_PI) / 180), c = std::cos(b.yaw * float(M_PI) / 180);
        // Yaw turns the centre about z before the position is added: at yaw 90 a centre of (2, 0,
        // 1) becomes (0, 2, 1) plus o. The half extents stay unturned, which does no harm where
        // only their length is used, as a sphere's radius.
        centre = vec3f(centre.x * c - centre.y * s, centre.y * c + centre.x * s, centre.z) + b.o;
    }

    // The twelve triangles of the box, in the light's colour.
    void drawbox(model *m, const boxinstance &b)
    {
        vec3f centre, radius;
        m->boundbox(centre, radius);
        float s = std::sin(b.yaw * float(M_PI) / 180), c = std::cos(b.yaw * float(M_PI) / 180);
        vec3f corners[8];
        for(int i = 0; i < 8; i++)
        {
            // The bits of i pick the signs: corner 5 (binary 101) is +x, -y, +z. The faces table
            // relies on this numbering.
            vec3f p = centre + vec3f(i & 1 ? radius.x : -radius.x, i & 2 ? radius.y : -radius.y, i & 4 ? radius.z : -radius.z);
            corners[i] = vec3f(p.x * c - p.y * s, p.y * c + p.x * s, p.z) + b.o;
        }
        static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
        if(notextureshader) bindshader(notextureshader);
        glVertexAttrib4f(attribcolor, b.color.x, b.color.y, b.color.z, 1);
        GLboolean culling = glIsEnabled(GL_CULL_FACE);
        glDisable(GL_CULL_FACE);
        defvertex(3);
        beginprim(GL_TRIANGLES);
        for(const auto &f : faces)
        {
            const int order[6] = {f[0], f[1], f[2], f[0], f[2], f[3]};
            for(int k : order) attribf(corners[k].x, corners[k].y, corners[k].z);
        }
        endimmediate();
        guarddisableattribs();
        if(culling) glEnable(GL_CULL_FACE);
    }

    // The instances in order, each inside the query it carries.
    void drawinstances(model *m, growarray<boxinstance> &list, occlusionquery *&open)
    {
        for(int i = 0; i < list.length; i++)
        {
            boxinstance &b = list[i];
            // GL allows one active query per target, so the old one ends before the next begins. A
            // run of instances with the same query shares one begin and end, even across batches,
            // because open belongs to the caller, who must end the last one.
            if(b.query != open)
            {
                if(open) glEndQuery(GL_SAMPLES_PASSED);
                open = b.query;
                if(open) glBeginQuery(GL_SAMPLES_PASSED, open->id);
            }
            drawbox(m, b);
        }
    }

    boxbatch &batchof(model *m)
    {
        // m->batch may be left from an earlier pass, so it counts only if the slot is in use now
        // and holds this very model. Otherwise the next slot is taken and emptied of its former
        // user's instances.
        if(m->batch >= 0 && m->batch < numbatches && batches[m->batch].m == m) return batches[m->batch];
        if(numbatches >= batches.length) batches.add();
        boxbatch &b = batches[numbatches];
        b.m = m;
        b.instances.shrink(0);
        m->batch = numbatches++;
        return b;
    }
}

PENDING void rendermodel(entitylight *light, const char *name, int anim, const vec3f &o, float yaw, float pitch,
                         int flags, dynent *d, modelattach *a, int basetime, int basetime2, float trans)
{
    (void)light;
    (void)name;
    (void)anim;
    (void)o;
    (void)yaw;
    (void)pitch;
    (void)flags;
    (void)d;
    (void)a;
    (void)basetime;
    (void)basetime2;
    (void)trans;
}

PENDING void rendermodel(entitylight *light, mapmodelentry &mmi, int anim, const vec3f &o, float yaw, float pitch,
                         int flags, dynent *d, modelattach *a, int basetime, int basetime2, float trans)
{
    (void)anim;
    (void)pitch;
    (void)d;
    (void)a;
    (void)basetime;
    (void)basetime2;
    (void)trans;
    model *m = mmi.m;
    if(!m) return;
    boxinstance b = {o, light ? light->color : vec3f(1, 1, 1), yaw, modelquery};
    // The view cull of the real renderer: frustum and fog.
    if(flags & 0x1)
    {
        vec3f centre, radius;
        instancebox(m, b, centre, radius);
        // The half extents' length reaches the corners, so the sphere holds the box at any yaw:
        // extents 3, 4, 12 give 13. A culled instance is never queued and so does not count in
        // finishmodelquery.
        if(isfoggedsphere(radius.magnitude(), centre)) return;
    }
    if(numbatches >= 0)
    {
        batchof(m).instances.add(b);
        return;
    }
    b.query = nullptr;
    drawbox(m, b);
}

PENDING void resetmodelbatches()
{
    numbatches = 0;
}

PENDING void setmodelquery(occlusionquery *query)
{
    modelquery = query;
}

PENDING void finishmodelquery()
{
    occlusionquery *q = modelquery;
    modelquery = nullptr;
    if(!q) return;
    int carrying = 0;
    for(int i = 0; i < maximum(numbatches, 0); i++)
    {
        growarray<boxinstance> &list = batches[i].instances;
        // Instances are appended in order, so those of the current query sit at the tail and
        // looking at the last one is enough. This counts batches, not instances.
        if(list.length && list.last().query == q) carrying++;
    }
    if(!carrying)
    {
        q->fragments = 0;
        return;
    }
    // A single batch keeps its run together, so drawinstances can wrap it in one query later.
    // Spread over two batches, q could be begun twice, and the second glBeginQuery would restart
    // its count.
    if(carrying == 1) return;
    glBeginQuery(GL_SAMPLES_PASSED, q->id);
    for(int i = 0; i < numbatches; i++)
    {
        growarray<boxinstance> &list = batches[i].instances;
        int from = list.length;
        while(from > 0 && list[from - 1].query == q) from--;
        if(from == list.length) continue;
        for(int k = from; k < list.length; k++) drawbox(batches[i].m, list[k]);
        // What was just drawn is cut off the tail, or renderbatchedmodels would draw it again.
        list.shrink(from);
    }
    glEndQuery(GL_SAMPLES_PASSED);
}

PENDING void renderbatchedmodels()
{
    occlusionquery *open = nullptr;
    for(int i = 0; i < maximum(numbatches, 0); i++)
    {
        drawinstances(batches[i].m, batches[i].instances, open);
        batches[i].instances.shrink(0);
    }
    if(open) glEndQuery(GL_SAMPLES_PASSED);
    numbatches = -1;
}
