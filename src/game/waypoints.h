// The bots' waypoint graph: points in the world joined by one-way links,
// grown from the paths players walk, kept in a per-map file, indexed by two
// bounding-interval trees for nearest and within-radius queries, and searched
// for routes around the obstacles in an `avoidset`.
//
// Waypoint 0 is never a graph node: index 0 means "no link". Valid indices
// are 1 to count - 1; every reader tests an index for that range, and a link
// at or beyond the count is ignored. Whoever keeps indices across a
// renumbering (compaction, a file read, a reset) drops them.
//
// Main thread only.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"
#include "shared/vec.h"

struct dynent;
struct gameplayer;
struct stream;

enum
{
    maxwaypointlinks = 6,
    maxwaypoints = 65534,          // records, waypoint 0 included
    waypointremoved = 65535,       // second link of a waypoint marked for removal
    waypointradius = 16,
};

struct waypoint
{
    vec3f o;
    // Route-search scratch, meaningful only while `routestamp` equals the
    // current search: best known cost from the start (-1 closed or avoided),
    // weighted straight-line distance to the goal, and the predecessor.
    float curscore = 0, estscore = 0;
    int weight = 1;                // cost factor; -2 outside the world
    ushort routestamp = 0;
    ushort prev = 0;
    ushort links[maxwaypointlinks] = {0, 0, 0, 0, 0, 0};

    waypoint() {}
    waypoint(const vec3f &o, int weight) : o(o), weight(weight) {}

    bool haslinks() const { return links[0] != 0; }
    int numlinks() const
    {
        int n = 0;
        while(n < maxwaypointlinks && links[n]) n++;
        return n;
    }
    void markremoved() { links[0] = 0; links[1] = waypointremoved; }
    bool removed() const { return links[1] == waypointremoved; }
};

// The places the bots steer clear of: obstacle entries in the order added,
// each owning the next `count` items of the waypoint list.
struct avoidset
{
    struct obstacle
    {
        const dynent *owner;       // compared by identity only
        int count;
        float above;               // a point this high passes over it; below 0 none
    };
    growarray<obstacle> obstacles;
    growarray<int> waypoints;

    void clear()
    {
        obstacles.shrink(0);
        waypoints.shrink(0);
    }
    void addentry(const dynent *owner, float above);
    // Every waypoint strictly closer than radius to pos, into the owner's
    // entry (a new one unless the last entry is the owner's).
    void addobstacle(const dynent *owner, float above, const vec3f &pos, float radius);
    void merge(const avoidset &other);
    // True when an obstacle of another owner than `owner` lists the waypoint.
    bool covers(int n, const dynent *owner) const;
    // Where a player heading for waypoint n goes past an obstacle covering it:
    // n when nothing covers it, another waypoint (pos set to it), n with pos
    // raised over the obstacle, or, when nothing passes, n with retry and -1
    // without.
    int detour(dynent *d, int n, vec3f &pos, bool retry) const;
};

namespace game
{
    extern growarray<waypoint> waypointlist;
    extern fixedstring loadedwaypointfile;
    extern int dropwaypoints;

    inline bool validwaypoint(int n) { return n >= 1 && n < waypointlist.length; }

    // ---- The list and its files

    // The index of a new waypoint at o, or -1 when the list is full.
    int addwaypoint(const vec3f &o);
    // Links w to target (no duplicate; a random slot when all six are full);
    // the slot used.
    int linkwaypoint(waypoint &w, int target);
    // The cost factor of a point: its height above the floor in steps of 4,
    // dearer over death, lava and water; -2 outside the world.
    int waypointweight(const vec3f &o);
    // Drops the waypoints marked for removal and renumbers the links. The
    // cache trees are the caller's to clear.
    void compactwaypoints();
    // Clip, death and lava: where no waypoint may stay.
    bool badwaypointspot(const vec3f &o);
    void dropbadwaypoints();
    // Empties the list; forgetname also forgets the file read last and turns
    // `dropwaypoints` off.
    void resetwaypoints(bool forgetname);
    // "packages/<map path>.wpt" for the named map (the loaded one when none);
    // false when there is no map name.
    bool waypointfilename(const char *mname, char *path);
    void writewaypointfile(bool force, const char *mname);
    void readwaypointfile(bool force, const char *mname);
    // The waypoint file's contents applied as the reader does: false (list
    // unchanged) without the magic; reads at most 65533 entries.
    struct waypointfileresult
    {
        int declared = 0;          // count in the header
        int removed = 0;           // entries dropped as damaged or on bad spots
    };
    bool readwaypointstream(stream *f, waypointfileresult &result);

    // ---- The cache trees

    extern int wpcachestale, wpcachedirty, wpadditions, wpcacheend;
    extern avoidset offworldavoid;
    void markwpcachedirty(int n);
    void rebuildwpcache(bool full);
    void buildwpcaches();
    // The nearest waypoint strictly closer than maxdist, or -1; linkedonly
    // skips waypoints without links.
    int closestwaypoint(const vec3f &pos, float maxdist, bool linkedonly);
    // Appends every waypoint with mindist < distance < maxdist.
    void waypointswithin(const vec3f &pos, float mindist, float maxdist, growarray<int> &result);

    // ---- Routes

    extern avoidset obstacleset;
    extern ushort routestamp;
    // A route from start towards goal, goal (or the waypoint nearest it)
    // first, start last. retries 0 avoids the player's recent waypoints and
    // other owners' obstacles, 1 only the recent waypoints, 2 neither.
    bool routewaypoints(const gameplayer *d, int start, int goal, growarray<int> &route, int retries);

    // ---- Trails

    bool waypointsneeded();
    bool dropsforplayer(const gameplayer *d);
    void seedwaypoints();
    void trailwaypoints(gameplayer *d);
    // A teleport from `from` to `to`: a one-way link when trails are dropped.
    void bridgewaypoints(gameplayer *d, const vec3f &from, const vec3f &to);
    // The per-frame step: every player's trail while waypoints are needed,
    // then the dirty cache trees cleared.
    void trailallplayers();
}
