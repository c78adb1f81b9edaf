// The start of every selection operation, and marking and committing the
// region it changed.
#include "edit/editop.h"

#include "edit/undo.h"
#include "effects/blobs.h"
#include "effects/materials.h"
#include "game/editing.h"
#include "gl/gl.h"
#include "render/va.h"
#include "shared/runtime.h"
#include "shell/clock.h"
#include "world/entities.h"
#include "world/merge.h"
#include "world/octree.h"
#include "world/raycast.h"

// Carries a selection operation from its start to the rebuilt world. editopstart sends and records
// a local operation before any cube changes, markchanged strips stale render data from the changed
// region through readyregion and raises editchanged, and commitedit clears that flag and rebuilds.
// Changes may be marked several times without a commit and then committed together.
bool editchanged = false;

void editopstart(const editsel &sel, bool local, int op, int a1, int a2, int a3, const vslot *tex)
{
    if(!local) return;
    // The game sends nothing outside cooperative editing.
    game::sendeditop(sel, op, a1, a2, a3, tex);
    recordundo(sel);
}

void readyregion(const ivec3 &bbmin, const ivec3 &bbmax, diza *c, const ivec3 &o, int size)
{
    // Kept across calls so that the progress screen is shown at most once per value of
    // totalmillis, however many merged arrays go.
    static int lastprogress = -1;
    int mask = 0xFF;
    const uchar upper[3] = {0xAA, 0xCC, 0xF0}, lower[3] = {0x55, 0x33, 0x0F};
    for(int k = 0; k < 3; k++)
    {
        // Bit i of mask stands for child i. With o.x 0 and size 64, a box starting at x 64 keeps
        // only children 1, 3, 5 and 7, and one ending at 64 keeps the other four.
        if(bbmin[k] >= o[k] + size) mask &= upper[k];
        else if(bbmax[k] <= o[k] + size) mask &= lower[k];
    }
    for(int i = 0; i < 8; i++)
    {
        if(!(mask & (1 << i))) continue;
        diza &child = c[i];
        ivec3 co(o.x + (i & 1 ? size : 0), o.y + (i & 2 ? size : 0), o.z + (i & 4 ? size : 0));
        if(child.ext)
        {
            if(vertexarray *va = child.ext->va)
            {
                // Read before destroyva, since the array must not be touched afterwards.
                bool merged = va->mergeflags != 0;
                destroyva(va);
                child.ext->va = nullptr;
                if(merged)
                {
                    if(lastprogress != totalmillis)
                    {
                        showprogress(0, "invalidating merged surfaces...");
                        lastprogress = totalmillis;
                    }
                    dropmerges(child);
                }
            }
            if(child.ext)
            {
                if(child.ext->ents) freecubeentlinks(child);
                child.ext->tjoints = -1;
            }
        }
        if(child.children)
        {
            // An edge of 1 cannot be halved, so deeper children are dropped and the cube becomes a
            // solid leaf.
            if(size > 1)
            {
                readyregion(bbmin, bbmax, child.children, co, size / 2);
                continue;
            }
            dropchildren(child);
            solidfaces(child);
        }
        brightencube(child);
    }
}

void markchanged(const blockheader &b, bool commit)
{
    // Returns before editchanged is set, so an empty block causes no commit either.
    if(!b.size.x && !b.size.y && !b.size.z) return;
    if(worldroot)
        readyregion(b.origin - ivec3(1, 1, 1), b.origin + b.size * b.grid + ivec3(1, 1, 1), worldroot, ivec3(0, 0, 0),
                    mapsize / 2);
    editchanged = true;
    if(commit) commitedit(false);
}

void commitedit(bool force)
{
    if(!force && !editchanged) return;
    editchanged = false;
    resetcubeplanecache();
    relinkents();
    // Without a GL context (a server, a headless run) there is nothing to draw
    // the world with.
    if(glversion)
    {
        // The count before building marks where the new arrays start: going from 10 to 13 passes
        // 10 and 3 to setupmaterials.
        int first = vertexarraycount;
        betweenframes = false;
        buildvas();
        betweenframes = true;
        setupmaterials(first, vertexarraycount - first);
        for(vertexarray *va : rootvertexarrays) updatevabb(va);
    }
    geometrystamp = totalmillis;
    resetblobs();
}
