/*
 * Works out what one view cell can see. `calcviewcell` copies the shared tree, has `pvsoccluders`
 * walk it front to back, tests the water surfaces and encodes the result. Solid boxes met on the
 * walk go to `growseed`, which widens them over neighbouring solid or hidden space, and
 * `cullblocker` marks what each blocker hides, so near blockers spare work on far ones. The
 * changing state sits in the worker record; the shared tree and the water lists are only read
 * meanwhile, so both must be ready before cells are computed.
 */
#include "lighting/pvscell.h"

#include <cstdlib>
#include <cstring>

#include "effects/matsurfs.h"
#include "render/va.h"
#include "script/script.h"
#include "world/octree.h"

// Tested before each growth step, so a jump over a solid run can carry a blocker past it.
VAR(maxpvsblocker, 1, 512, 1 << 16);
VAR(pvsleafsize, 1, 64, 1024);

pvswaterplane pvswaterplanes[maxpvswaterplanes];
int pvswaterplanecount = 0;
growarray<const materialsurface *> pvswaterfalls;
// A cell interrupted by this flag is still encoded from the marks made so far; it may hide less
// than a full run would, but not more.
std::atomic<bool> pvsaborted{false};

pvsworker::pvsworker()
{
    tree.reserve(maximum(visnodes.length, 1));
    probenodes.reserve(mapscale + 1);
    for(int i = 0; i <= mapscale; i++) probenodes.add(0);
}

void gatherwaterplanes(const matsurfrange *arrays, int count)
{
    for(pvswaterplane &p : pvswaterplanes)
    {
        p.height = -1;
        p.matsurfs.shrink(0);
    }
    pvswaterfalls.shrink(0);
    int n = 0;
    for(int a = 0; a < count; a++)
    {
        const materialsurface *surfs = arrays[a].surfs;
        for(int b = 0; b < arrays[a].count; b++)
        {
            const materialsurface &m = surfs[b];
            // A surface passed over takes the `skipcount` surfaces after it along. Of the water,
            // orientation 5 is listed by height and the sides go to the waterfalls. Pointers are
            // kept, so the surfaces must stay in place while cells are computed.
            if((m.material & matvolume) != matwater || m.orient == 4)
            {
                b += m.skipcount;
                continue;
            }
            if(m.orient != 5)
            {
                pvswaterfalls.add(&m);
                continue;
            }
            int plane = 0;
            while(plane < n && pvswaterplanes[plane].height != m.origin.z) plane++;
            if(plane == n)
            {
                // Tops beyond the 32nd height are not recorded.
                if(n >= maxpvswaterplanes) continue;
                pvswaterplanes[n++].height = m.origin.z;
            }
            pvswaterplanes[plane].matsurfs.add(&m);
        }
    }
    // The waterfalls share one slot after the last height. Its height is still -1 from the reset
    // above, which is how `calcviewcell` tells it apart; when heights take all the slots, the
    // waterfalls get none.
    pvswaterplanecount = n;
    if(pvswaterfalls.length && n < maxpvswaterplanes) pvswaterplanecount = n + 1;
}

void gatherwaterplanes()
{
    growarray<matsurfrange> arrays;
    for(const vertexarray *va : allvertexarrays) arrays.add({va->materials, va->materialcount});
    gatherwaterplanes(arrays.buf, arrays.length);
}

void pvschildorder(const pvsbox &cell, const ivec3 &o, int size, uchar order[8])
{
    int h = size / 2, flip = 0;
    long long weight[3];
    for(int k = 0; k < 3; k++)
    {
        int centre = int((uint(cell.c[k]) + uint(cell.c[k + 3])) >> 1);
        // `dk` is the squared distance from the cell's centre to the upper child's centre minus
        // that to the lower one's. Origin 0, size 64 and centre 100 give 2704 - 7056 = -4352: the
        // upper half is nearer, so its bit goes into `flip`.
        long long e = o[k] + size / 4 - centre, dk = (long long)h * (2 * e + h);
        weight[k] = dk < 0 ? -dk : dk;
        if(dk < 0) flip |= 1 << k;
    }
    struct entry
    {
        int mask;
        long long weight;
    } single[3] = {{1, weight[0]}, {2, weight[1]}, {4, weight[2]}};
    for(int i = 1; i < 3; i++)
        for(int j = i; j > 0 && single[j].weight < single[j - 1].weight; j--)
        {
            entry t = single[j];
            single[j] = single[j - 1];
            single[j - 1] = t;
        }
    // A set mask bit puts the child on the far side of that axis, and its weight sums the set
    // bits. So 0 is nearest and 7 farthest, and with the singles sorted just the three pairs need
    // placing.
    entry list[8] = {{0, 0}, single[0], single[1], single[2]};
    int count = 4;
    const entry pairs[3] = {{single[0].mask | single[1].mask, single[0].weight + single[1].weight},
                            {single[2].mask | single[0].mask, single[2].weight + single[0].weight},
                            {single[2].mask | single[1].mask, single[2].weight + single[1].weight}};
    // Each pair goes after every entry whose weight is not greater.
    for(const entry &e : pairs)
    {
        int at = count;
        while(at > 0 && list[at - 1].weight > e.weight) at--;
        for(int j = count; j > at; j--) list[j] = list[j - 1];
        list[at] = e;
        count++;
    }
    list[count] = {7, 0};
    for(int i = 0; i < 8; i++) order[i] = uchar(list[i].mask ^ flip);
}

namespace {

// What a probe found at a point: how far the solid run it lies in reaches
// down (the step to the first position below it) and up (the step to the
// first position above it) on each axis.
struct probe
{
    int low[3], high[3];
};

void resetprobes(pvsworker &w)
{
    // The root holds every position in the world, so the next probe descends from the top and can
    // stop at larger nodes hidden since the last scan.
    w.probelevel = mapscale;
    w.probeorigin = ivec3(0, 0, 0);
    w.probenodes[mapscale] = 0;
}

bool probeat(pvsworker &w, const int p[3], probe &r)
{
    for(int k = 0; k < 3; k++)
        if(p[k] < 0 || p[k] >= mapsize) return false;
    // Climb to the lowest cached node holding p, then descend towards it.
    int level = w.probelevel;
    // Two positions share a node of this level when they agree above the low `level` bits, so a
    // nearby probe can restart below the root.
    while(level < mapscale &&
          ((p[0] ^ w.probeorigin.x) >> level | (p[1] ^ w.probeorigin.y) >> level | (p[2] ^ w.probeorigin.z) >> level))
        level++;
    int node = w.probenodes[level];
    while(level > 0)
    {
        // Hidden space counts as solid, which lets blockers bridge gaps the cell cannot see into.
        const visnode &n = w.tree[node];
        if(!n.children || n.flags & vishidden) break;
        level--;
        node = int(n.children) + ((p[0] >> level) & 1) + 2 * ((p[1] >> level) & 1) + 4 * ((p[2] >> level) & 1);
        w.probenodes[level] = node;
    }
    int mask = ~((1 << level) - 1);
    w.probelevel = level;
    w.probeorigin = ivec3(p[0] & mask, p[1] & mask, p[2] & mask);
    const visnode &n = w.tree[node];
    int size = 1 << level;
    if(n.flags & vishidden || (!n.children && n.span[0] == 0x80 && n.span[1] == 0x80 && n.span[2] == 0x80))
    {
        for(int k = 0; k < 3; k++)
        {
            // For a node at 64 with edge 32 and p at 70, low is -7 (to 63) and high is 26 (to 96).
            // Low is at most -1 and high at least 1, so loops stepping by them make progress.
            r.low[k] = w.probeorigin[k] - p[k] - 1;
            r.high[k] = w.probeorigin[k] + size - p[k];
        }
        return true;
    }
    pvsbox box;
    if(n.children || !visnodebox(n, w.probeorigin, size, box)) return false;
    for(int k = 0; k < 3; k++)
    {
        if(p[k] < box.c[k] || p[k] >= box.c[k + 3]) return false;
        r.low[k] = box.c[k] - p[k] - 1;
        r.high[k] = box.c[k + 3] - p[k];
    }
    return true;
}

// Probes the line along axis m from a to b (inclusive) through p, jumping
// over solid runs; the greatest low and smallest high extent along axis g
// over all probes. False when a probe fails.
bool scanline(pvsworker &w, int p[3], int m, int a, int b, int g, int &low, int &high)
{
    resetprobes(w);
    low = -0x7fffffff;
    high = 0x7fffffff;
    int saved = p[m];
    bool ok = true;
    for(p[m] = a; p[m] <= b;)
    {
        probe r;
        if(!probeat(w, p, r))
        {
            ok = false;
            break;
        }
        // The tightest extent over the line is kept: each parallel line nearer than that is solid
        // too, so callers can jump straight to it.
        low = maximum(low, r.low[g]);
        high = minimum(high, r.high[g]);
        p[m] += r.high[m];
    }
    p[m] = saved;
    return ok;
}

bool insidebox(const pvsbox &in, const pvsbox &out)
{
    for(int k = 0; k < 3; k++)
        if(in.c[k] < out.c[k] || in.c[k + 3] > out.c[k + 3]) return false;
    return true;
}

void cullblocker(pvsworker &w, const pvsbox &k)
{
    // A blocker inside a recent one hides nothing new, so a walk over the tree is saved.
    // `calcviewcell` empties the ring, since an umbra holds for one cell only.
    for(int i = 0; i < w.ringcount; i++)
        if(insidebox(k, w.ring[i])) return;
    blockerumbra u;
    makeumbra(w.cell, k, u);
    cullumbra(w.tree, u, 0, ivec3(0, 0, 0), mapsize);
    w.umbracount++;
    w.ring[w.ringpos] = k;
    w.ringpos = (w.ringpos + 1) % 32;
    if(w.ringcount < 32) w.ringcount++;
}

// Thickens blocker k (one layer at z0 along d) away from the cell along the
// edges of its slab that the cell can see past.
void thicken(pvsworker &w, int kmin[3], int kmax[3], int d, int u, int v, int z0)
{
    const ushort *vmin = w.cell.c, *vmax = w.cell.c + 3;
    int dir;
    // Only the near layer and the side faces swept by the counted edges are known solid; the
    // inside may be open. That is enough, because a sight line from the cell has to enter the box
    // through one of those faces. If cell and blocker overlap along d there is no near side, and
    // the blocker stays one layer thick.
    if(kmin[d] >= vmax[d]) dir = 1;
    else if(kmax[d] <= vmin[d]) dir = -1;
    else return;
    int limit = maxpvsblocker, far = dir > 0 ? 65534 : 0, edges = 0;
    struct edge
    {
        int along, across, at;
        bool counts;
    } list[4] = {
        {u, v, kmin[v], kmin[v] > vmin[v]},
        {u, v, kmax[v] - 1, kmax[v] < vmax[v]},
        {v, u, kmin[u], kmin[u] > vmin[u]},
        {v, u, kmax[u] - 1, kmax[u] < vmax[u]},
    };
    for(const edge &e : list)
    {
        if(!e.counts) continue;
        int p[3];
        p[e.across] = e.at;
        int depth = z0, step = dir, reached;
        for(;;)
        {
            if((depth - z0) * dir >= limit)
            {
                reached = (depth - z0) * dir;
                break;
            }
            depth += step;
            p[d] = depth;
            int low, high;
            if(scanline(w, p, e.along, kmin[e.along], kmax[e.along] - 1, d, low, high))
            {
                step = dir > 0 ? high : low;
                continue;
            }
            reached = (depth - z0) * dir;
            // Steps back to the last solid depth: with `z0` 10, a jump to 16 that fails leaves 15,
            // and `kmax` can become 16. The shallowest edge decides.
            depth -= dir;
            break;
        }
        limit = minimum(limit, reached);
        far = dir > 0 ? minimum(far, depth) : maximum(far, depth);
        edges++;
    }
    if(!edges) return;
    if(dir > 0) kmax[d] = far + 1;
    else kmin[d] = far;
}

// Grows seed box b into blockers, culling the tree with each; stops once a
// blocker holds the whole seed.
void growseed(pvsworker &w, const pvsbox &b)
{
    const ushort *bmin = b.c, *bmax = b.c + 3, *vmin = w.cell.c;
    int order[3] = {0, 1, 2};
    auto reach = [&](int k) { return abs(int(bmax[k]) - int(vmin[k])); };
    for(int i = 1; i < 3; i++)
        for(int j = i; j > 0 && reach(order[j]) > reach(order[j - 1]); j--)
        {
            int t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    for(int i = 0; i < 6; i++)
    {
        int d = order[i % 3], u = (d + 1) % 3, v = (d + 2) % 3;
        if(bmin[u] == bmax[u] || bmin[v] >= bmax[v]) continue;
        // The first three rounds use the seed's layer on the side towards the cell (the low side
        // where they overlap), the last three the opposite layer.
        bool f = bmax[d] <= vmin[d];
        if(i >= 3) f = !f;
        int z0 = f ? bmax[d] - 1 : bmin[d];
        for(int c0 = bmin[v]; c0 < bmax[v];)
        {
            int p[3];
            p[d] = z0;
            p[v] = c0;
            // A quick look along u on the strip's first line.
            int lo = bmin[u], hi = bmax[u] - 1, mid = (lo + hi) / 2;
            bool lowon = true, highon = true;
            resetprobes(w);
            while((lowon || highon) && hi - lo < maxpvsblocker)
            {
                probe r;
                if(lowon)
                {
                    p[u] = lo;
                    if(probeat(w, p, r)) lo += r.low[u];
                    else lowon = false;
                }
                if(highon)
                {
                    p[u] = hi;
                    if(probeat(w, p, r)) hi += r.high[u];
                    else highon = false;
                }
            }
            // Both reaches are halved about the middle, since a narrower strip can often grow
            // further along v. For a seed 0..15 with solid down to -32, the first misses are -33
            // and 16, and the strip becomes -13..11.
            lo = mid + (lo - mid) / 2;
            hi = mid + (hi - mid) / 2;
            int vlo = c0, vhi = c0;
            // When the strip does not leave the seed, the seed's own face is the better start: it
            // is larger and known to be solid.
            if(lo >= bmin[u] && hi < bmax[u])
            {
                lo = bmin[u];
                hi = bmax[u] - 1;
                vlo = bmin[v];
                vhi = bmax[v] - 1;
            }
            // Grow along v, jumping over lines known solid.
            int dl = -1, dh = 1, low, high;
            while((dl || dh) && vhi - vlo < maxpvsblocker)
            {
                if(dl)
                {
                    vlo += dl;
                    p[v] = vlo;
                    dl = scanline(w, p, u, lo, hi, v, low, high) ? low : 0;
                }
                if(dh)
                {
                    vhi += dh;
                    p[v] = vhi;
                    dh = scanline(w, p, u, lo, hi, v, low, high) ? high : 0;
                }
            }
            // A direction that failed stands on the line that missed and is taken back by one; a
            // direction stopped by the size limit stands on a solid line and stays.
            if(!dl) vlo++;
            if(!dh) vhi--;
            // On rows inside the seed its full width is solid, so what the halving took can be
            // given back without probing.
            if(vlo >= bmin[v] && vhi < bmax[v])
            {
                lo = minimum(lo, int(bmin[u]));
                hi = maximum(hi, int(bmax[u]) - 1);
            }
            // Grow along u one line at a time.
            lowon = highon = true;
            while((lowon || highon) && hi - lo < maxpvsblocker)
            {
                if(lowon)
                {
                    p[u] = --lo;
                    lowon = scanline(w, p, v, vlo, vhi, v, low, high);
                }
                if(highon)
                {
                    p[u] = ++hi;
                    highon = scanline(w, p, v, vlo, vhi, v, low, high);
                }
            }
            if(!lowon) lo++;
            if(!highon) hi--;
            int kmin[3], kmax[3];
            kmin[d] = z0;
            kmax[d] = z0 + 1;
            kmin[u] = lo;
            kmax[u] = hi + 1;
            kmin[v] = vlo;
            kmax[v] = vhi + 1;
            thicken(w, kmin, kmax, d, u, v, z0);
            pvsbox k;
            for(int a = 0; a < 3; a++)
            {
                k.c[a] = ushort(kmin[a]);
                k.c[a + 3] = ushort(kmax[a]);
            }
            cullblocker(w, k);
            if(insidebox(b, k)) return;
            c0 = vhi + 1;
        }
    }
}

// Visits the tree front to back from the cell's centre; every still visible
// solid box (and every node that became wholly hidden) seeds a blocker.
void pvsoccluders(pvsworker &w, int node, const ivec3 &o, int size)
{
    if(pvsaborted.load(std::memory_order_relaxed)) return;
    if(w.tree[node].flags & (visboxhidden | vishidden)) return;
    pvsbox seed;
    if(w.tree[node].children)
    {
        int h = size / 2;
        uchar order[8];
        pvschildorder(w.cell, o, size, order);
        int first = int(w.tree[node].children);
        for(int i : order) pvsoccluders(w, first + i, ivec3(i, o, h), h);
        // Blockers from the children may have hidden this node completely. Its whole cube is then
        // a seed, which `growseed` can join with its neighbours into a larger blocker.
        if(!(w.tree[node].flags & vishidden)) return;
        for(int k = 0; k < 3; k++)
        {
            seed.c[k] = ushort(o[k]);
            seed.c[k + 3] = ushort(o[k] + size);
        }
    }
    else if(!visnodebox(w.tree[node], o, size, seed)) return;
    growseed(w, seed);
}

bool waterboxhidden(const pvsworker &w, const int lo[3], const int hi[3], int node, const ivec3 &q, int h)
{
    // Holds one bit per octant the box reaches. On x the upper octants are 0xaa: a box starting at
    // or past the middle keeps those, one ending at or before it keeps the others.
    int touched = 0xff;
    for(int k = 0; k < 3; k++)
    {
        int m = q[k] + h;
        int upper = 0;
        for(int i = 0; i < 8; i++)
            if(i >> k & 1) upper |= 1 << i;
        if(lo[k] >= m) touched &= upper;
        else if(hi[k] <= m) touched &= ~upper;
    }
    int first = int(w.tree[node].children);
    for(int i = 0; i < 8; i++)
    {
        if(!(touched & (1 << i))) continue;
        const visnode &c = w.tree[first + i];
        if(c.flags & vishidden) continue;
        // A visible leaf decides at once, even if its solid box is hidden, so the answer errs
        // towards visible.
        if(!c.children) return false;
        if(!waterboxhidden(w, lo, hi, first + i, ivec3(i, q, h), h / 2)) return false;
    }
    return true;
}

bool waterplanehidden(const pvsworker &w, const growarray<const materialsurface *> &surfs)
{
    if(surfs.empty()) return false;
    const visnode &root = w.tree[0];
    if(root.flags & vishidden) return true;
    // A root without children is settled here, because `waterboxhidden` reads the children of the
    // node it is given.
    if(!root.children) return false;
    for(const materialsurface *m : surfs)
    {
        int d = m->orient / 2, u = (d + 1) % 3, v = (d + 2) % 3, lo[3], hi[3];
        lo[u] = m->origin[u];
        hi[u] = m->origin[u] + m->usize;
        lo[v] = m->origin[v];
        hi[v] = m->origin[v] + m->vsize;
        // The flat surface gets a depth of 2 units so that it can be tested as a box. Odd
        // orientations extend below the origin, even ones above: orientation 5 at height 100 tests
        // 98..100.
        lo[d] = m->orient & 1 ? m->origin[d] - 2 : m->origin[d];
        hi[d] = lo[d] + 2;
        if(!waterboxhidden(w, lo, hi, 0, ivec3(0, 0, 0), mapsize / 2)) return false;
    }
    return true;
}

} // namespace

void calcviewcell(pvsworker &w, const ivec3 &o, int size)
{
    w.umbracount = 0;
    w.ringpos = w.ringcount = 0;
    w.waterbits = 0;
    w.waterbytes = 0;
    if(mapsize > maxpvsmapsize || visnodes.empty())
    {
        // No tree, or a world too large for the boxes: nothing hidden, which
        // is never wrong.
        w.output.shrink(0);
        w.output.add(0xff);
        for(int i = 0; i < 8; i++) w.output.add(0);
        w.leafsize = mapsize;
        return;
    }
    for(int k = 0; k < 3; k++)
    {
        w.cell.c[k] = ushort(o[k]);
        w.cell.c[k + 3] = ushort(o[k] + size);
    }
    w.tree.shrink(0);
    // The copy starts without marks and keeps the node indices, and the shared tree stays
    // untouched for other cells.
    w.tree.putbytes(visnodes.buf, visnodes.length);
    if(w.probenodes.length != mapscale + 1)
    {
        w.probenodes.shrink(0);
        for(int i = 0; i <= mapscale; i++) w.probenodes.add(0);
    }
    pvsoccluders(w, 0, ivec3(0, 0, 0), mapsize);

    // Water is tested before encoding, because `encodeviewcell` simplifies this same tree.
    for(int n = 0; n < pvswaterplanecount; n++)
    {
        const pvswaterplane &p = pvswaterplanes[n];
        if(waterplanehidden(w, p.height < 0 ? pvswaterfalls : p.matsurfs)) w.waterbits |= 1u << n;
    }
    // Counts bytes up to the highest set bit: 0x200 needs two, 0 needs none.
    for(uint bits = w.waterbits; bits; bits >>= 8) w.waterbytes++;

    // The stored length is 16 bits.
    w.leafsize = encodeviewcell(w.tree, mapsize, pvsleafsize, maxviewcelldata - w.waterbytes, w.output);
}

void appendviewcell(const pvsworker &w, growarray<uchar> &out)
{
    // The lowest byte goes first. The number of water bytes is not written with them, and `out` is
    // extended, not emptied.
    for(int i = 0; i < w.waterbytes; i++) out.add(uchar(w.waterbits >> (8 * i)));
    out.putbytes(w.output.buf, w.output.length);
}
