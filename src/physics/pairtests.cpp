// Pair tests of a moving object against another object or a map model.
#include "physics/shapes.h"

// Decides whether a moving object overlaps another shape and which surface stops it. Round objects
// use closed-form tests that try a side wall first, then the top or bottom; turned boxes use
// mprcollide and take the other shape's face at the contact. Except in the box tests with a
// margin, a wall returns true with collisionnormal written, and an overlap without one returns
// false and raises collisioninside. Nothing here resets these results, so callers clear them or
// compare the count before and after.
vec3f collisionnormal;
int collisioninside = 0;
physobj *collisionhit = nullptr;

// The height rule shared by the two upright tests once the sides gave no
// wall: landing on the other's top or bumping into its bottom. above and
// below are the (negative) overlaps of the two vertical ranges.
static bool verticalwall(physobj &obj, const vec3f &dir, bool otherbelow, float above, float below)
{
    // Players and monsters are stopped only while the overlap is shallow; other kinds at any
    // depth. With height 12 and zmargin 0, feet may be up to 4 units into the top and the head up
    // to 3 into the bottom. A larger zmargin allows less depth.
    float height = obj.eyeheight + obj.headroom;
    if(otherbelow)
    {
        if(dir.iszero() || (dir.z < 0 && (obj.kind >= physmovable || above >= obj.zmargin - height / 3)))
        {
            collisionnormal = vec3f(0, 0, 1);
            return true;
        }
    }
    else if(dir.iszero() || (dir.z > 0 && (obj.kind >= physmovable || below >= obj.zmargin - height / 4)))
    {
        collisionnormal = vec3f(0, 0, -1);
        return true;
    }
    collisioninside++;
    return false;
}

// An elliptic cylinder's reach from its centre towards a direction at the
// given angle from its own axes.
static float ellipsereach(float xr, float yr, float angle)
{
    // This is the ellipse's extent projected on the direction, not the distance to its outline:
    // radii 4 and 2 give 4 at 0 degrees, 2 at 90 and about 3.16 at 45.
    float c = std::cos(angle), s = std::sin(angle);
    return std::sqrt(xr * c * xr * c + yr * s * yr * s);
}

bool collideellipses(physobj &obj, const vec3f &dir, const vec3f &o, const vec3f &c, float yaw, float xr, float yr, float hi, float lo)
{
    float r = yaw * float(M_PI / 180), cs = std::cos(r), sn = std::sin(r);
    vec3f centre(o.x + c.x * cs - c.y * sn, o.y + c.x * sn + c.y * cs, o.z + c.z);
    // Both are negative only when the vertical ranges overlap: feet at 6 and a top at 8 give above
    // = -2.
    float below = (centre.z - lo) - (obj.pos.z + obj.headroom), above = (obj.pos.z - obj.eyeheight) - (centre.z + hi);
    if(below >= 0 || above >= 0) return false;

    float x = centre.x - obj.pos.x, y = centre.y - obj.pos.y, angle = std::atan2(y, x);
    float quarter = float(M_PI / 2), torad = float(M_PI / 180);
    float dist = std::sqrt(x * x + y * y) - ellipsereach(obj.xradius, obj.yradius, angle - (obj.yaw * torad + quarter))
                                          - ellipsereach(xr, yr, angle - (yaw * torad + quarter));
    if(dist >= 0) return false;

    bool otherabove = centre.z > obj.pos.z;
    // All three overlaps are negative, so the greater is the shallower. A dist of -1 against above
    // = -2 makes the side the wall, provided obj moves towards the other's centre. When the
    // centres line up only a zero dir gets in, and the normal stays zero.
    if(dist > (otherabove ? below : above) && (dir.iszero() || x * dir.x + y * dir.y > 0))
    {
        collisionnormal = vec3f(-x, -y, 0);
        if(!collisionnormal.iszero()) collisionnormal.normalize();
        return true;
    }
    return verticalwall(obj, dir, !otherabove, above, below);
}

bool collideellipsebox(physobj &obj, const vec3f &dir, const vec3f &o, const vec3f &c, float yaw, float xr, float yr, float hi, float lo)
{
    float below = (o.z + c.z - lo) - (obj.pos.z + obj.headroom), above = (obj.pos.z - obj.eyeheight) - (o.z + c.z + hi);
    if(below >= 0 || above >= 0) return false;

    // Into the box's own frame.
    float r = yaw * float(M_PI / 180), cs = std::cos(r), sn = std::sin(r);
    vec3f rel = obj.pos - o;
    float px = rel.x * cs + rel.y * sn - c.x, py = -rel.x * sn + rel.y * cs - c.y;
    // The offset from obj's centre to the nearest point of the box. With xr 10, px 12 and radius
    // 4, dx is -2 and dist is -2; a centre within the box gives dist = -radius.
    float dx = clampvalue(px, -xr, xr) - px, dy = clampvalue(py, -yr, yr) - py;
    float dist = std::sqrt(dx * dx + dy * dy) - obj.radius;
    if(dist >= 0) return false;

    bool objabove = obj.pos.z >= o.z + c.z;
    // Both signs are 0 when the centre lies within the box's outline; no side can then be the wall
    // and only the vertical rule applies.
    int sx = px <= -xr ? -1 : (px >= xr ? 1 : 0), sy = py <= -yr ? -1 : (py >= yr ? 1 : 0);
    if(dist > (objabove ? above : below) && (sx || sy))
    {
        float ddx = dir.x * cs + dir.y * sn, ddy = -dir.x * sn + dir.y * cs;
        // The face the centre is farther outside of wins: 2 units past x beats 1 past y, and a tie
        // goes to y. An axis with sign 0 gives a negative value and loses. Unless dir is zero, obj
        // must also move into that face, or the vertical rule decides.
        if(sx * px - xr > sy * py - yr)
        {
            if(dir.iszero() || sx * ddx < -1e-6f)
            {
                collisionnormal = vec3f(sx * cs, sx * sn, 0);
                return true;
            }
        }
        else if(dir.iszero() || sy * ddy < -1e-6f)
        {
            collisionnormal = vec3f(-sy * sn, sy * cs, 0);
            return true;
        }
    }
    return verticalwall(obj, dir, objabove, above, below);
}

// obj's box against another shape; the other shape's face at the contact is
// the wall.
template<class S> static bool shapewall(physobj &obj, const vec3f &dir, const S &other)
{
    vec3f contact;
    if(!mprcollide(objboxshape(obj, 0), other, contact)) return false;
    vec3f wall = other.contactface(contact, dir);
    // The shapes overlap, but no face counts as a wall for this dir.
    if(wall.iszero())
    {
        collisioninside++;
        return false;
    }
    collisionnormal = wall;
    return true;
}

// An overlap without a wall looks the same as no contact here, since collisioninside is not
// raised.
template<class S> static bool shapewallonly(physobj &obj, const vec3f &dir, const S &other)
{
    vec3f contact;
    return mprcollide(objboxshape(obj, 0), other, contact) && !other.contactface(contact, dir).iszero();
}

bool boxhitsbox(physobj &obj, const vec3f &dir, physobj &other) { return shapewall(obj, dir, objboxshape(other, 0)); }
bool boxhitscylinder(physobj &obj, const vec3f &dir, physobj &other) { return shapewall(obj, dir, cylindershape(other, 0)); }
bool boxhitsbox(physobj &obj, const vec3f &dir, physobj &other, float margin) { return shapewallonly(obj, dir, objboxshape(other, margin)); }
bool boxhitscylinder(physobj &obj, const vec3f &dir, physobj &other, float margin) { return shapewallonly(obj, dir, cylindershape(other, margin)); }

bool modelboxhit(physobj &obj, const vec3f &dir, const vec3f &e, const vec3f &c, const vec3f &h, int yaw)
{
    return shapewall(obj, dir, modelboxshape(e, c, h, yaw));
}
bool modelellipsehit(physobj &obj, const vec3f &dir, const vec3f &e, const vec3f &c, const vec3f &h, int yaw)
{
    return shapewall(obj, dir, modelellipseshape(e, c, h, yaw));
}

// The pair is not symmetric: a round obj against a box uses obj.radius, while a box against a
// round object takes the convex test with a cylinder.
bool collidepair(physobj &obj, const vec3f &dir, physobj &other)
{
    switch(obj.collidetype)
    {
        case collideellipse:
        case collidepreciseellipse:
            if(other.collidetype == collideorientedbox)
                return collideellipsebox(obj, dir, other.pos, vec3f(0, 0, 0), other.yaw, other.xradius, other.yradius, other.headroom, other.eyeheight);
            return collideellipses(obj, dir, other.pos, vec3f(0, 0, 0), other.yaw, other.xradius, other.yradius, other.headroom, other.eyeheight);
        case collideorientedbox:
            return other.collidetype == collideorientedbox ? boxhitsbox(obj, dir, other) : boxhitscylinder(obj, dir, other);
        default:
            return false;
    }
}

// The margin lowers only the other's bottom: eyeheight 14 with margin 1 reaches 15 below its
// position. Round objects still write the shared results here, so only the return value means the
// same for both kinds.
bool collidewith(physobj &obj, physobj &other, const vec3f &dir, float margin)
{
    switch(obj.collidetype)
    {
        case collideellipse:
        case collidepreciseellipse:
            if(other.collidetype == collideorientedbox)
                return collideellipsebox(obj, dir, other.pos, vec3f(0, 0, 0), other.yaw, other.xradius, other.yradius, other.headroom, other.eyeheight + margin);
            return collideellipses(obj, dir, other.pos, vec3f(0, 0, 0), other.yaw, other.xradius, other.yradius, other.headroom, other.eyeheight + margin);
        case collideorientedbox:
            return other.collidetype == collideorientedbox ? boxhitsbox(obj, dir, other, margin) : boxhitscylinder(obj, dir, other, margin);
        default:
            return false;
    }
}
