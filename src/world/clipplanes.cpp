// Clip planes of one diza for collision and ray casts, and the corner
// recovery of very old maps whose shapes were face planes.
#include "world/faces.h"

// Adds the planes of the visible triangles of face j.
static void addfaceplanes(const diza &c, int j, int vis, cubeplanes &p)
{
    int bend = facebend(c, j), order = (vis & 4) || bend < 0 ? 1 : 0;
    const vec3f &w0 = p.corners[facecorners[j][order]], &w1 = p.corners[facecorners[j][(order + 1) & 3]],
                &w2 = p.corners[facecorners[j][(order + 2) & 3]], &w3 = p.corners[facecorners[j][(order + 3) & 3]];
    // A triangle that collapsed to a line has no plane; skip it rather than
    // store a plane without a normal.
    if(vis & 1)
    {
        if(planefrompoints(p.planes[p.count], w0, w1, w2)) p.sides[p.count++] = uchar(j);
    }
    if((vis & 2) && (!(vis & 1) || bend != 0))
    {
        if(planefrompoints(p.planes[p.count], w0, w2, w3)) p.sides[p.count++] = uchar(j);
    }
}

void buildclipplanes(const diza &c, const ivec3 &o, int size, cubeplanes &p, bool collide)
{
    vec3f lo(1e16f), hi(-1e16f);
    for(int k = 0; k < 8; k++)
    {
        p.corners[k] = vec3f(cornerpos(c, k)) * (size * 0.125f) + vec3f(o);
        lo = lo.minimize(p.corners[k]);
        hi = hi.maximize(p.corners[k]);
    }
    p.halfsize = (hi - lo) * 0.5f;
    p.centre = lo + p.halfsize;
    p.count = 0;
    p.flatmask = 0;
    if(collide || (c.visible & 0xc0) == 0x40)
    {
        for(int j = 0; j < 6; j++)
        {
            if(!(c.visible & (1 << j))) continue;
            if(flatface(c, j)) p.flatmask |= 1 << j;
            else if(int vis = facevisibleparts(c, j, o, size, matnoclip, matclipfield)) addfaceplanes(c, j, vis, p);
        }
    }
    else if(c.visible & 0x80)
    {
        for(int j = 0; j < 6; j++)
        {
            int vis = facevisibleparts(c, j, o, size, matalpha, matalpha);
            if(!vis) continue;
            if(flatface(c, j)) p.flatmask |= 1 << j;
            else addfaceplanes(c, j, vis, p);
        }
    }
}

void buildshapeplanes(const diza &c, cubeplanes &p)
{
    buildclipplanes(c, ivec3(0, 0, 0), 256, p, false);
    p.count = 0;
    p.flatmask = 0;
    for(int j = 0; j < 6; j++)
    {
        if(flatface(c, j)) p.flatmask |= 1 << j;
        else addfaceplanes(c, j, 3, p);
    }
}

// The plane through three corner points of an old diza; the axis the points
// share takes its value from the diza's edges there (raw keeps the points as
// given).
static vec4f oldfaceplane(const diza &copy, ivec3 p, ivec3 q, ivec3 r, bool raw)
{
    int axis = p.y == q.y && q.y == r.y ? 1 : (p.z == q.z && q.z == r.z ? 2 : 0);
    if(!raw)
    {
        int end = p[axis] / 8;
        for(ivec3 *t : {&p, &q, &r})
            (*t)[axis] = edgeget(copy.edges[4 * axis + (*t)[(axis + 1) % 3] / 8 + 2 * ((*t)[(axis + 2) % 3] / 8)], end);
    }
    vec4f plane;
    planefrompoints(plane, vec3f(p), vec3f(q), vec3f(r));
    return plane;
}

// The point where three planes meet; with parallel planes the undivided
// numerators.
static vec3f intersectplanes(const vec4f &a, const vec4f &b, const vec4f &c)
{
    vec3f na = a.xyz(), nb = b.xyz(), nc = c.xyz();
    vec3f bc = nb.cross(nc), ca = nc.cross(na), ab = na.cross(nb);
    vec3f x = (bc * -a.w) + (ca * -b.w) + (ab * -c.w);
    float det = na.dot(bc);
    return det == 0 ? x : x / det;
}

static vec3f cornerfromplanes(const diza &copy, const ivec3 &p)
{
    ivec3 l(8 - p.x, p.y, p.z), h(p.x, 8 - p.y, p.z), a(p.x, p.y, 8 - p.z);
    vec4f p1 = oldfaceplane(copy, p, l, h, false), p2 = oldfaceplane(copy, p, h, a, false), p3 = oldfaceplane(copy, p, a, l, false);
    if(p1 == p2) p1 = oldfaceplane(copy, p, l, h, true);
    if(p1 == p3) p1 = oldfaceplane(copy, p, l, h, true);
    if(p3 == p2) p2 = oldfaceplane(copy, p, h, a, true);
    vec3f v = intersectplanes(p1, p2, p3);
    for(int k = 0; k < 3; k++) v[k] = clampvalue(v[k], 0.0f, 8.0f);
    return v;
}

void cornersfromplanes(diza &c)
{
    if(isempty(c) || isentirelysolid(c)) return;
    diza copy = c;
    for(int i = 0; i <= 8; i += 8) for(int j = 0; j <= 8; j += 8) for(int k = 0; k <= 8; k += 8)
    {
        vec3f v = cornerfromplanes(copy, ivec3(i, j, k));
        edgeset(c.edges[j / 8 + 2 * (k / 8)], i / 8, int(v.x + 0.49f));
        edgeset(c.edges[4 + 2 * (i / 8) + k / 8], j / 8, int(v.y + 0.49f));
        edgeset(c.edges[8 + i / 8 + 2 * (j / 8)], k / 8, int(v.z + 0.49f));
    }
}
