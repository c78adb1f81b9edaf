// Two bounding-interval trees over the waypoint list: tree 0 holds the older
// waypoints and is rebuilt once per thousand additions, tree 1 the recent
// ones and is rebuilt whenever waypoints were added; what was added since the
// last build is scanned one by one. Trees are built at the first query after
// they were cleared.
#include "game/waypoints.h"

#include <cmath>

#include "script/script.h"

namespace
{
    // Waypoints count as spheres of this radius when trees are built;
    // queries test positions only.
    const float wpreach = float(waypointradius);
    // A child field keeps 30 bits for its value. All ones marks a leaf without a waypoint; the
    // queries drop it because it is beyond the end of the waypoint list.
    const uint emptyleaf = (1u << 30) - 1, childmask = (1u << 30) - 1;
    const uint leftleafbit = 1u << 30, rightleafbit = 1u << 31;

    // A child value is a waypoint number for a leaf, otherwise the distance in nodes from this
    // node to the child. Nodes must therefore stay together and in order within one array.
    struct wpcachenode
    {
        float split[2];            // largest reach of the left part, smallest of the right
        uint child[2];             // left: axis in bits 30-31; right: the two leaf bits
        int axis() const { return int(child[0] >> 30); }
        // Both leaf bits sit in the right field, since the top bits of the left one hold the axis.
        bool isleaf(int which) const { return (child[1] & (which ? rightleafbit : leftleafbit)) != 0; }
        uint childindex(int which) const { return child[which] & childmask; }
    };
}

struct wpcachetree
{
    growarray<wpcachenode> nodes;
    // A `firstwp` of -1 means the tree is not built; `buildwpcaches` goes by it. Both bounds are
    // inclusive.
    int firstwp = -1, lastwp = -1;
    vec3f bbmin = vec3f(1e16f, 1e16f, 1e16f), bbmax = vec3f(-1e16f, -1e16f, -1e16f);

    void clear()
    {
        nodes.shrink(0);
        firstwp = lastwp = -1;
        // The box starts inside out so that the first waypoint sets both corners; `build` only
        // ever widens it.
        bbmin = vec3f(1e16f, 1e16f, 1e16f);
        bbmax = vec3f(-1e16f, -1e16f, -1e16f);
    }

    void build(int start, int end);
    void buildnode(int *indices, int numindices, const vec3f &vmin, const vec3f &vmax);
};

namespace game
{
    static wpcachetree wpcaches[2];
    // Stale and dirty are masks with bit 0 for tree 0 and bit 1 for tree 1. Dirty trees are
    // outdated but still in use until `rebuildwpcache` clears them; stale ones are cleared and
    // await building. `wpcacheend` is the first waypoint to scan singly.
    int wpcachestale = 3, wpcachedirty = 0, wpadditions = 0, wpcacheend = 0;
    // Shared by all walks, so a test callback must not start another query: that would discard the
    // outer walk's pending nodes.
    static growarray<const wpcachenode *> wpcachestack;
    avoidset offworldavoid;
}

using game::waypointlist;

static void growbox(vec3f &lo, vec3f &hi, const vec3f &o)
{
    lo = lo.minimize(o - vec3f(wpreach, wpreach, wpreach));
    hi = hi.maximize(o + vec3f(wpreach, wpreach, wpreach));
}

// Covers start up to but not including end. An empty range leaves `firstwp` at -1, so the tree
// still counts as not built.
void wpcachetree::build(int start, int end)
{
    growarray<int> indices;
    for(int i = start; i < end; i++)
    {
        indices.add(i);
        if(firstwp < 0) firstwp = i;
        growbox(bbmin, bbmax, waypointlist[i].o);
    }
    if(start < end) lastwp = maximum(lastwp, end - 1);
    if(indices.length)
    {
        // Reserved so that the recursive build never moves the nodes.
        nodes.reserve(indices.length);
        // Each node splits its waypoints into two non-empty parts, so n waypoints need n - 1
        // nodes, or one node for a single waypoint, and the reservation suffices.
        buildnode(indices.begin(), indices.length, bbmin, bbmax);
    }
}

// Halves the box along its widest axis, sorts the indexes in place into a left and a right part,
// and recurses into each part of two or more.
void wpcachetree::buildnode(int *indices, int numindices, const vec3f &vmin, const vec3f &vmax)
{
    int axis = 2;
    if(vmax.x - vmin.x > vmax.z - vmin.z) axis = 0;
    if(vmax.y - vmin.y > vmax[axis] - vmin[axis]) axis = 1;
    float split = 0.5f * (vmax[axis] + vmin[axis]), splitleft = -1e16f, splitright = 1e16f;
    vec3f leftmin(1e16f, 1e16f, 1e16f), leftmax(-1e16f, -1e16f, -1e16f), rightmin = leftmin, rightmax = leftmax;
    int left = 0, right = numindices;
    while(left < right)
    {
        const vec3f &o = waypointlist[indices[left]].o;
        float amin = o[axis] - wpreach, amax = o[axis] + wpreach;
        // Puts the sphere on the side it reaches further into. The parts may overlap: with reach
        // 4, waypoints at 10 and 12 split at 11, yet the left part reaches to 14 and the right
        // begins at 8.
        if(maximum(split - amin, 0.0f) > maximum(amax - split, 0.0f))
        {
            ++left;
            splitleft = maximum(splitleft, amax);
            growbox(leftmin, leftmax, o);
        }
        else
        {
            --right;
            int t = indices[left];
            indices[left] = indices[right];
            indices[right] = t;
            splitright = minimum(splitright, amin);
            growbox(rightmin, rightmax, o);
        }
    }
    // Happens when the waypoints share one coordinate on the axis, or with a single waypoint.
    // Recursing on an unchanged set would never end.
    if(!left || right == numindices)
    {
        // Everything fell on one side: split by count instead.
        leftmin = rightmin = vec3f(1e16f, 1e16f, 1e16f);
        leftmax = rightmax = vec3f(-1e16f, -1e16f, -1e16f);
        left = right = numindices / 2;
        splitleft = -1e16f;
        splitright = 1e16f;
        for(int i = 0; i < numindices; i++)
        {
            const vec3f &o = waypointlist[indices[i]].o;
            if(i < left)
            {
                splitleft = maximum(splitleft, o[axis] + wpreach);
                growbox(leftmin, leftmax, o);
            }
            else
            {
                splitright = minimum(splitright, o[axis] - wpreach);
                growbox(rightmin, rightmax, o);
            }
        }
    }
    // The node is added before its children, so their offsets from it are positive.
    int offset = nodes.length;
    nodes.add();
    nodes[offset].split[0] = splitleft;
    nodes[offset].split[1] = splitright;
    if(left <= 1) nodes[offset].child[0] = uint(axis) << 30 | (left > 0 ? uint(indices[0]) : emptyleaf);
    else
    {
        // The offset must be taken before the recursion, which places the child at exactly this
        // next free index.
        nodes[offset].child[0] = uint(axis) << 30 | uint(nodes.length - offset);
        buildnode(indices, left, leftmin, leftmax);
    }
    int numright = numindices - right;
    uint leftleaf = left <= 1 ? leftleafbit : 0;
    if(numright <= 1) nodes[offset].child[1] = rightleafbit | leftleaf | (numright > 0 ? uint(indices[right]) : emptyleaf);
    else
    {
        nodes[offset].child[1] = leftleaf | uint(nodes.length - offset);
        buildnode(indices + right, numright, rightmin, rightmax);
    }
}

namespace game
{
    // Only marks what waypoint n outdates: tree 0 if n lies in its range, otherwise tree 1. The
    // thousandth addition marks both, which folds the recent waypoints into tree 0.
    void markwpcachedirty(int n)
    {
        if(++wpadditions >= 1000)
        {
            wpadditions = 0;
            wpcachedirty |= 3;
        }
        else if(n >= wpcaches[0].firstwp && n <= wpcaches[0].lastwp) wpcachedirty |= 1;
        else wpcachedirty |= 2;
    }

    // Despite the name nothing is built here; cleared trees are left for the next query.
    void rebuildwpcache(bool full)
    {
        for(int i = 0; i < 2; i++)
            if(full || wpcachedirty & (1 << i))
            {
                wpcaches[i].clear();
                wpcachestale |= 1 << i;
            }
        if(full || (wpcachedirty & 3) == 3) wpadditions = wpcacheend = 0;
        wpcachedirty = 0;
    }

    void buildwpcaches()
    {
        for(int i = 0; i < 2; i++)
        {
            wpcachetree &t = wpcaches[i];
            if(t.firstwp >= 0) continue;
            // Waypoint 0 is no graph node and never enters a tree.
            int start = i ? maximum(1, wpcaches[0].lastwp + 1) : 1;
            // When tree 1 is still standing, tree 0 stops short of it, so no waypoint is in both.
            int end = !i && wpcaches[1].firstwp >= 0 ? wpcaches[1].firstwp : waypointlist.length;
            t.build(start, end);
        }
        // Must be reset before the loop below: `addobstacle` runs a query, and a query on stale
        // trees would call this function again without end.
        wpcachestale = 0;
        wpcacheend = waypointlist.length;
        offworldavoid.clear();
        for(int i = 1; i < waypointlist.length; i++)
        {
            const waypoint &w = waypointlist[i];
            if(w.weight < 0) offworldavoid.addobstacle(nullptr, w.o.z + wpreach, w.o, wpreach);
        }
    }

    // The walk of one tree with a reach that `test` may shrink: test is
    // called for each leaf waypoint within reach and returns the new reach.
    template<class T> static void walktree(const wpcachetree &t, const vec3f &pos, float &r, T test)
    {
        if(t.firstwp < 0 || t.nodes.empty()) return;
        wpcachestack.shrink(0);
        const wpcachenode *cur = &t.nodes[0];
        for(;;)
        {
            int axis = cur->axis();
            // How far the position lies beyond the left part and short of the right one, negative
            // when within. A side is visited only if its value is below the reach.
            float dmin = pos[axis] - cur->split[0], dmax = cur->split[1] - pos[axis];
            bool descended = false;
            if(dmin >= r)
            {
                if(dmax < r)
                {
                    if(!cur->isleaf(1))
                    {
                        cur += cur->childindex(1);
                        descended = true;
                    }
                    else test(int(cur->childindex(1)), r);
                }
            }
            else if(cur->isleaf(0))
            {
                test(int(cur->childindex(0)), r);
                // Compared after the left leaf was tested, since that may have shrunk the reach
                // enough to skip the right side.
                if(dmax < r)
                {
                    if(!cur->isleaf(1))
                    {
                        cur += cur->childindex(1);
                        descended = true;
                    }
                    else test(int(cur->childindex(1)), r);
                }
            }
            else
            {
                if(dmax < r)
                {
                    // The pushed side is not compared again when popped, so callbacks can get
                    // waypoints beyond the current reach and must check the distance themselves.
                    if(!cur->isleaf(1)) wpcachestack.add(cur + cur->childindex(1));
                    else test(int(cur->childindex(1)), r);
                }
                cur += cur->childindex(0);
                descended = true;
            }
            if(descended) continue;
            if(wpcachestack.empty()) break;
            cur = wpcachestack.pop();
        }
    }

    // Both trees, then the waypoints no tree holds yet.
    template<class T> static void walkcaches(const vec3f &pos, float &r, T test)
    {
        if(wpcachestale) buildwpcaches();
        // The reach carries over, so a close hit in tree 0 prunes tree 1.
        for(const wpcachetree &t : wpcaches) walktree(t, pos, r, test);
        for(int i = wpcacheend; i < waypointlist.length; i++) test(i, r);
    }

    // Answers -1 when no waypoint lies strictly closer than `maxdist`.
    int closestwaypoint(const vec3f &pos, float maxdist, bool linkedonly)
    {
        if(waypointlist.empty()) return -1;
        int closest = -1;
        float r = maxdist;
        walkcaches(pos, r, [&](int n, float &reach) {
            // Filters out empty leaves, whose number is beyond any list.
            if(n >= waypointlist.length) return;
            const waypoint &w = waypointlist[n];
            if(linkedonly && !w.links[0]) return;
            float d = w.o.squareddist(pos);
            if(d < reach * reach)
            {
                closest = n;
                // Narrows the rest of the walk to waypoints closer than this one.
                reach = std::sqrt(d);
            }
        });
        return closest;
    }

    // Every waypoint with minsq < squared distance < maxdist².
    template<class T> static void findwithin(const vec3f &pos, float minsq, float maxdist, T found)
    {
        float r = maxdist, maxsq = maxdist * maxdist;
        walkcaches(pos, r, [&](int n, float &) {
            if(n >= waypointlist.length) return;
            float d = waypointlist[n].o.squareddist(pos);
            if(d > minsq && d < maxsq) found(n);
        });
    }

    // Appends without clearing `result`, in walk order and not by distance. With `mindist` 0 a
    // waypoint exactly at `pos` is left out.
    void waypointswithin(const vec3f &pos, float mindist, float maxdist, growarray<int> &result)
    {
        if(waypointlist.empty()) return;
        findwithin(pos, mindist * mindist, maxdist, [&](int n) { result.add(n); });
    }
}

void avoidset::addentry(const dynent *owner, float above)
{
    obstacle &o = obstacles.add();
    o.owner = owner;
    o.count = 0;
    o.above = above;
}

void avoidset::addobstacle(const dynent *owner, float above, const vec3f &pos, float radius)
{
    if(waypointlist.empty()) return;
    // No lower bound: a waypoint at the very centre is covered too.
    game::findwithin(pos, -1.0f, radius, [&](int n) {
        // Waypoints of all obstacles share one flat list, each entry owning the next `count` of
        // them. Consecutive calls for one owner extend the last entry, and an obstacle that covers
        // no waypoint gets none.
        if(obstacles.empty() || obstacles.last().owner != owner) addentry(owner, above);
        waypoints.add(n);
        obstacles.last().count++;
    });
}

static void clearwpcache() { game::rebuildwpcache(true); }
COMMAND(clearwpcache, "");
