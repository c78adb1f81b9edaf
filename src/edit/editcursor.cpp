// The edit cursor: once a frame the view ray picks the diza and face under
// it, drags and moves reshape the selection, and the cursor face and the
// selection box are drawn.
#include "edit/selection.h"

#include <algorithm>
#include <cmath>

#include "edit/blendbrush.h"
#include "edit/editmode.h"
#include "edit/entedit.h"
#include "effects/matrender.h"
#include "game/players.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "script/script.h"
#include "ui/gui.h"
#include "world/octree.h"
#include "world/raycast.h"

// Turns the view ray into an edit selection once a frame and draws the result. rendereditcursor
// drives it: a selection being moved is slid by movesel, and otherwise pickcursor runs unless
// entities are being dragged. The pick settles the cursor cell, its face and corner first, then
// reshapes cursel from them, and last lets countselcubes measure what cursel covers. Results
// travel in globals that the drawing code below and the edit commands read, so the pick has to
// come before the drawing.
VAR(selectcorners, 0, 0, 1);
VAR(gridlookup, 0, 0, 1);

// Where a drag began: the cursor diza and the hit point in half steps.
static ivec3 dragstartpos(0, 0, 0), dragstartcorner(0, 0, 0);

// Grid and orientation are fixed here for the whole drag, so a later change of gridstep or cursor
// face does not alter its units. A negative cursorcorner.x means there is no picked point to start
// from, and nothing is recorded.
VARF(dragging, 0, 0, 1, {
    if(!dragging || cursorcorner.x < 0) return;
    dragstartpos = cursorpos;
    dragstartcorner = cursorcorner;
    cursel.grid = gridstep;
    cursel.orient = cursorface;
});

namespace
{
    // The grab offset of a selection move, kept from its first frame.
    vec3f movehandle(0, 0, 0);

    vec3f viewerpos()
    {
        const dynent *player = game::dynentbyindex(0);
        return player ? player->pos : vec3f(0, 0, 0);
    }

    bool insideworld(const vec3f &p)
    {
        // The upper bounds are exclusive: a coordinate equal to mapsize already lies past the last
        // cube.
        return p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x < mapsize && p.y < mapsize && p.z < mapsize;
    }

    // The point the pick reached, kept inside the world.
    vec3f cursorhit(const vec3f &o, float dist)
    {
        // Going slightly past the hit puts the point inside the struck cube instead of on its
        // face, where rounding could select the neighbour.
        vec3f w = o + viewdir * (dist + 0.05f);
        if(insideworld(w)) return w;
        // Cuts the distance to the nearest world boundary ahead, skipping axes the ray does not
        // move along, which would divide by zero. With mapsize 1024, o.x 1000 and viewdir.x 1 it
        // is at most 24, and the step back of 0.05 gives x 1023.95.
        for(int i = 0; i < 3; i++)
            if(viewdir[i] != 0) dist = std::min(dist, ((viewdir[i] > 0 ? mapsize : 0) - o[i]) / viewdir[i]);
        w = o + viewdir * (dist - 0.05f);
        if(insideworld(w)) return w;
        for(int i = 0; i < 3; i++) w[i] = clampvalue(o[i], 0.0f, float(mapsize));
        return w;
    }

    // A selection move: the selection slides in the plane of the face the
    // cursor is on, keeping where on it the pointer grabbed it.
    void movesel()
    {
        int axis = cursorface >> 1, side = cursorface & 1;
        // A ray parallel to the face's plane has no single meeting point, and the division below
        // would be by zero.
        if(viewdir[axis] == 0) return;
        vec3f o = viewerpos();
        float plane = cursel.origin[axis] + side * cursel.grid * cursel.size[axis];
        vec3f hit = o + viewdir * ((plane - o[axis]) / viewdir[axis]);
        if(selmoving == 1)
        {
            movehandle = hit - vec3f(cursel.origin);
            // The grab offset is cut to whole grid steps, so the selection jumps as the pointer
            // crosses a grid line. With grid 16, origin 64 and a grab at 90 the offset is 16; a
            // pointer at 95 still gives 64, and one at 96 gives 80.
            for(int i = 0; i < 3; i++) movehandle[i] = std::floor(movehandle[i] / cursel.grid) * cursel.grid;
            selmoving = 2;
        }
        vec3f at = hit - movehandle;
        int r = rowaxis[axis], c = colaxis[axis];
        cursel.origin[r] = int(std::floor(at[r] / cursel.grid)) * cursel.grid;
        cursel.origin[c] = int(std::floor(at[c] / cursel.grid)) * cursel.grid;
    }

    // Counts the leaves that overlap the box from lo up to but not including hi. A leaf only
    // partly inside counts as one. In material, -1 means none found yet and 0 means that several
    // differ.
    struct leafcount
    {
        ivec3 lo, hi;
        int count = 0, material = -1;

        // Here o is the corner of the eight cubes at c, and size is the edge of one of them, not
        // of their parent.
        void walk(const diza *c, const ivec3 &o, int size)
        {
            for(int i = 0; i < 8; i++)
            {
                ivec3 co(o.x + (i & 1 ? size : 0), o.y + (i & 2 ? size : 0), o.z + (i & 4 ? size : 0));
                bool overlaps = true;
                for(int k = 0; k < 3; k++)
                    if(co[k] >= hi[k] || co[k] + size <= lo[k]) overlaps = false;
                if(!overlaps) continue;
                if(c[i].children)
                {
                    if(size > 1) walk(c[i].children, co, size / 2);
                    continue;
                }
                count++;
                int m = c[i].material;
                // Leaves of material 0 are ignored, and a mixed result stays 0: materials 4, 0, 4
                // give 4, while 4, 7, 4 give 0.
                if(m && material) material = material < 0 || material == m ? m : 0;
            }
        }
    };

    // The leaves in the selection and their material; mag is the cursor
    // diza's edge in grid steps.
    void countselcubes(const diza &under, int mag)
    {
        leafcount n;
        n.lo = cursel.origin;
        n.hi = cursel.origin + cursel.size * cursel.grid;
        if(worldroot && mapsize > 1) n.walk(worldroot, ivec3(0, 0, 0), mapsize / 2);
        selcubecount = n.count;
        selmaterial = n.material;
        // A single leaf reports its own material, even 0. If it is larger than the grid step the
        // count turns negative to say that only a part is selected: a cube of edge 64 at gridstep
        // 16 gives -4.
        if(mag >= 1 && selcubecount == 1)
        {
            selmaterial = under.material;
            if(mag > 1) selcubecount = -mag;
        }
    }

    // One pick: the cursor diza, face and corner, and the selection they
    // make. False when an entity is hovered instead.
    void pickcursor(bool hidden)
    {
        vec3f o = viewerpos();
        int mode = rayskipstart;
        if(showmat) mode |= raymaterial;
        if(entediting && !dragging) mode |= rayents | rayentboxes;
        if(passthroughcube == 1) mode |= raynosizestop;
        int entorient = 0, ent = -1;
        float wdist = pickentonray(mode, entorient, ent);
        // A miss becomes a huge distance, so the selection box can still be nearer and cursorhit
        // cuts the ray at the world's boundary.
        if(wdist < 0) wdist = 1e16f;
        bool boxhit = false;
        // An existing selection is solid to the pick: when its box is nearer than the world or an
        // entity, the box gives the cursor face and the entity is dropped.
        if((selactive || dragging) && !passthroughsel && !hmapedit)
        {
            float sdist;
            int face;
            if(rayboxhit(vec3f(cursel.origin), vec3f(cursel.size) * float(cursel.grid), o, viewdir, sdist, face) && sdist >= 0 &&
               sdist < wdist)
            {
                wdist = sdist;
                ent = -1;
                cursorface = face;
                boxhit = true;
            }
        }
        if(entediting && sethoverent(hidden ? -1 : ent, entorient))
        {
            if(!selactive)
            {
                selcubecount = 0;
                selmaterial = -1;
                cursel.size = ivec3(0, 0, 0);
            }
            return;
        }

        vec3f w = cursorhit(o, wdist);
        ivec3 wi(w);
        ivec3 dorigin;
        int dsize;
        const diza &under = findcubeat(wi, 0, dorigin, dsize);
        if(gridlookup && !dragging && !selmoving && !selactive && hmapedit != 1) gridstep = dsize;
        int mag = dsize / gridstep;
        // In a larger cube this finds the grid cell holding the hit: origin 64, edge 64, gridstep
        // 16 and a hit at 100 give 96. Otherwise the cube's origin is rounded down to the grid, 72
        // to 64; the mask needs gridstep to be a power of two.
        for(int i = 0; i < 3; i++)
            cursorcube[i] = gridstep < dsize ? dorigin[i] + gridstep * ((wi[i] - dorigin[i]) / gridstep) : dorigin[i] & ~(gridstep - 1);
        cursorcubesize = gridstep;
        if(!boxhit)
        {
            float t;
            int face;
            if(rayboxhit(vec3f(cursorcube), vec3f(float(gridstep)), o, viewdir, t, face)) cursorface = face;
        }
        cursorpos = cursorcube;
        for(int i = 0; i < 3; i++) cursorcorner[i] = int(w[i] * 2 / gridstep);

        hmapselvalid = false;
        if(hmapedit == 1)
        {
            int axis = hmapface >> 1;
            // The height map face counts only when it looks towards the viewer: a face on the high
            // side needs a negative view direction on its axis.
            if((hmapface & 1) == (viewdir[axis] < 0 ? 1 : 0))
            {
                hmapselvalid = selactive || hmaptextures.empty() || hmaptextures.find(under.texture[hmapface]) >= 0;
                if(hmapselvalid) cursorface = hmapface;
            }
        }

        int d = cursel.orient >> 1, r = rowaxis[d], c = colaxis[d];
        if(dragging)
        {
            // Both end cells are included: from 64 to 112 at grid 16 the size is 48 / 16 + 1 = 4,
            // whichever way the drag went.
            for(int i = 0; i < 3; i++)
            {
                cursel.origin[i] = minimum(dragstartpos[i], cursorpos[i]);
                cursel.size[i] = std::abs(dragstartpos[i] - cursorpos[i]) / cursel.grid + 1;
            }
            int axes[2] = {r, c};
            int *start[2] = {&cursel.facex, &cursel.facey}, *extent[2] = {&cursel.facexsize, &cursel.faceysize};
            for(int k = 0; k < 2; k++)
            {
                int a = cursorcorner[axes[k]], b = dragstartcorner[axes[k]];
                // Half steps 9 and 12 give start 1 and extent 4 with selectcorners on. With it off
                // they round down to 8 and 12, giving start 0 and extent 6, which is three whole
                // cells.
                if(selectcorners)
                {
                    *extent[k] = std::abs(a - b) + 1;
                    *start[k] = minimum(a, b) & 1;
                }
                else
                {
                    a &= ~1;
                    b &= ~1;
                    *extent[k] = std::abs(a - b) + 2;
                    *start[k] = 0;
                }
            }
            selactive = true;
        }
        else if(!selactive)
        {
            cursel.origin = cursorcube;
            cursel.size = ivec3(1, 1, 1);
            cursel.facex = cursel.facey = 0;
            cursel.facexsize = cursel.faceysize = 2;
            cursel.grid = gridstep;
            cursel.orient = cursorface;
        }
        // The axes are read again because cursel.orient may just have been replaced.
        d = cursel.orient >> 1;
        r = rowaxis[d];
        c = colaxis[d];
        // Each difference is 0 or 1, the half of the cursor cell that was hit, so corner runs from
        // 0 to 3. editfaceop takes it apart again in mode 2.
        cursel.corner = (cursorcorner[r] - cursorcube[r] * 2 / gridstep) + 2 * (cursorcorner[c] - cursorcube[c] * 2 / gridstep);
        countselcubes(under, mag);
    }

    // A line across face orient of the block at every grid step.
    void boxgrid(int orient, vec3f o, const ivec3 &steps, int grid)
    {
        int d = orient >> 1, side = orient & 1, r = rowaxis[d], c = colaxis[d];
        o[d] += side * steps[d] * grid;
        float lr = float(steps[r] * grid), lc = float(steps[c] * grid);
        beginprim(GL_LINES);
        for(int x = 0; x <= steps[r]; x++)
        {
            vec3f a = o;
            a[r] += x * grid;
            vec3f b = a;
            b[c] += lc;
            attribf(a.x, a.y, a.z);
            attribf(b.x, b.y, b.z);
        }
        for(int y = 0; y <= steps[c]; y++)
        {
            vec3f a = o;
            a[c] += y * grid;
            vec3f b = a;
            b[r] += lr;
            attribf(a.x, a.y, a.z);
            attribf(b.x, b.y, b.z);
        }
        extraverts += endimmediate();
    }
}

void setcursorcolour(int r, int g, int b) { glVertexAttrib4f(attribcolor, r / 255.0f, g / 255.0f, b / 255.0f, 1); }

// Face orient of the box o..o + s as a line loop.
void boxface(int orient, vec3f o, const vec3f &s)
{
    int d = orient >> 1, side = orient & 1, r = rowaxis[d], c = colaxis[d];
    o[d] += side * s[d];
    // Moves the outline off the surface, outwards on either side.
    if(outline) o[d] += side ? 0.2f : -0.2f;
    vec3f p[4] = {o, o, o, o};
    p[1][r] += s[r];
    p[2][r] += s[r];
    p[2][c] += s[c];
    p[3][c] += s[c];
    beginprim(GL_LINE_LOOP);
    for(const vec3f &q : p) attribf(q.x, q.y, q.z);
    extraverts += endimmediate();
}

void boxcube(const vec3f &o, const vec3f &s)
{
    for(int n = 0; n < 6; n++) boxface(n, o, s);
}

// Face orient of the box as a band of width w inside its edges.
void boxfaceband(int orient, vec3f o, const vec3f &s, float w)
{
    int d = orient >> 1, side = orient & 1, r = rowaxis[d], c = colaxis[d];
    o[d] += side * s[d];
    // At most half the shorter side, so the inner corners cannot cross over.
    w = std::min(w, std::min(s[r], s[c]) / 2);
    // Outer and inner corners in turn round the face: a strip of four quads.
    vec3f outer[4] = {o, o, o, o}, inner[4];
    outer[1][r] += s[r];
    outer[2][r] += s[r];
    outer[2][c] += s[c];
    outer[3][c] += s[c];
    for(int i = 0; i < 4; i++)
    {
        inner[i] = outer[i];
        inner[i][r] += i == 0 || i == 3 ? w : -w;
        inner[i][c] += i < 2 ? w : -w;
    }
    beginprim(GL_TRIANGLE_STRIP);
    // The fifth round repeats the first pair of corners and closes the band.
    for(int i = 0; i <= 4; i++)
    {
        const vec3f &a = outer[i & 3], &b = inner[i & 3];
        attribf(a.x, a.y, a.z);
        attribf(b.x, b.y, b.z);
    }
    extraverts += endimmediate();
}

void rendereditcursor()
{
    bool hidden = g3d_windowhit(true, false) || blendpaintmode;
    bool hovering = false;
    if(selmoving) movesel();
    else
    {
        // A drag keeps the hovered entity: no pick until it ends.
        if(!dragselectedents()) pickcursor(hidden);
        hovering = hoverent >= 0;
    }

    if(notextureshader) bindshader(notextureshader);
    enablepolygonoffset(GL_POLYGON_OFFSET_LINE);
    glEnable(GL_BLEND);
    // Colours are added to the picture, so the values passed to setcursorcolour act as brightness
    // and a dark one shows faintly.
    glBlendFunc(GL_ONE, GL_ONE);
    defvertex();
    drawentselection();
    if(!selmoving && !hovering && !hidden)
    {
        if(hmapedit == 1) hmapselvalid ? setcursorcolour(0, 255, 0) : setcursorcolour(0, 40, 0);
        else setcursorcolour(120, 120, 120);
        boxface(cursorface, vec3f(cursorcube), vec3f(float(cursorcubesize)));
    }
    if(selactive || selmoving)
    {
        int d = cursel.orient >> 1, r = rowaxis[d], c = colaxis[d];
        setcursorcolour(50, 50, 50);
        boxgrid(cursel.orient, vec3f(cursel.origin), cursel.size, cursel.grid);
        setcursorcolour(200, 0, 0);
        float m = minimum(gridstep / 4.0f, 2.0f);
        boxcube(vec3f(cursel.origin) - vec3f(m / 2, m / 2, m / 2), vec3f(m, m, m));
        setcursorcolour(200, 200, 200);
        // Only the depth of fs survives; both face axes are replaced by the sub-selection in half
        // steps. At gridstep 16, facex 1 with facexsize 2 starts 8 units in and is 16 wide.
        vec3f fo(cursel.origin), fs = vec3f(cursel.size) * float(gridstep);
        fo[r] += cursel.facex * gridstep / 2.0f;
        fo[c] += cursel.facey * gridstep / 2.0f;
        fs[r] = cursel.facexsize * gridstep / 2.0f;
        fs[c] = cursel.faceysize * gridstep / 2.0f;
        boxface(cursel.orient, fo, fs);
        hmapedit ? setcursorcolour(0, 120, 0) : setcursorcolour(0, 0, 120);
        boxcube(vec3f(cursel.origin), vec3f(cursel.size) * float(cursel.grid));
    }
    glDisable(GL_BLEND);
    disablepolygonoffset(GL_POLYGON_OFFSET_LINE);
}

// The count dates from the last pick, as none runs while a selection is moved.
int editselectioncount(const char *&material)
{
    material = nullptr;
    return selcubecount;
}
