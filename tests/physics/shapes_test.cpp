// The physics record, the collision shapes and the pair tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#define ALLOCCOUNT_DEFINE
#include "alloccount.h"
#include "physics/shapes.h"

namespace
{

// An object of the given box at a position.
physobj makeobj(const vec3f &pos, float radius, float eyeheight, float headroom, int collidetype = collideellipse, float yaw = 0)
{
    physobj o;
    o.pos = pos;
    o.radius = o.xradius = o.yradius = radius;
    o.eyeheight = eyeheight;
    o.headroom = headroom;
    o.collidetype = uchar(collidetype);
    o.yaw = yaw;
    return o;
}

void resetresults()
{
    collisionnormal = vec3f(0, 0, 0);
    collisioninside = 0;
    collisionhit = nullptr;
}

void expectnear(const vec3f &got, const vec3f &want, const char *what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

} // namespace

TEST(PhysicsRecord, FreshRecordAndReset)
{
    physobj o;
    EXPECT_EQ(o.state, statealive);
    EXPECT_EQ(o.kind, physplayer);
    EXPECT_EQ(o.collidetype, collideellipse);
    EXPECT_EQ(o.physstate, physfall);
    EXPECT_STREQ(physstatenames[o.physstate], "fall");
    EXPECT_EQ(o.floornormal, vec3f(0, 0, 1));
    EXPECT_EQ(o.eyeheight, 14);
    EXPECT_EQ(o.headroom, 1);
    EXPECT_EQ(o.radius, 4.1f);
    EXPECT_EQ(o.xradius, 4.1f);
    EXPECT_EQ(o.yradius, 4.1f);
    EXPECT_EQ(o.maxspeed, 100);
    EXPECT_EQ(o.pos, vec3f(0, 0, 0));
    EXPECT_FALSE(o.blocked);

    o.pos = vec3f(1, 2, 3);
    o.state = statedead;
    o.kind = physmovable;
    o.radius = 9;
    o.move = -1;
    o.reset();
    physobj fresh;
    EXPECT_EQ(o.pos, fresh.pos);
    EXPECT_EQ(o.state, fresh.state);
    EXPECT_EQ(o.kind, fresh.kind);
    EXPECT_EQ(o.radius, fresh.radius);
    EXPECT_EQ(o.move, 0);
}

TEST(PhysicsRecord, SetVecLength)
{
    struct lengthcase
    {
        vec3f v;
        float length;
        vec3f want;
    } cases[] = {
        {vec3f(3, 0, 4), 10, vec3f(6, 0, 8)},
        {vec3f(0, -2, 0), 0.5f, vec3f(0, -0.5f, 0)},
        {vec3f(1e-6f, 0, 0), 5, vec3f(1e-6f, 0, 0)},    // exactly the threshold: unchanged
        {vec3f(0, 5e-7f, 5e-7f), 5, vec3f(0, 5e-7f, 5e-7f)},
        {vec3f(0, 0, 0), 5, vec3f(0, 0, 0)},
    };
    for(const lengthcase &c : cases)
    {
        vec3f v = c.v;
        setveclength(v, c.length);
        expectnear(v, c.want, "setveclength");
    }
}

TEST(PhysicsRecord, WholeDegreeTable)
{
    for(int i = 0; i < 360; i++)
    {
        double r = i * M_PI / 180;
        float c = float(std::cos(r)), s = float(std::sin(r));
        // The quarter turns are exact; M_PI is not.
        if(i % 90 == 0)
        {
            c = std::round(c);
            s = std::round(s);
        }
        EXPECT_LE(std::fabs(sincosdeg[i].x - c), std::fabs(std::nextafter(c, 2.0f) - c)) << i;
        EXPECT_LE(std::fabs(sincosdeg[i].y - s), std::fabs(std::nextafter(s, 2.0f) - s)) << i;
    }
    EXPECT_EQ(sincosdeg[90].x, 0.0f);
    EXPECT_EQ(sincosdeg[90].y, 1.0f);
    EXPECT_EQ(sincosindex(-360), 0);
    EXPECT_EQ(sincosindex(360), 0);
    EXPECT_EQ(sincosindex(-1), 359);
    EXPECT_EQ(sincosindex(721), 1);
}

namespace
{

// A box given by its support and a centre, recording the directions asked.
struct recordingshape
{
    vec3f mid, half;
    mutable int calls;
    mutable vec3f first;

    vec3f centre() const { return mid; }
    vec3f support(const vec3f &n) const
    {
        if(!calls++) first = n;
        return mid + vec3f(n.x > 0 ? half.x : -half.x, n.y > 0 ? half.y : -half.y, n.z > 0 ? half.z : -half.z);
    }
};

} // namespace

TEST(PhysicsShapes, EqualCentres)
{
    recordingshape a{vec3f(5, 5, 5), vec3f(1, 1, 1), 0, vec3f()}, b{vec3f(5, 5, 5), vec3f(2, 2, 2), 0, vec3f()};
    EXPECT_TRUE(mprcollide(a, b));
    EXPECT_EQ(a.calls + b.calls, 0);

    vec3f contact;
    EXPECT_TRUE(mprcollide(a, b, contact));
    // The search starts along -(0, 0, 1e-5): B's support downwards.
    ASSERT_GT(b.calls, 0);
    EXPECT_LT(b.first.z, 0);
    EXPECT_EQ(b.first.x, 0);
    EXPECT_EQ(b.first.y, 0);
}

TEST(PhysicsShapes, ShapeSupportsAreTheFurthestPoints)
{
    // The support of each shape is at least as far along n as a dense sample
    // of the shape's boundary points.
    physobj o = makeobj(vec3f(10, 20, 30), 3, 9, 2, collideorientedbox, 30);
    o.xradius = 5;
    o.yradius = 2;
    modelellipseshape ellipse(vec3f(1, 2, 3), vec3f(2, 0, 1), vec3f(10, 2, 4), 40);
    cylindershape cylinder(o, 1.5f);
    capsuleshape capsule(o);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    for(int k = 0; k < 200; k++)
    {
        vec3f n(unit(rng), unit(rng), unit(rng));
        if(n.iszero()) continue;
        float best[3] = {-1e30f, -1e30f, -1e30f};
        for(int t = 0; t < 720; t++)
        {
            float a = t * float(M_PI) / 360, c = std::cos(a), s = std::sin(a);
            for(float z : {-1.0f, 1.0f})
            {
                vec3f pe = ellipse.mid + ellipse.axes.x * (10 * c) + ellipse.axes.y * (2 * s) + vec3f(0, 0, 4 * z);
                best[0] = std::max(best[0], pe.dot(n));
                vec3f pc(o.pos.x + 3 * c, o.pos.y + 3 * s, z > 0 ? o.pos.z + 2 : o.pos.z - 9 - 1.5f);
                best[1] = std::max(best[1], pc.dot(n));
                vec3f pk(o.pos.x + 3 * c, o.pos.y + 3 * s, z > 0 ? o.pos.z + 2 - 3 : o.pos.z - 9 + 3);
                best[2] = std::max(best[2], pk.dot(n));
            }
        }
        EXPECT_GE(ellipse.support(n).dot(n), best[0] - 1e-3f);
        EXPECT_GE(cylinder.support(n).dot(n), best[1] - 1e-3f);
        EXPECT_GE(capsule.support(n).dot(n), best[2] - 1e-3f);
    }
}

TEST(PhysicsShapes, ContactFaces)
{
    physobj o = makeobj(vec3f(0, 0, 0), 4, 10, 2, collideorientedbox, 90);
    o.xradius = 6;
    o.yradius = 3;
    objboxshape box(o, 0);
    cylindershape cylinder(o, 0);
    modelboxshape mbox(vec3f(0, 0, 0), vec3f(0, 0, 0), vec3f(6, 3, 5), 90);
    modelellipseshape mellipse(vec3f(0, 0, 0), vec3f(0, 0, 0), vec3f(6, 3, 5), 90);
    // Turned by -90: own x runs along -y, own y along +x. The box's centre is
    // 4 below pos.
    struct facecase
    {
        const char *what;
        vec3f point, dir, box, mbox;
    } cases[] = {
        {"own +x face, moving in", vec3f(0, -6, -4), vec3f(0, 1, 0), vec3f(0, -1, 0), vec3f(0, -1, 0)},
        {"own +x face, moving away", vec3f(0, -6, -4), vec3f(0, -1, 0), vec3f(0, 0, 0), vec3f(0, 0, 0)},
        {"own -y face, zero movement", vec3f(-3, 0, -4), vec3f(0, 0, 0), vec3f(-1, 0, 0), vec3f(-1, 0, 0)},
        {"top, falling in", vec3f(0, 0, 2), vec3f(0, 0, -1), vec3f(0, 0, 1), vec3f(0, 0, 1)},
        {"bottom, rising in", vec3f(0, 0, -10), vec3f(0, 0, 1), vec3f(0, 0, -1), vec3f(0, 0, -1)},
        {"top, sideways movement", vec3f(0, 0, 2), vec3f(1, 0, 0), vec3f(0, 0, 0), vec3f(0, 0, 0)},
    };
    for(const facecase &c : cases)
    {
        expectnear(box.contactface(c.point, c.dir), c.box, c.what);
        expectnear(mbox.contactface(c.point + vec3f(0, 0, 4), c.dir), c.mbox, c.what);
    }

    // Ellipse: the side normal is the ellipse's, not the direction to the point.
    vec3f side = mellipse.axes.x * (6 * std::cos(0.5f)) + mellipse.axes.y * (3 * std::sin(0.5f));
    vec3f wall = mellipse.contactface(side, -side);
    vec3f want = mellipse.axes.x * (std::cos(0.5f) / 6) + mellipse.axes.y * (std::sin(0.5f) / 3);
    expectnear(wall, want.normalized(), "ellipse side");
    expectnear(mellipse.contactface(vec3f(0, 0, 5), vec3f(0, 0, -1)), vec3f(0, 0, 1), "ellipse top");

    // Cylinder: a contact on the side, a quarter of the height off centre, is
    // a side; on the rim above that it is the top.
    expectnear(cylinder.contactface(vec3f(4, 0, -4 + 3), vec3f(-1, 0, -1)), vec3f(1, 0, 0), "cylinder side");
    expectnear(cylinder.contactface(vec3f(1, 0, 2), vec3f(-1, 0, -1)), vec3f(0, 0, 1), "cylinder top");
    expectnear(cylinder.contactface(vec3f(4, 0, -4), vec3f(1, 0, 0)), vec3f(0, 0, 0), "cylinder side, moving away");
}

TEST(PhysicsShapes, UprightCylinderHeights)
{
    // obj spans z 0..15; the other spans hi above and lo below its centre.
    physobj obj = makeobj(vec3f(0, 0, 14), 4, 14, 1);
    struct heightcase
    {
        const char *what;
        float oz, hi, lo;
        bool hit;
    } cases[] = {
        {"top touches bottom", 20, 5, 5, false},   // below exactly 0
        {"bottom touches top", -5, 5, 5, false},   // above exactly 0
        {"overlapping by 1", 19, 5, 5, true},
    };
    for(const heightcase &c : cases)
    {
        physobj o = obj;
        resetresults();
        EXPECT_EQ(collideellipses(o, vec3f(0, 0, 0), vec3f(3, 0, c.oz), vec3f(0, 0, 0), 0, 4, 4, c.hi, c.lo), c.hit) << c.what;
        EXPECT_EQ(collideellipsebox(o, vec3f(0, 0, 0), vec3f(3, 0, c.oz), vec3f(0, 0, 0), 0, 4, 4, c.hi, c.lo), c.hit) << c.what;
        if(!c.hit)
        {
            EXPECT_EQ(collisioninside, 0) << c.what;
        }
    }
}

TEST(PhysicsShapes, HorizontalGaps)
{
    physobj obj = makeobj(vec3f(0, 0, 10), 4, 10, 2);
    resetresults();
    // Box edge at x = 6 - 2 = 4: the gap is exactly 0.
    EXPECT_FALSE(collideellipsebox(obj, vec3f(1, 0, 0), vec3f(6, 0, 10), vec3f(0, 0, 0), 0, 2, 2, 5, 5));
    // Circles of radius 4 and 2, centres 6 apart.
    EXPECT_FALSE(collideellipses(obj, vec3f(1, 0, 0), vec3f(6, 0, 10), vec3f(0, 0, 0), 0, 2, 2, 5, 5));
    EXPECT_EQ(collisioninside, 0);
    EXPECT_TRUE(collideellipsebox(obj, vec3f(1, 0, 0), vec3f(5.9f, 0, 10), vec3f(0, 0, 0), 0, 2, 2, 5, 5));
    expectnear(collisionnormal, vec3f(-1, 0, 0), "box side");
    EXPECT_TRUE(collideellipses(obj, vec3f(1, 0, 0), vec3f(5.9f, 0, 10), vec3f(0, 0, 0), 0, 2, 2, 5, 5));
    expectnear(collisionnormal, vec3f(-1, 0, 0), "ellipse side");
    // The centre offset is turned by +yaw: (3, 0) at yaw 90 lies at (0, 3).
    EXPECT_FALSE(collideellipses(obj, vec3f(0, 1, 0), vec3f(0, 5.5f, 10), vec3f(3, 0, 0), 90, 2, 2, 5, 5));
    EXPECT_TRUE(collideellipses(obj, vec3f(0, 1, 0), vec3f(0, 2.5f, 10), vec3f(3, 0, 0), 90, 2, 2, 5, 5));
    expectnear(collisionnormal, vec3f(0, -1, 0), "turned offset");
}

TEST(PhysicsShapes, SinkingOntoATop)
{
    // obj is 15 tall; its bottom is `above` over the other's top, which sits
    // at z 10 under obj's centre. Margins: /3 of 15 = 5 for landing.
    struct sinkcase
    {
        int kind;
        float zmargin, above;
        bool wall;
    } cases[] = {
        {physplayer, 0, -4.9f, true},
        {physplayer, 0, -5.1f, false},
        {physmonster, 0, -4.9f, true},
        {physmonster, 0, -5.1f, false},
        {physplayer, -4.1f, -4.1f - 4.9f, true},
        {physplayer, -4.1f, -4.1f - 5.1f, false},
        {physmovable, 0, -5.1f, true},
        {physbouncer, 0, -7, true},
    };
    for(const sinkcase &c : cases)
    {
        physobj obj = makeobj(vec3f(0, 0, 10 + 14 + c.above), 4, 14, 1);
        obj.kind = uchar(c.kind);
        obj.zmargin = c.zmargin;
        for(int boxtest = 0; boxtest < 2; boxtest++)
        {
            resetresults();
            vec3f dir(0, 0, -0.01f), o(1, 0, 0);
            bool hit = boxtest ? collideellipsebox(obj, dir, o, vec3f(0, 0, 0), 0, 6, 6, 10, 10)
                               : collideellipses(obj, dir, o, vec3f(0, 0, 0), 0, 6, 6, 10, 10);
            EXPECT_EQ(hit, c.wall) << c.kind << " " << c.above << " box " << boxtest;
            if(c.wall) EXPECT_EQ(collisionnormal, vec3f(0, 0, 1));
            else EXPECT_EQ(collisioninside, 1);
        }
    }
}

TEST(PhysicsShapes, TurnedBoxSideWall)
{
    // A box turned by +90: its own x axis runs along +y.
    physobj obj = makeobj(vec3f(0, 9, 10), 4, 10, 2);
    for(float sx : {1.0f, -1.0f})
    {
        obj.pos = vec3f(0, sx * 9, 10);
        resetresults();
        EXPECT_TRUE(collideellipsebox(obj, vec3f(0, -sx, 0), vec3f(0, 0, 10), vec3f(0, 0, 0), 90, 6, 2, 5, 5));
        expectnear(collisionnormal, vec3f(0, sx, 0), "own x side");
        // Moving along the wall reports nothing and counts the overlap.
        resetresults();
        EXPECT_FALSE(collideellipsebox(obj, vec3f(1, 0, 0), vec3f(0, 0, 10), vec3f(0, 0, 0), 90, 6, 2, 5, 5));
        EXPECT_EQ(collisioninside, 1);
    }
}

TEST(PhysicsShapes, PairDispatch)
{
    // The moving object is a 4-wide box or cylinder spanning z 0..12. The
    // exact tests' contact point is only near the touching region, so the
    // wall is checked for its direction.
    struct paircase
    {
        const char *what;
        int type, othertype;
        vec3f otherpos;
        float xr, yr, eyeheight, headroom;
        vec3f dir;
        bool hit;
        vec3f normal;
    } cases[] = {
        {"ellipse against ellipse", collideellipse, collideellipse, vec3f(7, 0, 10), 4, 4, 10, 2, vec3f(1, 0, 0), true, vec3f(-1, 0, 0)},
        {"ellipse against box", collideellipse, collideorientedbox, vec3f(7, 0, 10), 4, 4, 10, 2, vec3f(1, 0, 0), true, vec3f(-1, 0, 0)},
        {"precise against ellipse", collidepreciseellipse, collideellipse, vec3f(0, 7, 10), 4, 4, 10, 2, vec3f(0, 1, 0), true, vec3f(0, -1, 0)},
        {"box against wall box", collideorientedbox, collideorientedbox, vec3f(7, 1, 12), 4, 20, 30, 30, vec3f(1, 0, 0), true, vec3f(-1, 0, 0)},
        {"box against cylinder", collideorientedbox, collideellipse, vec3f(7, 1, 12), 4, 4, 30, 30, vec3f(1, 0, 0), true, vec3f(-1, 0, 0)},
        {"box moving away", collideorientedbox, collideorientedbox, vec3f(7, 1, 12), 4, 20, 30, 30, vec3f(-1, 0, 0), false, vec3f(0, 0, 0)},
        {"box landing on box", collideorientedbox, collideorientedbox, vec3f(1, 2, -1.5f), 4, 4, 10, 2, vec3f(0, 0, -1), true, vec3f(0, 0, 1)},
        {"box landing on cylinder", collideorientedbox, collideellipse, vec3f(1, 2, -1.5f), 4, 4, 10, 2, vec3f(0, 0, -1), true, vec3f(0, 0, 1)},
        {"none", collidenone, collideellipse, vec3f(7, 0, 10), 4, 4, 10, 2, vec3f(1, 0, 0), false, vec3f(0, 0, 0)},
        {"box far apart", collideorientedbox, collideorientedbox, vec3f(9, 0, 10), 4, 4, 10, 2, vec3f(1, 0, 0), false, vec3f(0, 0, 0)},
    };
    for(const paircase &c : cases)
    {
        physobj obj = makeobj(vec3f(0, 0, 10), 4, 10, 2, c.type);
        physobj other = makeobj(c.otherpos, c.xr, c.eyeheight, c.headroom, c.othertype);
        other.yradius = c.yr;
        for(int with = 0; with < 2; with++)
        {
            // collidewith with no margin answers as collidepair.
            resetresults();
            bool hit = with ? collidewith(obj, other, c.dir, 0) : collidepair(obj, c.dir, other);
            EXPECT_EQ(hit, c.hit) << c.what << " with " << with;
            if(c.hit && (!with || c.type != collideorientedbox))
            {
                EXPECT_GT(collisionnormal.dot(c.normal), 0.9f) << c.what;
            }
            if(!c.hit)
            {
                EXPECT_TRUE(collisionnormal.iszero()) << c.what;
            }
        }
    }

    // A margin deepens the other object: a box rising 0.1 under a platform
    // touches it only with a margin over 0.1, and the results stay alone.
    for(int type : {collideellipse, collideorientedbox})
    {
        physobj platform = makeobj(vec3f(0, 0, 10), 4, 1, 1, type);
        physobj rider = makeobj(vec3f(1, 0.5f, 9 - 0.1f - 1), 2, 1, 1, collideorientedbox);
        resetresults();
        EXPECT_FALSE(collidewith(rider, platform, vec3f(0, 0, 1), 0)) << type;
        EXPECT_TRUE(collidewith(rider, platform, vec3f(0, 0, 1), 0.2f)) << type;
        EXPECT_FALSE(collidewith(rider, platform, vec3f(0, 0, -1), 0.2f)) << type;
        EXPECT_EQ(collisioninside, 0);
        EXPECT_TRUE(collisionnormal.iszero());
        // The round test counts the margin too.
        rider.collidetype = collideellipse;
        EXPECT_FALSE(collidewith(rider, platform, vec3f(0, 0, 1), 0)) << type;
        EXPECT_TRUE(collidewith(rider, platform, vec3f(0, 0, 1), 0.2f)) << type;
        EXPECT_EQ(collisionnormal, vec3f(0, 0, -1));
    }
}

namespace
{

// Independent reference: upright boxes (a rectangle turned in the plane, a z
// range) and an upright capsule, in double precision.
struct refbox
{
    double cx, cy, ux, uy, hx, hy, z0, z1; // own x axis (ux, uy); own y is (-uy, ux)
};

refbox cuberef(const ivec3 &co, int s)
{
    return {co.x + s / 2.0, co.y + s / 2.0, 1, 0, s / 2.0, s / 2.0, double(co.z), double(co.z + s)};
}

refbox objref(const physobj &o)
{
    double r = o.yaw * M_PI / 180;
    // Own x axis (cos, -sin); own y (sin, cos) = perpendicular (-uy, ux).
    return {o.pos.x, o.pos.y, std::cos(r), -std::sin(r), o.xradius, o.yradius, o.pos.z - o.eyeheight, o.pos.z + o.headroom};
}

// Largest gap over the separating axes: positive when apart (a lower bound of
// the distance), else minus the penetration depth.
double boxseparation(const refbox &a, const refbox &b)
{
    double sep = std::max(b.z0 - a.z1, a.z0 - b.z1);
    const double axes[4][2] = {{a.ux, a.uy}, {-a.uy, a.ux}, {b.ux, b.uy}, {-b.uy, b.ux}};
    for(const auto &ax : axes)
    {
        auto project = [&](const refbox &r, double &lo, double &hi) {
            double c = r.cx * ax[0] + r.cy * ax[1];
            double e = r.hx * std::fabs(r.ux * ax[0] + r.uy * ax[1]) + r.hy * std::fabs(-r.uy * ax[0] + r.ux * ax[1]);
            lo = c - e;
            hi = c + e;
        };
        double alo, ahi, blo, bhi;
        project(a, alo, ahi);
        project(b, blo, bhi);
        sep = std::max(sep, std::max(blo - ahi, alo - bhi));
    }
    return sep;
}

// A vertical segment swept by a sphere against an axis-aligned box.
double capsuleseparation(const refbox &cube, const physobj &o)
{
    double x0 = cube.cx - cube.hx, x1 = cube.cx + cube.hx, y0 = cube.cy - cube.hy, y1 = cube.cy + cube.hy;
    double s0 = o.pos.z - o.eyeheight + o.radius, s1 = o.pos.z + o.headroom - o.radius;
    double dx = std::max({x0 - o.pos.x, 0.0, o.pos.x - x1}), dy = std::max({y0 - o.pos.y, 0.0, o.pos.y - y1});
    double dz = std::max({cube.z0 - s1, 0.0, s0 - cube.z1});
    return std::sqrt(dx * dx + dy * dy + dz * dz) - o.radius;
}

cubeplanes cornersof(const ivec3 &co, int s)
{
    cubeplanes p{};
    p.centre = vec3f(co) + vec3f(s / 2.0f);
    p.halfsize = vec3f(s / 2.0f);
    for(int i = 0; i < 8; i++) p.corners[i] = vec3f(ivec3(i, co, s));
    return p;
}

} // namespace

TEST(PhysicsShapes, PortalRefinementAgreesWithSeparatingAxes)
{
    // The counter sees allocations at all.
    long start = heapallocations();
    void *volatile block = malloc(16);
    free(block);
    ASSERT_GT(heapallocations(), start);

    std::mt19937 rng(20240611);
    std::uniform_real_distribution<float> unit(0, 1);
    const int sizes[] = {1, 2, 4, 8, 16, 32};
    // Refinement stops once the portal is within 0.001 of the surface, so a
    // pair overlapping by less may be reported apart.
    const double touching = 1e-3;
    int checked = 0, hits = 0, mismatches = 0;
    long allocations = -1;
    for(int round = 0; round < 2; round++)
    {
        // The first round warms up; the second counts allocations.
        long before = heapallocations();
        for(int k = 0; k < 100000; k++)
        {
            int s = sizes[rng() % 6];
            ivec3 co(int(rng() % 64), int(rng() % 64), int(rng() % 64));
            physobj o;
            o.radius = 0.5f + 9.5f * unit(rng);
            o.xradius = 0.5f + 9.5f * unit(rng);
            o.yradius = 0.5f + 9.5f * unit(rng);
            o.eyeheight = 1 + 19 * unit(rng);
            o.headroom = 0.5f + 9.5f * unit(rng);
            if(o.eyeheight + o.headroom < 2 * o.radius) o.eyeheight = 2 * o.radius - o.headroom + 1;
            o.yaw = 360 * unit(rng);
            float reach = s / 2.0f + 22;
            o.pos = vec3f(co) + vec3f(s / 2.0f) + vec3f(reach * (2 * unit(rng) - 1), reach * (2 * unit(rng) - 1), reach * (2 * unit(rng) - 1));
            physobj other = o;
            other.pos = o.pos + vec3f(20 * (2 * unit(rng) - 1), 20 * (2 * unit(rng) - 1), 20 * (2 * unit(rng) - 1));
            other.yaw = 360 * unit(rng);
            other.xradius = 0.5f + 9.5f * unit(rng);

            refbox cube = cuberef(co, s);
            cubeplanes planes = cornersof(co, s);
            double sepbox = boxseparation(cube, objref(o)), sepcap = capsuleseparation(cube, o), sepobj = boxseparation(objref(o), objref(other));
            vec3f contact;
            bool got[6] = {
                mprcollide(cubeboxshape(co, s), objboxshape(o, 0)),
                mprcollide(cubeplaneshape(planes), objboxshape(o, 0)),
                mprcollide(cubeboxshape(co, s), capsuleshape(o)),
                mprcollide(cubeplaneshape(planes), capsuleshape(o)),
                mprcollide(objboxshape(o, 0), objboxshape(other, 0), contact),
                mprcollide(objboxshape(o, 0), objboxshape(other, 0)),
            };
            double sep[6] = {sepbox, sepbox, sepcap, sepcap, sepobj, sepobj};
            for(int m = 0; m < 6; m++)
            {
                if(std::fabs(sep[m]) < touching) continue;
                checked++;
                if(got[m] != (sep[m] < 0)) mismatches++;
                hits += got[m];
            }
            // The remaining members and the pair tests run for the
            // allocation count.
            modelboxhit(o, vec3f(1, 0, 0), other.pos, vec3f(1, 0, 0), vec3f(3, 4, 5), int(other.yaw));
            modelellipsehit(o, vec3f(0, 0, 0), other.pos, vec3f(1, 0, 0), vec3f(3, 4, 5), int(other.yaw));
            boxhitscylinder(o, vec3f(0, 0, -1), other);
            boxhitsbox(o, vec3f(0, 0, -1), other, 0.5f);
            collideellipses(o, vec3f(1, 1, 0), other.pos, vec3f(0, 0, 0), other.yaw, 3, 4, 5, 6);
            collideellipsebox(o, vec3f(1, 1, 0), other.pos, vec3f(0, 0, 0), other.yaw, 3, 4, 5, 6);
        }
        allocations = heapallocations() - before;
    }
    EXPECT_EQ(mismatches, 0) << "of " << checked << " checked pairs";
    // Both outcomes are well represented.
    EXPECT_GT(hits, checked / 10);
    EXPECT_LT(hits, checked - checked / 10);
    EXPECT_EQ(allocations, 0);
}

TEST(PhysicsShapes, ContactPointLiesOnTheSecondShape)
{
    // The with-contact member gives a point of B near the touching region:
    // inside B's box (with a small tolerance) and not far from A.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> unit(-1, 1);
    int contacts = 0;
    for(int k = 0; k < 2000; k++)
    {
        physobj a = makeobj(vec3f(0, 0, 0), 3, 5, 5, collideorientedbox, 180 * unit(rng));
        physobj b = makeobj(vec3f(8 * unit(rng), 8 * unit(rng), 8 * unit(rng)), 3, 4, 4, collideorientedbox, 180 * unit(rng));
        vec3f contact;
        if(!mprcollide(objboxshape(a, 0), objboxshape(b, 0), contact)) continue;
        contacts++;
        objboxshape bs(b, 0);
        vec3f v = contact - b.pos;
        EXPECT_LE(std::fabs(v.dot(bs.axes.x)), b.xradius + 1e-3f);
        EXPECT_LE(std::fabs(v.dot(bs.axes.y)), b.yradius + 1e-3f);
        EXPECT_GE(v.z, -b.eyeheight - 1e-3f);
        EXPECT_LE(v.z, b.headroom + 1e-3f);
        EXPECT_TRUE(std::isfinite(contact.x) && std::isfinite(contact.y) && std::isfinite(contact.z));
    }
    EXPECT_GT(contacts, 100);
}

TEST(PhysicsShapes, DegeneratePortalReportsTheCentre)
{
    // Boxes so large that the portal normal overflows: the shapes are
    // reported intersecting, with B's centre as the contact.
    const float size = 3e19f;
    physobj a, b;
    b.pos = vec3f(size, size / 2, size / 3);
    for(physobj *o : {&a, &b}) o->xradius = o->yradius = o->eyeheight = o->headroom = size;
    objboxshape bs(b, 0);
    vec3f contact(1, 2, 3);
    EXPECT_TRUE(mprcollide(objboxshape(a, 0), bs, contact));
    EXPECT_EQ(contact, bs.centre());
    EXPECT_TRUE(mprcollide(objboxshape(a, 0), bs));
}
