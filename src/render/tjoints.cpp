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

#include "platform/platform.h"
#include "render/normals.h"
#include "shell/shell.h"
#include "world/faces.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>


growarray<tjointpoint> tjointlist;
growarray<uint> tjointleafvis;

namespace
{
    enum
    {
        edgestartjoins = 1,   // the edge's start may put a point on other edges
        edgeendjoins = 2,     // so may its end
        edgereversed = 4,     // the polygon runs against the line's direction
        edgematched = 8,      // another face has the same span: no points on it
        edgeleftout = 128     // the leaf's twin of an edge filed matched: not filed
    };

    // A face edge as the walk files it, before its group is done: 32 bytes,
    // since a large world has tens of millions of them. The line's key is
    // packed into two words (see `packline`), with its hash beside it.
    struct walkedge
    {
        uint64_t dir, origin;
        uint hash;
        int offset;       // start in line parameters
        int leaf;         // the owner's place among the walk's non-empty leaves
        ushort length;
        uchar edge;       // 16 x orientation + polygon edge number
        uchar flags;      // the flags above; the line's dominant axis in bits 4 and 5
    };
    static_assert(sizeof(walkedge) == 32, "walk edges are 32 bytes");

    // One face edge on its line while its group is done. Indices are within
    // the group.
    struct lineedge
    {
        int line;
        int slot;         // place in `ordered`
        int next, prev;   // neighbours among the line's filed edges, -1 at the ends
        int active;       // the sweep's active list
        int offset;       // start in line parameters
        int leaf;
        ushort length;
        uchar edge, flags;
    };

    struct edgeline
    {
        uint64_t keydir, keyorigin;   // the packed key
        int origin, dir;  // the origin's and the direction's part on the dominant axis
        int first, count; // the line's edges in `ordered` (none for a line of one edge: first -1)
        int head;         // the first filed edge
        int maxlength;    // no edge starting further back can reach an offset
    };

    // Positions are eighths of a unit in [0, 2^20): a world of at most 2^16
    // and stored vertices within their 4096-unit block. So the reduced
    // direction's dominant part is in [1, 2^20), its others in (-2^20, 2^20),
    // the origin's dominant part in [0, dir) and its others in
    // (-2^20, 2^21): with the axis that fits two words exactly.
    void packline(const ivec3 &dv, const ivec3 &origin, int axis, uint64_t &dir, uint64_t &org)
    {
        int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
        dir = uint64_t(axis) | uint64_t(dv[axis]) << 2 | uint64_t(dv[a1] + (1 << 20)) << 22 |
              uint64_t(dv[a2] + (1 << 20)) << 43;
        org = uint64_t(origin[axis]) | uint64_t(origin[a1] + (1 << 20)) << 20 | uint64_t(origin[a2] + (1 << 20)) << 42;
    }

    // Edges of one group in blocks that are filled in arrival order and
    // never moved: a growing array would copy its edges (and touch fresh
    // memory) again at every growth.
    struct edgeblock
    {
        enum { size = 2047 };
        edgeblock *next;
        int count;
        walkedge edges[size];
    };
    static_assert(sizeof(edgeblock) <= 65536, "edge blocks fit 64 KB");

    // Where the blocks of one run come from: chunks growing to 64 MB, freed
    // as a whole when the run ends. A large world's walk writes hundreds of
    // megabytes of fresh memory, so the chunks are mapped with their pages
    // made at once rather than faulted in one by one.
    struct blockarena
    {
        enum { blockbytes = 65536, firstchunk = 2 << 20, lastchunk = 64 << 20 };
        struct chunk
        {
            void *mem;
            size_t bytes;
            bool mapped;
        };
        growarray<chunk> chunks;
        uchar *next = nullptr, *end = nullptr;

        edgeblock *alloc()
        {
            if(next == end)
            {
                size_t bytes = chunks.empty() ? size_t(firstchunk) : minimum(chunks.last().bytes * 2, size_t(lastchunk));
                void *mem = platform::takefreshpages(bytes);
                bool mapped = mem != nullptr;
                if(!mapped) mem = allocorexit(bytes);
                chunks.add() = {mem, bytes, mapped};
                next = static_cast<uchar *>(mem);
                end = next + bytes;
            }
            edgeblock *b = reinterpret_cast<edgeblock *>(next);
            next += blockbytes;
            return b;
        }

        ~blockarena()
        {
            for(const chunk &c : chunks)
            {
                if(c.mapped) platform::freefreshpages(c.mem, c.bytes);
                else free(c.mem);
            }
        }
    };

    struct edgeblocks
    {
        edgeblock *head = nullptr, *tail = nullptr;
        // Where the next edge goes: the walk keeps only these in the cache,
        // the blocks' counts are set when it is done.
        walkedge *cur = nullptr, *end = nullptr;

        walkedge &add(blockarena &arena)
        {
            if(cur == end) grow(arena);
            // The walk fills hundreds of groups at once, more streams than
            // the hardware follows: the line a few edges on is asked for
            // now, so that writing there does not wait for it.
            __builtin_prefetch(cur + 8, 1);
            return *cur++;
        }

        void grow(blockarena &arena)
        {
            edgeblock *b = arena.alloc();
            b->next = nullptr;
            b->count = edgeblock::size;
            (tail ? tail->next : head) = b;
            tail = b;
            cur = b->edges;
            end = cur + edgeblock::size;
        }

        // The number of edges, the last block's count set.
        int finish()
        {
            if(tail) tail->count = int(cur - tail->edges);
            int total = 0;
            for(const edgeblock *b = head; b; b = b->next) total += b->count;
            return total;
        }
    };

    // A run of a group's edges in arrival order.
    struct edgespan
    {
        const walkedge *edges;
        int count;
    };

    uint linehash(uint64_t dir, uint64_t org)
    {
        // The coordinates of a regular grid share their low bits, so every
        // bit of the key is mixed into the bucket bits.
        uint64_t h = (dir ^ (org * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 29;
        return uint(h >> 32);
    }

    // A point found, before the chains are linked.
    struct pendingpoint
    {
        int leaf;
        ushort offset;
        uchar edge, reversed;
    };

    // State of one run, freed when the run ends.
    struct tjointrun
    {
        // The top bits of a line's hash pick its group, the low ones its
        // place in the group's table. Groups are done in parts of at most
        // `groupedges` edges (with their lines some 512 KB, a core's cache).
        enum { groupedges = 8192 };
        int groupbits = 0;
        blockarena arena;
        growarray<edgeblocks> groups;
        // Per group, its edges counted by the six hash bits after the
        // group's: a group too large for the cache is dealt on those, and
        // counting them here spares reading all its edges once more.
        enum { histbits = 6 };
        growarray<int> groupcounts;
        // The parts a large group is dealt into, one buffer for each depth
        // of dealing, kept from group to group.
        growarray<walkedge> scratch[4];
        // The walk's non-empty leaves in order, which the points name.
        growarray<diza *> leafcubes;
        // The group being done: its edges, lines and line table (line
        // numbers, -1 for free, open addressing). Reused from group to group.
        growarray<lineedge> edges;
        growarray<edgeline> lines;
        growarray<int> table;
        // Edge indices grouped by line, each line's in (offset, arrival) order:
        // the order in which an edge filed on arrival after every edge with
        // an offset not above its own would sit.
        growarray<int> ordered;
        growarray<uint64_t> sortkeys, sortscratch;
        // Which places of `ordered` hold filed edges: one bit a place, and one
        // bit for each word of those that is not zero, so the filed edge
        // before a place is found without walking the edges still to come.
        growarray<uint64_t> filed, filedwords;
        growarray<pendingpoint> points;
        // The edges of the leaf being walked, before they are filed: at
        // most 15 stored corners a face.
        enum { maxleafedges = 6 * 15 };
        walkedge leafedges[maxleafedges];
        int leafedgecount = 0;
        // The leaf's lines while its edges are paired: by hash, open
        // addressing, slots of an earlier leaf told by their stamp.
        struct leafline
        {
            uint stamp, hash;
            uchar first, last, count;
        };
        enum { leaflineslots = 256 };
        leafline leaflines[leaflineslots] = {};
        uint leafstamp = 0;
        int progress = 0;

        tjointrun()
        {
            // The walk appends to the groups in no order: up to 256 keep the
            // ends of their arrays in the cache and still give groups small
            // enough to do in the cache (some 60 edges an octet).
            while(groupbits < 8 && (1024 << groupbits) < cubeoctetcount) groupbits++;
            groups.reserve(1 << groupbits);
            for(int i = 0; i < 1 << groupbits; i++) groups.add();
            groupcounts.reserve(1 << (groupbits + histbits));
            groupcounts.length = 1 << (groupbits + histbits);
            memset(groupcounts.buf, 0, sizeof(int) * size_t(groupcounts.length));
        }

        void numberlines(const edgespan *spans, int nspans, int total);
        void doblocks(int group);
        void dogroup(const edgespan *spans, int nspans, int total, int usedbits, int depth, const int *hist = nullptr);
        void addedge(ivec3 start, ivec3 end, int edgeno, int unitshift = -1);
        void sortbyoffset(uint64_t *keys, int count);
        void orderlines();
        void markfiled(int slot);
        int filedbefore(int begin, int slot) const;
        void fileedge(int index);
        void fileleafedges();
        void addcubeedges(diza &c, const ivec3 &o, int size);
        void walk(diza *octet, const ivec3 &o, int size);
        void sweep(const edgeline &l);
        void addpoint(const edgeline &l, const lineedge &e, int t);
        void linkpoints();
    };

    // Gives the group's edges their lines, numbered in order of first use,
    // and counts each line's edges.
    void tjointrun::numberlines(const edgespan *spans, int nspans, int total)
    {
        lines.shrink(0);
        edges.shrink(0);
        edges.reserve(total);
        int size = 16;
        while(size < 2 * total) size *= 2;
        table.shrink(0);
        table.reserve(size);
        table.length = size;
        memset(table.buf, -1, sizeof(int) * size_t(size));
        uint mask = uint(size - 1);
        for(int s = 0; s < nspans; s++)
            for(const walkedge *w = spans[s].edges, *wend = w + spans[s].count; w < wend; w++)
            {
                uint h = w->hash & mask;
                int line;
                for(;; h = (h + 1) & mask)
                {
                    line = table[int(h)];
                    if(line < 0)
                    {
                        line = table[int(h)] = lines.length;
                        lines.add() = {w->dir, w->origin, int(w->origin & 0xfffff), int((w->dir >> 2) & 0xfffff), 0, 0, -1, 0};
                        break;
                    }
                    if(lines[line].keydir == w->dir && lines[line].keyorigin == w->origin) break;
                }
                lines[line].count++;
                edges.add() = {line, -1, -1, -1, -1, w->offset, w->leaf, w->length, w->edge, uchar(w->flags & 0x0f)};
            }
    }

    // How many more bits of the hash a group of `count` edges is dealt on
    // to give parts that fit the cache.
    int splitbits(int count, int usedbits)
    {
        int split = 0;
        while(split < 6 && usedbits + split < 24 && (tjointrun::groupedges << split) < count) split++;
        return split;
    }

    // Numbers, orders, files and sweeps one group's lines. A group too large
    // for the cache is first dealt on by the next bits of the hash
    // (`usedbits` are those the group's edges share), keeping the order of
    // arrival within each part.
    void tjointrun::dogroup(const edgespan *spans, int nspans, int total, int usedbits, int depth, const int *hist)
    {
        int split = depth < 4 ? splitbits(total, usedbits) : 0;
        if(split)
        {
            int shift = 32 - usedbits - split;
            uint mask = uint((1 << split) - 1);
            int counts[64] = {0}, starts[64] = {0};
            if(hist)
                for(int i = 0; i < 1 << histbits; i++) counts[i >> (histbits - split)] += hist[i];
            else
                for(int s = 0; s < nspans; s++)
                    for(const walkedge *w = spans[s].edges, *wend = w + spans[s].count; w < wend; w++)
                        counts[(w->hash >> shift) & mask]++;
            for(int i = 0, at = 0; i < 1 << split; i++)
            {
                starts[i] = at;
                at += counts[i];
            }
            growarray<walkedge> &parts = scratch[depth];
            parts.shrink(0);
            parts.reserve(total);
            parts.length = total;
            int fill[64];
            memcpy(fill, starts, sizeof(fill));
            for(int s = 0; s < nspans; s++)
                for(const walkedge *w = spans[s].edges, *wend = w + spans[s].count; w < wend; w++)
                    parts.buf[fill[(w->hash >> shift) & mask]++] = *w;
            for(int i = 0; i < 1 << split; i++)
            {
                edgespan part = {parts.buf + starts[i], counts[i]};
                dogroup(&part, 1, part.count, usedbits + split, depth + 1);
            }
            return;
        }
        numberlines(spans, nspans, total);
        orderlines();
        // Most lines of a world of sloped faces hold one edge, which can
        // neither give nor take a point.
        for(int i = 0; i < edges.length; i++)
            if(lines[edges[i].line].first >= 0) fileedge(i);
        for(const edgeline &l : lines)
            if(l.first >= 0) sweep(l);
    }

    // Does one group as the walk left it, straight from its blocks.
    void tjointrun::doblocks(int group)
    {
        edgeblocks &b = groups[group];
        int total = b.finish();
        growarray<edgespan> spans;
        for(const edgeblock *e = b.head; e; e = e->next) spans.add() = {e->edges, e->count};
        dogroup(spans.buf, spans.length, total, groupbits, 0, groupcounts.buf + (group << histbits));
    }

    // A cube's face edge runs between corners that are eighths of its size
    // (a power of two) apart: its reduced direction is that of the small
    // step, which a table holds, and divisions by it are multiplications.
    struct smallslopes
    {
        signed char dir[17 * 17 * 17][3];
        uint64_t reciprocal[9];

        smallslopes()
        {
            for(int x = -8; x <= 8; x++)
                for(int y = -8; y <= 8; y++)
                    for(int z = -8; z <= 8; z++)
                    {
                        ivec3 v(x, y, z);
                        if(!v.iszero()) reduceslope(v);
                        signed char *d = dir[index(ivec3(x, y, z))];
                        for(int k = 0; k < 3; k++) d[k] = static_cast<signed char>(v[k]);
                    }
            // Exact for dividends below 2^20 and divisors up to 8.
            for(int d = 1; d <= 8; d++) reciprocal[d] = (uint64_t(1) << 32) / uint64_t(d) + 1;
        }

        static int index(const ivec3 &step) { return (step.x + 8) * 289 + (step.y + 8) * 17 + step.z + 8; }
        int divide(int x, int d) const { return int((uint64_t(x) * reciprocal[d]) >> 32); }
    };
    const smallslopes slopetable;

    // Part of the walk, which makes one call for every edge of the world.
    inline __attribute__((always_inline)) void tjointrun::addedge(ivec3 start, ivec3 end, int edgeno, int unitshift)
    {
        ivec3 dv = end - start;
        int ax = std::abs(dv.x), ay = std::abs(dv.y), az = std::abs(dv.z);
        int axis = ax > ay && ax > az ? 0 : (ay > az ? 1 : 2);
        int flags = edgestartjoins | edgeendjoins;
        if(dv[axis] < 0)
        {
            dv = -dv;
            swapvalues(start, end);
            flags |= edgereversed;
        }
        int offset, length;
        ivec3 origin;
        if(dv[(axis + 1) % 3] == 0 && dv[(axis + 2) % 3] == 0)
        {
            // Along an axis the reduced direction is the unit vector.
            if(!dv[axis]) return;
            dv[axis] = 1;
            offset = start[axis];
            length = end[axis] - offset;
            origin = start;
            origin[axis] = 0;
        }
        else if(unitshift >= 0)
        {
            const signed char *d = slopetable.dir[smallslopes::index(ivec3(dv.x >> unitshift, dv.y >> unitshift, dv.z >> unitshift))];
            dv = ivec3(d[0], d[1], d[2]);
            offset = slopetable.divide(start[axis], dv[axis]);
            length = slopetable.divide(end[axis], dv[axis]) - offset;
            origin = start - dv * offset;
        }
        else
        {
            // Stored corners are mostly a cube's eighths too: without the
            // powers of two they share, small steps reduce by the table.
            int shift = __builtin_ctz(uint(ax | ay | az));
            ivec3 step(dv.x >> shift, dv.y >> shift, dv.z >> shift);
            if(std::abs(step.x) <= 8 && std::abs(step.y) <= 8 && std::abs(step.z) <= 8)
            {
                const signed char *d = slopetable.dir[smallslopes::index(step)];
                dv = ivec3(d[0], d[1], d[2]);
                offset = slopetable.divide(start[axis], dv[axis]);
                length = slopetable.divide(end[axis], dv[axis]) - offset;
            }
            else
            {
                reduceslope(dv);
                // Positions are never negative, so the divisions round down.
                offset = start[axis] / dv[axis];
                length = end[axis] / dv[axis] - offset;
            }
            origin = start - dv * offset;
        }
        uint64_t kdir, korg;
        packline(dv, origin, axis, kdir, korg);
        walkedge &w = leafedges[leafedgecount++];
        w.dir = kdir;
        w.origin = korg;
        w.hash = linehash(kdir, korg);
        w.offset = offset;
        w.leaf = leafcubes.length - 1;
        w.length = ushort(length);
        w.edge = uchar(edgeno);
        w.flags = uchar(flags | axis << 4);
    }

    // Files the leaf's edges in their groups. Where a leaf has exactly two
    // edges on a line and they have the same span (the two faces meeting
    // at one of its edges, mostly), the second is left out and the first
    // goes in matched: filing them in turn would come to just that, as
    // nothing else of the leaf on the line arrives between them. The leaf's
    // lines are found through a small table by hash rather than by
    // comparing every pair of its edges.
    void tjointrun::fileleafedges()
    {
        int n = leafedgecount;
        if(++leafstamp == 0)
        {
            for(leafline &l : leaflines) l.stamp = 0;
            leafstamp = 1;
        }
        uchar used[maxleafedges];
        int nused = 0;
        for(int i = 0; i < n; i++)
        {
            const walkedge &e = leafedges[i];
            for(uint h = e.hash & (leaflineslots - 1);; h = (h + 1) & (leaflineslots - 1))
            {
                leafline &l = leaflines[h];
                if(l.stamp != leafstamp)
                {
                    l = {leafstamp, e.hash, uchar(i), uchar(i), 1};
                    used[nused++] = uchar(h);
                    break;
                }
                const walkedge &f = leafedges[l.first];
                if(l.hash == e.hash && f.dir == e.dir && f.origin == e.origin)
                {
                    l.count++;
                    l.last = uchar(i);
                    break;
                }
            }
        }
        for(int k = 0; k < nused; k++)
        {
            const leafline &l = leaflines[used[k]];
            if(l.count != 2) continue;
            walkedge &a = leafedges[l.first], &twin = leafedges[l.last];
            if(twin.offset == a.offset && twin.length == a.length)
            {
                a.flags |= edgematched;
                twin.flags |= edgeleftout;
            }
        }
        for(int i = 0; i < n; i++)
        {
            const walkedge &e = leafedges[i];
            if(e.flags & edgeleftout) continue;
            int group = groupbits ? int(e.hash >> (32 - groupbits)) : 0;
            groupcounts[(group << histbits) + int((e.hash >> (32 - groupbits - histbits)) & ((1 << histbits) - 1))]++;
            groups[group].add(arena) = e;
        }
        leafedgecount = 0;
    }

    // Sorts a long line's keys, which are in arrival order: by offset, a
    // byte at a time from the lowest, keeps the arrival order of equal
    // offsets. A long line's edges come from the cubes all round it in runs
    // of two or three, and comparisons would often guess wrong.
    void tjointrun::sortbyoffset(uint64_t *keys, int count)
    {
        uint low = ~0u, high = 0;
        for(int i = 0; i < count; i++)
        {
            uint offset = uint(keys[i] >> 32);
            low = minimum(low, offset);
            high = maximum(high, offset);
        }
        sortscratch.shrink(0);
        sortscratch.reserve(count);
        uint64_t *from = keys, *to = sortscratch.buf;
        for(int shift = 0; shift < 32 && (high - low) >> shift; shift += 8)
        {
            int counts[257] = {0};
            for(int i = 0; i < count; i++) counts[((uint(from[i] >> 32) - low) >> shift & 0xff) + 1]++;
            for(int b = 1; b < 257; b++) counts[b] += counts[b - 1];
            for(int i = 0; i < count; i++) to[counts[(uint(from[i] >> 32) - low) >> shift & 0xff]++] = from[i];
            swapvalues(from, to);
        }
        if(from != keys) memcpy(keys, from, sizeof(uint64_t) * size_t(count));
    }

    // Groups the edges by line and sorts each line's by offset, equal offsets
    // in arrival order. A line of one edge has no place in the order (its
    // `first` is -1): nothing is filed on it.
    void tjointrun::orderlines()
    {
        int at = 0;
        for(edgeline &l : lines)
        {
            if(l.count < 2)
            {
                l.first = -1;
                continue;
            }
            l.first = at;
            at += l.count;
            l.count = 0;
        }
        // Sorted as (offset, arrival) pairs in one word each; the walk
        // brings most of a line's edges in offset order already.
        int edgecount = at;
        sortkeys.shrink(0);
        sortkeys.reserve(edgecount);
        sortkeys.length = edgecount;
        for(int i = 0; i < edges.length; i++)
        {
            edgeline &l = lines[edges[i].line];
            if(l.first >= 0) sortkeys[l.first + l.count++] = uint64_t(uint(edges[i].offset)) << 32 | uint(i);
        }
        ordered.shrink(0);
        ordered.reserve(edgecount);
        ordered.length = edgecount;
        for(const edgeline &l : lines)
        {
            if(l.first < 0) continue;
            uint64_t *begin = sortkeys.buf + l.first, *end = begin + l.count;
            if(l.count > 32) sortbyoffset(begin, l.count);
            else
                for(uint64_t *k = begin + 1; k < end; k++)
                {
                    uint64_t v = *k;
                    uint64_t *j = k;
                    for(; j > begin && j[-1] > v; j--) *j = j[-1];
                    *j = v;
                }
            for(int slot = l.first; slot < l.first + l.count; slot++)
            {
                int e = int(uint(sortkeys[slot]));
                ordered[slot] = e;
                edges[e].slot = slot;
            }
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
        // new span or end at its start. The first of them in line order that
        // takes the new edge in is the one matched: walking back, the last.
        int match = -1;
        for(int e = prev; e >= 0 && edges[e].offset + l.maxlength >= offset; e = edges[e].prev)
        {
            const lineedge &o = edges[e];
            int oend = o.offset + o.length;
            if(o.flags & edgematched ? offset >= o.offset && stop <= oend : o.offset == offset && o.length == length) match = e;
            if(oend == offset) flags &= ~edgestartjoins;
        }
        if(match >= 0)
        {
            edges[match].flags |= edgematched;
            return;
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
        uint &faces = tjointleafvis.add();
        faces = 0;
        for(int i = 0; i < 6; i++)
        {
            int vis = facevisibleparts(c, i, o, size, matalpha, matalpha);
            faces |= uint(vis) << (3 * i);
            if(!vis) continue;
            int stored = c.ext ? c.ext->surfaces[i].numverts & 0x0f : 0;
            if(stored)
            {
                // Stored vertices are eighths within the face's 4096-unit block.
                ivec3 block = ivec3(o.x & ~4095, o.y & ~4095, o.z & ~4095) * 8;
                const facevert *v = c.ext->verts() + c.ext->surfaces[i].verts;
                ivec3 first = block + ivec3(v[0].x, v[0].y, v[0].z), prev = first;
                for(int k = 1; k < stored; k++)
                {
                    ivec3 next = block + ivec3(v[k].x, v[k].y, v[k].z);
                    addedge(prev, next, 16 * i + k - 1);
                    prev = next;
                }
                addedge(prev, first, 16 * i + stored - 1);
            }
            else if(!(c.merged & (1 << i)))
            {
                // The polygon the builder draws: the diagonal's order, and the
                // corners of hidden triangles left out.
                ivec3 q[4], p[4];
                int n = 0;
                cubefacecorners(c, i, q);
                int order = (vis & 4) || facebend(c, i, q) < 0 ? 1 : 0;
                for(int k = 0; k < 4; k++)
                {
                    if((k == 1 && !(vis & 1)) || (k == 3 && !(vis & 2))) continue;
                    p[n++] = o * 8 + q[(order + k) & 3] * size;
                }
                int unitshift = __builtin_ctz(uint(size));
                for(int j = 0; j < n; j++) addedge(p[j], p[j + 1 < n ? j + 1 : 0], 16 * i + j, unitshift);
            }
        }
        fileleafedges();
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
                leafcubes.add(&c);
                addcubeedges(c, co, size);
            }
        }
        pathdepth--;
    }

    // Notes a point on edge e at line parameter t for its diza's chain.
    void tjointrun::addpoint(const edgeline &l, const lineedge &e, int t)
    {
        pendingpoint &p = points.add();
        p.leaf = e.leaf;
        p.offset = ushort(((l.origin + l.dir * t) & 0x7fff) / l.dir);
        p.edge = e.edge;
        p.reversed = e.flags & edgereversed ? 1 : 0;
    }

    // A chain runs by edge number and, within an edge, from its first corner
    // to its second; points that tie keep the order they were found in.
    uint chainkey(const pendingpoint &p)
    {
        return uint(p.edge) << 16 | (p.reversed ? 0xffffu - p.offset : p.offset);
    }

    // Puts the points in walk order of their dizas (counted into place) and
    // chain order within each (a stable insertion sort: a diza has few), then
    // fills `tjointlist` and links each diza's chain. Linking as the sweeps
    // find the points would visit the dizas, and walk their chains, in no
    // order.
    void tjointrun::linkpoints()
    {
        if(points.empty()) return;
        growarray<int> starts;
        starts.reserve(leafcubes.length + 1);
        starts.length = leafcubes.length + 1;
        memset(starts.buf, 0, sizeof(int) * size_t(starts.length));
        for(const pendingpoint &p : points) starts[p.leaf + 1]++;
        for(int i = 1; i < starts.length; i++) starts[i] += starts[i - 1];
        growarray<pendingpoint> sorted;
        sorted.reserve(points.length);
        sorted.length = points.length;
        for(const pendingpoint &p : points) sorted[starts[p.leaf]++] = p;
        points.destroy();
        starts.destroy();
        tjointlist.reserve(tjointlist.length + sorted.length);
        for(int first = 0, last; first < sorted.length; first = last)
        {
            int leaf = sorted[first].leaf;
            for(last = first + 1; last < sorted.length && sorted[last].leaf == leaf; last++)
            {
                pendingpoint v = sorted[last];
                uint key = chainkey(v);
                int j = last;
                for(; j > first && chainkey(sorted[j - 1]) > key; j--) sorted[j] = sorted[j - 1];
                sorted[j] = v;
            }
            int index = tjointlist.length;
            diza &c = *leafcubes[leaf];
            if(!c.ext) growcubeextra(c, 0, true);
            c.ext->tjoints = index;
            for(int i = first; i < last; i++)
                tjointlist.add() = {i + 1 < last ? index + (i - first) + 1 : -1, sorted[i].offset, sorted[i].edge};
        }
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
    tjointleafvis.shrink(0);
    run.walk(worldroot, ivec3(0, 0, 0), mapsize / 2);
    tjointlist.shrink(0);
    for(int i = 0; i < run.groups.length; i++) run.doblocks(i);
    run.linkpoints();
}
