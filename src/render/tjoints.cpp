// T-joint fixing: every visible face edge is filed under the line it lies on,
// each line's edges are put in offset order, and one sweep per line with an
// active list finds the corners that fall strictly inside other edges.
//
// A large world has millions of lines, and finding an edge's line in one
// table of them all costs a cache miss an edge. So the walk only deals the
// edges into groups by their line's hash, and each group, whose lines no
// other group shares, is then done on its own with tables that stay in cache.
// The points found are linked into their dizas' chains at the end, in walk
// order.
#include "render/tjoints.h"

#include "render/normals.h"
#include "shell/shell.h"
#include "world/faces.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

    // One face edge on its line. Indices are within the edge's group.
    struct lineedge
    {
        diza *owner;
        int line;
        int slot;         // place in `ordered`
        int next, prev;   // neighbours among the line's filed edges, -1 at the ends
        int active;       // the sweep's active list
        int offset;       // start in line parameters
        ushort length;
        uchar edge, flags;
        int leaf;         // the owner's place among the walk's non-empty leaves
    };

    // The line an edge lies on: its reduced direction and its origin.
    struct linekey
    {
        ivec3 dir, origin;
        bool operator==(const linekey &o) const { return dir == o.dir && origin == o.origin; }
    };

    struct edgeline
    {
        int origin, dir;  // the origin's and the direction's part on the dominant axis
        int first, count; // the line's edges in `ordered`
        int head;         // the first filed edge
        int maxlength;    // no edge starting further back can reach an offset
    };

    // Edges whose lines hash alike, in arrival order, with their lines' keys
    // until the lines are numbered.
    struct edgegroup
    {
        growarray<lineedge> edges;
        growarray<linekey> keys;
    };

    // The walk's edges of one group, in blocks that are filled in arrival
    // order and never moved: a growing array would copy its edges (and touch
    // fresh memory) again at every growth.
    struct edgeblock
    {
        enum { size = 1024 };
        edgeblock *next;
        int count;
        lineedge edges[size];
        linekey keys[size];
    };

    struct edgeblocks
    {
        edgeblock *head = nullptr, *tail = nullptr;
        int total = 0;

        void add(const lineedge &e, const linekey &k)
        {
            if(!tail || tail->count == edgeblock::size)
            {
                edgeblock *b = static_cast<edgeblock *>(allocorexit(sizeof(edgeblock)));
                b->next = nullptr;
                b->count = 0;
                (tail ? tail->next : head) = b;
                tail = b;
            }
            tail->edges[tail->count] = e;
            tail->keys[tail->count++] = k;
            total++;
        }

        // Moves the edges into one group, freeing the blocks.
        void moveto(edgegroup &g)
        {
            g.edges.reserve(total);
            g.keys.reserve(total);
            for(edgeblock *b = head; b;)
            {
                memcpy(static_cast<void *>(g.edges.buf + g.edges.length), b->edges, sizeof(lineedge) * b->count);
                memcpy(static_cast<void *>(g.keys.buf + g.keys.length), b->keys, sizeof(linekey) * b->count);
                g.edges.length += b->count;
                g.keys.length += b->count;
                edgeblock *next = b->next;
                free(b);
                b = next;
            }
            head = tail = nullptr;
            total = 0;
        }

        void clear()
        {
            for(edgeblock *b = head; b;)
            {
                edgeblock *next = b->next;
                free(b);
                b = next;
            }
            head = tail = nullptr;
            total = 0;
        }

        ~edgeblocks() { clear(); }
    };

    uint linehash(const linekey &k)
    {
        // The coordinates of a regular grid share their low bits, so every
        // bit of the key is mixed into the bucket bits.
        uint h = 0;
        const int key[6] = {k.dir.x, k.dir.y, k.dir.z, k.origin.x, k.origin.y, k.origin.z};
        for(int v : key) h = (h ^ uint(v)) * 0x9e3779b1u;
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        h *= 0xc2b2ae35u;
        return h ^ (h >> 16);
    }

    // A point found, before the chains are linked.
    struct pendingpoint
    {
        diza *owner;
        int leaf;
        ushort offset;
        uchar edge, reversed;
    };

    // State of one run, freed when the run ends.
    struct tjointrun
    {
        // The top bits of a line's hash pick its group, the low ones its
        // place in the group's table. Groups are done in parts of at most
        // `groupedges` edges (with their keys some 512 KB, a core's cache).
        enum { groupedges = 8192 };
        int groupbits = 0;
        growarray<edgeblocks> groups;
        // The group being done: its edges, lines and line table (line
        // numbers, -1 for free, open addressing).
        lineedge *edges = nullptr;
        int edgecount = 0;
        growarray<edgeline> lines;
        growarray<int> table;
        // Edge indices grouped by line, each line's in (offset, arrival) order:
        // the order in which an edge filed on arrival after every edge with
        // an offset not above its own would sit.
        growarray<int> ordered;
        // Which places of `ordered` hold filed edges: one bit a place, and one
        // bit for each word of those that is not zero, so the filed edge
        // before a place is found without walking the edges still to come.
        growarray<uint64_t> filed, filedwords;
        growarray<pendingpoint> points;
        int progress = 0, leaves = 0;

        tjointrun()
        {
            // The walk appends to the groups in no order: up to 256 keep the
            // ends of their arrays in the cache and still give groups small
            // enough to do in the cache (some 60 edges an octet).
            while(groupbits < 8 && (1024 << groupbits) < cubeoctetcount) groupbits++;
            groups.reserve(1 << groupbits);
            for(int i = 0; i < 1 << groupbits; i++) groups.add();
        }

        void numberlines(edgegroup &g);
        void doblocks(edgeblocks &b);
        void dogroup(edgegroup &g, int usedbits);
        void addedge(diza &c, ivec3 start, ivec3 end, int edgeno);
        void orderlines();
        void markfiled(int slot);
        int filedbefore(int begin, int slot) const;
        void fileedge(int index);
        void addcubeedges(diza &c, const ivec3 &o, int size);
        void walk(diza *octet, const ivec3 &o, int size);
        void sweep(const edgeline &l);
        void addpoint(const edgeline &l, const lineedge &e, int t);
        void linkpoints();
    };

    // Gives the group's edges their lines, numbered in order of first use,
    // and counts each line's edges; the keys are freed.
    void tjointrun::numberlines(edgegroup &g)
    {
        lines.shrink(0);
        int size = 16;
        while(size < 2 * g.edges.length) size *= 2;
        table.shrink(0);
        table.reserve(size);
        for(int i = 0; i < size; i++) table.add(-1);
        uint mask = uint(size - 1);
        for(int i = 0; i < g.edges.length; i++)
        {
            const linekey &k = g.keys[i];
            uint h = linehash(k) & mask;
            int line;
            for(;; h = (h + 1) & mask)
            {
                line = table[int(h)];
                if(line < 0)
                {
                    line = table[int(h)] = lines.length;
                    // Until now the edge's line field held its dominant axis.
                    int axis = g.edges[i].line;
                    lines.add() = {k.origin[axis], k.dir[axis], 0, 0, -1, 0};
                    break;
                }
                if(g.keys[lines[line].first] == k) break;
            }
            g.edges[i].line = line;
            // `first` holds a user of the line until the lines are ordered.
            if(!lines[line].count++) lines[line].first = i;
        }
        g.keys.destroy();
    }

    // How many more bits of the hash a group of `count` edges is dealt on
    // to give parts that fit the cache.
    int splitbits(int count, int usedbits)
    {
        int split = 0;
        while(split < 6 && usedbits + split < 24 && (tjointrun::groupedges << split) < count) split++;
        return split;
    }

    // Deals edges on the next `split` bits of their lines' hashes, keeping
    // their order within each part; `each` calls its argument with every
    // (edge, key) pair of the source, in order, and is called twice.
    template<class F> void dealedges(growarray<edgegroup> &parts, int total, int usedbits, int split, F each)
    {
        parts.reserve(1 << split);
        for(int i = 0; i < 1 << split; i++) parts.add();
        int shift = 32 - usedbits - split;
        uint mask = uint((1 << split) - 1);
        growarray<uchar> part;
        part.reserve(total);
        int counts[64] = {0};
        each([&](const lineedge &, const linekey &k)
        {
            part.add(uchar((linehash(k) >> shift) & mask));
            counts[part.last()]++;
        });
        for(int i = 0; i < 1 << split; i++)
        {
            parts[i].edges.reserve(counts[i]);
            parts[i].keys.reserve(counts[i]);
        }
        int i = 0;
        each([&](const lineedge &e, const linekey &k)
        {
            edgegroup &p = parts[part[i++]];
            p.edges.add(e);
            p.keys.add(k);
        });
    }

    // Does one group as the walk left it, dealing it straight from its
    // blocks when it is too large for the cache.
    void tjointrun::doblocks(edgeblocks &b)
    {
        int split = splitbits(b.total, groupbits);
        if(!split)
        {
            edgegroup g;
            b.moveto(g);
            dogroup(g, groupbits);
            return;
        }
        growarray<edgegroup> parts;
        dealedges(parts, b.total, groupbits, split, [&](auto f)
        {
            for(const edgeblock *e = b.head; e; e = e->next)
                for(int i = 0; i < e->count; i++) f(e->edges[i], e->keys[i]);
        });
        b.clear();
        for(edgegroup &p : parts) dogroup(p, groupbits + split);
    }

    // Numbers, orders, files and sweeps one group's lines, then frees its
    // edges. A group too large for the cache is first dealt on by the next
    // bits of the hash (`usedbits` are those the group's edges share).
    void tjointrun::dogroup(edgegroup &g, int usedbits)
    {
        int split = splitbits(g.edges.length, usedbits);
        if(split)
        {
            growarray<edgegroup> parts;
            dealedges(parts, g.edges.length, usedbits, split, [&](auto f)
            {
                for(int i = 0; i < g.edges.length; i++) f(g.edges[i], g.keys[i]);
            });
            g.edges.destroy();
            g.keys.destroy();
            for(edgegroup &p : parts) dogroup(p, usedbits + split);
            return;
        }
        numberlines(g);
        edges = g.edges.buf;
        edgecount = g.edges.length;
        orderlines();
        for(int i = 0; i < edgecount; i++) fileedge(i);
        for(const edgeline &l : lines) sweep(l);
        g.edges.destroy();
        edges = nullptr;
        edgecount = 0;
    }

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
        int offset = start[axis] / dv[axis], length = end[axis] / dv[axis] - offset;
        linekey k = {dv, start - dv * offset};
        // The line field holds the dominant axis until the lines are numbered.
        groups[groupbits ? int(linehash(k) >> (32 - groupbits)) : 0].add({&c, axis, -1, -1, -1, -1, offset, ushort(length), uchar(edgeno), uchar(flags), leaves}, k);
    }

    // Groups the edges by line and sorts each line's by offset, equal offsets
    // in arrival order.
    void tjointrun::orderlines()
    {
        int at = 0;
        for(edgeline &l : lines)
        {
            l.first = at;
            at += l.count;
            l.count = 0;
        }
        ordered.shrink(0);
        ordered.reserve(edgecount);
        ordered.length = edgecount;
        for(int i = 0; i < edgecount; i++)
        {
            edgeline &l = lines[edges[i].line];
            ordered[l.first + l.count++] = i;
        }
        for(const edgeline &l : lines)
        {
            int *begin = ordered.buf + l.first, *end = begin + l.count;
            if(l.count > 1)
                std::sort(begin, end, [this](int a, int b) { return edges[a].offset != edges[b].offset ? edges[a].offset < edges[b].offset : a < b; });
            for(int *e = begin; e < end; e++) edges[*e].slot = int(e - ordered.buf);
        }
        int words = (edgecount + 63) >> 6, summary = (words + 63) >> 6;
        filed.shrink(0);
        filedwords.shrink(0);
        for(int i = 0; i < words; i++) filed.add(0);
        for(int i = 0; i < summary; i++) filedwords.add(0);
    }

    void tjointrun::markfiled(int slot)
    {
        filed[slot >> 6] |= uint64_t(1) << (slot & 63);
        filedwords[slot >> 12] |= uint64_t(1) << ((slot >> 6) & 63);
    }

    // The filed edge at the greatest place in [begin, slot), or -1.
    int tjointrun::filedbefore(int begin, int slot) const
    {
        if(slot <= begin) return -1;
        int last = slot - 1, word = last >> 6;
        uint64_t bits = filed[word] & (~uint64_t(0) >> (63 - (last & 63)));
        if(!bits)
        {
            // The nearest earlier word with a bit, through the summary.
            int group = word >> 6;
            uint64_t words = filedwords[group] & ((uint64_t(1) << (word & 63)) - 1);
            while(!words)
            {
                if(--group < 0 || (group + 1) << 12 <= begin) return -1;
                words = filedwords[group];
            }
            word = (group << 6) + 63 - __builtin_clzll(words);
            bits = filed[word];
        }
        int found = (word << 6) + 63 - __builtin_clzll(bits);
        return found >= begin ? ordered[found] : -1;
    }

    // Files edge `index` on its line as it went in on arrival, after every
    // filed edge starting at or before it: a face with the same span as a
    // filed one (or inside a matched one) is dropped, and corners it shares
    // with a filed edge's end or start are left to that edge.
    void tjointrun::fileedge(int index)
    {
        lineedge &n = edges[index];
        edgeline &l = lines[n.line];
        int offset = n.offset, length = n.length, stop = offset + length, flags = n.flags;
        int prev = filedbefore(l.first, n.slot);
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

        n.flags = uchar(flags);
        n.next = after;
        n.prev = prev;
        if(prev >= 0) edges[prev].next = index;
        else l.head = index;
        if(after >= 0) edges[after].prev = index;
        markfiled(n.slot);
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
            for(int j = 0; j < n; j++) addedge(c, p[j], p[j + 1 < n ? j + 1 : 0], 16 * i + j);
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
            else if(!isempty(c))
            {
                addcubeedges(c, co, size);
                leaves++;
            }
        }
        pathdepth--;
    }

    // Notes a point on edge e at line parameter t for its diza's chain.
    void tjointrun::addpoint(const edgeline &l, const lineedge &e, int t)
    {
        pendingpoint &p = points.add();
        p.owner = e.owner;
        p.leaf = e.leaf;
        p.offset = ushort(((l.origin + l.dir * t) & 0x7fff) / l.dir);
        p.edge = e.edge;
        p.reversed = e.flags & edgereversed ? 1 : 0;
    }

    // A chain runs by edge number and, within an edge, from its first corner
    // to its second; points that tie keep the order they were found in.
    uint64_t chainkey(const pendingpoint &p)
    {
        return uint64_t(p.leaf) << 24 | uint64_t(p.edge) << 16 | (p.reversed ? 0xffffu - p.offset : p.offset);
    }

    // Puts the points in walk order of their dizas and chain order within
    // each (a stable sort by bytes of the key), then fills `tjointlist` and
    // links each diza's chain. Linking as the sweeps find the points would
    // visit the dizas, and walk their chains, in no order.
    void tjointrun::linkpoints()
    {
        growarray<pendingpoint> spare;
        spare.reserve(points.length);
        spare.length = points.length;
        for(int shift = 0; shift < 64 && points.length; shift += 8)
        {
            int counts[256] = {0};
            for(const pendingpoint &p : points) counts[(chainkey(p) >> shift) & 255]++;
            if(counts[(chainkey(points[0]) >> shift) & 255] == points.length) continue;
            for(int i = 0, at = 0; i < 256; i++)
            {
                int n = counts[i];
                counts[i] = at;
                at += n;
            }
            for(const pendingpoint &p : points) spare[counts[(chainkey(p) >> shift) & 255]++] = p;
            swapvalues(points.buf, spare.buf);
            swapvalues(points.capacity, spare.capacity);
        }
        spare.destroy();
        tjointlist.reserve(tjointlist.length + points.length);
        for(int i = 0; i < points.length; i++)
        {
            const pendingpoint &p = points[i];
            int index = tjointlist.length;
            tjointlist.add() = {-1, p.offset, p.edge};
            if(i && points[i - 1].leaf == p.leaf) tjointlist[index - 1].next = index;
            else
            {
                diza &c = *p.owner;
                if(!c.ext) growcubeextra(c, 0, true);
                c.ext->tjoints = index;
            }
        }
        points.destroy();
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
                    if((q.flags & edgestartjoins) && a.offset < q.offset) addpoint(l, a, q.offset);
                    if((q.flags & edgeendjoins) && qend > a.offset && qend < aend) addpoint(l, a, qend);
                }
                if(!(q.flags & edgematched))
                {
                    if((a.flags & edgestartjoins) && a.offset > q.offset && a.offset < qend) addpoint(l, q, a.offset);
                    if((a.flags & edgeendjoins) && aend > q.offset && aend < qend) addpoint(l, q, aend);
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
    for(edgeblocks &b : run.groups) run.doblocks(b);
    run.linkpoints();
}
