// 3D math for every subsystem: vectors (shared/vec.h), rotations and matrices
// (shared/matrix.h), and the few geometry tests shared by the renderer,
// physics, editing and lighting.
//
// Planes are `vec4f`: xyz the unit normal, w the offset, so a point p lies in
// front of the plane when normal . p + offset > 0.
// Everything is inline, allocation-free and safe on any thread.
#pragma once

#include <cmath>

#include "shared/matrix.h"
#include "shared/vec.h"

// Distance from p to the box [lo, hi]; 0 inside.
inline float distancetobox(const vec3f &p, const vec3f &lo, const vec3f &hi)
{
    float sq = 0;
    for(int i = 0; i < 3; i++)
    {
        float out = p[i] < lo[i] ? p[i] - lo[i] : (p[i] > hi[i] ? p[i] - hi[i] : 0);
        sq += out * out;
    }
    return std::sqrt(sq);
}
inline float distancetobox(const vec3f &p, const ivec3 &lo, const ivec3 &hi)
{
    return distancetobox(p, vec3f(lo), vec3f(hi));
}

// Ray from `origin` along `dir` against the box at `boxorigin` of extent
// `boxsize`. Tries the axes x, y, z and takes the first whose entry face the
// ray crosses within the box; `dist` is in units of `dir` and may be negative
// when the ray starts past that face; `face` is 2 axis + (dir negative).
inline bool rayboxhit(const vec3f &boxorigin, const vec3f &boxsize, const vec3f &origin, const vec3f &dir, float &dist, int &face)
{
    for(int i = 0; i < 3; i++)
    {
        if(dir[i] == 0) continue;
        float plane = dir[i] < 0 ? boxorigin[i] + boxsize[i] : boxorigin[i];
        float t = (plane - origin[i]) / dir[i];
        bool inside = true;
        for(int k = 1; k <= 2; k++)
        {
            int j = (i + k) % 3;
            float pj = origin[j] + dir[j] * t;
            if(pj < boxorigin[j] || pj > boxorigin[j] + boxsize[j]) { inside = false; break; }
        }
        if(inside)
        {
            dist = t;
            face = 2 * i + (dir[i] < 0 ? 1 : 0);
            return true;
        }
    }
    return false;
}

// Segment s..e against the finite cylinder of radius r between the centres p
// and q of its flat caps. On a hit returns true with `t` the fraction 0..1
// along the segment where it enters (0 when it starts inside).
inline bool segmentcylinderhit(const vec3f &s, const vec3f &e, const vec3f &p, const vec3f &q, float r, float &t)
{
    vec3f d = q - p, m = s - p, n = e - s;
    float md = m.dot(d), nd = n.dot(d), dd = d.dot(d);
    if(md < 0 && md + nd < 0) return false;
    if(md > dd && md + nd > dd) return false;
    float nn = n.dot(n), mn = m.dot(n), a = dd * nn - nd * nd, k = m.dot(m) - r * r, c = dd * k - md * md;
    if(std::fabs(a) < 0.005f)
    {
        // Parallel to the axis: inside the infinite cylinder or a miss.
        if(c > 0) return false;
        if(md < 0) t = -mn / nn;
        else if(md > dd) t = (nd - mn) / nn;
        else t = 0;
        return true;
    }
    if(c > 0)
    {
        float b = dd * mn - nd * md, discr = b * b - a * c;
        if(discr < 0) return false;
        t = (-b - std::sqrt(discr)) / a;
    }
    else t = 0;
    if(md + t * nd < 0)
    {
        // Would enter past the p cap: take the cap instead.
        if(nd <= 0) return false;
        t = -md / nd;
        if(k + t * (2 * mn + t * nn) > 0) return false;
    }
    else if(md + t * nd > dd)
    {
        if(nd >= 0) return false;
        t = (dd - md) / nd;
        if(k + dd - 2 * md + t * (2 * (mn - nd) + t * nn) > 0) return false;
    }
    return t >= 0 && t <= 1;
}

// The plane through a, b, c with normal (b - a) x (c - a) normalised. For
// collinear points the normal is left zero, the offset untouched, and the
// result is false.
inline bool planefrompoints(vec4f &plane, const vec3f &a, const vec3f &b, const vec3f &c)
{
    vec3f n = (b - a).cross(c - a);
    plane.x = n.x; plane.y = n.y; plane.z = n.z;
    float len = n.magnitude();
    if(len == 0) return false;
    n /= len;
    plane.x = n.x; plane.y = n.y; plane.z = n.z;
    plane.w = -n.dot(a);
    return true;
}
