/*
 * View culling works in two stages here. The planes taken from the camera matrix, together with
 * the fog distance, classify each vertex array, and the survivors are chained nearest first into
 * `visiblevas`; a similar walk fills `reflectedvas` for water. Hardware queries from two
 * alternating pools then tell whether something drawn earlier was covered, and unit-cube geometry
 * is kept ready for testing plain boxes. The box test against the octree combines both results, so
 * it depends on the classes and occlusion states the arrays currently hold.
 */
#include "render/occlusion.h"

#include <climits>
#include <cstring>

#include "gl/glemu.h"
#include "gl/shader.h"
#include "lighting/pvs.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/va.h"
#include "script/script.h"
#include "world/octree.h"

VAR(oqfrags, 0, 8, 64);
VAR(oqwait, 0, 1, 1);
VAR(oqgeom, 0, 1, 1);

vec4f frustumplanes[frustumplanecount];
// For a cube of side 1, the largest and smallest amounts that moving from its lowest corner to
// another corner can add to a plane's distance. They are derived from `frustumplanes` and must be
// recomputed whenever those change.
float frustumfarextent[frustumplanecount], frustumnearextent[frustumplanecount];
float fogdistance = 1000000;

vertexarray *visiblevas = nullptr, *reflectedvas = nullptr;

namespace
{
    vec4f savedplanes[frustumplanecount];

    enum { bucketcount = 64 };
    vertexarray *buckets[bucketcount];

    // The first `generated` records own GL query names, and the first `used` of those are taken.
    // Names are created on demand and kept for reuse.
    struct querypool
    {
        int used = 0, generated = 0;
        occlusionquery records[maxqueries];
    };
    // New queries go into one pool while results from before the last flip are read from the
    // other.
    querypool pools[2];
    int queryparity = 0;

    GLuint bbvertexbuffer = 0, bbindexbuffer = 0;
    shaderprogram *bbqueryshader = nullptr;

    vec3f camerapos() { return curcamera ? curcamera->pos : vec3f(0, 0, 0); }

    // The matrix is stored by columns, so a row takes one component from each.
    vec4f matrixrow(const mat4f &m, int i) { return vec4f(m.a[i], m.b[i], m.c[i], m.d[i]); }

    float planedistance(int p, const ivec3 &o)
    {
        const vec4f &n = frustumplanes[p];
        return n.dot3(vec3f(o)) + n.w;
    }

    // The corner furthest along the plane's normal decides: when even that one is behind the
    // plane, the whole cube is.
    bool outsideplane(int p, float d, int size) { return d < -size * frustumfarextent[p]; }

    float distancetoarray(const vertexarray *va, const vec3f &eye)
    {
        return distancetobox(eye, va->boundsmin, va->boundsmax);
    }
}

// ---------------------------------------------------------------------------
// The frustum

void calcfrustumextents()
{
    // For the normal (0.6, -0.8, 0) the extents are 0.6 and -0.8. A cube of side 10 whose lowest
    // corner is at distance -5 then reaches from -13 to 1, so it crosses the plane.
    for(int p = 0; p < frustumplanecount; p++)
    {
        const vec4f &n = frustumplanes[p];
        frustumfarextent[p] = maximum(n.x, 0.0f) + maximum(n.y, 0.0f) + maximum(n.z, 0.0f);
        frustumnearextent[p] = minimum(n.x, 0.0f) + minimum(n.y, 0.0f) + minimum(n.z, 0.0f);
    }
}

// `lo` and `hi` bound the view in normalised device coordinates, with -1 to 1 taking the full
// screen. A `reflectz` of 0 or more mirrors the planes at that height, and a negative one leaves
// them alone.
void calcfrustumplanes(float reflectz, const vec2f &lo, const vec2f &hi)
{
    vec4f r0 = matrixrow(camprojmatrix, 0), r1 = matrixrow(camprojmatrix, 1), r2 = matrixrow(camprojmatrix, 2),
          r3 = matrixrow(camprojmatrix, 3);
    // A point is on the inner side when clip x is at least `lo.x` times clip w; moving both to one
    // side gives the plane as a difference of rows. The other sides follow in the same way.
    frustumplanes[frustumleft] = r0 - r3 * lo.x;
    frustumplanes[frustumright] = r3 * hi.x - r0;
    frustumplanes[frustumbottom] = r1 - r3 * lo.y;
    frustumplanes[frustumtop] = r3 * hi.y - r1;
    frustumplanes[frustumnear] = r3 + r2;
    for(vec4f &p : frustumplanes)
    {
        float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // Unit normals make the plane distances world units, which the tests compare with radii,
        // cube sizes and the fog distance.
        if(len > 0) p = p * (1 / len);
        if(reflectz >= 0)
        {
            // The offset needs the old `p.z`, so it comes before the sign change. The plane z >=
            // 10 mirrored at 50 gets w = -10 + 100 = 90 and normal z -1, which is z <= 90.
            p.w += 2 * reflectz * p.z;
            p.z = -p.z;
        }
    }
    fogdistance = float(fog);
    calcfrustumextents();
}

void savefrustumplanes() { for(int p = 0; p < frustumplanecount; p++) savedplanes[p] = frustumplanes[p]; }

void restorefrustumplanes()
{
    for(int p = 0; p < frustumplanecount; p++) frustumplanes[p] = savedplanes[p];
    // The extents aren't saved with the planes, so they are derived again. `fogdistance` is left
    // as it is.
    calcfrustumextents();
}

int isvisiblesphere(float radius, const vec3f &centre)
{
    bool crossing = false;
    float d = 0;
    for(int p = 0; p < frustumplanecount; p++)
    {
        d = frustumplanes[p].dot3(centre) + frustumplanes[p].w;
        if(d < -radius) return frustumoutside;
        if(d < radius) crossing = true;
    }
    // After the loop `d` is the distance to the last plane, so this relies on the near plane
    // coming last. With fog at 1000 and radius 16, a centre at 1020 is fogged, one at 1010 crosses
    // the fog's edge and one at 980 doesn't touch it.
    if(d - fogdistance > radius) return frustumfogged;
    if(d - fogdistance > -radius) return frustumcrossing;
    return crossing ? frustumcrossing : frustuminside;
}

// True for a sphere outside the view as well as for one deep in fog; callers learn only that
// nothing of it can be seen.
bool isfoggedsphere(float radius, const vec3f &centre)
{
    for(int p = 0; p < frustumnear; p++)
        if(frustumplanes[p].dot3(centre) + frustumplanes[p].w < -radius) return true;
    float d = frustumplanes[frustumnear].dot3(centre) + frustumplanes[frustumnear].w;
    return d < -radius || d > fogdistance + radius;
}

int classifybox(const ivec3 &origin, int size)
{
    bool crossing = false;
    float d = 0;
    for(int p = 0; p < frustumplanecount; p++)
    {
        d = planedistance(p, origin);
        if(outsideplane(p, d, size)) return frustumoutside;
        if(d < -size * frustumnearextent[p]) crossing = true;
    }
    // The corner nearest the viewer must be past the fog distance for the cube to count as fogged;
    // when only the furthest corner is, the cube crosses. As with spheres, `d` must come from the
    // near plane.
    if(d - fogdistance > -size * frustumnearextent[frustumnear]) return frustumfogged;
    if(d - fogdistance > -size * frustumfarextent[frustumnear]) return frustumcrossing;
    return crossing ? frustumcrossing : frustuminside;
}

bool isboxfogged(const ivec3 &origin, int size)
{
    for(int p = 0; p < frustumplanecount; p++)
        if(outsideplane(p, planedistance(p, origin), size)) return true;
    return planedistance(frustumnear, origin) > fogdistance - size * frustumnearextent[frustumnear];
}

bool isboxculled(const ivec3 &origin, int size)
{
    for(int p = 0; p < frustumplanecount; p++)
        if(outsideplane(p, planedistance(p, origin), size)) return true;
    return false;
}

bool cubeinpvshidden(const ivec3 &origin, int size)
{
    return viewcellpvs && pvsboxhidden(origin, origin + ivec3(size, size, size));
}

// ---------------------------------------------------------------------------
// Visible and reflected lists

void clearvisiblebuckets() { memset(buckets, 0, sizeof(buckets)); }

void classifyvertexarrays(const growarray<vertexarray *> &list, bool resetocclusion)
{
    vec3f eye = camerapos();
    for(vertexarray *va : list)
    {
        // Arrays below a culled parent aren't visited, so their stored class is out of date. When
        // the parent comes back, `resetocclusion` makes its children count as having been outside
        // too.
        int prev = resetocclusion ? int(frustumoutside) : int(va->frustumclass);
        va->frustumclass = uchar(classifybox(va->origin, va->size));
        if(va->frustumclass == frustumoutside) continue;
        if(cubeinpvshidden(va->origin, va->size))
        {
            // The added 4 marks an array hidden by the PVS and still keeps its frustum class
            // readable, which `findreflectedarrays` uses.
            va->frustumclass += 4;
            continue;
        }
        float dist = distancetoarray(va, eye);
        va->viewdistance = int(dist);
        // Buckets split the map's side into 64 steps to keep the sorted insertion short. In a map
        // of side 1024 a distance of 100 falls into bucket 6, and distances past the side share
        // the last one.
        int bucket = clampvalue(int(dist * bucketcount / float(maximum(mapsize, 1))), 0, bucketcount - 1);
        vertexarray **link = &buckets[bucket];
        while(*link && (*link)->viewdistance <= va->viewdistance) link = &(*link)->next;
        va->next = *link;
        *link = va;
        // The parent is already linked at this point, and equal distances keep their order of
        // insertion, so a parent precedes a child at the same distance.
        if(va->children.length) classifyvertexarrays(va->children, prev >= frustumoutside);
        // An array coming back into view starts afresh, because an old query result says nothing
        // about the new view. State 0 means it has opaque faces, 1 that it has none, and 2 or more
        // that it is taken as hidden.
        if(prev >= frustumoutside)
        {
            va->occlusionstate = uchar(va->opaqueranges ? 0 : 1);
            va->query = nullptr;
        }
    }
}

void sortvisiblearrays()
{
    visiblevas = nullptr;
    vertexarray **last = &visiblevas;
    for(vertexarray *head : buckets)
    {
        if(!head) continue;
        *last = head;
        while(*last) last = &(*last)->next;
    }
}

void findvisiblearrays(bool cull)
{
    clearvisiblebuckets();
    if(cull)
    {
        calcfrustumplanes(-1, vec2f(-1, -1), vec2f(1, 1));
        classifyvertexarrays(rootvertexarrays, false);
        sortvisiblearrays();
        return;
    }
    // With zero planes and extents and a huge fog distance, every box and sphere test passes: 0 is
    // neither below 0 nor above 1000000. Later culling in the same view therefore removes nothing
    // by frustum or fog.
    for(vec4f &p : frustumplanes) p = vec4f(0, 0, 0, 0);
    memset(frustumfarextent, 0, sizeof(frustumfarextent));
    memset(frustumnearextent, 0, sizeof(frustumnearextent));
    fogdistance = 1000000;
    visiblevas = nullptr;
    for(vertexarray *va : allvertexarrays)
    {
        va->next = visiblevas;
        visiblevas = va;
        va->viewdistance = 0;
        va->frustumclass = frustuminside;
        va->occlusionstate = uchar(va->opaqueranges ? 0 : 1);
        va->query = nullptr;
    }
}

// Only adds to `reflectedvas`, so the list has to be emptied before the outermost call. It must
// follow the classification of the main view, whose classes, distances and occlusion states it
// reads.
void findreflectedarrays(const growarray<vertexarray *> &list, int inherit)
{
    vec3f eye = camerapos();
    for(vertexarray *va : list)
    {
        int cls = va->frustumclass;
        // The main view didn't descend below such a parent, so the child's own class is stale and
        // the parent's replaces it.
        if(inherit >= frustumoutside) va->frustumclass = uchar(cls = inherit);
        if(cls == frustumfogged || cls == frustumfogged + 4 || va->origin.z + va->size <= reflectheight ||
           isboxfogged(va->origin, va->size))
            continue;
        bool add = true;
        if(cls == frustuminside)
        {
            if(va->occlusionstate >= 2) continue;
            add = va->occlusionstate == 0;
        }
        else if(cls == frustuminside + 4) continue;
        else if(cls != frustumcrossing) va->viewdistance = int(distancetoarray(va, eye));
        if(add)
        {
            vertexarray **link = &reflectedvas;
            while(*link && (*link)->viewdistance < va->viewdistance) link = &(*link)->reflectnext;
            va->reflectnext = *link;
            *link = va;
        }
        if(va->children.length) findreflectedarrays(va->children, cls);
    }
}

// ---------------------------------------------------------------------------
// Occlusion queries

bool occlusionquery::isoccluded()
{
    // A negative count means the result hasn't been fetched; once read it is kept, so GL is asked
    // only once per query.
    if(fragments < 0)
    {
        if(!oqwait)
        {
            GLint available = 0;
            glGetQueryObjectiv(id, GL_QUERY_RESULT_AVAILABLE, &available);
            // Without waiting, an unfinished query counts as visible, and the count stays negative
            // so that a later call asks again.
            if(!available) return false;
        }
        GLuint samples = 0;
        glGetQueryObjectuiv(id, GL_QUERY_RESULT, &samples);
        // Capped so that a huge count can't turn negative and look unread.
        fragments = int(minimum(samples, GLuint(INT_MAX)));
    }
    // With `oqfrags` 8, 7 samples count as hidden and 8 as visible. With 0 nothing is ever hidden.
    return uint(fragments) < uint(oqfrags);
}

occlusionquery *newquery(void *owner)
{
    querypool &pool = pools[queryparity];
    if(pool.used == pool.generated)
    {
        // A full pool gives null, and callers have to carry on without a query.
        if(pool.generated >= maxqueries) return nullptr;
        glGenQueries(1, &pool.records[pool.generated].id);
        pool.generated++;
    }
    occlusionquery *q = &pool.records[pool.used++];
    q->owner = owner;
    q->fragments = -1;
    return q;
}

void flipquerypools()
{
    // Swaps 0 and 1. The pool switched to still holds older queries; clearing their owners makes
    // pointers kept elsewhere fail the owner check before the records are handed out again.
    queryparity = (queryparity - 1) & 1;
    querypool &pool = pools[queryparity];
    for(int i = 0; i < pool.used; i++) pool.records[i].owner = nullptr;
    pool.used = 0;
}

void forgetqueryowners()
{
    for(querypool &pool : pools)
        for(int i = 0; i < pool.generated; i++) pool.records[i].owner = nullptr;
}

// Both counts return to 0, so `newquery` generates fresh names instead of using deleted ones.
void deleteallqueries()
{
    for(querypool &pool : pools)
    {
        for(int i = 0; i < pool.generated; i++)
        {
            occlusionquery &q = pool.records[i];
            if(q.id) glDeleteQueries(1, &q.id);
            q.id = 0;
            q.owner = nullptr;
            q.fragments = -1;
        }
        pool.used = pool.generated = 0;
    }
}

int queriesthisframe() { return pools[queryparity].used; }

// ---------------------------------------------------------------------------
// Box queries

void startbbqueries(bool masks)
{
    if(!bbvertexbuffer)
    {
        float corners[8][3];
        for(int i = 0; i < 8; i++)
        {
            // The bits of the corner number are its x, y and z, so corner 6 is (0, 1, 1). The
            // index list below depends on this numbering.
            corners[i][0] = float(i & 1);
            corners[i][1] = float((i >> 1) & 1);
            corners[i][2] = float((i >> 2) & 1);
        }
        glGenBuffers(1, &bbvertexbuffer);
        glBindBuffer(GL_ARRAY_BUFFER, bbvertexbuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if(!bbindexbuffer)
    {
        static const GLushort indices[36] = {6, 2, 0, 6, 0, 4, 7, 5, 1, 7, 1, 3, 5, 4, 0, 5, 0, 1,
                                             2, 6, 7, 2, 7, 3, 0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6};
        glGenBuffers(1, &bbindexbuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bbindexbuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    guarddisableattribs();
    glBindBuffer(GL_ARRAY_BUFFER, bbvertexbuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bbindexbuffer);
    attribpointer(0, 3, GL_FLOAT, 3 * sizeof(float), nullptr, 0);
    enableattrib(0);
    if(!bbqueryshader) bbqueryshader = lookupvalidshader("bbquery");
    if(bbqueryshader) bindshader(bbqueryshader);
    if(masks)
    {
        // With writes off, the boxes are counted against the depth buffer without changing the
        // picture. The matching `stopbbqueries` needs the same choice, since it switches both
        // masks on.
        glDepthMask(GL_FALSE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    }
}

// Valid between `startbbqueries` and `stopbbqueries`, which bind and release the buffers it draws
// from. Beginning and ending the query is the caller's part.
void drawbbquery(const ivec3 &origin, const ivec3 &size)
{
    LOCALPARAMF(bborigin, float(origin.x), float(origin.y), float(origin.z));
    LOCALPARAMF(bbsize, float(size.x), float(size.y), float(size.z));
    glDrawRangeElements(GL_TRIANGLES, 0, 7, 36, GL_UNSIGNED_SHORT, nullptr);
    othertris += 8;
}

void stopbbqueries(bool restoremasks)
{
    disableattrib(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if(restoremasks)
    {
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
}

void deletebbquerybuffers()
{
    if(bbvertexbuffer) glDeleteBuffers(1, &bbvertexbuffer);
    if(bbindexbuffer) glDeleteBuffers(1, &bbindexbuffer);
    bbvertexbuffer = bbindexbuffer = 0;
    // The shader table is rebuilt with the new context.
    bbqueryshader = nullptr;
}

// ---------------------------------------------------------------------------
// Box occlusion against the octree

int octantmask(const ivec3 &origin, int halfsize, const ivec3 &bbmin, const ivec3 &bbmax)
{
    ivec3 mid = origin + ivec3(halfsize, halfsize, halfsize);
    // Each bit stands for one octant, with x in bit 0 of its number, y in bit 1 and z in bit 2.
    // For a split at 64, a box from (10, 70, 10) to (20, 80, 100) keeps both z halves, the upper y
    // and the lower x: 0xFF & 0xCC & 0x55 = 0x44, octants 2 and 6.
    int mask = bbmin.z >= mid.z ? 0xF0 : mid.z < bbmax.z ? 0xFF : 0x0F;
    if(bbmin.y >= mid.y) mask &= 0xCC;
    else if(mid.y >= bbmax.y) mask &= 0x33;
    if(bbmin.x >= mid.x) mask &= 0xAA;
    else if(mid.x >= bbmax.x) mask &= 0x55;
    return mask;
}

namespace
{
    bool hiddenfor(const diza &c, const ivec3 &bbmin, const ivec3 &bbmax)
    {
        const vertexarray *va = c.ext ? c.ext->va : nullptr;
        if(!va) return false;
        if(va->frustumclass >= frustumfogged) return true;
        // The occlusion state covers only the array's own bounds. A box that sticks out of them
        // could still be seen there, so it must lie wholly inside.
        return va->occlusionstate >= 2 && bbmin.x >= va->boundsmin.x && bbmin.y >= va->boundsmin.y &&
               bbmin.z >= va->boundsmin.z && va->boundsmax.x >= bbmax.x && va->boundsmax.y >= bbmax.y &&
               va->boundsmax.z >= bbmax.z;
    }

    bool childrenoccluded(const diza *children, const ivec3 &origin, int childsize, const ivec3 &bbmin, const ivec3 &bbmax)
    {
        int mask = octantmask(origin, childsize, bbmin, bbmax);
        for(int i = 0; i < 8; i++)
        {
            // Only octants the box touches matter, and each must be hidden by itself or through
            // its children; a single open one settles the answer as visible.
            if(!(mask & (1 << i))) continue;
            const diza &c = children[i];
            if(hiddenfor(c, bbmin, bbmax)) continue;
            ivec3 co = origin + ivec3(i & 1, (i >> 1) & 1, (i >> 2) & 1) * childsize;
            if(c.children && childsize > 1 && childrenoccluded(c.children, co, childsize / 2, bbmin, bbmax)) continue;
            return false;
        }
        return true;
    }

    int octantof(const ivec3 &p, int bit) { return ((p.x >> bit) & 1) | (((p.y >> bit) & 1) << 1) | (((p.z >> bit) & 1) << 2); }
}

bool isbboccluded(const ivec3 &bbmin, const ivec3 &bbmax)
{
    if(!worldroot || mapscale <= 0) return false;
    // A bit set here is one where the two corners differ on some axis. The highest such bit gives
    // the octree level at which the box is first split between children.
    int d = (bbmin.x ^ bbmax.x) | (bbmin.y ^ bbmax.y) | (bbmin.z ^ bbmax.z);
    if(d >> mapscale) return false;
    // A box beyond the world's edges has no dizas; its bits would pick some.
    int outside = bbmin.x | bbmin.y | bbmin.z | bbmax.x | bbmax.y | bbmax.z;
    if(outside >> mapscale) return false;
    int s = mapscale - 1;
    if(d & (1 << s)) return childrenoccluded(worldroot, ivec3(0, 0, 0), 1 << s, bbmin, bbmax);
    const diza *c = &worldroot[octantof(bbmin, s)];
    for(;;)
    {
        // Down to that level a single node contains the whole box, so one hidden array on the way
        // is enough.
        if(hiddenfor(*c, bbmin, bbmax)) return true;
        if(!c->children || s <= 0) return false;
        s--;
        if(d & (1 << s))
        {
            // Clears the bits below the current node's size to find its corner. For x from 300 to
            // 330 the highest differing bit is 6, so the mask drops the low 7 bits and gives 256:
            // the node spans 256 to 384 and splits at 320, between the two.
            int keep = ~((2 << s) - 1);
            return childrenoccluded(c->children, ivec3(bbmin.x & keep, bbmin.y & keep, bbmin.z & keep), 1 << s, bbmin, bbmax);
        }
        c = &c->children[octantof(bbmin, s)];
    }
}
