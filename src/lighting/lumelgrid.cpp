// Unfolding a face into its chart and fitting the lumel grid.
#include "lighting/lumelgrid.h"

#include <algorithm>
#include <cmath>

#include "script/script.h"

// Flattens a face of one or two planes into a 2D chart, finds the tightest rectangle along one of
// its edges and spreads a grid of 2 to 128 lumels a side over it. layoutlumelgrid stores the
// result as an origin and steps for each plane, plus a fold line that says where the second plane
// begins. lumelposition needs nothing else to turn a column and row back into a world position,
// and the vertices get their lumel coordinates from the same rectangle.
VARM(lightprecision, 1, 32, 1024);
VARM(lightlod, 0, 0, 10);
VARM(blurlms, 0, 0, 2);

namespace
{
    // A point or direction of the face's 2D chart.
    struct chartpoint
    {
        float x, y;
        chartpoint(float x = 0, float y = 0) : x(x), y(y) {}
        chartpoint operator+(const chartpoint &o) const { return chartpoint(x + o.x, y + o.y); }
        chartpoint operator-(const chartpoint &o) const { return chartpoint(x - o.x, y - o.y); }
        chartpoint operator-() const { return chartpoint(-x, -y); }
        chartpoint operator*(float f) const { return chartpoint(x * f, y * f); }
        float dot(const chartpoint &o) const { return x * o.x + y * o.y; }
    };

    // The spacing between lumel centres over an extent; 0 for no extent, so
    // that a face without area maps every vertex to lumel 0.
    float lumelspacing(float extent, int size) { return extent > 0 ? extent / float(size - 1) : 0.0f; }
    float lumelcoord(float d, float spacing) { return spacing > 0 ? d / spacing : 0.0f; }

    int lumelcount(float extent, float lumelsperunit)
    {
        // An extent of 15 at 0.5 lumels per unit gives 16 * 0.5 = 8. The minimum of 2 keeps size -
        // 1 in lumelspacing above zero.
        float n = std::ceil((extent + 1) * lumelsperunit);
        return n < 2 ? 2 : (n > 128 ? 128 : int(n));
    }
}

bool layoutlumelgrid(const vec3f *normals, int planes, const vec3f *q, int count, lumelgrid &g)
{
    if(count < 3 || count > 16) return false;
    vec3f u = q[2] - q[0];
    if(u.squaredlen() <= 0) return false;
    u.normalize();
    // Each plane's second axis is perpendicular to the shared diagonal u, so both halves unfold
    // around it.
    vec3f w1 = normals[0].cross(u), w2 = planes > 1 ? normals[1].cross(u) : w1;

    chartpoint p[16];
    p[0] = chartpoint(0, 0);
    for(int k = 1; k < count; k++)
    {
        vec3f d = q[k] - q[0];
        float x = u.dot(d);
        // With two planes, vertex 1 stays at or below the diagonal and the vertices from 3 on at
        // or above it, so the halves cannot overlap in the chart.
        if(k == 1) p[k] = chartpoint(x, std::min(w1.dot(d), 0.0f));
        else if(k == 2) p[k] = chartpoint(x, 0);
        else p[k] = chartpoint(x, planes > 1 ? std::max(w2.dot(d), 0.0f) : w1.dot(d));
    }
    // A single plane has no fold to respect, so the clamp on vertex 1 is undone.
    if(planes <= 1) p[1].y = w1.dot(q[1] - q[0]);

    // The smallest rectangle along one of the chart's edges; the first wins ties.
    float best = 1e16f;
    int bestedge = -1;
    chartpoint bestdir, bestnormal;
    float alongmin = 0, alongmax = 0, perpmin = 0, perpmax = 0;
    for(int j = 0; j < count; j++)
    {
        chartpoint e = p[(j + 1) % count] - p[j];
        float len = std::sqrt(e.dot(e));
        if(len <= 0) continue;
        chartpoint dir = e * (1.0f / len);
        // For a four-sided face, edges 0 and 3 run towards lower v. Reversing them makes columns
        // grow towards v >= 0, the side of plane 2, as the test in lumelposition expects. The
        // rectangle's area stays the same.
        if(planes > 1 && j != 1 && j != 2) dir = -dir;
        chartpoint nrm(-dir.y, dir.x);
        // Vertex j itself lies at 0, so the ranges can start there.
        float amin = 0, amax = 0, pmin = 0, pmax = 0;
        for(int k = 0; k < count; k++)
        {
            chartpoint r = p[k] - p[j];
            float a = r.dot(dir), b = r.dot(nrm);
            amin = std::min(amin, a);
            amax = std::max(amax, a);
            pmin = std::min(pmin, b);
            pmax = std::max(pmax, b);
        }
        float area = (pmax - pmin) * (amax - amin);
        if(area < best)
        {
            best = area;
            bestedge = j;
            bestdir = dir;
            bestnormal = nrm;
            alongmin = amin;
            alongmax = amax;
            perpmin = pmin;
            perpmax = pmax;
        }
    }
    if(bestedge < 0) return false;

    float along = alongmax - alongmin, perp = perpmax - perpmin;
    int precision = lightprecision;
    // With lightlod 4, a face less than 16 units across goes from precision 32 to 16, and so from
    // 0.5 to 1 lumel per unit.
    if(lightlod && int(std::min(along, perp)) < (1 << lightlod)) precision = std::max(lightprecision / 2, 1);
    g.lumelsperunit = 16.0f / float(precision);
    g.width = lumelcount(along, g.lumelsperunit);
    g.height = lumelcount(perp, g.lumelsperunit);

    float su = lumelspacing(along, g.width), sv = lumelspacing(perp, g.height);
    chartpoint corner = p[bestedge] + bestdir * alongmin + bestnormal * perpmin;
    for(int k = 0; k < count; k++)
    {
        chartpoint r = p[k] - corner;
        g.lumelu[k] = lumelcoord(r.dot(bestdir), su);
        g.lumelv[k] = lumelcoord(r.dot(bestnormal), sv);
    }

    const vec3f *w[2] = {&w1, &w2};
    for(int i = 0; i < 2; i++)
    {
        // The two planes differ only in the axis multiplied by the chart's y, so they meet without
        // a gap where y is 0.
        g.origin[i] = q[0] + u * corner.x + *w[i] * corner.y;
        g.colstep[i] = (u * bestdir.x + *w[i] * bestdir.y) * su;
        g.rowstep[i] = (u * bestnormal.x + *w[i] * bestnormal.y) * sv;
    }

    // Where the chart's v = 0 (the fold) crosses each row.
    float qv = bestdir.y, rv = bestnormal.y, cv = corner.y;
    if(planes <= 1)
    {
        // With one plane w2 equals w1, so both sides of the fold give the same position.
        g.fold = 129;
        g.foldstep = 0;
    }
    else if(qv != 0 && su > 0)
    {
        // At a column and row, v is cv + column * qv * su + row * rv * sv; solving for 0 gives the
        // column. With cv -4, qv * su 0.5 and no row term, the fold is at column 8.
        g.fold = -cv / (qv * su);
        g.foldstep = -(rv * sv) / (qv * su);
    }
    else if(rv != 0 && sv > 0)
    {
        // The columns run parallel to the fold, so whole rows change plane at row k. With cv -6
        // and rv * sv 2, k is 3: the threshold is 129 in row 2, past a grid's last column, and 0
        // in row 3.
        float k = std::ceil(-cv / (rv * sv));
        if(rv >= 0)
        {
            g.fold = 129 * k;
            g.foldstep = -129;
        }
        else
        {
            g.fold = 129 - 129 * k;
            g.foldstep = 129;
        }
    }
    else
    {
        // v is the same over the whole grid, so its sign picks one plane for all lumels.
        g.fold = cv > 0 ? -1 : 129;
        g.foldstep = 0;
    }
    return true;
}

vec3f lumelposition(const lumelgrid &g, float column, float row)
{
    // Fractional columns, and the negative ones of a border, work as well, since the steps simply
    // extend past the grid.
    int plane = column >= g.fold + row * g.foldstep ? 1 : 0;
    return g.origin[plane] + g.colstep[plane] * column + g.rowstep[plane] * row;
}
