// Lightning bolts: segment counts, the jitter's renewal and blend, the
// same jag for the same end point, and the settings that would divide by 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effects/particles/lightning.h"
#include "shared/runtime.h"

namespace
{
    // Drives one lightning renderer by hand: a test sets the clock and the jitter settings, calls
    // update to renew the jitter tables, then joints to lay the bolt's points, and measures how
    // far they stray from the straight line. The renderer keeps two tables, and joints blends from
    // the older to the current one as time passes since lastjitter. The settings and the clock are
    // globals, so SetUp fixes them to known values and TearDown puts the old ones back.
    class Lightning : public testing::Test
    {
    protected:
        int savedmillis = 0, savedjmillis = 0, savedradius = 0;
        float savedscale = 0, savedpower = 0;
        lightningrenderer bolts{nullptr, 0, partkindlightning};

        void SetUp() override
        {
            savedmillis = gamemillis;
            savedjmillis = lnjittermillis;
            savedradius = lnjitterradius;
            savedscale = lnjitterscale;
            savedpower = lnblendpower;
            lnjittermillis = 100;
            lnjitterradius = 4;
            lnjitterscale = 0.5f;
            lnblendpower = 0.25f;
            gamemillis = 1000;
        }
        void TearDown() override
        {
            gamemillis = savedmillis;
            lnjittermillis = savedjmillis;
            lnjitterradius = savedradius;
            lnjitterscale = savedscale;
            lnblendpower = savedpower;
        }
        // Sets the current jitter to `now` and the previous one to `before`.
        void setjitter(int now, int before)
        {
            // The two tables sit at index 0 and 1, so current ^ 1 is the other one. An update that
            // renews flips current, so this has to be called after the update whose tables it
            // fills.
            std::fill(bolts.jitterx[bolts.current], bolts.jitterx[bolts.current] + lightningjitters, now);
            std::fill(bolts.jittery[bolts.current], bolts.jittery[bolts.current] + lightningjitters, now);
            std::fill(bolts.jitterx[bolts.current ^ 1], bolts.jitterx[bolts.current ^ 1] + lightningjitters, before);
            std::fill(bolts.jittery[bolts.current ^ 1], bolts.jittery[bolts.current ^ 1] + lightningjitters, before);
        }
        // Distance of point p from the line through o and d.
        static float offline(const vec3f &p, const vec3f &o, const vec3f &d)
        {
            // Taking away the part of v that runs along dir leaves the sideways part, so a joint's
            // place along the bolt does not matter. o and d must differ, or there is no direction
            // to normalise.
            vec3f dir = d - o;
            dir.normalize();
            vec3f v = p - o;
            return (v - dir * v.dot(dir)).magnitude();
        }
    };
}

TEST_F(Lightning, segmentcounts)
{
    struct
    {
        // One segment for 8 units, held between 2 and 64: 24 gives 3, 100 / 8 = 12.5 goes up to
        // 13, and 1000 would give 125 but stops at 64.
        float length;
        int segments;
    } cases[] = {{0, 2}, {8, 2}, {16, 2}, {24, 3}, {100, 13}, {512, 64}, {1000, 64}};
    for(const auto &c : cases) EXPECT_EQ(lightningrenderer::segments(c.length), c.segments) << c.length;

    bolts.update();
    // n segments have n + 1 joints, hence the extra element; the index joints returns is that of
    // the last one.
    vec3f pts[maxlightningsegments + 1];
    vec3f o(10, 20, 30), d(10, 1020, 30);
    ASSERT_EQ(bolts.joints(o, d, 2, pts), 64);
    EXPECT_EQ(pts[0].x, o.x);
    EXPECT_EQ(pts[64].y, d.y) << "the last joint is the end point itself";
    EXPECT_EQ(pts[64].z, d.z);
}

TEST_F(Lightning, jitterrenewsandblends)
{
    bolts.update();
    EXPECT_EQ(bolts.lastjitter, 1000);
    int first = bolts.current;
    gamemillis = 1100;
    // Exactly 100 ms after the last renewal is still too early; the age must exceed
    // lnjittermillis.
    bolts.update();
    EXPECT_EQ(bolts.current, first) << "no renewal within lnjittermillis";
    gamemillis = 1137;
    bolts.update();
    EXPECT_NE(bolts.current, first);
    EXPECT_EQ(bolts.lastjitter, 1100) << "renewals keep to multiples of lnjittermillis";

    // Right after the renewal the joints sit at the old jitter (here none),
    // after lnjittermillis at the new one.
    setjitter(3, 0);
    vec3f o(100, 100, 100), d(100, 300, 100), pts[maxlightningsegments + 1];
    gamemillis = 1100;
    int n = bolts.joints(o, d, 2, pts);
    for(int i = 0; i <= n; i++) EXPECT_NEAR(offline(pts[i], o, d), 0, 1e-3f) << i;
    gamemillis = 1200;
    bolts.joints(o, d, 2, pts);
    // Both cross axes displaced by 3 x 0.5 x 2 / 4 (the first joint).
    EXPECT_NEAR(offline(pts[1], o, d), std::sqrt(2.0f) * 0.75f, 1e-3f);
}

TEST_F(Lightning, sameendpointsamejag)
{
    bolts.update();
    for(int i = 0; i < lightningjitters; i++)
    {
        // Both patterns stay within -4..4, the range of lnjitterradius, and vary from entry to
        // entry, so reading the table from another place shows in the joints.
        bolts.jitterx[bolts.current][i] = i % 9 - 4;
        bolts.jittery[bolts.current][i] = (i * 5) % 9 - 4;
    }
    gamemillis = 1100;
    // Two bolts along the same line to the same end from different starts,
    // and one shifted along the line (another end point).
    vec3f d(200, 500, 100), near(200, 300, 100), far(200, 100, 100), pts[maxlightningsegments + 1], other[maxlightningsegments + 1];
    // The near bolt is 200 long and gets 25 segments, the far one 400 and gets 50. Joints of equal
    // index are compared, so the table position may depend on the end point but not on the start.
    int n = bolts.joints(near, d, 2, pts);
    ASSERT_EQ(bolts.joints(far, d, 2, other), 50);
    for(int i = 1; i < n; i++) EXPECT_NEAR(offline(pts[i], near, d), offline(other[i], far, d), 1e-3f) << i;
    vec3f shift(0, 7, 0);
    bolts.joints(near + shift, d + shift, 2, other);
    bool differs = false;
    for(int i = 1; i < n; i++) differs |= std::fabs(offline(pts[i], near, d) - offline(other[i], near + shift, d + shift)) > 1e-3f;
    EXPECT_TRUE(differs) << "a bolt to another end point uses another part of the table";
}

TEST_F(Lightning, zerosettingsstayfinite)
{
    struct
    {
        int millis, radius;
    } cases[] = {{0, 4}, {100, 0}, {0, 0}};
    for(const auto &c : cases)
    {
        lnjittermillis = c.millis;
        lnjitterradius = c.radius;
        // With the clock at 1000 this makes the first update renew for each row, so the second one
        // shows whether a renewal follows without time passing.
        bolts.lastjitter = 0;
        bolts.update();
        int was = bolts.current;
        bolts.update();
        if(!c.millis)
        {
            EXPECT_NE(bolts.current, was) << "lnjittermillis 0 renews on every update";
        }
        vec3f o(0, 0, 0), d(50, 60, 70), pts[maxlightningsegments + 1];
        int n = bolts.joints(o, d, 3, pts);
        for(int i = 0; i <= n; i++)
        {
            EXPECT_TRUE(std::isfinite(pts[i].x) && std::isfinite(pts[i].y) && std::isfinite(pts[i].z)) << c.millis << " " << c.radius;
            if(!c.radius)
            {
                EXPECT_NEAR(offline(pts[i], o, d), 0, 1e-3f) << "lnjitterradius 0 displaces nothing";
            }
        }
    }
}
