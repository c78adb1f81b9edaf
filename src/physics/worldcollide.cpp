// An object's box against the octree's cubes and the map models linked into
// its nodes.
#include "models/model.h"
#include "physics/shapes.h"
#include "world/entities.h"
#include "world/raycast.h"

namespace
{

// One query: the object, its movement and the integer box being walked.
struct worldquery
{
    physobj &obj;
    const vec3f &dir;
    // Bound on the cosine against unit normals: 0 takes walls the movement heads into at any
    // angle, 0.5 just those met within 60 degrees of head-on, and a negative value also admits
    // some walls being left.
    float cutoff;
    ivec3 lo, hi;
};

// The wall filter shared by sides and planes: a wall counts only when the
// movement runs into it (dot below -cutoff |dir|).
bool runsinto(const worldquery &q, float dot) { return dot < -q.cutoff * q.dir.magnitude(); }

// The object's horizontal half-extents against axis-aligned sides.
void sideextents(const physobj &obj, float &ex, float &ey)
{
    if(obj.collidetype == collideorientedbox)
    {
        // Half-extents of the axis-aligned box that encloses the turned one: at yaw 90 xradius and
        // yradius swap, and at 45 two radii of 4 give about 5.66 on both axes.
        float r = obj.yaw * float(M_PI / 180), c = std::fabs(std::cos(r)), s = std::fabs(std::sin(r));
        ex = c * obj.xradius + s * obj.yradius;
        ey = s * obj.xradius + c * obj.yradius;
    }
    else ex = ey = obj.radius;
}

// The six axis sides of the box [lo, lo + size] masked by mask, in the order
// -x, +x, -y, +y, -z, +z. The normal of the shallowest qualifying side goes
// into collisionnormal and its distance into best; false when some side
// separates the two.
bool testsides(const worldquery &q, const vec3f &lo, const vec3f &size, int mask, float &best)
{
    const physobj &obj = q.obj;
    float ex, ey;
    sideextents(obj, ex, ey);
    float height = obj.eyeheight + obj.headroom;
    const vec3f &p = obj.pos;
    // Signed gaps: positive is clear space, negative is depth. With p.x 10, ex 4 and lo.x 12 the
    // first entry is 12 - 14 = -2, so the object is two units in.
    const float dists[6] = {
        lo.x - (p.x + ex), p.x - ex - (lo.x + size.x),
        lo.y - (p.y + ey), p.y - ey - (lo.y + size.y),
        lo.z - (p.z + obj.headroom), p.z - obj.eyeheight - (lo.z + size.z),
    };
    // Depth limits for moving objects of kinds up to physmovable: a side buried deeper is ignored,
    // so an object already far inside is not stopped by it. With height 15 and zmargin 0 the
    // underside's limit is -3.75 and the top's -5.
    const float margins[6] = {-obj.radius, -obj.radius, -obj.radius, -obj.radius, obj.zmargin - height / 4, obj.zmargin - height / 3};
    bool moving = !q.dir.iszero();
    for(int side = 0; side < 6; side++)
    {
        if(!(mask & (1 << side))) continue;
        float dist = dists[side];
        if(dist > 0) return false;
        // A larger distance is a shallower overlap, and equal ones keep the earlier side. best
        // changes only after the filters below pass, so a rejected side never hides a deeper one
        // that qualifies.
        if(dist <= best) continue;
        vec3f normal(0, 0, 0);
        normal[side >> 1] = side & 1 ? 1.0f : -1.0f;
        if(moving)
        {
            float dot = normal.dot(q.dir);
            if(!runsinto(q, dot)) continue;
            if(obj.kind <= physmovable && dot < 0 && dist < margins[side]) continue;
        }
        collisionnormal = normal;
        best = dist;
    }
    return true;
}

// The object's support point along n: its capsule for the round types, its
// turned box for the oriented box.
vec3f objectsupport(const physobj &obj, const vec3f &n)
{
    if(obj.collidetype == collideorientedbox) return objboxshape(obj, 0).support(n);
    return capsuleshape(obj).support(n);
}

// A plane that reaches past the diza's bounds is dropped when the part of it
// inside the bounds lies out of the object's reach.
bool planeedgeclamp(const physobj &obj, const cubeplanes &planes, const vec4f &plane, const vec3f &p)
{
    vec3f n = plane.xyz(), o = planes.centre, r = planes.halfsize;
    vec3f c(obj.pos.x, obj.pos.y, obj.pos.z + (obj.headroom - obj.eyeheight) / 2);
    for(int a = 0; a < 3; a++)
    {
        int b = (a + 1) % 3, d = (a + 2) % 3;
        // Skips planes parallel to axis a, and those square to it, for which the divisor below
        // would be zero.
        if(n[a] == 0 || (n[b] == 0 && n[d] == 0)) continue;
        if(std::fabs(p[a] - o[a]) <= r[a]) continue;
        // Moves the centre onto the bounds' face that p lies beyond, then slides it within that
        // face onto the plane. q ends as the nearest point to the centre on the line where plane
        // and face meet.
        float e = p[a] > o[a] ? o[a] + r[a] : o[a] - r[a];
        vec3f q = c;
        q[a] = e;
        float k = -(n.dot(q) + plane.w) / (n[b] * n[b] + n[d] * n[d]);
        q[b] += n[b] * k;
        q[d] += n[d] * k;
        if(n[b] * (p[b] - q[b]) + n[d] * (p[d] - q[d]) < 0) continue;
        vec3f toq = q - c;
        // Compares the object's reach towards q with the distance to q, both scaled by that
        // distance: a reach of 4.1 against 5 gives 20.5 < 25, so the plane is dropped.
        if((objectsupport(obj, toq) - c).dot(toq) < toq.dot(toq)) return true;
    }
    return false;
}

bool collidecubesolid(const worldquery &q, const diza &c, const ivec3 &co, int size, bool entirelysolid)
{
    physobj &obj = q.obj;
    int half = size / 2;
    // Cheap bounds come first, then the exact pair test for the two precise types; collideellipse
    // goes straight on to the sides.
    if(std::fabs(obj.pos.x - co.x - half) > half + obj.radius || std::fabs(obj.pos.y - co.y - half) > half + obj.radius ||
       obj.pos.z + obj.headroom < co.z || obj.pos.z - obj.eyeheight > co.z + size)
        return false;
    if(obj.collidetype == collideorientedbox && !mprcollide(cubeboxshape(co, size), objboxshape(obj, 0))) return false;
    if(obj.collidetype == collidepreciseellipse && !mprcollide(cubeboxshape(co, size), capsuleshape(obj))) return false;

    collisionnormal = vec3f(0, 0, 0);
    float best = -1e10f;
    // A truly solid cube offers just the sides in its visible mask, while one made solid by its
    // clip material offers all six.
    if(!testsides(q, vec3f(co), vec3f(float(size)), entirelysolid ? c.visible & 0x3f : 0x3f, best)) return false;
    if(!collisionnormal.iszero()) return true;
    // The object overlaps the cube but no side qualifies, for example because it is moving out.
    // This is counted rather than reported as a hit, so the walk goes on to other cubes.
    collisioninside++;
    return false;
}

bool collidecubeplanes(const worldquery &q, const diza &c, const ivec3 &co, int size)
{
    physobj &obj = q.obj;
    const cubeplanes &planes = cachedcubeplanes(c, co, size, true, 0);
    const vec3f &o = planes.centre, &r = planes.halfsize;
    if(std::fabs(obj.pos.x - o.x) > obj.radius + r.x || std::fabs(obj.pos.y - o.y) > obj.radius + r.y ||
       obj.pos.z + obj.headroom < o.z - r.z || obj.pos.z - obj.eyeheight > o.z + r.z)
        return false;
    if(obj.collidetype == collideorientedbox && !mprcollide(cubeplaneshape(planes), objboxshape(obj, 0))) return false;
    if(obj.collidetype == collidepreciseellipse && !mprcollide(cubeplaneshape(planes), capsuleshape(obj))) return false;

    collisionnormal = vec3f(0, 0, 0);
    float best = -1e10f;
    // Sides and planes compete through the same best: a plane has to be shallower than the chosen
    // side to replace it.
    if(!testsides(q, o - r, r * 2, planes.flatmask, best)) return false;

    float height = obj.eyeheight + obj.headroom;
    bool moving = !q.dir.iszero();
    int candidate = -1;
    for(int i = 0; i < planes.count; i++)
    {
        const vec4f &plane = planes.planes[i];
        vec3f n = plane.xyz(), p;
        // p is the object's point furthest behind the plane; the other branch is the capsule's
        // support along -n written out.
        if(obj.collidetype == collideorientedbox) p = objboxshape(obj, 0).support(-n);
        else
        {
            p = obj.pos;
            p.z += n.z < 0 ? obj.headroom - obj.radius : obj.radius - obj.eyeheight;
            float len = n.magnitude();
            if(len > 0) p -= n * (obj.radius / len);
        }
        float dist = plane.dist(p);
        // collideellipse had no exact pair test above, so a single separating plane settles the
        // miss here.
        if(obj.collidetype == collideellipse && dist >= 0) return false;
        if(dist <= best) continue;
        // Unlike in testsides, best moves before the filters. A shallower plane that is then
        // rejected still discards the deeper candidate, leaving only the side's normal from
        // testsides to fall back on.
        best = dist;
        candidate = -1;
        if(moving)
        {
            if(!runsinto(q, n.dot(q.dir))) continue;
            if(obj.kind <= physmovable)
            {
                float margin;
                // Movement against the plane's vertical part allows a quarter of the height when
                // rising and a third when falling: -3.75 and -5 for height 15 and zmargin 0.
                // Otherwise the limit is the radius, or zero when neither horizontal axis opposes
                // the plane.
                if(q.dir.z * n.z < 0) margin = obj.zmargin - height / (q.dir.z >= 0 ? 4 : 3);
                else if(q.dir.x * n.x >= 0 && q.dir.y * n.y >= 0) margin = 0;
                else margin = -obj.radius;
                if(dist < margin) continue;
            }
        }
        if(planeedgeclamp(obj, planes, plane, p)) continue;
        candidate = i;
    }
    if(candidate >= 0)
    {
        collisionnormal = planes.planes[candidate].xyz();
        return true;
    }
    if(!collisionnormal.iszero()) return true;
    collisioninside++;
    return false;
}

// A leaf: its clip material decides whether it is a block, nothing or its own
// geometry.
bool collideleaf(const worldquery &q, const diza &c, const ivec3 &co, int size)
{
    int kind = q.obj.kind, clip = c.material & matclipfield;
    bool forced = false;
    // matnoclip wins over the geometry, so even a solid cube lets objects through. The other two
    // materials can only add a block: for the kinds they do not force, the cube's own shape still
    // decides.
    if(clip == matnoclip) return false;
    if(clip == matclip) forced = kind <= physmovable || (c.material & matvolume) == matglass;
    else if(clip == matgameclip) forced = kind == physmonster;
    if(!forced && isempty(c)) return false;
    bool solid = isentirelysolid(c);
    if(forced || solid) return collidecubesolid(q, c, co, size, solid);
    return collidecubeplanes(q, c, co, size);
}

bool collidemapmodels(const worldquery &q, const diza &c)
{
    if(!c.ext || !c.ext->ents) return false;
    physobj &obj = q.obj;
    for(int id : c.ext->ents->mapmodels)
    {
        if(!worldents.inrange(id)) continue;
        const worldent &e = *worldents[id];
        // attr2 is the model's index and must be in range before it is loaded; attr1 below is its
        // yaw.
        if(e.flags & entflagnocollide || !mapmodels.inrange(e.attr2)) continue;
        model *m = loadmodel(nullptr, e.attr2);
        if(!m || !m->collide) continue;
        vec3f centre, half;
        float radius = m->collisionbounds(centre, half);
        if(std::fabs(obj.pos.x - (e.o.x + centre.x)) > radius + obj.radius ||
           std::fabs(obj.pos.y - (e.o.y + centre.y)) > radius + obj.radius)
            continue;
        // Only the oriented box takes the exact tests; collidepreciseellipse shares the ellipse
        // tests with the plain type.
        if(obj.collidetype == collideorientedbox)
        {
            if(m->ellipsecollide ? modelellipsehit(obj, q.dir, e.o, centre, half, e.attr1)
                                 : modelboxhit(obj, q.dir, e.o, centre, half, e.attr1))
                return true;
        }
        else if(m->ellipsecollide ? collideellipses(obj, q.dir, e.o, centre, float(e.attr1), half.x, half.y, half.z, half.z)
                                  : collideellipsebox(obj, q.dir, e.o, centre, float(e.attr1), half.x, half.y, half.z, half.z))
            return true;
    }
    return false;
}

bool collidenodes(const worldquery &q, const diza *children, const ivec3 &corner, int size)
{
    // size is the edge of one child, so mid is where the eight children meet. A box with lowmask 7
    // and highmask 1 spans both halves on x alone and visits children 0 and 1.
    ivec3 mid = corner + ivec3(size, size, size);
    int lowmask = 0, highmask = 0;
    for(int a = 0; a < 3; a++)
    {
        if(q.lo[a] < mid[a]) lowmask |= 1 << a;
        if(q.hi[a] > mid[a]) highmask |= 1 << a;
    }
    for(int i = 0; i < 8; i++)
    {
        bool selected = true;
        for(int a = 0; a < 3 && selected; a++) selected = (i >> a) & 1 ? (highmask >> a) & 1 : (lowmask >> a) & 1;
        if(!selected) continue;
        const diza &c = children[i];
        ivec3 co(i, corner, size);
        if(collidemapmodels(q, c)) return true;
        if(c.children ? collidenodes(q, c.children, co, size / 2) : collideleaf(q, c, co, size)) return true;
    }
    return false;
}

} // namespace

bool collideworld(physobj &obj, const vec3f &dir, float cutoff, ivec3 lo, ivec3 hi)
{
    if(obj.collidetype == collidenone || !worldroot) return false;
    worldquery q{obj, dir, cutoff, lo, hi};
    // Bits in which the two corners differ. For 5 and 6 that is 3, with nothing at bit 2 or above,
    // so both lie in the same child of size 4.
    int diff = (lo.x ^ hi.x) | (lo.y ^ hi.y) | (lo.z ^ hi.z);
    int top = maximum(maximum(lo.x, lo.y), maximum(lo.z, maximum(maximum(hi.x, hi.y), hi.z)));
    // A box that crosses the middle of the map or reaches its upper edge has no single child to
    // follow, so the walk starts at the root.
    if(diff >> (mapscale - 1) || top >= mapsize) return collidenodes(q, worldroot, ivec3(0, 0, 0), mapsize / 2);

    // The box stays inside one child: descend while it does.
    int scale = mapscale - 1, size = mapsize / 2;
    const diza *c = &worldroot[octastep(lo, scale)];
    ivec3 co(octastep(lo, scale), ivec3(0, 0, 0), size);
    for(;;)
    {
        // Models can be linked to inner nodes too, so each node passed on the way down is checked
        // before its children.
        if(collidemapmodels(q, *c)) return true;
        if(!c->children) break;
        scale--;
        size /= 2;
        if(diff >> scale) return collidenodes(q, c->children, co, size);
        int i = octastep(lo, scale);
        co = ivec3(i, co, size);
        c = &c->children[i];
    }
    return collideleaf(q, *c, co, size);
}

bool collideobj(physobj &obj, const vec3f &dir, float cutoff, bool withobjects, bool insideobjects)
{
    // These globals carry the result to the caller and collisioninside adds up over the walk, so
    // they must be cleared before it starts.
    collisionnormal = vec3f(0, 0, 0);
    collisioninside = 0;
    collisionhit = nullptr;
    // Rounded outwards for positive coordinates: pos.x 10.5 with radius 4.1 spans 6.4 to 14.6 and
    // gives 6 and 15.
    ivec3 lo(int(obj.pos.x - obj.radius), int(obj.pos.y - obj.radius), int(obj.pos.z - obj.eyeheight)),
          hi(int(obj.pos.x + obj.radius) + 1, int(obj.pos.y + obj.radius) + 1, int(obj.pos.z + obj.headroom) + 1);
    if(collideworld(obj, dir, cutoff, lo, hi)) return true;
    return withobjects && collidedynobjs(obj, dir, insideobjects);
}

// Turns a box's centre by +yaw, the opposite sense to the shapes' axes, and grows halfext to
// enclose the turned box. At yaw 90 a centre of (1, 0) becomes (0, 1) and half-extents (2, 5)
// become (5, 2).
void rotateboxyaw(vec3f &centre, vec3f &halfext, int yaw)
{
    const vec2f &sc = sincosdeg[sincosindex(yaw)];
    float c = sc.x, s = sc.y;
    centre = vec3f(centre.x * c - centre.y * s, centre.x * s + centre.y * c, centre.z);
    halfext = vec3f(std::fabs(halfext.y * s) + std::fabs(halfext.x * c), std::fabs(halfext.x * s) + std::fabs(halfext.y * c), halfext.z);
}
