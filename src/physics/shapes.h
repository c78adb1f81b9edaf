// Collision shapes and the exact pair test on any two of them.
//
// A shape is a convex body given by an interior point (`centre`) and a
// support function (`support`: the point of the shape furthest along a
// direction). `mprcollide` decides whether two shapes intersect by Minkowski
// Portal Refinement on their difference, touching only those two functions;
// the members with a contact point also give a point of the second shape
// near the contact, which that shape's `contactface` turns into a wall normal.
//
// The exact tests' boxes are turned by -yaw: their own x axis runs along
// (cos yaw, -sin yaw, 0) and their own y axis along (sin yaw, cos yaw, 0).
// Shapes hold references to the records they are built from; build them on
// the stack for one test. Nothing here allocates.
#pragma once

#include <cmath>
#include <utility>

#include "physics/physics.h"
#include "world/faces.h"

// The horizontal own axes of a shape turned by -yaw.
struct yawaxes
{
    vec3f x, y;

    yawaxes(float c, float s) : x(c, -s, 0), y(s, c, 0) {}
};
// Axes for an object's yaw in degrees.
inline yawaxes objectaxes(float yaw)
{
    float r = yaw * float(M_PI / 180);
    return yawaxes(std::cos(r), std::sin(r));
}
// Axes for an entity's whole-degree yaw, from the shared table.
inline yawaxes wholedegreeaxes(int yaw)
{
    const vec2f &sc = sincosdeg[sincosindex(yaw)];
    return yawaxes(sc.x, sc.y);
}

inline float signof(float x) { return x > 0 ? 1.0f : (x < 0 ? -1.0f : 0.0f); }

// The rule shared by the box contact faces: a, b, c are the contact's offsets
// from the centre in units of the half-extents on the own x, y and vertical
// axes; the face is the one reached furthest, counted only when d runs into it.
inline vec3f boxface(float a, float b, float c, const yawaxes &ax, const vec3f &d)
{
    float cz = d.z != 0 ? std::fabs(c) : 0;
    float major = a;
    vec3f axis = ax.x;
    if(!(std::fabs(a) > std::fabs(b)))
    {
        major = b;
        axis = ax.y;
    }
    if(std::fabs(major) > cz) return d.dot(axis) * major < 0 ? axis * signof(major) : vec3f(0, 0, 0);
    if(cz > 0) return d.z * c < 0 ? vec3f(0, 0, signof(c)) : vec3f(0, 0, 0);
    return vec3f(0, 0, 0);
}

// An object as a vertical capsule of its radius spanning its box.
struct capsuleshape
{
    const physobj &o;

    explicit capsuleshape(const physobj &o) : o(o) {}
    vec3f centre() const { return vec3f(o.pos.x, o.pos.y, o.pos.z + (o.headroom - o.eyeheight) / 2); }
    vec3f support(const vec3f &n) const
    {
        vec3f p = o.pos;
        p.z += n.z > 0 ? o.headroom - o.radius : o.radius - o.eyeheight;
        float len = n.magnitude();
        if(len > 0) p += n * (o.radius / len);
        return p;
    }
};

// An object as an upright cylinder of its radius, margin units deeper.
struct cylindershape
{
    const physobj &o;
    float margin;

    cylindershape(const physobj &o, float margin) : o(o), margin(margin) {}
    vec3f centre() const { return vec3f(o.pos.x, o.pos.y, o.pos.z + (o.headroom - o.eyeheight - margin) / 2); }
    vec3f support(const vec3f &n) const
    {
        vec3f p = o.pos;
        float len = std::sqrt(n.x * n.x + n.y * n.y);
        if(len > 0)
        {
            p.x += n.x * o.radius / len;
            p.y += n.y * o.radius / len;
        }
        p.z = n.z > 0 ? o.pos.z + o.headroom : o.pos.z - o.eyeheight - margin;
        return p;
    }
    // Compares the contact's height and distance in units of the half height
    // and the radius (cross-multiplied, so a zero radius cannot divide).
    vec3f contactface(const vec3f &point, const vec3f &dir) const
    {
        vec3f v = point - centre(), d = dir.iszero() ? -v : dir;
        float h = o.eyeheight + o.headroom + margin;
        if(d.z != 0 && 4 * v.z * v.z * o.radius * o.radius > (v.x * v.x + v.y * v.y) * h * h)
            return v.z * d.z < 0 ? vec3f(0, 0, signof(v.z)) : vec3f(0, 0, 0);
        if(v.x * d.x + v.y * d.y < 0) return vec3f(v.x, v.y, 0).normalize();
        return vec3f(0, 0, 0);
    }
};

// An object's box turned by -yaw, margin units deeper.
struct objboxshape
{
    const physobj &o;
    float margin;
    yawaxes axes;

    objboxshape(const physobj &o, float margin) : o(o), margin(margin), axes(objectaxes(o.yaw)) {}
    vec3f centre() const { return vec3f(o.pos.x, o.pos.y, o.pos.z + (o.headroom - o.eyeheight - margin) / 2); }
    vec3f support(const vec3f &n) const
    {
        vec3f p = o.pos + axes.x * (n.dot(axes.x) > 0 ? o.xradius : -o.xradius)
                        + axes.y * (n.dot(axes.y) > 0 ? o.yradius : -o.yradius);
        p.z += n.z > 0 ? o.headroom : -(o.eyeheight + margin);
        return p;
    }
    vec3f contactface(const vec3f &point, const vec3f &dir) const
    {
        vec3f v = point - centre(), d = dir.iszero() ? -v : dir;
        return boxface(v.dot(axes.x) / o.xradius, v.dot(axes.y) / o.yradius,
                       2 * v.z / (o.eyeheight + o.headroom + margin), axes, d);
    }
};

// A map model's collision box: entity position, centre offset and
// half-extents in the model's frame, whole-degree yaw.
struct modelboxshape
{
    yawaxes axes;
    vec3f mid, half;

    modelboxshape(const vec3f &e, const vec3f &c, const vec3f &h, int yaw)
        : axes(wholedegreeaxes(yaw)), mid(e + axes.x * c.x + axes.y * c.y + vec3f(0, 0, c.z)), half(h) {}
    vec3f centre() const { return mid; }
    vec3f support(const vec3f &n) const
    {
        return mid + axes.x * (n.dot(axes.x) > 0 ? half.x : -half.x)
                   + axes.y * (n.dot(axes.y) > 0 ? half.y : -half.y)
                   + vec3f(0, 0, n.z > 0 ? half.z : -half.z);
    }
    vec3f contactface(const vec3f &point, const vec3f &dir) const
    {
        vec3f v = point - mid, d = dir.iszero() ? -v : dir;
        return boxface(v.dot(axes.x) / half.x, v.dot(axes.y) / half.y, v.z / half.z, axes, d);
    }
};

// A map model as an upright elliptic cylinder of the box's half-extents.
struct modelellipseshape
{
    yawaxes axes;
    vec3f mid, half;

    modelellipseshape(const vec3f &e, const vec3f &c, const vec3f &h, int yaw)
        : axes(wholedegreeaxes(yaw)), mid(e + axes.x * c.x + axes.y * c.y + vec3f(0, 0, c.z)), half(h) {}
    vec3f centre() const { return mid; }
    // The ellipse point furthest along n: (a hx², b hy²) / |(a hx, b hy)|.
    vec3f support(const vec3f &n) const
    {
        vec3f p = mid + vec3f(0, 0, n.z > 0 ? half.z : -half.z);
        float a = n.dot(axes.x) * half.x, b = n.dot(axes.y) * half.y, len = std::sqrt(a * a + b * b);
        if(len > 0) p += axes.x * (a * half.x / len) + axes.y * (b * half.y / len);
        return p;
    }
    vec3f contactface(const vec3f &point, const vec3f &dir) const
    {
        vec3f v = point - mid, d = dir.iszero() ? -v : dir;
        float a = v.dot(axes.x) / half.x, b = v.dot(axes.y) / half.y, c = v.z / half.z;
        if(c * c > a * a + b * b && d.z != 0) return d.z * c < 0 ? vec3f(0, 0, signof(c)) : vec3f(0, 0, 0);
        if(d.dot(axes.x) * a + d.dot(axes.y) * b < 0)
        {
            vec3f w = axes.x * (a * half.y) + axes.y * (b * half.x);
            if(!w.iszero()) return w.normalize();
        }
        return vec3f(0, 0, 0);
    }
};

// A solid diza: corner and edge length.
struct cubeboxshape
{
    ivec3 co;
    int size;

    cubeboxshape(const ivec3 &co, int size) : co(co), size(size) {}
    vec3f centre() const { return vec3f(co + ivec3(size / 2, size / 2, size / 2)); }
    vec3f support(const vec3f &n) const
    {
        return vec3f(float(n.x > 0 ? co.x + size : co.x), float(n.y > 0 ? co.y + size : co.y), float(n.z > 0 ? co.z + size : co.z));
    }
};

// A deformed diza through its clip record: the corner furthest along n.
struct cubeplaneshape
{
    const cubeplanes &p;

    explicit cubeplaneshape(const cubeplanes &p) : p(p) {}
    vec3f centre() const { return p.centre; }
    vec3f support(const vec3f &n) const
    {
        int best = 0;
        float bestdot = p.corners[0].dot(n);
        for(int i = 1; i < 8; i++)
        {
            float d = p.corners[i].dot(n);
            if(d > bestdot)
            {
                best = i;
                bestdot = d;
            }
        }
        return p.corners[best];
    }
};

// ---------------------------------------------------------------------------
// Minkowski Portal Refinement on B - A.

template<class A, class B> inline vec3f mprsupport(const A &a, const B &b, const vec3f &n, vec3f &bpoint)
{
    bpoint = b.support(n);
    return bpoint - a.support(-n);
}

template<bool withcontact, class A, class B> bool mprtest(const A &a, const B &b, vec3f *contact)
{
    const vec3f bcentre = b.centre();
    vec3f w0 = bcentre - a.centre();
    if(w0.iszero())
    {
        if(!withcontact) return true;
        w0 = vec3f(0, 0, 1e-5f);
    }

    vec3f b1, b2, b3;
    vec3f n = -w0;
    vec3f w1 = mprsupport(a, b, n, b1);
    if(w1.dot(n) <= 0) return false;
    n = w1.cross(w0);
    if(n.iszero())
    {
        if(withcontact) *contact = b1;
        return true;
    }
    vec3f w2 = mprsupport(a, b, n, b2);
    if(w2.dot(n) <= 0) return false;
    n = (w1 - w0).cross(w2 - w0);
    if(n.dot(w0) > 0)
    {
        std::swap(w1, w2);
        std::swap(b1, b2);
        n = -n;
    }

    // Portal discovery: a triangle (w1, w2, w3) that the ray from w0 towards
    // the origin passes through.
    vec3f w3;
    for(int i = 0;; i++)
    {
        if(i >= 100) return false;
        w3 = mprsupport(a, b, n, b3);
        if(w3.dot(n) <= 0) return false;
        if(w1.cross(w3).dot(w0) < 0)
        {
            w2 = w3;
            b2 = b3;
        }
        else if(w3.cross(w2).dot(w0) < 0)
        {
            w1 = w3;
            b1 = b3;
        }
        else break;
        n = (w1 - w0).cross(w2 - w0);
    }

    // Refinement: push the portal out towards the difference's surface.
    bool hit = false;
    for(int replaced = 0;;)
    {
        n = (w2 - w1).cross(w3 - w1);
        float len = n.magnitude();
        if(!(len > 0))
        {
            // A degenerate portal: the ray runs through a sliver of the
            // surface, so the shapes touch. Without a point yet, B's centre
            // stands in for the contact.
            if(withcontact && !hit) *contact = bcentre;
            return true;
        }
        n /= len;
        if(w1.dot(n) >= 0)
        {
            if(!withcontact) return true;
            if(!hit)
            {
                hit = true;
                float k0 = w1.cross(w2).dot(w3), k1 = w3.cross(w2).dot(w0), k2 = w0.cross(w1).dot(w3), k3 = w2.cross(w1).dot(w0);
                float sum = k0 + k1 + k2 + k3;
                if(!(sum > 0))
                {
                    k0 = 0;
                    k1 = w2.cross(w3).dot(n);
                    k2 = w3.cross(w1).dot(n);
                    k3 = w1.cross(w2).dot(n);
                    sum = k1 + k2 + k3;
                }
                *contact = (bcentre * k0 + b1 * k1 + b2 * k2 + b3 * k3) / sum;
            }
        }
        vec3f b4;
        vec3f w4 = mprsupport(a, b, n, b4);
        if(w4.dot(n) <= 0 || (w4 - w3).dot(n) <= 0.001f || replaced > 100) return hit;
        vec3f x = w4.cross(w0);
        if(w1.dot(x) > 0)
        {
            if(w2.dot(x) > 0) { w1 = w4; b1 = b4; }
            else { w3 = w4; b3 = b4; }
        }
        else
        {
            if(w3.dot(x) > 0) { w2 = w4; b2 = b4; }
            else { w1 = w4; b1 = b4; }
        }
        replaced++;
    }
}

// Whether A and B intersect; returns as soon as the origin is found inside.
template<class A, class B> inline bool mprcollide(const A &a, const B &b) { return mprtest<false>(a, b, nullptr); }
// Whether A and B intersect, with a point of B near the contact.
template<class A, class B> inline bool mprcollide(const A &a, const B &b, vec3f &contact) { return mprtest<true>(a, b, &contact); }
