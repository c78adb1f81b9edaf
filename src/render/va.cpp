// Vertex arrays: the shared GL buffers with their use counts, destruction,
// bounds and reading an array's data back.
#include "render/va.h"

#include "effects/grass.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "render/occlusion.h"
#include "render/tjoints.h"
#include "script/script.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/octree.h"

#include <cstdlib>
#include <cstring>

// Packs the vertices and indices of many world arrays into shared GL buffers and deletes a buffer
// when its last array goes. The builder reserves room in a pending buffer, writes there and
// uploads later; only the upload gives the waiting arrays their buffer names and sets the use
// count that destruction counts down. Bounds are worked out bottom-up, from an array's own
// geometry and from the children it has updated first.
growarray<vertexarray *> allvertexarrays, rootvertexarrays;
int worldvertcount = 0, worldtricount = 0, vertexarraycount = 0;
int geometrystamp = 0;
chainedhash<vbouse, int, intkeyhash, intkeyequal> vbouses(1024);

VARF(vbosize, 0, 1 << 14, 1 << 16, rebuildgeometry(false));
VAR(printvbo, 0, 0, 1);

namespace
{
    // Data for the next GL buffer of one kind and the arrays waiting for it.
    struct pendingbuffer
    {
        growarray<uchar> data;
        // An array is listed once per reservation and the list's length becomes the buffer's use
        // count. destroyva gives back one use per kind, so an array may reserve only once per kind
        // between two uploads.
        growarray<vertexarray *> waiting;
        int count = 0;
    };
    pendingbuffer pending[3];
}

uchar *reservepending(vertexarray *va, int kind, int count, int elemsize)
{
    pendingbuffer &p = pending[kind];
    p.count += count;
    p.waiting.add(va);
    int start = p.data.length, bytes = count * elemsize;
    p.data.reserve(start + bytes);
    p.data.length += bytes;
    return &p.data[start];
}

int pendingcount(int kind) { return pending[kind].count; }

bool pendingoverflow(int vertices, int indices, int skyindices)
{
    // Landing exactly on the limit still fits: with vbosize at 65536 the last vertex gets number
    // 65535, the highest a 16-bit index can name. An array larger than vbosize does not fit even
    // empty buffers; the builder reserves for it anyway after uploading, so it ends up with a
    // vertex buffer to itself.
    return pending[pendingvertices].count + vertices > vbosize || pending[pendingindices].count + indices > 0xffff ||
           pending[pendingskyindices].count + skyindices > 0xffff;
}

void uploadpending(int kind)
{
    if(kind < 0)
    {
        for(int k = 0; k < 3; k++) uploadpending(k);
        return;
    }
    pendingbuffer &p = pending[kind];
    if(p.data.empty()) return;
    guarddisableattribs();
    GLenum target = kind == pendingvertices ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, p.data.length, p.data.buf, GL_STATIC_DRAW);
    glBindBuffer(target, 0);
    vbouse &u = vbouses.access(int(name));
    u.uses = p.waiting.length;
    if(printvbo) conprintf(conmsgdebug, "vbo %d: type %d, size %d, %d uses", int(name), kind, p.data.length, u.uses);
    for(vertexarray *va : p.waiting)
    {
        switch(kind)
        {
        case pendingvertices: va->vertexbuffer = name; break;
        case pendingindices: va->indexbuffer = name; break;
        default: va->skyindexbuffer = name; break;
        }
    }
    p.data.shrink(0);
    p.waiting.shrink(0);
    p.count = 0;
}

void releasebuffer(GLuint name)
{
    vbouse *u = vbouses.find(int(name));
    if(!u || u->uses <= 0) return;
    if(--u->uses > 0) return;
    glDeleteBuffers(1, &name);
    vbouses.remove(int(name));
}

void destroyva(vertexarray *va, bool reparent)
{
    if(!va->grassfaces.empty()) dropgrassbatches();
    worldvertcount -= va->vertexcount;
    worldtricount -= va->totaltris();
    vertexarraycount--;
    allvertexarrays.removevalue(va);
    if(!va->parent) rootvertexarrays.removevalue(va);
    if(reparent)
    {
        if(va->parent) va->parent->children.removevalue(va);
        for(vertexarray *child : va->children)
        {
            // When the destroyed array was a root, its children get a null parent but no place in
            // rootvertexarrays; buildvas refills that list from the octree.
            child->parent = va->parent;
            if(child->parent) child->parent->children.add(child);
        }
    }
    // Arrays left out of the pending lists would get a name after they are gone.
    for(pendingbuffer &p : pending) p.waiting.removevalue(va);
    if(va->vertexbuffer) releasebuffer(va->vertexbuffer);
    if(va->indexbuffer) releasebuffer(va->indexbuffer);
    if(va->skyindexbuffer) releasebuffer(va->skyindexbuffer);
    delete[] va->ranges;
    free(va->materials);
    delete va;
}

void clearvas(diza *octet)
{
    for(int i = 0; i < 8; i++)
    {
        diza &c = octet[i];
        if(c.ext)
        {
            // Arrays further down still hold this one's address as their parent until their own
            // turn comes. Without reparenting, destroyva tests that pointer for null but does not
            // follow it.
            if(c.ext->va) destroyva(c.ext->va, false);
            c.ext->va = nullptr;
            c.ext->tjoints = -1;
        }
        if(c.children) clearvas(c.children);
    }
}

static void widenbox(ivec3 &bbmin, ivec3 &bbmax, const ivec3 &lo, const ivec3 &hi)
{
    for(int d = 0; d < 3; d++)
    {
        bbmin[d] = minimum(bbmin[d], lo[d]);
        bbmax[d] = maximum(bbmax[d], hi[d]);
    }
}

void updatevabb(vertexarray *va, bool force)
{
    if(!force && va->boundsmin.x >= 0) return;
    va->boundsmin = va->vertexmin;
    va->boundsmax = va->vertexmax;
    widenbox(va->boundsmin, va->boundsmax, va->materialmin, va->materialmax);
    for(vertexarray *child : va->children)
    {
        updatevabb(child, force);
        widenbox(va->boundsmin, va->boundsmax, child->boundsmin, child->boundsmax);
    }
    for(const cubeentlinks *oe : va->modellinks) widenbox(va->boundsmin, va->boundsmax, oe->bbmin, oe->bbmax);
    for(int d = 0; d < 3; d++)
    {
        // Map models may stick out of the diza, so the box is cut back to it. This also keeps
        // boundsmin.x at or above the origin, which marks the bounds as fresh for the test at the
        // top.
        va->boundsmin[d] = maximum(va->boundsmin[d], va->origin[d]);
        va->boundsmax[d] = minimum(va->boundsmax[d], va->origin[d] + va->size);
    }
    if(!va->skysides) return;
    // Bit 7: the box spans the whole diza on every axis an edge sky face
    // needs, so the sky pass may draw the sky across the diza's sides.
    va->skysides |= 0x80;
    if(!va->edgeskyindices) return;
    for(int d = 0; d < 3; d++)
    {
        // Bits 2d and 2d + 1 stand for the low and high side of axis d. With only bit 0 set, the
        // box must begin at the origin's x and cover y and z completely; one axis that fails
        // clears bit 7.
        bool lo = va->skysides & (1 << (2 * d)), hi = va->skysides & (2 << (2 * d));
        if(!lo && !hi) continue;
        bool spans = !(lo && va->origin[d] < va->boundsmin[d]) && !(hi && va->origin[d] + va->size > va->boundsmax[d]);
        for(int e = 0; e < 3 && spans; e++)
        {
            if(e != d && (va->origin[e] < va->boundsmin[e] || va->origin[e] + va->size > va->boundsmax[e])) spans = false;
        }
        if(!spans)
        {
            va->skysides &= ~0x80;
            return;
        }
    }
}

bool readvertexarray(const vertexarray *va, growarray<ushort> &indices, growarray<worldvertex> &vertices)
{
    if(!va->vertexbuffer || !va->indexbuffer) return false;
    guarddisableattribs();
    int count = va->totaltris() * 3;
    indices.shrink(0);
    indices.reserve(count);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, va->indexbuffer);
    glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(va->indexoffset), GLsizeiptr(count * sizeof(ushort)), indices.buf);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    indices.length = count;
    vertices.shrink(0);
    vertices.reserve(va->vertexcount);
    glBindBuffer(GL_ARRAY_BUFFER, va->vertexbuffer);
    // firstvertex counts vertices, the GL offset bytes: first vertex 100 is read from byte 3200.
    // The indices read above stay in buffer numbering, so subtract firstvertex to index the
    // returned vertices.
    glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(va->firstvertex) * GLintptr(sizeof(worldvertex)),
                       GLsizeiptr(va->vertexcount * sizeof(worldvertex)), vertices.buf);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    vertices.length = va->vertexcount;
    return true;
}

void cleanupva()
{
    if(worldroot) clearvas(worldroot);
    // The visible lists are linked through the arrays just freed, so they are dropped with them.
    visiblevas = reflectedvas = nullptr;
    deleteallqueries();
    deletebbquerybuffers();
    cleanupgrass();
}
