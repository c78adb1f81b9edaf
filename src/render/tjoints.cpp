// T-joint fixing: every visible face edge is filed under the line it lies on,
// each line's edges are kept in offset order, and one sweep per line with an
// active list finds the corners that fall strictly inside other edges.
#include "render/tjoints.h"

#include "render/normals.h"
#include "shell/shell.h"
#include "world/faces.h"

#include <cstdlib>

growarray<tjointpoint> tjointlist;

namespace
{
    enum
    {
        edgestartjoins = 1,   // the edge's start may put a point on other edges
        edgeendjoins = 2,     // so may its end
        edgereversed = 4,     // the polygon runs against the line's direction
        edgematched = 8       // another face has the same span: no points on it
    };

    // One face edge on its line.
    struct lineedge
    {
        diza *owner;
        int next, prev;   // neighbours on the line in offset order, -1 at the ends
        int active;       // the sweep's active list
        int offset;       // start in line parameters
        ushort length;
        uchar edge, flags;
    };

    struct edgeline
    {
        ivec3 dir, origin;
        int axis;
        int head;
        int chain;        // next line in the same bucket
        // Where the last edge went in: faces arrive in octree order, so the
        // next edge on a line usually goes in close by.
        int last;
        int maxlength;    // no edge starting further back can reach an offset
    };

    // State of one run, freed when the run ends.
    struct tjointrun
    {
        growarray<lineedge> edges;
        growarray<edgeline> lines;
        growarray<int> buckets;
        int progress = 0;

        tjointrun() { rehash(8192); }

        static uint linehash(const ivec3 &d, const ivec3 &o)
        {
            // Multiplicative mixing: a plain XOR of the coordinates sends the
            // lines of a regular grid into few buckets.
            uint h = 0;
            const int key[6] = {d.x, d.y, d.z, o.x, o.y, o.z};
            for(int k : key) h = (h ^ uint(k)) * 0x9e3779b1u;
            return h ^ (h >> 15);
        }

        void rehash(int count)
        {
            buckets.shrink(0);
            buckets.reserve(count);
            for(int i = 0; i < count; i++) buckets.add(-1);
            for(int i = 0; i < lines.length; i++)
            {
                int &b = buckets[int(linehash(lines[i].dir, lines[i].origin) & uint(count - 1))];
                lines[i].chain = b;
                b = i;
            }
        }

        edgeline &findline(const ivec3 &d, const ivec3 &o, int axis)
        {
            uint h = linehash(d, o);
            for(int i = buckets[int(h & uint(buckets.length - 1))]; i >= 0; i = lines[i].chain)
            {
                if(lines[i].dir == d && lines[i].origin == o) return lines[i];
            }
            if(lines.length >= buckets.length) rehash(buckets.length * 2);
            int &b = buckets[int(h & uint(buckets.length - 1))];
            edgeline &l = lines.add();
            l = {d, o, axis, -1, b, -1, 0};
            b = lines.length - 1;
            return l;
        }

        void addedge(diza &c, ivec3 start, ivec3 end, int edgeno);
        void addcubeedges(diza &c, const ivec3 &o, int size);
        void walk(diza *octet, const ivec3 &o, int size);
        void sweep(const edgeline &l);
    };

    void tjointrun::addedge(diza &c, ivec3 start, ivec3 end, int edgeno)
    {
        ivec3 dv = end - start;
        if(dv.iszero()) return;
        int ax = std::abs(dv.x), ay = std::abs(dv.y), az = std::abs(dv.z);
        int axis = ax > ay && ax > az ? 0 : (ay > az ? 1 : 2);
        int flags = edgestartjoins | edgeendjoins;
        if(dv[axis] < 0)
        {
            dv = -dv;
            swapvalues(start, end);
            flags |= edgereversed;
        }
        reduceslope(dv);
        // Positions are never negative, so the divisions round down.
        int offset = start[axis] / dv[axis], length = end[axis] / dv[axis] - offset, stop = offset + length;
        edgeline &l = findline(dv, start - dv * offset, axis);

        // prev: the last edge starting at or before the new one, which goes in
        // after it (after equal offsets, keeping arrival order).
        int prev = -1;
        if(l.head >= 0)
        {
            prev = l.last;
            if(edges[prev].offset <= offset)
            {
                while(edges[prev].next >= 0 && edges[edges[prev].next].offset <= offset) prev = edges[prev].next;
            }
            else
            {
                do prev = edges[prev].prev;
                while(prev >= 0 && edges[prev].offset > offset);
            }
        }
        int after = prev >= 0 ? edges[prev].next : l.head;

        // Only edges starting within the longest edge's length can contain the
        // new span or end at its start; walk those in line order.
        int first = -1;
        for(int e = prev; e >= 0 && edges[e].offset + l.maxlength >= offset; e = edges[e].prev) first = e;
        for(int e = first; e >= 0; e = edges[e].next)
        {
            lineedge &o = edges[e];
            int oend = o.offset + o.length;
            if(o.flags & edgematched ? offset >= o.offset && stop <= oend : o.offset == offset && o.length == length)
            {
                o.flags |= edgematched;
                return;
            }
            if(oend == offset) flags &= ~edgestartjoins;
            if(e == prev) break;
        }
        for(int e = after; e >= 0 && edges[e].offset <= stop; e = edges[e].next)
        {
            if(edges[e].offset == stop)
            {
                flags &= ~edgeendjoins;
                break;
            }
        }

        int index = edges.length;
        lineedge &n = edges.add();
        n = {&c, after, prev, -1, offset, ushort(length), uchar(edgeno), uchar(flags)};
        if(prev >= 0) edges[prev].next = index;
        else l.head = index;
        if(after >= 0) edges[after].prev = index;
        l.last = index;
        l.maxlength = maximum(l.maxlength, length);
    }

    void tjointrun::addcubeedges(diza &c, const ivec3 &o, int size)
    {
        for(int i = 0; i < 6; i++)
        {
            int vis = facevisibleparts(c, i, o, size, matalpha, matalpha);
            if(!vis) continue;
            ivec3 p[16];
            int n = 0, stored = c.ext ? c.ext->surfaces[i].numverts & 0x0f : 0;
            if(stored)
            {
                // Stored vertices are eighths within the face's 4096-unit block.
                ivec3 block = ivec3(o.x & ~4095, o.y & ~4095, o.z & ~4095) * 8;
                const facevert *v = c.ext->verts() + c.ext->surfaces[i].verts;
                for(int k = 0; k < stored; k++) p[n++] = block + ivec3(v[k].x, v[k].y, v[k].z);
            }
            else if(!(c.merged & (1 << i)))
            {
                // The polygon the builder draws: the diagonal's order, and the
                // corners of hidden triangles left out.
                ivec3 q[4];
                cubefacecorners(c, i, q);
                int order = (vis & 4) || facebend(c, i) < 0 ? 1 : 0;
                for(int k = 0; k < 4; k++)
                {
                    if((k == 1 && !(vis & 1)) || (k == 3 && !(vis & 2))) continue;
                    p[n++] = o * 8 + q[(order + k) & 3] * size;
                }
            }
            for(int j = 0; j < n; j++) addedge(c, p[j], p[(j + 1) % n], 16 * i + j);
        }
    }

    void tjointrun::walk(diza *octet, const ivec3 &o, int size)
    {
        if(++progress % 4096 == 0) showprogress(float(progress) / maximum(cubeoctetcount, 1), "fixing t-joints...");
        pathstack[++pathdepth] = octet;
        for(int i = 0; i < 8; i++)
        {
            diza &c = octet[i];
            ivec3 co(i, o, size);
            if(c.ext) c.ext->tjoints = -1;
            if(c.children) walk(c.children, co, size / 2);
            else if(!isempty(c)) addcubeedges(c, co, size);
        }
        pathdepth--;
    }

    // Files a point on edge e at line parameter t into its diza's chain.
    void addtjointpoint(const edgeline &l, const lineedge &e, int t)
    {
        int index = tjointlist.length;
        tjointpoint &p = tjointlist.add();
        p.offset = ushort(((l.origin[l.axis] + l.dir[l.axis] * t) & 0x7fff) / l.dir[l.axis]);
        p.edge = e.edge;
        diza &c = *e.owner;
        if(!c.ext) growcubeextra(c, 0, true);
        bool reversed = e.flags & edgereversed;
        int before = -1, cur = c.ext->tjoints;
        while(cur >= 0)
        {
            const tjointpoint &r = tjointlist[cur];
            if(p.edge < r.edge) break;
            if(p.edge == r.edge && (reversed ? r.offset < p.offset : r.offset > p.offset)) break;
            before = cur;
            cur = r.next;
        }
        p.next = cur;
        if(before >= 0) tjointlist[before].next = index;
        else c.ext->tjoints = index;
    }

    void tjointrun::sweep(const edgeline &l)
    {
        int activehead = -1;
        for(int qi = l.head; qi >= 0; qi = edges[qi].next)
        {
            lineedge &q = edges[qi];
            int qend = q.offset + q.length;
            for(int *link = &activehead; *link >= 0;)
            {
                lineedge &a = edges[*link];
                int aend = a.offset + a.length;
                if(q.offset >= aend)
                {
                    // Edges arrive in offset order: a ends before every later one.
                    *link = a.active;
                    continue;
                }
                if(!(a.flags & edgematched))
                {
                    if((q.flags & edgestartjoins) && a.offset < q.offset) addtjointpoint(l, a, q.offset);
                    if((q.flags & edgeendjoins) && qend > a.offset && qend < aend) addtjointpoint(l, a, qend);
                }
                if(!(q.flags & edgematched))
                {
                    if((a.flags & edgestartjoins) && a.offset > q.offset && a.offset < qend) addtjointpoint(l, q, a.offset);
                    if((a.flags & edgeendjoins) && aend > q.offset && aend < qend) addtjointpoint(l, q, aend);
                }
                link = &a.active;
            }
            q.active = activehead;
            activehead = qi;
        }
    }
}

void fixtjoints()
{
    tjointrun run;
    run.walk(worldroot, ivec3(0, 0, 0), mapsize / 2);
    tjointlist.shrink(0);
    for(const edgeline &l : run.lines) run.sweep(l);
}
