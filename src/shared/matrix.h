// Rotations and transforms: quaternions, dual quaternions and matrices.
//
// Conventions every caller and the GL interface rely on:
// - Matrices are stored as columns. `mat3f` {a, b, c} holds the images of the
//   x, y and z axes, so M v = a v.x + b v.y + c v.z. `mat3x4f` adds the
//   translation column d (bones, tags, skinning). `mat4f` holds four `vec4f`
//   columns in the order OpenGL takes, and is handed to GL as stored.
// - Rotations are right-handed: a positive angle about an axis turns
//   counter-clockwise when the axis points at the viewer.
// - `quatf` is {x, y, z, w} with the scalar part last; `dualquatf` is a real
//   (rotation) and a dual (translation) quaternion, used for skinning.
//
// Member operations named after two operands (`mul(a, b)`) store their result
// in the object they are called on, which may be one of the operands.
// All inline and allocation-free.
#pragma once

#include <cmath>

#include "shared/vec.h"

struct mat3f;

// 2 x 2 and 3 x 3 determinants in double precision; the 3 x 3 one takes its
// rows (a1 a2 a3), (b1 b2 b3), (c1 c2 c3) and expands along the first column.
inline double det2x2(double a, double b, double c, double d) { return a * d - b * c; }
inline double det3x3(double a1, double a2, double a3, double b1, double b2, double b3, double c1, double c2, double c3)
{
    return a1 * det2x2(b2, b3, c2, c3) - b1 * det2x2(a2, a3, c2, c3) + c1 * det2x2(a2, a3, b2, b3);
}

struct quatf
{
    float x, y, z, w;

    constexpr quatf() : x(0), y(0), z(0), w(1) {}
    constexpr quatf(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    // The rotation by `angle` radians about the unit `axis`.
    quatf(const vec3f &axis, float angle)
    {
        float s = std::sin(angle / 2);
        x = axis.x * s; y = axis.y * s; z = axis.z * s; w = std::cos(angle / 2);
    }

    float &operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    bool operator==(const quatf &o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

    quatf operator+(const quatf &o) const { return quatf(x + o.x, y + o.y, z + o.z, w + o.w); }
    quatf operator-(const quatf &o) const { return quatf(x - o.x, y - o.y, z - o.z, w - o.w); }
    quatf operator*(float f) const { return quatf(x * f, y * f, z * f, w * f); }
    quatf operator-() const { return quatf(-x, -y, -z, -w); }
    // Hamilton product: (p * q) rotates by q first, then by p.
    quatf operator*(const quatf &q) const
    {
        return quatf(w * q.x + x * q.w + y * q.z - z * q.y,
                     w * q.y - x * q.z + y * q.w + z * q.x,
                     w * q.z + x * q.y - y * q.x + z * q.w,
                     w * q.w - x * q.x - y * q.y - z * q.z);
    }
    quatf &mul(const quatf &p, const quatf &q) { return *this = p * q; }

    // 4-component dot product.
    float dot(const quatf &o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    float squaredlen() const { return dot(*this); }
    float magnitude() const { return std::sqrt(squaredlen()); }
    quatf &normalize() { float k = 1 / magnitude(); x *= k; y *= k; z *= k; w *= k; return *this; }
    // Negates x, y, z: the inverse of a unit quaternion.
    quatf conjugate() const { return quatf(-x, -y, -z, w); }

    // v + 2 u x (u x v + w v) with u = (x, y, z); q must be unit.
    vec3f rotate(const vec3f &v) const
    {
        vec3f u(x, y, z);
        return v + u.cross(u.cross(v) + v * w) * 2.0f;
    }

    // The unit quaternion of a rotation matrix (trace method, diagonal
    // fallbacks): it turns the x, y, z axes onto the matrix's a, b, c.
    inline quatf &frommat3(const mat3f &m);
    inline quatf &frommat3(const vec3f &a, const vec3f &b, const vec3f &c);
};

struct dualquatf
{
    quatf real, dual;

    // Identity: no rotation, no translation.
    constexpr dualquatf() : real(), dual(0, 0, 0, 0) {}
    constexpr dualquatf(const quatf &real, const quatf &dual) : real(real), dual(dual) {}
    dualquatf(const quatf &q, const vec3f &t) { fromquattrans(q, t); }

    // Rotation q followed by translation t.
    dualquatf &fromquattrans(const quatf &q, const vec3f &t)
    {
        real = q;
        dual = quatf(t.x, t.y, t.z, 0) * q * 0.5f;
        return *this;
    }

    // a then b applied to points: first b, then a.
    dualquatf &mul(const dualquatf &a, const dualquatf &b)
    {
        quatf r = a.real * b.real, d = a.real * b.dual + a.dual * b.real;
        real = r; dual = d;
        return *this;
    }

    // Turns the transform by q after it (about the origin): real becomes
    // q real and dual q dual, so the result stays rigid.
    dualquatf &mulquat(const quatf &q)
    {
        real = q * real;
        dual = q * dual;
        return *this;
    }

    // Inverse of a unit dual quaternion (the correction term absorbs a small
    // loss of unit length).
    dualquatf &invert()
    {
        real = real.conjugate();
        quatf cd = dual.conjugate();
        dual = cd - real * (2 * real.dot(cd));
        return *this;
    }

    // Skin blending: adds e x weight to all eight components, with the weight
    // negated when the real parts lie in opposite hemispheres.
    dualquatf &addweighted(const dualquatf &e, float weight)
    {
        if(real.dot(e.real) < 0) weight = -weight;
        real = real + e.real * weight;
        dual = dual + e.dual * weight;
        return *this;
    }

    // Divides both parts by the real part's length (after blending).
    dualquatf &normalize()
    {
        float k = 1 / real.magnitude();
        real = real * k;
        dual = dual * k;
        return *this;
    }

    // Turns by q before this transform, about the point where `pose` puts the
    // origin; q's axis is taken as it stands, not in the pose's own frame.
    // A bone's pitch passes its bind pose, so the bone bends about its joint
    // around the model's pitch axis whatever the bone's bind orientation.
    dualquatf &premulpose(const quatf &q, const dualquatf &pose)
    {
        quatf t = pose.dual * pose.real.conjugate();
        vec3f p = vec3f(t.x, t.y, t.z) * 2.0f;
        // translate(p) x q x translate(-p) = (q, (p q - q p) / 2)
        quatf pq(p.x, p.y, p.z, 0);
        dualquatf turn(q, (pq * q - q * pq) * 0.5f);
        return mul(*this, turn);
    }

    // Applies the rigid transform to a point (unit real part).
    vec3f transform(const vec3f &p) const
    {
        quatf t = dual * real.conjugate();
        return real.rotate(p) + vec3f(t.x, t.y, t.z) * 2.0f;
    }
};

struct mat3f
{
    vec3f a, b, c;

    constexpr mat3f() : a(1, 0, 0), b(0, 1, 0), c(0, 0, 1) {}
    constexpr mat3f(const vec3f &a, const vec3f &b, const vec3f &c) : a(a), b(b), c(c) {}
    explicit mat3f(const quatf &q) { fromquat(q); }

    vec3f &operator[](int i) { return (&a)[i]; }
    const vec3f &operator[](int i) const { return (&a)[i]; }

    vec3f transform(const vec3f &v) const { return a * v.x + b * v.y + c * v.z; }
    // The transposed (for a rotation: the inverse) applied to v.
    vec3f transposedtransform(const vec3f &v) const { return vec3f(a.dot(v), b.dot(v), c.dot(v)); }
    mat3f &mul(const mat3f &m, const mat3f &n)
    {
        mat3f r(m.transform(n.a), m.transform(n.b), m.transform(n.c));
        return *this = r;
    }
    mat3f &transpose()
    {
        mat3f t(vec3f(a.x, b.x, c.x), vec3f(a.y, b.y, c.y), vec3f(a.z, b.z, c.z));
        return *this = t;
    }
    float trace() const { return a.x + b.y + c.z; }

    // The rotation of q as passed (not normalised first).
    mat3f &fromquat(const quatf &q)
    {
        float x = q.x, y = q.y, z = q.z, w = q.w;
        a = vec3f(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w));
        b = vec3f(2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w));
        c = vec3f(2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y));
        return *this;
    }

    // The right-handed rotation about the unit `axis` with the angle's cosine
    // `ca` and sine `sa` given.
    mat3f &rotationabout(float ca, float sa, const vec3f &axis)
    {
        float x = axis.x, y = axis.y, z = axis.z, t = 1 - ca;
        a = vec3f(x * x * t + ca, x * y * t + z * sa, x * z * t - y * sa);
        b = vec3f(x * y * t - z * sa, y * y * t + ca, y * z * t + x * sa);
        c = vec3f(x * z * t + y * sa, y * z * t - x * sa, z * z * t + ca);
        return *this;
    }
    mat3f &rotationabout(float angle, const vec3f &axis) { return rotationabout(std::cos(angle), std::sin(angle), axis); }

    // Angle (0..pi) and unit axis of this rotation, with its trace supplied by
    // the caller. False when the axis cannot be found (it is then unset).
    bool toangleaxis(float tr, float &angle, vec3f &axis) const
    {
        if(tr > -1)
        {
            if(tr >= 3) { angle = 0; axis = vec3f(0, 0, 1); return true; }
            vec3f v(b.z - c.y, c.x - a.z, a.y - b.x);
            float len2 = v.squaredlen();
            if(len2 <= 1e-16f) return false;
            axis = v / std::sqrt(len2);
            angle = std::acos((tr - 1) / 2);
            return true;
        }
        angle = 3.1415927f;
        if(a.x >= b.y && a.x >= c.z)
        {
            float s = a.x + 1 - b.y - c.z;
            if(s <= 1e-16f) return false;
            float r = std::sqrt(s);
            axis = vec3f(r / 2, b.x / r, c.x / r);
        }
        else if(b.y >= c.z)
        {
            float s = b.y + 1 - a.x - c.z;
            if(s <= 1e-16f) return false;
            float r = std::sqrt(s);
            axis = vec3f(b.x / r, r / 2, c.y / r);
        }
        else
        {
            float s = c.z + 1 - a.x - b.y;
            if(s <= 1e-16f) return false;
            float r = std::sqrt(s);
            axis = vec3f(c.x / r, c.y / r, r / 2);
        }
        return true;
    }
};

inline quatf &quatf::frommat3(const vec3f &a, const vec3f &b, const vec3f &c)
{
    float tr = a.x + b.y + c.z;
    if(tr > 0)
    {
        float r = std::sqrt(tr + 1), k = 0.5f / r;
        w = r / 2;
        x = (b.z - c.y) * k; y = (c.x - a.z) * k; z = (a.y - b.x) * k;
    }
    else if(a.x > b.y && a.x > c.z)
    {
        float r = std::sqrt(a.x - b.y - c.z + 1), k = 0.5f / r;
        x = r / 2;
        y = (b.x + a.y) * k; z = (c.x + a.z) * k; w = (b.z - c.y) * k;
    }
    else if(b.y > c.z)
    {
        float r = std::sqrt(b.y - a.x - c.z + 1), k = 0.5f / r;
        y = r / 2;
        x = (b.x + a.y) * k; z = (b.z + c.y) * k; w = (c.x - a.z) * k;
    }
    else
    {
        float r = std::sqrt(c.z - a.x - b.y + 1), k = 0.5f / r;
        z = r / 2;
        x = (c.x + a.z) * k; y = (b.z + c.y) * k; w = (a.y - b.x) * k;
    }
    return *this;
}

inline quatf &quatf::frommat3(const mat3f &m) { return frommat3(m.a, m.b, m.c); }

// Turns `v` by `angle` radians about the unit `axis` (as `mat3f::rotationabout`).
inline vec3f rotateaboutaxis(const vec3f &v, float angle, const vec3f &axis)
{
    return mat3f().rotationabout(angle, axis).transform(v);
}

struct mat3x4f
{
    vec3f a, b, c, d;

    constexpr mat3x4f() : a(1, 0, 0), b(0, 1, 0), c(0, 0, 1), d(0, 0, 0) {}
    constexpr mat3x4f(const vec3f &a, const vec3f &b, const vec3f &c, const vec3f &d) : a(a), b(b), c(c), d(d) {}
    mat3x4f(const mat3f &rot, const vec3f &trans) : a(rot.a), b(rot.b), c(rot.c), d(trans) {}
    explicit mat3x4f(const dualquatf &dq) { fromdualquat(dq); }

    // A point: rotation plus translation.
    vec3f transform(const vec3f &p) const { return a * p.x + b * p.y + c * p.z + d; }
    // A direction: rotation only.
    vec3f transformnormal(const vec3f &v) const { return a * v.x + b * v.y + c * v.z; }

    // The rigid transform of a dual quaternion, normalised by the squared length
    // of its real part.
    mat3x4f &fromdualquat(const dualquatf &dq)
    {
        const quatf &q = dq.real;
        float x = q.x, y = q.y, z = q.z, w = q.w, n = q.squaredlen();
        a = vec3f(w * w + x * x - y * y - z * z, 2 * (x * y + z * w), 2 * (x * z - y * w)) / n;
        b = vec3f(2 * (x * y - z * w), w * w + y * y - x * x - z * z, 2 * (y * z + x * w)) / n;
        c = vec3f(2 * (x * z + y * w), 2 * (y * z - x * w), w * w + z * z - x * x - y * y) / n;
        quatf t = dq.dual * q.conjugate();
        d = vec3f(t.x, t.y, t.z) * (2 / n);
        return *this;
    }

    // m then n applied to points: first n, then m.
    mat3x4f &mul(const mat3x4f &m, const mat3x4f &n)
    {
        mat3x4f r(m.transformnormal(n.a), m.transformnormal(n.b), m.transformnormal(n.c), m.transform(n.d));
        return *this = r;
    }
    // As `mul` without m's translation.
    mat3x4f &rotatemul(const mat3x4f &m, const mat3x4f &n)
    {
        mat3x4f r(m.transformnormal(n.a), m.transformnormal(n.b), m.transformnormal(n.c), m.transformnormal(n.d));
        return *this = r;
    }
    // inverse(m) x n for an orthonormal m.
    mat3x4f &invertmul(const mat3x4f &m, const mat3x4f &n)
    {
        auto tt = [&m](const vec3f &v) { return vec3f(m.a.dot(v), m.b.dot(v), m.c.dot(v)); };
        mat3x4f r(tt(n.a), tt(n.b), tt(n.c), tt(n.d - m.d));
        return *this = r;
    }
    // Each of the 12 components m + (n - m) t.
    mat3x4f &lerp(const mat3x4f &m, const mat3x4f &n, float t)
    {
        a = m.a.lerp(n.a, t); b = m.b.lerp(n.b, t); c = m.c.lerp(n.c, t); d = m.d.lerp(n.d, t);
        return *this;
    }
    // Moves by v in the matrix's own frame.
    mat3x4f &translate(const vec3f &v) { d += a * v.x + b * v.y + c * v.z; return *this; }
    // Turns the frame by `angle` radians about its own z axis.
    mat3x4f &rotatez(float angle)
    {
        float ca = std::cos(angle), sa = std::sin(angle);
        vec3f na = a * ca + b * sa, nb = b * ca - a * sa;
        a = na; b = nb;
        return *this;
    }
};

struct mat4f
{
    vec4f a, b, c, d;

    constexpr mat4f() : a(1, 0, 0, 0), b(0, 1, 0, 0), c(0, 0, 1, 0), d(0, 0, 0, 1) {}
    constexpr mat4f(const vec4f &a, const vec4f &b, const vec4f &c, const vec4f &d) : a(a), b(b), c(c), d(d) {}
    // The 3 x 3 part from `rot`, translation `trans`, bottom row (0, 0, 0, 1).
    mat4f(const mat3f &rot, const vec3f &trans) : a(rot.a, 0), b(rot.b, 0), c(rot.c, 0), d(trans, 1) {}

    vec4f &operator[](int i) { return (&a)[i]; }
    const vec4f &operator[](int i) const { return (&a)[i]; }
    // The 16 elements column by column, as GL takes them.
    float *data() { return &a.x; }
    const float *data() const { return &a.x; }

    vec4f transform(const vec4f &v) const { return a * v.x + b * v.y + c * v.z + d * v.w; }
    // A point (w = 1).
    vec4f transform(const vec3f &p) const { return a * p.x + b * p.y + c * p.z + d; }

    mat4f &transpose()
    {
        mat4f t(vec4f(a.x, b.x, c.x, d.x), vec4f(a.y, b.y, c.y, d.y), vec4f(a.z, b.z, c.z, d.z), vec4f(a.w, b.w, c.w, d.w));
        return *this = t;
    }

    // m x n in float.
    mat4f &mul(const mat4f &m, const mat4f &n)
    {
        mat4f r(m.transform(n.a), m.transform(n.b), m.transform(n.c), m.transform(n.d));
        return *this = r;
    }
    // m x n with each product column summed in double and stored as float.
    mat4f &muld(const mat4f &m, const mat4f &n)
    {
        mat4f r;
        for(int j = 0; j < 4; j++) for(int i = 0; i < 4; i++)
        {
            double s = 0;
            for(int k = 0; k < 4; k++) s += double(m[k][i]) * double(n[j][k]);
            r[j][i] = float(s);
        }
        return *this = r;
    }
    // Stores projection x modelview into the renderer's `camprojmatrix`.
    static inline void mulcamproj(const mat4f &projection, const mat4f &modelview);

    // Columns 0..2 become this matrix's first three columns combined by r's
    // columns (this x r as a 4 x 4 with no translation); column 3 is kept.
    mat4f &rotatebymat3(const mat4f &m, const mat3f &r)
    {
        vec4f na = m.a * r.a.x + m.b * r.a.y + m.c * r.a.z,
              nb = m.a * r.b.x + m.b * r.b.y + m.c * r.b.z,
              nc = m.a * r.c.x + m.b * r.c.y + m.c * r.c.z;
        a = na; b = nb; c = nc; d = m.d;
        return *this;
    }
    mat4f &rotatebymat3(const mat3f &r) { return rotatebymat3(*this, r); }

    // The orthographic projection of the GL fixed-function call.
    mat4f &ortho(float left, float right, float bottom, float top, float znear, float zfar)
    {
        a = vec4f(2 / (right - left), 0, 0, 0);
        b = vec4f(0, 2 / (top - bottom), 0, 0);
        c = vec4f(0, 0, 2 / (znear - zfar), 0);
        d = vec4f(-(right + left) / (right - left), -(top + bottom) / (top - bottom), (zfar + znear) / (znear - zfar), 1);
        return *this;
    }

    // The symmetric perspective projection for a vertical field of view in
    // degrees; the renderer passes its `nearplane` as znear.
    mat4f &perspective(float fovy, float aspect, float znear, float zfar)
    {
        float ydist = znear * std::tan(fovy * 0.008726646f), xdist = ydist * aspect;
        a = vec4f(2 * znear / (2 * xdist), 0, 0, 0);
        b = vec4f(0, 2 * znear / (2 * ydist), 0, 0);
        c = vec4f(0, 0, (zfar + znear) / (znear - zfar), -1);
        d = vec4f(0, 0, 2 * znear * zfar / (znear - zfar), 0);
        return *this;
    }

    // Clip space onto texture space: x and y from -1..1 to 0..1, z to
    // scale x z + offset (each in units of w).
    mat4f &cliptotexture(float scale, float offset)
    {
        vec4f *columns[4] = {&a, &b, &c, &d};
        for(vec4f *v : columns)
        {
            v->x = (v->x + v->w) / 2;
            v->y = (v->y + v->w) / 2;
            v->z = scale * v->z + offset * v->w;
        }
        return *this;
    }

    // Projection p with its near plane replaced by `plane` (eye space: normal
    // xyz, offset w), for reflections and refractions clipped at the water.
    mat4f &obliqueclip(const mat4f &p, const vec4f &plane)
    {
        auto sgn = [](float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); };
        const float *e = p.data();
        vec4f q((sgn(plane.x) + e[8]) / e[0], (sgn(plane.y) + e[9]) / e[5], -1, (1 + e[10]) / e[14]);
        float scale = 2 / plane.dot(q);
        *this = p;
        a.z = plane.x * scale;
        b.z = plane.y * scale;
        c.z = plane.z * scale + 1;
        d.z = plane.w * scale;
        return *this;
    }

    // Inverse of m by cofactors in double precision. When |determinant| is
    // below 1e-12 returns false and leaves this matrix unchanged.
    bool invert(const mat4f &m)
    {
        double e[4][4];   // e[row][column]
        for(int col = 0; col < 4; col++) for(int row = 0; row < 4; row++) e[row][col] = m[col][row];
        double cof[4][4];
        for(int r = 0; r < 4; r++) for(int k = 0; k < 4; k++)
        {
            double s[9];
            int n = 0;
            for(int rr = 0; rr < 4; rr++) if(rr != r) for(int kk = 0; kk < 4; kk++) if(kk != k) s[n++] = e[rr][kk];
            double minor = det3x3(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]);
            cof[r][k] = (r + k) & 1 ? -minor : minor;
        }
        double det = e[0][0] * cof[0][0] + e[0][1] * cof[0][1] + e[0][2] * cof[0][2] + e[0][3] * cof[0][3];
        if(std::fabs(det) < 1e-12) return false;
        double inv = 1 / det;
        // inverse[row][col] = cofactor[col][row] / det; column j of the result
        // is row j of the cofactors.
        for(int col = 0; col < 4; col++) for(int row = 0; row < 4; row++) (*this)[col][row] = float(cof[col][row] * inv);
        return true;
    }
};

// The renderer's camera matrices, owned and set up by the renderer.
extern mat4f camprojmatrix, invviewmatrix;

inline void mat4f::mulcamproj(const mat4f &projection, const mat4f &modelview)
{
    camprojmatrix.muld(projection, modelview);
}

// A world-space plane (normal, offset) brought into eye space: each component
// is the plane's dot product with one column of `invviewmatrix`.
inline vec4f invmodelviewtransform(const vec4f &v)
{
    return vec4f(v.dot(invviewmatrix.a), v.dot(invviewmatrix.b), v.dot(invviewmatrix.c), v.dot(invviewmatrix.d));
}

// 4 x 4 helpers of the shader parameter writers and model placement; each
// rotation multiplies m on the right, angles in radians.
inline void matrixmul(mat4f &result, const mat4f &a, const mat4f &b) { result.mul(a, b); }
inline void matrixtranslate(mat4f &m, const vec3f &v) { m.d += m.a * v.x + m.b * v.y + m.c * v.z; }
inline void matrixrotatex(mat4f &m, float angle)
{
    float ca = std::cos(angle), sa = std::sin(angle);
    vec4f nb = m.b * ca + m.c * sa, nc = m.c * ca - m.b * sa;
    m.b = nb; m.c = nc;
}
inline void matrixrotatey(mat4f &m, float angle)
{
    float ca = std::cos(angle), sa = std::sin(angle);
    vec4f na = m.a * ca - m.c * sa, nc = m.a * sa + m.c * ca;
    m.a = na; m.c = nc;
}
inline void matrixrotatez(mat4f &m, float angle)
{
    float ca = std::cos(angle), sa = std::sin(angle);
    vec4f na = m.a * ca + m.b * sa, nb = m.b * ca - m.a * sa;
    m.a = na; m.b = nb;
}
