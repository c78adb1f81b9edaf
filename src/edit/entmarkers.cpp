// The markers of entities in edit mode: the primitives (rings, arrows,
// cones, boxes), the type markers and the selection drawing.
#include "edit/entmarkers.h"

#include <algorithm>
#include <cmath>

#include "edit/editmode.h"
#include "edit/entedit.h"
#include "edit/selection.h"
#include "game/life.h"
#include "gl/envmaps.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "shared/vec.h"
#include "world/entities.h"
#include "world/octree.h"

namespace
{
    // A unit vector across u, as the arrow head takes it.
    vec3f acrossof(const vec3f &u)
    {
        // Either choice is at right angles to u, and the test avoids the one that would be zero: u
        // = (0, 0, 1) gives (0, -1, 0) and u = (0, 1, 0) gives (0, 0, 1). A zero u has no such
        // vector, so callers must pass a real direction.
        vec3f side = std::fabs(u.x) > std::fabs(u.z) ? vec3f(-u.y, u.x, 0) : vec3f(0, -u.z, u.y);
        return side.normalize();
    }
}

void drawaxisring(const worldent &e, float radius, int axis)
{
    if(radius <= 0) return;
    // Picks the two coordinates that vary round the ring: axis 0 moves x and y, axis 1 x and z,
    // axis 2 y and z. The third stays at the entity's position.
    int a = axis >= 2 ? 1 : 0, b = axis >= 1 ? 2 : 1;
    defvertex();
    beginprim(GL_LINE_LOOP);
    // 15 steps of 24 degrees end at 336; the line loop itself draws the last piece back to 0.
    for(int i = 0; i < 15; i++)
    {
        const vec2f &sc = sincosdeg[i * 24];
        vec3f p = e.o;
        p[a] += radius * sc.x;
        p[b] += radius * sc.y;
        attribf(p.x, p.y, p.z);
    }
    extraverts += endimmediate();
}

void drawentarrow(const worldent &e, const vec3f &u, float length)
{
    if(length <= 0) return;
    // The head is an eighth of the length but at most 0.5: a length of 2 gives 0.25, and the
    // markers' length of 4 gives exactly 0.5.
    float h = std::min(length / 8, 0.5f);
    vec3f tip = e.o + u * length, base = e.o + u * (length - h);
    defvertex();
    beginprim(GL_LINES);
    attribf(e.o.x, e.o.y, e.o.z);
    attribf(tip.x, tip.y, tip.z);
    extraverts += endimmediate();
    vec3f side = acrossof(u) * h;
    // Four turns of a quarter about u close the fan.
    vec3f up = u.cross(side);
    beginprim(GL_TRIANGLE_FAN);
    attribf(tip.x, tip.y, tip.z);
    for(int i = 0; i <= 4; i++)
    {
        // The fifth rim point must repeat the first to close the fan; the remainder turns 360 into
        // 0, so the index stays within the table.
        const vec2f &sc = sincosdeg[(i * 90) % 360];
        vec3f p = base + side * sc.x + up * sc.y;
        attribf(p.x, p.y, p.z);
    }
    extraverts += endimmediate();
}

void drawentsphere(const worldent &e, float radius)
{
    if(radius <= 0) return;
    for(int k = 0; k < 3; k++) drawaxisring(e, radius, k);
}


void drawspotcone(const worldent &apex, const vec3f &u, float radius, float angle)
{
    if(radius <= 0) return;
    float a = angle * float(M_PI / 180);
    // Centre and spokes come from the same angle, so each rim point lies at distance radius from
    // the apex, not on a plane at that distance. With radius 100 and 30 degrees the centre is 86.6
    // along u and the spokes are 50 long.
    vec3f centre = apex.o + u * (radius * std::cos(a));
    vec3f spoke = acrossof(u) * (radius * std::sin(a)), up = u.cross(spoke);
    vec3f rim[8];
    for(int i = 0; i < 8; i++)
    {
        const vec2f &sc = sincosdeg[i * 45];
        rim[i] = centre + spoke * sc.x + up * sc.y;
    }
    defvertex();
    beginprim(GL_LINES);
    for(const vec3f &p : rim)
    {
        attribf(apex.o.x, apex.o.y, apex.o.z);
        attribf(p.x, p.y, p.z);
    }
    extraverts += endimmediate();
    beginprim(GL_LINE_LOOP);
    for(const vec3f &p : rim) attribf(p.x, p.y, p.z);
    extraverts += endimmediate();
}

void drawentbox(const vec3f &o, const vec3f &s)
{
    // Each edge joins two corners that differ on one axis.
    for(int axis = 0; axis < 3; axis++)
        for(int i = 0; i < 4; i++)
        {
            // The two bits of i pick the corner on the other two axes. For axis 0 and i = 3 the
            // edge starts at o + (0, s.y, s.z) and runs s.x along x.
            vec3f a = o;
            a[(axis + 1) % 3] += i & 1 ? s[(axis + 1) % 3] : 0;
            a[(axis + 2) % 3] += i & 2 ? s[(axis + 2) % 3] : 0;
            vec3f b = a;
            b[axis] += s[axis];
            attribf(a.x, a.y, a.z);
            attribf(b.x, b.y, b.z);
        }
}

// ---------------------------------------------------------------------------
// The markers of the selected and hovered entities

namespace
{
    void markercolour(bool colour, float r, float g, float b)
    {
        // Without colour the attribute is left as the caller set it, which keeps the hidden pass
        // grey for each type.
        if(colour) glVertexAttrib4f(attribcolor, r, g, b, 1);
    }
}

void drawentmarker(const worldent &e, bool colour)
{
    switch(e.type)
    {
        case entlight:
            // The sphere takes the light's own colour, scaled from 0..255 to 0..1. A light whose
            // first attribute is 0 shows no rings, because drawaxisring skips that radius.
            markercolour(colour, e.attr2 / 255.0f, e.attr3 / 255.0f, e.attr4 / 255.0f);
            drawentsphere(e, e.attr1);
            break;
        case entmapmodel:
        case entplayerstart:
        {
            markercolour(colour, 0, 1, 1);
            game::drawentedithelpers(e);
            const vec2f &sc = sincosdeg[sincosindex(e.attr1)];
            // The arrow lies flat, a quarter turn on from the table's direction: an entry of (1,
            // 0) points it along +y.
            drawentarrow(e, vec3f(-sc.y, sc.x, 0), 4);
            break;
        }
        case entenvmap:
            markercolour(colour, 0, 1, 1);
            // An attribute of 0 means the default radius; a negative one is clamped to 0 and so
            // draws nothing.
            drawentsphere(e, e.attr1 ? clampvalue(int(e.attr1), 0, 10000) : envmapradius);
            break;
        case entsound:
            markercolour(colour, 0, 1, 1);
            drawentsphere(e, e.attr2);
            break;
        case entspotlight:
        {
            // The cone belongs to the attached light: its apex is the light and its axis runs
            // through the spotlight entity. Without a light there is nothing to aim from.
            const worldent *light = e.attached;
            if(!light) break;
            vec3f dir = e.o - light->o;
            float dist = dir.magnitude();
            // Two entities at one point give no direction, and the division by dist below would
            // fail.
            if(dist <= 0) break;
            markercolour(colour, 0, 1, 1);
            // A light with no radius of its own gets a cone twice as long as the distance, so that
            // it reaches past the spotlight entity.
            float radius = light->attr1 ? float(light->attr1) : 2 * dist;
            defvertex();
            beginprim(GL_LINES);
            attribf(e.o.x, e.o.y, e.o.z);
            attribf(light->o.x, light->o.y, light->o.z);
            extraverts += endimmediate();
            // Limits of 1 and 89 degrees keep the cone from collapsing into a line or opening into
            // a flat disc.
            drawspotcone(*light, dir / dist, radius, float(clampvalue(int(e.attr1), 1, 89)));
            break;
        }
        case entnone:
        case entparticles: break;
        default:
            markercolour(colour, 0, 1, 1);
            game::drawentedithelpers(e);
            break;
    }
}

void drawentselection()
{
    if(editblocked(true) || !entediting) return;
    bool dragging = entdragstate != 0;
    if(selectedents.length)
    {
        setcursorcolour(0, 40, 0);
        defvertex();
        beginprim(GL_LINES);
        for(int i : selectedents)
        {
            if(!worldents.inrange(i)) continue;
            // Drawing moves focusedent. It ends on the hovered entity if there is one, otherwise
            // on the last selected entity in range.
            focusedent = i;
            vec3f eo, es;
            entbounds(*worldents[i], eo, es);
            drawentbox(eo, es);
        }
        extraverts += endimmediate();
    }
    bool hovered = worldents.inrange(hoverent);
    if(hovered)
    {
        focusedent = hoverent;
        vec3f eo, es;
        entbounds(*worldents[hoverent], eo, es);
        setcursorcolour(0, 40, 0);
        boxcube(eo, es);
        if(dragging && entmovingshadow)
        {
            setcursorcolour(20, 20, 20);
            for(int k = 0; k < 3; k++)
            {
                vec3f o = eo, s = es;
                // Stretches the box over the whole world on axis k only. For a corner at 300 in a
                // world of 1024 the remainder is 300, so the bar starts at 0 and is 1024 long; the
                // three bars cross at the entity.
                o[k] = eo[k] - std::fmod(eo[k], float(mapsize));
                s[k] = o[k] + mapsize;
                boxcube(o, s);
            }
        }
        if(hoverentface >= 0 && hoverentface <= 5)
        {
            setcursorcolour(150, 0, 0);
            boxface(hoverentface, eo, es);
            vec3f cam = curcamera ? curcamera->pos : eo;
            // The band grows with distance and field of view, so its width on screen stays about
            // equal until the clamp acts. With fovy 90, a distance of 40 gives 0.6 and a distance
            // of 100 gives 1.5, cut to 1. Without a camera the distance is 0 and the width 0.1.
            float width = 0.015f * cam.dist(eo) * std::tan(fovy / 2 * float(M_PI / 180));
            boxfaceband(hoverentface, eo, es, clampvalue(width, 0.1f, 1.0f));
        }
    }
    if(!showentradius || (!selectedents.length && !hovered)) return;
    // The hidden parts dimly first, then the visible ones in their colours.
    for(int pass = 0; pass < 2; pass++)
    {
        bool colour = pass == 1;
        // GL_GREATER passes only what lies behind the drawn scene. The order of the passes also
        // matters afterwards, since the second one leaves the depth test at GL_LESS.
        glDepthFunc(colour ? GL_LESS : GL_GREATER);
        if(!colour) glVertexAttrib4f(attribcolor, 0.25f, 0.25f, 0.25f, 1);
        for(int i : selectedents) if(worldents.inrange(i)) drawentmarker(*worldents[i], colour);
        if(hovered) drawentmarker(*worldents[hoverent], colour);
    }
}
