// Vectors: the small value types every subsystem passes around by value.
//
// `vec3f` and `vec4f` are 32-bit float vectors, `ivec3` an int32 vector (octree
// positions and sizes), `vec2f` a float pair. Components can also be indexed
// 0..2 (or 0..3) so loops can walk the axes: axis 0 is x, 1 y, 2 z. The world is
// right-handed with z up.
//
// `sincosdeg` is the shared table of (cosine, sine) of the whole degrees 0..359;
// callers bring their angle into 0..359 first (`sincosindex`).
//
// Everything here is inline, allocation-free and safe on any thread.
#pragma once

#include <cmath>

struct vec2f
{
    float x, y;

    constexpr vec2f() : x(0), y(0) {}
    constexpr vec2f(float x, float y) : x(x), y(y) {}
};

struct ivec3;

struct vec3f
{
    float x, y, z;

    constexpr vec3f() : x(0), y(0), z(0) {}
    constexpr vec3f(float x, float y, float z) : x(x), y(y), z(z) {}
    explicit constexpr vec3f(float v) : x(v), y(v), z(v) {}
    explicit inline vec3f(const ivec3 &v);

    float &operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }

    vec3f operator+(const vec3f &o) const { return vec3f(x + o.x, y + o.y, z + o.z); }
    vec3f operator-(const vec3f &o) const { return vec3f(x - o.x, y - o.y, z - o.z); }
    vec3f operator-() const { return vec3f(-x, -y, -z); }
    vec3f operator*(float f) const { return vec3f(x * f, y * f, z * f); }
    vec3f operator/(float f) const { return vec3f(x / f, y / f, z / f); }
    // Component-wise product.
    vec3f operator*(const vec3f &o) const { return vec3f(x * o.x, y * o.y, z * o.z); }
    vec3f &operator+=(const vec3f &o) { x += o.x; y += o.y; z += o.z; return *this; }
    vec3f &operator-=(const vec3f &o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    vec3f &operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
    vec3f &operator/=(float f) { x /= f; y /= f; z /= f; return *this; }
    bool operator==(const vec3f &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const vec3f &o) const { return !(*this == o); }

    bool iszero() const { return x == 0 && y == 0 && z == 0; }
    float dot(const vec3f &o) const { return x * o.x + y * o.y + z * o.z; }
    float squaredlen() const { return dot(*this); }
    float magnitude() const { return std::sqrt(squaredlen()); }
    float dist(const vec3f &o) const { return (*this - o).magnitude(); }
    float squareddist(const vec3f &o) const { return (*this - o).squaredlen(); }
    vec3f cross(const vec3f &o) const { return vec3f(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
    // Scales to unit length in place; a zero vector becomes NaN, so callers that
    // may hold one test `iszero` first.
    vec3f &normalize() { return *this *= 1.0f / magnitude(); }
    vec3f normalized() const { vec3f v = *this; return v.normalize(); }
    vec3f lerp(const vec3f &to, float t) const { return *this + (to - *this) * t; }
    vec3f minimize(const vec3f &o) const { return vec3f(std::fmin(x, o.x), std::fmin(y, o.y), std::fmin(z, o.z)); }
    vec3f maximize(const vec3f &o) const { return vec3f(std::fmax(x, o.x), std::fmax(y, o.y), std::fmax(z, o.z)); }
};

inline vec3f operator*(float f, const vec3f &v) { return v * f; }
// No component is infinite or NaN: what a file or a step gave is usable.
inline bool allfinite(const vec3f &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct vec4f
{
    float x, y, z, w;

    constexpr vec4f() : x(0), y(0), z(0), w(0) {}
    constexpr vec4f(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    constexpr vec4f(const vec3f &v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}

    float &operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    vec3f xyz() const { return vec3f(x, y, z); }

    vec4f operator+(const vec4f &o) const { return vec4f(x + o.x, y + o.y, z + o.z, w + o.w); }
    vec4f operator-(const vec4f &o) const { return vec4f(x - o.x, y - o.y, z - o.z, w - o.w); }
    vec4f operator-() const { return vec4f(-x, -y, -z, -w); }
    vec4f operator*(float f) const { return vec4f(x * f, y * f, z * f, w * f); }
    vec4f &operator+=(const vec4f &o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
    vec4f &operator-=(const vec4f &o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
    vec4f &operator*=(float f) { x *= f; y *= f; z *= f; w *= f; return *this; }
    bool operator==(const vec4f &o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const vec4f &o) const { return !(*this == o); }

    float dot(const vec4f &o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    // Plane use: xyz is the normal, w the offset; a point is in front when this is > 0.
    float dist(const vec3f &p) const { return x * p.x + y * p.y + z * p.z + w; }
    float dot3(const vec3f &o) const { return x * o.x + y * o.y + z * o.z; }
    float magnitude() const { return std::sqrt(dot(*this)); }
    vec4f lerp(const vec4f &to, float t) const { return *this + (to - *this) * t; }
};

struct ivec3
{
    int x, y, z;

    constexpr ivec3() : x(0), y(0), z(0) {}
    constexpr ivec3(int x, int y, int z) : x(x), y(y), z(z) {}
    // Truncates toward zero.
    explicit ivec3(const vec3f &v) : x(int(v.x)), y(int(v.y)), z(int(v.z)) {}
    // Origin of child i (bit 0 x, bit 1 y, bit 2 z) of an octree cube at `o`
    // whose children have size `size`.
    constexpr ivec3(int i, const ivec3 &o, int size)
        : x(o.x + ((i & 1) ? size : 0)), y(o.y + ((i & 2) ? size : 0)), z(o.z + ((i & 4) ? size : 0)) {}

    int &operator[](int i) { return (&x)[i]; }
    int operator[](int i) const { return (&x)[i]; }

    ivec3 operator+(const ivec3 &o) const { return ivec3(x + o.x, y + o.y, z + o.z); }
    ivec3 operator-(const ivec3 &o) const { return ivec3(x - o.x, y - o.y, z - o.z); }
    ivec3 operator-() const { return ivec3(-x, -y, -z); }
    ivec3 operator*(int f) const { return ivec3(x * f, y * f, z * f); }
    ivec3 operator/(int f) const { return ivec3(x / f, y / f, z / f); }
    ivec3 operator<<(int s) const { return ivec3(x << s, y << s, z << s); }
    ivec3 operator>>(int s) const { return ivec3(x >> s, y >> s, z >> s); }
    ivec3 operator&(int m) const { return ivec3(x & m, y & m, z & m); }
    ivec3 &operator+=(const ivec3 &o) { x += o.x; y += o.y; z += o.z; return *this; }
    ivec3 &operator-=(const ivec3 &o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    ivec3 &operator*=(int f) { x *= f; y *= f; z *= f; return *this; }
    bool operator==(const ivec3 &o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const ivec3 &o) const { return !(*this == o); }

    bool iszero() const { return x == 0 && y == 0 && z == 0; }
    int dot(const ivec3 &o) const { return x * o.x + y * o.y + z * o.z; }
    ivec3 cross(const ivec3 &o) const { return ivec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
};

inline vec3f::vec3f(const ivec3 &v) : x(float(v.x)), y(float(v.y)), z(float(v.z)) {}

#include "shared/sincostable.h"

// Index into `sincosdeg` of a whole-degree angle of any sign: -1 gives 359 and
// every multiple of 360 gives 0.
inline int sincosindex(int degrees)
{
    int i = degrees % 360;
    return i < 0 ? i + 360 : i;
}
