// Route search over the waypoint graph and the obstacle sets that make
// routes go around dangers.
//
// Scratch data lives in the waypoints and is told apart from stale data by
// a 16-bit search stamp, so nothing is cleared between searches; the list is
// swept only when the stamp wraps. The open list is a binary heap of
// waypoint indices that knows where each entry sits, so lowering a cost
// finds the entry at once.
#include "game/waypoints.h"

#include <cmath>

#include "game/bots.h"
#include "game/players.h"
#include "physics/physics.h"

namespace game
{
    avoidset obstacleset;
    ushort routestamp = 1;

    // Heap entries carry their score, so the sifts read no waypoint.
    struct heapentry
    {
        double score;
        int n;
    };
    static growarray<heapentry> routeheap;
    // Position in `routeheap` of each waypoint waiting there.
    static growarray<int> heapslot;

    // The cost plus the estimate, each cut toward zero; in double so that
    // no value can make the conversion undefined.
    static double heapscore(int n)
    {
        const waypoint &w = waypointlist[n];
        return std::trunc(double(w.curscore)) + std::trunc(double(w.estscore));
    }

    static void heapplace(int pos, const heapentry &e)
    {
        routeheap[pos] = e;
        heapslot[e.n] = pos;
    }

    // Moves the entry at pos up while it scores strictly below its parent.
    static void heaprise(int pos)
    {
        heapentry e = routeheap[pos];
        e.score = heapscore(e.n);
        while(pos > 0)
        {
            int parent = (pos - 1) / 2;
            if(!(e.score < routeheap[parent].score)) break;
            heapplace(pos, routeheap[parent]);
            pos = parent;
        }
        heapplace(pos, e);
    }

    static void heappush(int n)
    {
        heapentry e = {0, n};
        routeheap.add(e);
        heaprise(routeheap.length - 1);
    }

    // The last entry moves to the top and sinks towards the smaller child
    // (the left one unless the right one is strictly smaller) while that
    // child scores strictly below it.
    static int heappop()
    {
        int top = routeheap[0].n;
        heapentry e = routeheap.pop();
        if(routeheap.empty()) return top;
        int pos = 0;
        for(;;)
        {
            int child = 2 * pos + 1;
            if(child >= routeheap.length) break;
            if(child + 1 < routeheap.length && routeheap[child + 1].score < routeheap[child].score) child++;
            if(!(routeheap[child].score < e.score)) break;
            heapplace(pos, routeheap[child]);
            pos = child;
        }
        heapplace(pos, e);
        return top;
    }

    static bool linksto(const waypoint &w, int n)
    {
        for(int k = 0; k < maxwaypointlinks && w.links[k]; k++) if(w.links[k] == n) return true;
        return false;
    }

    static void closewaypoint(int n)
    {
        waypoint &w = waypointlist[n];
        w.routestamp = routestamp;
        w.curscore = -1;
        w.estscore = 0;
    }

    bool routewaypoints(const gameplayer *d, int start, int goal, growarray<int> &route, int retries)
    {
        if(waypointlist.empty() || !validwaypoint(start) || !validwaypoint(goal) || start == goal ||
           !waypointlist[start].haslinks())
            return false;
        if(!routestamp)
        {
            for(waypoint &w : waypointlist) w.routestamp = 0;
            routestamp = 1;
        }
        if(d && retries <= 1 && d->botmindpointer)
            for(int recent : d->botmindpointer->recentwaypoints)
                if(validwaypoint(recent) && recent != start) closewaypoint(recent);
        if(d && retries <= 0)
        {
            const waypoint &s = waypointlist[start], &g = waypointlist[goal];
            int item = 0;
            for(const avoidset::obstacle &o : obstacleset.obstacles)
            {
                int first = item;
                item += o.count;
                if(o.owner == d) continue;
                for(int i = first; i < item && i < obstacleset.waypoints.length; i++)
                {
                    int n = obstacleset.waypoints[i];
                    if(validwaypoint(n) && n != start && n != goal && !linksto(s, n) && !linksto(g, n)) closewaypoint(n);
                }
            }
        }
        if(heapslot.length < waypointlist.length) heapslot.reserve(waypointlist.length);
        while(heapslot.length < waypointlist.length) heapslot.add(-1);

        waypoint &s = waypointlist[start];
        s.routestamp = routestamp;
        s.curscore = s.estscore = 0;
        s.prev = 0;
        routeheap.shrink(0);
        heappush(start);
        route.shrink(0);
        const vec3f goalpos = waypointlist[goal].o;
        int best = -1;
        while(!routeheap.empty())
        {
            int m = heappop();
            waypoint &from = waypointlist[m];
            float base = from.curscore;
            from.curscore = -1;
            bool reached = false;
            for(int k = 0; k < maxwaypointlinks && from.links[k]; k++)
            {
                int n = from.links[k];
                if(n >= waypointlist.length) continue;
                waypoint &w = waypointlist[n];
                if(n != start && n != goal && !w.haslinks()) continue;
                float weight = float(maximum(w.weight, 1));
                float cost = base + from.o.dist(w.o) * weight;
                if(w.routestamp == routestamp && !(cost < w.curscore)) continue;
                w.curscore = cost;
                w.prev = ushort(m);
                if(w.routestamp == routestamp)
                {
                    heaprise(heapslot[n]);
                    continue;
                }
                w.estscore = w.o.dist(goalpos) * weight;
                if(w.estscore <= 64 && (best < 0 || w.estscore <= waypointlist[best].estscore)) best = n;
                w.routestamp = routestamp;
                if(n == goal)
                {
                    reached = true;
                    break;
                }
                heappush(n);
            }
            if(reached) break;
        }
        routestamp++;
        if(best >= 0)
            for(int n = best; n && route.length < waypointlist.length; n = waypointlist[n].prev) route.add(n);
        return !route.empty();
    }
}

void avoidset::merge(const avoidset &other)
{
    for(int n : other.waypoints) waypoints.add(n);
    for(const obstacle &o : other.obstacles)
    {
        if(!obstacles.empty() && obstacles.last().owner == o.owner) obstacles.last().count += o.count;
        else obstacles.add(o);
    }
}

bool avoidset::covers(int n, const dynent *owner) const
{
    int item = 0;
    for(const obstacle &o : obstacles)
    {
        int first = item;
        item += o.count;
        if(o.owner == owner) continue;
        for(int i = first; i < item && i < waypoints.length; i++) if(waypoints[i] == n) return true;
    }
    return false;
}

int avoidset::detour(dynent *d, int n, vec3f &pos, bool retry) const
{
    using game::waypointlist;
    int item = 0;
    const obstacle *blocking = nullptr;
    for(const obstacle &o : obstacles)
    {
        int first = item;
        item += o.count;
        if(o.owner == d) continue;
        for(int i = first; i < item && i < waypoints.length && !blocking; i++) if(waypoints[i] == n) blocking = &o;
        if(blocking) break;
    }
    if(!blocking) return n;
    int giveup = retry ? n : -1;
    if(blocking->above < 0) return giveup;
    vec3f above(pos.x, pos.y, blocking->above);
    if(above.z - d->pos.z >= 32) return giveup;
    int node = game::closestwaypoint(above, 64, true);
    if(game::validwaypoint(node) && node != n)
    {
        if(covers(node, d)) return giveup;
        pos = waypointlist[node].o;
        return node;
    }
    vec3f old = d->pos;
    d->pos = above + vec3f(0, 0, d->eyeheight);
    bool blocked = collideobj(*d, vec3f(0, 0, 1), 0, true, false);
    d->pos = old;
    if(blocked) return giveup;
    pos = above;
    return n;
}
