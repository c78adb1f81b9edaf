/*
 * Checks the vector, matrix, quaternion, dual quaternion and intersection code without a GL
 * context. Most tests draw random input from one seeded generator and compare two routes to the
 * same answer, such as a quaternion against a matrix or a computed hit against small steps along
 * the ray. Fixed cases with hand-checked numbers cover exact values, degenerate input and
 * refusals. As the generator is shared, the numbers a test sees depend on which tests ran before
 * it, so the tolerances have to suit the whole input range and not one sequence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "shared/geom.h"

namespace {

const float pi = 3.14159265f;

// The fixed seed makes a run repeatable with the same set and order of tests. Running one test
// alone gives it other numbers than a full run does.
std::mt19937 &rng()
{
    static std::mt19937 gen(12345);
    return gen;
}

float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng()); }

// C++ leaves the order in which the three arguments are evaluated open, so the same seed may fill
// x, y and z differently on another toolchain.
vec3f randomvec(float lo, float hi) { return vec3f(uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)); }

// Draws points in a cube and keeps those inside the unit ball, so no direction is favoured as the
// cube's corners would be. Very short vectors are dropped because dividing by a tiny length
// magnifies rounding.
vec3f randomaxis()
{
    for(;;)
    {
        vec3f v = randomvec(-1, 1);
        float len = v.magnitude();
        if(len > 0.1f && len <= 1) return v / len;
    }
}

void expectnear(const vec3f &a, const vec3f &b, float tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void expectnear(const mat4f &a, const mat4f &b, float tol)
{
    for(int i = 0; i < 16; i++) EXPECT_NEAR(a.data()[i], b.data()[i], tol) << "element " << i;
}

void expectsamerotation(const quatf &a, const quatf &b, float tol)
{
    // q and -q are the same rotation.
    float s = a.dot(b) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, s * b.x, tol);
    EXPECT_NEAR(a.y, s * b.y, tol);
    EXPECT_NEAR(a.z, s * b.z, tol);
    EXPECT_NEAR(a.w, s * b.w, tol);
}

} // namespace

TEST(Geom, SinCosTableMatchesTheWholeDegrees)
{
    for(int i = 0; i < 360; i++)
    {
        double r = i * 3.14159265358979323846 / 180;
        // x holds the cosine and y the sine. The tolerance is about one float rounding step at 1.
        EXPECT_NEAR(sincosdeg[i].x, std::cos(r), 1.2e-7) << i;
        EXPECT_NEAR(sincosdeg[i].y, std::sin(r), 1.2e-7) << i;
    }
    const int quadrants[4][3] = {{0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {270, 0, -1}};
    for(const auto &q : quadrants)
    {
        // Exact equality is wanted at the quarter turns, which is stricter than the loop above: a
        // cosine of 90 degrees that is merely tiny would pass there but fail here.
        EXPECT_EQ(sincosdeg[q[0]].x, float(q[1])) << q[0];
        EXPECT_EQ(sincosdeg[q[0]].y, float(q[2])) << q[0];
    }
    const int indices[][2] = {{-360, 0}, {360, 0}, {720, 0}, {-1, 359}, {359, 359}, {-361, 359}, {45, 45}};
    // Any whole degree wraps into 0 to 359, negative ones too: -361 gives 359, and 720 gives 0.
    for(const auto &c : indices) EXPECT_EQ(sincosindex(c[0]), c[1]) << c[0];
}

TEST(Geom, RotationsAreRightHandedAndAgree)
{
    // +90 degrees about z turns x onto y; about x turns y onto z.
    expectnear(mat3f().rotationabout(pi / 2, vec3f(0, 0, 1)).transform(vec3f(1, 0, 0)), vec3f(0, 1, 0), 1e-6f);
    expectnear(mat3f().rotationabout(pi / 2, vec3f(1, 0, 0)).transform(vec3f(0, 1, 0)), vec3f(0, 0, 1), 1e-6f);
    for(int i = 0; i < 200; i++)
    {
        vec3f axis = randomaxis(), v = randomvec(-10, 10);
        float angle = uniform(-pi, pi);
        quatf q(axis, angle);
        // The matrix result is the reference for the three other routes below: the quaternion
        // itself, the matrix made from it and the direct rotation about an axis.
        vec3f bymatrix = mat3f().rotationabout(angle, axis).transform(v);
        expectnear(q.rotate(v), bymatrix, 2e-5f);
        expectnear(mat3f(q).transform(v), bymatrix, 2e-5f);
        expectnear(rotateaboutaxis(v, angle, axis), bymatrix, 2e-5f);
        // (p q) rotates by q first.
        quatf p(randomaxis(), uniform(-pi, pi));
        expectnear((p * q).rotate(v), p.rotate(q.rotate(v)), 5e-5f);
    }
}

TEST(Geom, QuaternionMatrixRoundTrips)
{
    // The identity must come out exactly, with w at +1 and not at the equally valid -1.
    EXPECT_EQ(quatf().frommat3(mat3f()), quatf(0, 0, 0, 1));
    // Half turns reach each of the diagonal branches (trace -1).
    const vec3f axes[3] = {vec3f(1, 0, 0), vec3f(0, 1, 0), vec3f(0, 0, 1)};
    for(int k = 0; k < 3; k++)
    {
        mat3f m;
        // This overload takes the cosine and sine in place of an angle, so -1 and 0 give an exact
        // half turn. About x the diagonal is 1, -1, -1, and the matching quaternion is the axis
        // with w at 0.
        m.rotationabout(-1, 0, axes[k]);
        quatf q;
        q.frommat3(m);
        expectsamerotation(q, quatf(axes[k].x, axes[k].y, axes[k].z, 0), 1e-6f);
    }
    quatf half;
    half.frommat3(mat3f().rotationabout(-1, 0, vec3f(0, 1, 0)));
    // Compared exactly, sign included, where the loop above accepts either sign.
    EXPECT_EQ(half, quatf(0, 1, 0, 0));

    for(int i = 0; i < 500; i++)
    {
        // Angles near pi exercise the negative-trace branches.
        float angle = i % 2 ? uniform(-pi, pi) : uniform(2.8f, pi);
        // Even rounds use 2.8 to pi. The trace is 1 + 2cos(angle), so 2.8 already gives about
        // -0.88.
        quatf q(randomaxis(), angle), back;
        back.frommat3(mat3f(q));
        expectsamerotation(back, q, 2e-5f);
        EXPECT_NEAR(back.magnitude(), 1, 1e-5f);
    }
}

TEST(Geom, AngleAxisOfRotations)
{
    // Starts at a value that is not the answer, so the check for 0 shows that the call wrote it.
    float angle = -1;
    vec3f axis;
    // The first argument is the matrix trace, 3 for the identity. With no turn every axis would
    // fit, and z is the one reported.
    ASSERT_TRUE(mat3f().toangleaxis(3, angle, axis));
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(axis, vec3f(0, 0, 1));

    for(int i = 0; i < 300; i++)
    {
        vec3f want = randomaxis();
        // The range stays clear of both ends: near 0 the axis fades into rounding, and near pi the
        // axis and its opposite describe almost the same turn. In between, a positive angle fixes
        // the sign of the axis.
        float wantangle = uniform(0.05f, 3.0f);
        mat3f m;
        m.rotationabout(wantangle, want);
        ASSERT_TRUE(m.toangleaxis(m.trace(), angle, axis));
        EXPECT_NEAR(angle, wantangle, 1e-3f);
        expectnear(axis, want, 1e-3f);
    }
    // Half turns go through the diagonal branch; the axis sign is free.
    for(const vec3f &want : {vec3f(1, 0, 0), vec3f(0, 1, 0), vec3f(0, 0, 1), vec3f(0.6f, 0, 0.8f)})
    {
        mat3f m;
        m.rotationabout(-1, 0, want);
        // The trace is passed as exactly -1, not summed from elements that may be rounded, as for
        // the axis (0.6, 0, 0.8).
        ASSERT_TRUE(m.toangleaxis(-1, angle, axis));
        EXPECT_FLOAT_EQ(angle, 3.1415927f);
        EXPECT_NEAR(std::fabs(axis.dot(want)), 1, 1e-5f);
    }
    // A reflection has no rotation axis.
    mat3f mirror(vec3f(1, 0, 0), vec3f(0, 1, 0), vec3f(0, 0, -1));
    // The trace is 1, the same as for a quarter turn, so the trace alone cannot tell them apart.
    // The matrix is symmetric, though, and a quarter turn is not.
    EXPECT_FALSE(mirror.toangleaxis(mirror.trace(), angle, axis));
}

TEST(Geom, DualQuaternionsAreRigidTransforms)
{
    for(int i = 0; i < 200; i++)
    {
        quatf qa(randomaxis(), uniform(-pi, pi)), qb(randomaxis(), uniform(-pi, pi));
        vec3f ta = randomvec(-50, 50), tb = randomvec(-50, 50), p = randomvec(-20, 20);
        dualquatf a(qa, ta), b(qb, tb);

        mat3x4f ma(a);
        // Fixes the order inside one transform: rotate first, then translate. Coordinates can pass
        // 100 here, hence the wider tolerance.
        expectnear(ma.transform(p), qa.rotate(p) + ta, 1e-3f);
        expectnear(a.transform(p), ma.transform(p), 1e-3f);

        dualquatf ab;
        // The product applies b first and then a, the same order as the matrix product it is
        // compared with.
        ab.mul(a, b);
        mat3x4f mab, mb(b);
        mab.mul(ma, mb);
        expectnear(mat3x4f(ab).transform(p), mab.transform(p), 2e-3f);
        expectnear(ab.transform(p), a.transform(b.transform(p)), 2e-3f);

        dualquatf inv = a;
        inv.invert();
        expectnear(inv.transform(a.transform(p)), p, 2e-3f);

        // A scaled real part is normalised away by the matrix conversion.
        dualquatf scaled(a.real * 2, a.dual * 2);
        expectnear(mat3x4f(scaled).transform(p), ma.transform(p), 2e-3f);
    }
}

TEST(Geom, DualQuaternionBlendingAndPoses)
{
    // The same rotation given as -q must not cancel q when blended.
    quatf q(randomaxis(), 1.0f);
    // The sum has to start with all eight numbers at zero, as a default or identity value would be
    // blended in as one more transform.
    dualquatf sum(quatf(0, 0, 0, 0), quatf(0, 0, 0, 0));
    sum.addweighted(dualquatf(q, vec3f(1, 2, 3)), 0.5f);
    // Both halves are negated, which leaves the transform as it was. Added without a sign check,
    // the two equal weights would cancel to zero and normalize would have nothing to work on.
    sum.addweighted(dualquatf(-q, -dualquatf(q, vec3f(1, 2, 3)).dual), 0.5f);
    sum.normalize();
    expectsamerotation(sum.real, q, 1e-5f);
    expectnear(sum.transform(vec3f(0, 0, 0)), vec3f(1, 2, 3), 1e-4f);

    // Turning about a pose keeps the point the pose puts the origin at fixed
    // and turns the rest about it, around the axis as given (not the pose's
    // own orientation of it); the result is still a rigid transform.
    for(int i = 0; i < 50; i++)
    {
        vec3f pivot = randomvec(-10, 10);
        dualquatf pose(quatf(randomaxis(), uniform(-pi, pi)), pivot);
        dualquatf base(quatf(randomaxis(), uniform(-pi, pi)), randomvec(-10, 10)), d = base;
        quatf turn(randomaxis(), uniform(-pi, pi));
        // The turn takes effect before base: a point is first swung around the pivot, then moved
        // by base. For the pivot itself p - pivot is zero, so it ends where base alone puts it.
        d.premulpose(turn, pose);
        expectnear(d.transform(pivot), base.transform(pivot), 1e-3f);
        vec3f p = randomvec(-10, 10);
        expectnear(d.transform(p), base.transform(pivot + turn.rotate(p - pivot)), 1e-3f);
        // These two conditions make a dual quaternion rigid: the halves are perpendicular and the
        // real half has length 1.
        EXPECT_NEAR(d.real.dot(d.dual), 0, 1e-4f);
        EXPECT_NEAR(d.real.magnitude(), 1, 1e-5f);
    }

    // mulquat turns the transform's result by q about the origin and keeps it
    // rigid: the same as composing with the pure rotation q.
    for(int i = 0; i < 50; i++)
    {
        dualquatf m(quatf(randomaxis(), uniform(-pi, pi)), randomvec(-10, 10));
        quatf turn(randomaxis(), uniform(-pi, pi));
        dualquatf before = m, composed;
        // The turn is the left operand because it acts on the result of the old transform.
        composed.mul(dualquatf(turn, vec3f(0, 0, 0)), before);
        m.mulquat(turn);
        vec3f p = randomvec(-10, 10);
        expectnear(m.transform(p), turn.rotate(before.transform(p)), 1e-3f);
        expectnear(m.transform(p), composed.transform(p), 1e-3f);
        EXPECT_NEAR(m.real.dot(m.dual), 0, 1e-4f);
    }
}

TEST(Geom, Mat3x4Operations)
{
    for(int i = 0; i < 100; i++)
    {
        mat3x4f a(mat3f(quatf(randomaxis(), uniform(-pi, pi))), randomvec(-10, 10));
        mat3x4f b(mat3f(quatf(randomaxis(), uniform(-pi, pi))), randomvec(-10, 10));
        vec3f p = randomvec(-10, 10);

        mat3x4f r;
        // Gives the inverse of a times b, so applying a afterwards must lead back to what b alone
        // does.
        r.invertmul(a, b);
        expectnear(a.transform(r.transform(p)), b.transform(p), 1e-3f);
        // Only the rotation of a is applied to b. Its translation is left out, which is why the
        // expected value uses transformnormal.
        r.rotatemul(a, b);
        expectnear(r.transform(p), a.transformnormal(b.transform(p)), 1e-3f);

        mat3x4f t = a;
        // The offset is added to the input point, so it moves along the matrix's own rotated axes
        // and not the outer ones. rotatez below works on the same side.
        t.translate(vec3f(1, 2, 3));
        expectnear(t.transform(p), a.transform(p + vec3f(1, 2, 3)), 1e-4f);

        mat3x4f z = a;
        z.rotatez(0.5f);
        expectnear(z.transform(p), a.transform(mat3f().rotationabout(0.5f, vec3f(0, 0, 1)).transform(p)), 1e-4f);

        mat3x4f mid;
        // Blends element by element, so the result at 0.25 is a plus a quarter of the difference
        // and is in general no longer a pure rotation.
        mid.lerp(a, b, 0.25f);
        expectnear(mid.d, a.d + (b.d - a.d) * 0.25f, 1e-5f);
        expectnear(mid.c, a.c + (b.c - a.c) * 0.25f, 1e-6f);
    }
}

TEST(Geom, ProjectionsMapTheFrustumOntoTheUnitCube)
{
    struct orthocase { float l, r, b, t, n, f; } orthos[] = {
        {0, 1280, 720, 0, -1, 1}, {-300, 300, -300, 300, 0, 257}, {-3, 5, 1, 9, 2, 40}};
    for(const auto &o : orthos)
    {
        mat4f m;
        m.ortho(o.l, o.r, o.b, o.t, o.n, o.f);
        // Eye space looks down -z: near maps to -1, far to +1.
        vec4f lo = m.transform(vec3f(o.l, o.b, -o.n)), hi = m.transform(vec3f(o.r, o.t, -o.f));
        EXPECT_NEAR(lo.x, -1, 1e-5f); EXPECT_NEAR(lo.y, -1, 1e-5f); EXPECT_NEAR(lo.z, -1, 1e-5f);
        EXPECT_NEAR(hi.x, 1, 1e-5f); EXPECT_NEAR(hi.y, 1, 1e-5f); EXPECT_NEAR(hi.z, 1, 1e-5f);
        // An orthographic projection leaves w at 1, so the checks above need no division.
        EXPECT_EQ(lo.w, 1);
    }
    struct perspcase { float fov, aspect, n, f; } persps[] = {{90, 16.0f / 9, 0.54f, 4096}, {60, 1, 1, 100}, {100, 0.5f, 0.01f, 10}};
    for(const auto &c : persps)
    {
        mat4f m;
        m.perspective(c.fov, c.aspect, c.n, c.f);
        // Half the height and width of the view at the near plane. A 90 degree field of view at
        // 0.54 gives y = 0.54, and an aspect of 16:9 gives x = 0.96.
        double y = c.n * std::tan(c.fov * 3.14159265358979 / 360), x = y * c.aspect;
        vec4f corner = m.transform(vec3f(x, y, -c.n));
        EXPECT_NEAR(corner.x / corner.w, 1, 1e-5f);
        EXPECT_NEAR(corner.y / corner.w, 1, 1e-5f);
        EXPECT_NEAR(corner.z / corner.w, -1, 1e-4f);
        // The view widens in proportion to distance, so the near edge scaled by f / n lies on the
        // left edge of the far plane.
        vec4f far = m.transform(vec3f(-x * c.f / c.n, 0, -c.f));
        EXPECT_NEAR(far.x / far.w, -1, 1e-4f);
        EXPECT_NEAR(far.z / far.w, 1, 1e-4f);
    }
}

TEST(Geom, ObliqueClipPutsThePlaneOnTheNearPlane)
{
    mat4f p;
    p.perspective(75, 1.5f, 0.54f, 2048);
    for(int i = 0; i < 50; i++)
    {
        // A plane in front of the camera, facing it (the camera is behind).
        vec3f n = (vec3f(uniform(-0.4f, 0.4f), uniform(-0.4f, 0.4f), -1)).normalized();
        // The plane holds the points where n.p + w is 0. With n at (0, 0, -1) and w at -10 that is
        // z = -10, in front of a camera looking down -z. The camera itself has distance -10, on
        // the negative side.
        float w = -uniform(2, 50);
        vec4f plane(n, w);
        mat4f m;
        m.obliqueclip(p, plane);
        // Points on the plane inside the view land on the near plane.
        for(int k = 0; k < 5; k++)
        {
            float px = uniform(-1, 1), py = uniform(-1, 1);
            // Solves the plane equation for z at the chosen x and y. This is fine to divide by,
            // since n.z stays well away from 0. In the example above, -(-10) / -1 gives -10.
            float pz = -(w + n.x * px + n.y * py) / n.z;
            vec4f c = m.transform(vec3f(px, py, pz));
            EXPECT_NEAR(c.z / c.w, -1, 1e-3f);
        }
        // Only the third row changes.
        for(int e = 0; e < 16; e++)
        {
            // Elements are stored column by column, so 2, 6, 10 and 14 form the third row. The
            // rest must be equal bit for bit, which keeps x, y and w on screen unchanged.
            if(e % 4 == 2) continue;
            EXPECT_EQ(m.data()[e], p.data()[e]);
        }
    }
}

TEST(Geom, InvertMultipliesBackToIdentity)
{
    for(int i = 0; i < 200; i++)
    {
        mat4f m;
        for(int k = 0; k < 16; k++) m.data()[k] = uniform(-1, 1);
        // Moves each diagonal element to a size of at least 3 while the others stay within 1, so
        // the determinant keeps away from zero and the tight tolerance can hold.
        for(int k = 0; k < 4; k++) m[k][k] += uniform(0, 1) < 0.5f ? 4 : -4; // well conditioned
        mat4f inv, prod;
        ASSERT_TRUE(inv.invert(m));
        // Both orders are checked, as the inverse has to work from the left and from the right.
        expectnear(prod.mul(m, inv), mat4f(), 1e-5f);
        expectnear(prod.mul(inv, m), mat4f(), 1e-5f);
        // Inverting in place gives the same.
        mat4f self = m;
        // Source and destination are the same object here, so invert may not read elements it has
        // already overwritten.
        ASSERT_TRUE(self.invert(self));
        expectnear(self, inv, 1e-6f);
    }
    // A rigid camera matrix inverts to its transpose and negated translation.
    mat3f r = mat3f().rotationabout(0.8f, randomaxis());
    mat4f cam(r, vec3f(10, -20, 30)), inv;
    ASSERT_TRUE(inv.invert(cam));
    expectnear(inv.transform(cam.transform(vec3f(1, 2, 3))).xyz(), vec3f(1, 2, 3), 1e-4f);

    // Determinant 1e-13: refused, destination untouched.
    mat4f tiny;
    // A default mat4f is the identity, so changing one diagonal element makes the determinant
    // equal to that element.
    tiny.a.x = 1e-13f;
    // Sixteen different values make a partial write visible in any element.
    mat4f dest(vec4f(1, 2, 3, 4), vec4f(5, 6, 7, 8), vec4f(9, 10, 11, 12), vec4f(13, 14, 15, 16)), keep = dest;
    EXPECT_FALSE(dest.invert(tiny));
    for(int k = 0; k < 16; k++) EXPECT_EQ(dest.data()[k], keep.data()[k]);
    // A plainly singular one too.
    mat4f flat;
    flat.c = vec4f(0, 0, 0, 0);
    EXPECT_FALSE(dest.invert(flat));
    for(int k = 0; k < 16; k++) EXPECT_EQ(dest.data()[k], keep.data()[k]);
}

TEST(Geom, Mat4HelpersMultiplyOnTheRight)
{
    mat4f base;
    // The base is filled with random numbers, including the last row, so a helper that takes that
    // row to be 0, 0, 0, 1 fails.
    for(int k = 0; k < 16; k++) base.data()[k] = uniform(-2, 2);
    vec3f v(0.5f, -1.5f, 2.5f);
    vec4f p(1, 2, 3, 1);

    mat4f m = base;
    matrixtranslate(m, v);
    // Multiplying on the right moves the point before base sees it. The offset has w at 0, so the
    // point keeps its w of 1.
    expectnear(m.transform(p).xyz(), base.transform(p + vec4f(v, 0)).xyz(), 1e-5f);

    const vec3f axes[3] = {vec3f(1, 0, 0), vec3f(0, 1, 0), vec3f(0, 0, 1)};
    void (*rotations[3])(mat4f &, float) = {matrixrotatex, matrixrotatey, matrixrotatez};
    for(int k = 0; k < 3; k++)
    {
        mat4f r = base, want;
        rotations[k](r, 0.7f);
        // Spells the helper out as a full product with a rotation matrix that has no translation.
        want.mul(base, mat4f(mat3f().rotationabout(0.7f, axes[k]), vec3f()));
        expectnear(r, want, 1e-5f);
    }

    mat3f rot = mat3f().rotationabout(1.1f, randomaxis());
    mat4f byr, want;
    byr.rotatebymat3(base, rot);
    want.mul(base, mat4f(rot, vec3f()));
    expectnear(byr, want, 1e-5f);

    mat4f other, prod;
    for(int k = 0; k < 16; k++) other.data()[k] = uniform(-2, 2);
    matrixmul(prod, base, other);
    vec4f viaprod = prod.transform(p), viaboth = base.transform(other.transform(p));
    for(int k = 0; k < 4; k++) EXPECT_NEAR(viaprod[k], viaboth[k], 1e-4f);
    // The result goes into the global camprojmatrix and not into an argument, so the call replaces
    // whatever that held.
    mat4f::mulcamproj(base, other);
    expectnear(camprojmatrix, prod, 1e-5f);
}

// Clip space onto texture space: x and y halved and raised by half of w,
// z scaled and offset in units of w; w unchanged.
TEST(Geom, ClipToTextureMapsClipCoordinates)
{
    mat4f base;
    for(int k = 0; k < 16; k++) base.data()[k] = uniform(-2, 2);
    struct clipcase
    {
        // z becomes scale * z + offset * w: {-1, 1} turns it into w - z, {1, 0} leaves it alone.
        float scale, offset;
    } cases[] = {{-1, 1}, {1, 0}, {0.5f, -0.25f}};
    const vec4f points[] = {vec4f(0, 0, 0, 1), vec4f(1, -2, 3, 1), vec4f(-0.5f, 0.25f, 2, 0.5f)};
    for(const auto &c : cases)
    {
        mat4f m = base;
        // Unlike the helpers that multiply on the right, this acts on the result of base. With w
        // at 1, a clip x of -1 becomes 0 and 1 becomes 1.
        m.cliptotexture(c.scale, c.offset);
        for(const vec4f &p : points)
        {
            vec4f clip = base.transform(p), tex = m.transform(p);
            EXPECT_NEAR(tex.x, (clip.x + clip.w) / 2, 1e-5f);
            EXPECT_NEAR(tex.y, (clip.y + clip.w) / 2, 1e-5f);
            EXPECT_NEAR(tex.z, c.scale * clip.z + c.offset * clip.w, 1e-5f);
            EXPECT_NEAR(tex.w, clip.w, 1e-5f);
        }
    }
}

TEST(Geom, Determinants)
{
    // Rows are given in order: 3 * 6 - 8 * 4 is -14. The next one expands to 6 * -54 - 1 * 18 + 1
    // * 36, which is -306.
    EXPECT_EQ(det2x2(3, 8, 4, 6), -14);
    EXPECT_EQ(det3x3(6, 1, 1, 4, -2, 5, 2, 8, 7), -306);
    EXPECT_EQ(det3x3(1, 0, 0, 0, 1, 0, 0, 0, 1), 1);
}

TEST(Geom, DistanceToBox)
{
    vec3f lo(0, 0, 0), hi(4, 4, 2);
    EXPECT_EQ(distancetobox(vec3f(1, 1, 5), lo, hi), 3);
    EXPECT_EQ(distancetobox(vec3f(2, 2, 1), lo, hi), 0);
    // Only the distance outside each side counts: 3 in x, 4 in y and 0 in z, so 5. A point inside
    // the box gives 0. The integer box below is missed by 1, 2 and 2, so 3.
    EXPECT_FLOAT_EQ(distancetobox(vec3f(-3, 8, 1), lo, hi), 5);
    EXPECT_FLOAT_EQ(distancetobox(vec3f(5, 6, 4), ivec3(0, 0, 0), ivec3(4, 4, 2)), 3);
}

TEST(Geom, RayBoxHitAgreesWithMarching)
{
    float dist;
    int face;
    // The face number is twice the axis, plus 1 for the side with the larger coordinate. Entering
    // along +x hits face 0, along -x face 1.
    ASSERT_TRUE(rayboxhit(vec3f(0, 0, 0), vec3f(1, 1, 1), vec3f(-1, 0.5f, 0.5f), vec3f(1, 0, 0), dist, face));
    EXPECT_EQ(dist, 1);
    EXPECT_EQ(face, 0);
    ASSERT_TRUE(rayboxhit(vec3f(0, 0, 0), vec3f(1, 1, 1), vec3f(2, 0.5f, 0.5f), vec3f(-1, 0, 0), dist, face));
    EXPECT_EQ(dist, 1);
    EXPECT_EQ(face, 1);
    // Starting past the entry face still reports it, at a negative distance.
    ASSERT_TRUE(rayboxhit(vec3f(0, 0, 0), vec3f(1, 1, 1), vec3f(0.5f, 0.5f, 0.75f), vec3f(0, 0, 1), dist, face));
    EXPECT_EQ(dist, -0.75f);
    EXPECT_EQ(face, 4);

    int hits = 0, misses = 0;
    const int steps = 10000;
    // The range covers every case: origin and box differ by at most 6 per axis, or about 10.4 in
    // all, so the line passes the box within 12. One step is 0.0024.
    const float range = 12, step = 2 * range / steps;
    for(int i = 0; i < 600; i++)
    {
        vec3f bo = randomvec(-1, 1), bs = randomvec(0.5f, 2), o = randomvec(-3, 3), d = randomaxis();
        // Aim half the rays near the box so hits and misses are both common.
        if(i % 2) d = (bo + bs * 0.5f + randomvec(-1.5f, 1.5f) - o).normalized();
        // Every fifth ray loses one component, x for i = 0, y for 5, z for 10. The direction is
        // then no longer of unit length, but distances on both sides are still multiples of it.
        if(i % 5 == 0) d[i / 5 % 3] = 0; // axis-parallel components are skipped
        if(d.iszero()) continue;
        // March the whole line and take its first point inside the box.
        int first = -1, count = 0;
        float margin = -1e9f;
        for(int s = 0; s <= steps; s++)
        {
            float t = -range + s * step;
            vec3f p = o + d * t;
            float in = 1e9f;
            // Distance to the nearest of the six sides, negative outside. The largest value along
            // the line, kept in margin, tells a clear hit from a graze.
            for(int k = 0; k < 3; k++) in = std::fmin(in, std::fmin(p[k] - bo[k], bo[k] + bs[k] - p[k]));
            if(in >= 0) { if(first < 0) first = s; count++; }
            margin = std::fmax(margin, in);
        }
        bool hit = rayboxhit(bo, bs, o, d, dist, face);
        if(first < 0)
        {
            // Samples can step over a thin corner, so a line that comes within 0.01 of the box
            // without a sample inside proves nothing either way.
            if(margin > -0.01f) continue; // grazing
            EXPECT_FALSE(hit) << i;
            misses++;
            continue;
        }
        if(margin < 0.01f || count < 20) continue; // tangent: either answer is fine
        ASSERT_TRUE(hit) << i;
        float tfirst = -range + first * step;
        // The first sample inside lies up to one step after the true entry, and the second step
        // leaves room for rounding. Both values may be negative, as the line is also followed
        // backwards.
        EXPECT_NEAR(dist, tfirst, 2 * step) << i;
        // The entry point lies on the reported face.
        vec3f p = o + d * dist;
        int axis = face / 2;
        float plane = face & 1 ? bo[axis] + bs[axis] : bo[axis];
        EXPECT_NEAR(p[axis], plane, 1e-4f) << i;
        // A ray moving in the negative direction enters through the side with the larger
        // coordinate.
        EXPECT_EQ(face & 1, d[axis] < 0 ? 1 : 0) << i;
        hits++;
    }
    // Guards the test itself: with the skips above, too few rays of one kind would let it pass
    // without checking much.
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

TEST(Geom, SegmentCylinderHitAgreesWithMarching)
{
    float t = -1;
    // Along the axis, inside: a hit at the start.
    ASSERT_TRUE(segmentcylinderhit(vec3f(0, 0, 1), vec3f(0, 0, 3), vec3f(0, 0, 0), vec3f(0, 0, 4), 1, t));
    EXPECT_EQ(t, 0);
    // Through the side, through a cap, and parallel outside.
    ASSERT_TRUE(segmentcylinderhit(vec3f(-4, 0, 2), vec3f(4, 0, 2), vec3f(0, 0, 0), vec3f(0, 0, 4), 1, t));
    // The result is a fraction of the segment, not a length. From x = -4 to 4 the side is met at
    // -1, after 3 of 8 units.
    EXPECT_NEAR(t, 3.0f / 8, 1e-6f);
    ASSERT_TRUE(segmentcylinderhit(vec3f(0.5f, 0, 10), vec3f(0.5f, 0, 0), vec3f(0, 0, 0), vec3f(0, 0, 4), 1, t));
    // Coming down from z = 10 to 0, the cap at 4 is reached after 6 of 10 units.
    EXPECT_NEAR(t, 0.6f, 1e-6f);
    EXPECT_FALSE(segmentcylinderhit(vec3f(2, 0, -1), vec3f(2, 0, 5), vec3f(0, 0, 0), vec3f(0, 0, 4), 1, t));
    EXPECT_FALSE(segmentcylinderhit(vec3f(0, 0, 5), vec3f(0, 0, 9), vec3f(0, 0, 0), vec3f(0, 0, 4), 1, t));

    // Sample until both outcomes are well covered, whatever other tests took
    // from the shared generator before.
    int hits = 0, misses = 0;
    const int steps = 4000;
    // The upper limit ends the loop if one outcome never turns up, and the two counts at the end
    // then fail.
    for(int i = 0; i < 20000 && (hits <= 100 || misses <= 100); i++)
    {
        vec3f p = randomvec(-2, 2), axis = randomaxis();
        // Upright cylinders like the players' half the time.
        if(i % 2) axis = vec3f(0, 0, 1);
        vec3f q = p + axis * uniform(1, 4);
        float r = uniform(0.3f, 1.5f);
        vec3f s = randomvec(-5, 5), e = randomvec(-5, 5);
        // A parallel segment cannot cross the curved side, so it can only enter through a cap or
        // start inside.
        if(i % 7 == 0) e = s + axis * uniform(-6, 6); // parallel to the axis
        vec3f d = q - p;
        float len = d.magnitude();
        int first = -1, count = 0;
        float margin = -1e9f;
        for(int k = 0; k <= steps; k++)
        {
            float f = float(k) / steps;
            vec3f x = s + (e - s) * f, m = x - p;
            // h is the height above the base, measured along the axis. Taking that part away from
            // m leaves the distance from the axis; the division by len is needed because d is not
            // of unit length.
            float h = m.dot(d) / len, radial = (m - d * (h / len)).magnitude();
            float in = std::fmin(r - radial, std::fmin(h, len - h));
            if(in >= 0) { if(first < 0) first = k; count++; }
            margin = std::fmax(margin, in);
        }
        bool hit = segmentcylinderhit(s, e, p, q, r, t);
        if(first < 0)
        {
            if(margin > -0.01f) continue;
            EXPECT_FALSE(hit) << i;
            misses++;
            continue;
        }
        if(margin < 0.01f || count < 10) continue;
        ASSERT_TRUE(hit) << i;
        // When the start is inside, the first sample is 0 and t must be 0 as well. Otherwise two
        // steps of 1/4000 are allowed.
        EXPECT_NEAR(t, float(first) / steps, 2.0f / steps + 1e-5f) << i;
        hits++;
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

TEST(Geom, PlaneFromPoints)
{
    vec4f plane(9, 9, 9, 7);
    ASSERT_TRUE(planefrompoints(plane, vec3f(0, 0, 2), vec3f(1, 0, 2), vec3f(0, 1, 2)));
    // The normal follows the right-hand rule for the order of the points, here +z. The offset is
    // -2 because the distance is n.p + w and must be 0 at z = 2.
    EXPECT_EQ(plane, vec4f(0, 0, 1, -2));
    EXPECT_NEAR(plane.dist(vec3f(5, 5, 3)), 1, 1e-6f);

    ASSERT_TRUE(planefrompoints(plane, vec3f(1, 2, 3), vec3f(4, 0, 1), vec3f(-2, 5, 0)));
    EXPECT_NEAR(plane.xyz().magnitude(), 1, 1e-6f);
    for(const vec3f &pt : {vec3f(1, 2, 3), vec3f(4, 0, 1), vec3f(-2, 5, 0)}) EXPECT_NEAR(plane.dist(pt), 0, 1e-5f);

    plane = vec4f(9, 9, 9, 7);
    EXPECT_FALSE(planefrompoints(plane, vec3f(0, 0, 0), vec3f(1, 1, 1), vec3f(3, 3, 3)));
    // Points on one line give no normal: the first three values become zero and the old offset
    // stays, so the plane is usable only when the call returned true.
    EXPECT_EQ(plane, vec4f(0, 0, 0, 7));
}
