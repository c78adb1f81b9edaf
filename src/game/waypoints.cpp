// The waypoint list, its weights, compaction and pruning, the waypoint file
// and the commands that edit the list.
#include "game/waypoints.h"

#include <cmath>
#include <cstring>

#include "edit/editmode.h"
#include "edit/selection.h"
#include "game/mapchange.h"
#include "game/players.h"
#include "script/script.h"
#include "shared/files.h"
#include "shared/random.h"
#include "shared/stream.h"
#include "ui/console.h"
#include "world/entities.h"
#include "world/mapfile.h"
#include "world/octree.h"
#include "world/raycast.h"
#include "world/worldops.h"

namespace game
{
    // Keeps the graph as one flat array whose links are array positions, so taking a waypoint out
    // changes the numbers of those after it. Removal therefore runs in two steps: loops first mark
    // waypoints while every index still holds, then `compactwaypoints` closes the gaps and
    // rewrites the links in one pass. Indices held elsewhere, in the cache trees and the players'
    // `lastwaypoint`, go stale at that moment, so a cache rebuild follows each compaction. A file
    // read fills the list, marks damaged entries and bad spots, and then goes through the same
    // compaction.
    growarray<waypoint> waypointlist;
    fixedstring loadedwaypointfile = "";

    // Every renumbering invalidates the players' last waypoints.
    static void forgetlastwaypoints()
    {
        if(localgameplayer) localgameplayer->lastwaypoint = -1;
        for(gameplayer *d : playerlist) d->lastwaypoint = -1;
    }

    VARF(dropwaypoints, 0, 0, 1, {
        if(localgameplayer) localgameplayer->lastwaypoint = -1;
    });

    int addwaypoint(const vec3f &o)
    {
        if(waypointlist.length > maxwaypoints - 1) return -1;
        int n = waypointlist.length;
        waypointlist.add(waypoint(o, waypointweight(o)));
        markwpcachedirty(n);
        return n;
    }

    int linkwaypoint(waypoint &w, int target)
    {
        // Links are packed from slot 0 and the first zero ends them, so one pass both finds a
        // duplicate and reaches the first free slot.
        for(int i = 0; i < maxwaypointlinks; i++)
        {
            if(w.links[i] == target) return i;
            if(!w.links[i])
            {
                w.links[i] = ushort(target);
                return i;
            }
        }
        // With all six slots taken, the new link overwrites a random old one, so a caller can't
        // count on earlier links surviving.
        int slot = randombelow(maxwaypointlinks);
        w.links[slot] = ushort(target);
        return slot;
    }

    static int materialof(const vec3f &o)
    {
        // Points above the world are air; the clamp keeps the conversion defined.
        vec3f p(o.x, o.y, minimum(o.z, float(mapsize)));
        return materialat(ivec3(p));
    }

    int waypointweight(const vec3f &o)
    {
        vec3f pos = o;
        // The lift of 4 makes a point lying on the floor measure a distance of 4, which gives
        // weight 1 below.
        pos.z += 4;
        float world = float(mapsize);
        // Only the height is capped, and only for this test: a point above the top of the world
        // still gets a weight, while one below zero or past a side gets -2.
        float z = minimum(pos.z, world - 0.001f);
        if(!(pos.x >= 0 && pos.x < world && pos.y >= 0 && pos.y < world && z >= 0 && z < world)) return -2;
        float dist = castray(pos, vec3f(0, 0, -1), 0, rayglass);
        int weight = 1;
        int vol = materialof(pos) & matvolume;
        // This 5 lasts only when the ray returns a negative distance; otherwise the weight is
        // computed afresh from the distance.
        if(vol == matwater || vol == matlava) weight = 5;
        if(dist >= 0)
        {
            // A point 20 above the floor measures 24 after the lift, so its weight is 6, then 12
            // over water or 60 over lava or death. Distances under 4 give 0, which the route
            // search raises to 1.
            weight = int(dist / 4);
            // Drops the probe to 8 above the floor, so the material that counts is the one a fall
            // would end in. With a distance of 24 it moves down 16; the upper limit keeps it from
            // going below zero.
            pos.z -= clampvalue(dist - 8.0f, 0.0f, pos.z);
            int mat = materialof(pos);
            if(mat & matdeath || (mat & matvolume) == matlava) weight *= 10;
            else if((mat & matvolume) == matwater) weight *= 2;
        }
        return weight;
    }

    void compactwaypoints()
    {
        int oldcount = waypointlist.length;
        growarray<int> remap;
        remap.reserve(oldcount);
        int kept = 0;
        // Maps old indices to new ones, with 0 for removed waypoints. With five records and number
        // 2 removed, the map is 0, 1, 0, 2, 3, so links {2, 3} become {2}. Waypoint 0 has to stay
        // unmarked and first, or 0 would stop meaning "no link".
        for(int i = 0; i < oldcount; i++) remap.add(waypointlist[i].removed() ? 0 : kept++);
        int next = 0;
        for(int i = 0; i < oldcount; i++)
        {
            if(waypointlist[i].removed()) continue;
            waypoint w = waypointlist[i];
            int nlinks = 0;
            for(int k = 0; k < maxwaypointlinks && w.links[k]; k++)
            {
                int to = w.links[k] < oldcount ? remap[w.links[k]] : 0;
                // Surviving links slide down over dropped ones, because a zero left in the middle
                // would hide the links behind it.
                if(to) w.links[nlinks++] = ushort(to);
            }
            for(int k = nlinks; k < maxwaypointlinks; k++) w.links[k] = 0;
            // Moving in place is sound because `next` never passes i, so no record is overwritten
            // before it has been read.
            waypointlist[next++] = w;
        }
        waypointlist.shrink(next);
    }

    bool badwaypointspot(const vec3f &o)
    {
        int mat = materialof(o);
        return (mat & matclipfield) == matclip || mat & matdeath || (mat & matvolume) == matlava;
    }

    // Marks what stands on bad spots; true when anything is marked, counting
    // waypoints marked before.
    static bool markbadwaypoints()
    {
        bool any = false;
        for(int i = 1; i < waypointlist.length; i++)
        {
            waypoint &w = waypointlist[i];
            if(!w.removed() && badwaypointspot(w.o)) w.markremoved();
            // Earlier marks count because the file reader marks damaged entries itself; without
            // them a file with damage but no bad spots would never be compacted.
            any |= w.removed();
        }
        return any;
    }

    void dropbadwaypoints()
    {
        if(!markbadwaypoints()) return;
        forgetlastwaypoints();
        compactwaypoints();
        rebuildwpcache(true);
    }

    void resetwaypoints(bool forgetname)
    {
        waypointlist.shrink(0);
        rebuildwpcache(true);
        if(forgetname)
        {
            // When the name is kept instead, as for the clear command, an unforced read of the
            // same file is refused and the cleared waypoints don't come back.
            loadedwaypointfile[0] = '\0';
            dropwaypoints = 0;
        }
    }

    bool waypointfilename(const char *mname, char *path)
    {
        if(!mname || !*mname) mname = curmapname;
        if(!*mname) return false;
        fixedstring package, mappath, cfgbase;
        splitmapname(mname, nullptr, package, mappath, cfgbase);
        // The bound is the size of a `fixedstring`, so `path` must point to a buffer at least that
        // large.
        formatbounded(path, sizeof(fixedstring), "packages/%s.wpt", mappath);
        normalizepath(path);
        return true;
    }

    static bool writefloat(stream *f, float v)
    {
        uchar b[4];
        uint u;
        memcpy(&u, &v, 4);
        // Shifts fix the byte order as lowest first on any machine: 1.0, with bits 0x3F800000, is
        // written as 00 00 80 3F.
        for(int i = 0; i < 4; i++) b[i] = uchar(u >> (8 * i));
        return f->write(b, 4) == 4;
    }

    static bool writeushort(stream *f, int v)
    {
        uchar b[2] = {uchar(v & 0xFF), uchar(v >> 8)};
        return f->write(b, 2) == 2;
    }

    void writewaypointfile(bool force, const char *mname)
    {
        if((!dropwaypoints && !force) || waypointlist.empty()) return;
        fixedstring path;
        if(!waypointfilename(mname, path)) return;
        stream *f = opengzstream(path, "wb");
        if(!f) return;
        // Waypoint 0 is neither counted nor written; the reader adds it back itself, so the
        // indices in the links still match.
        int count = waypointlist.length - 1;
        bool ok = f->write("OWPT", 4) == 4 && writeushort(f, count);
        for(int i = 1; i < waypointlist.length && ok; i++)
        {
            const waypoint &w = waypointlist[i];
            int n = w.numlinks();
            ok = writefloat(f, w.o.x) && writefloat(f, w.o.y) && writefloat(f, w.o.z) && f->putchar(n);
            for(int k = 0; k < n && ok; k++) ok = writeushort(f, w.links[k]);
        }
        // `close` comes first in the expression so that it runs even after a failed write, and its
        // own failure also counts as a failed save.
        ok = f->close() && ok;
        delete f;
        if(ok) coninfo("saved %d waypoints to %s", count, path);
        else conprintf(conmsgerror, "could not write %s", path);
    }

    static float readfloat(stream *f)
    {
        // Starting from zeros keeps the value defined when the file ends in the middle of a float.
        uchar b[4] = {0, 0, 0, 0};
        f->read(b, 4);
        uint u = uint(b[0]) | uint(b[1]) << 8 | uint(b[2]) << 16 | uint(b[3]) << 24;
        float v;
        memcpy(&v, &u, 4);
        return v;
    }

    // Waypoints far outside the world come only from damaged files: they
    // would reach the ray casts, trees and route costs with absurd values.
    static bool plausiblecoordinate(float v)
    {
        // With a map size of 1024 this admits -1024 to 2048. A waypoint at x = 1500 is therefore
        // kept, but `waypointweight` gives it -2.
        return std::isfinite(v) && v >= -float(mapsize) && v <= 2 * float(mapsize);
    }

    bool readwaypointstream(stream *f, waypointfileresult &result)
    {
        char magic[4];
        if(f->read(magic, 4) != 4 || memcmp(magic, "OWPT", 4)) return false;
        waypointlist.shrink(0);
        waypointlist.add(waypoint(vec3f(0, 0, 0), 0));
        result.declared = f->readushort();
        result.removed = 0;
        // Index 65535 would read as the removal marker.
        int count = minimum(result.declared, maxwaypoints - 1);
        for(int i = 0; i < count; i++)
        {
            // A file shorter than its header claims keeps the entries read so far and still counts
            // as read.
            if(f->atend()) break;
            vec3f o;
            o.x = readfloat(f);
            o.y = readfloat(f);
            o.z = readfloat(f);
            bool sane = plausiblecoordinate(o.x) && plausiblecoordinate(o.y) && plausiblecoordinate(o.z);
            waypoint &w = waypointlist.add();
            // A damaged entry still takes up its index, since links in the file count it;
            // compaction later removes it and renumbers the rest.
            w = sane ? waypoint(o, waypointweight(o)) : waypoint(vec3f(0, 0, 0), -2);
            if(!sane)
            {
                w.markremoved();
                result.removed++;
            }
            int nlinks = f->getchar();
            int used = 0;
            // Every link word is consumed, so the next entry starts where it should.
            for(int k = 0; k < nlinks; k++)
            {
                int link = f->readushort();
                // Zeros are skipped, as one would end the packed list early. Of nine nonzero
                // links, the first six are kept.
                if(link && sane && used < maxwaypointlinks) w.links[used++] = ushort(link);
            }
        }
        return true;
    }

    void readwaypointfile(bool force, const char *mname)
    {
        fixedstring path;
        if(!waypointfilename(mname, path)) return;
        if(!force && (!waypointlist.empty() || !strcmp(path, loadedwaypointfile))) return;
        stream *f = opengzstream(path, "rb");
        if(!f) return;
        waypointfileresult result;
        if(!readwaypointstream(f, result))
        {
            delete f;
            return;
        }
        delete f;
        // Recorded only after a successful read, so a missing or rejected file can be tried again
        // without force.
        copybounded(loadedwaypointfile, path);
        coninfo("loaded %d waypoints from %s", result.declared, path);
        if(markbadwaypoints())
        {
            forgetlastwaypoints();
            compactwaypoints();
        }
        rebuildwpcache(true);
    }

    namespace
    {
        // A new map's waypoints: the old map's are written (while dropping
        // is on) and forgotten.
        void startwaypoints(const char *)
        {
            // The write must come first: the reset empties the list and turns `dropwaypoints` off,
            // and an unforced write does nothing in either case.
            writewaypointfile(false, nullptr);
            resetwaypoints(true);
        }
        // The variable exists for its initialiser, which registers the hook during static
        // initialisation.
        bool waypointsstarted = addmapstart(mapstartwaypoints, startwaypoints);
    }
}

static bool ineditmode()
{
    if(editmode) return true;
    conprintf(conmsgerror, "operation only allowed in edit mode");
    return false;
}

static void clearwaypoints() { game::resetwaypoints(false); }
COMMAND(clearwaypoints, "");

static void loadwaypoints(const char *name) { game::readwaypointfile(true, name); }
COMMAND(loadwaypoints, "s");

static void savewaypoints(const char *name) { game::writewaypointfile(true, name); }
COMMAND(savewaypoints, "s");

static void delselwaypoints()
{
    using namespace game;
    if(!ineditmode()) return;
    editsel sel = editselection();
    vec3f lo = vec3f(sel.origin) - vec3f(0.1f, 0.1f, 0.1f);
    vec3f hi = lo + vec3f(sel.size) * float(sel.grid) + vec3f(0.1f, 0.1f, 0.1f);
    bool any = false;
    for(int i = 1; i < waypointlist.length; i++)
    {
        waypoint &w = waypointlist[i];
        if(w.o.x >= lo.x && w.o.x <= hi.x && w.o.y >= lo.y && w.o.y <= hi.y && w.o.z >= lo.z && w.o.z <= hi.z)
        {
            // Only marked here, so the indices stay put until the loop is over.
            w.markremoved();
            any = true;
        }
    }
    if(!any) return;
    if(localgameplayer) localgameplayer->lastwaypoint = -1;
    compactwaypoints();
    rebuildwpcache(true);
}
COMMAND(delselwaypoints, "");

static void movewaypoints(int *dx, int *dy, int *dz)
{
    using namespace game;
    if(!ineditmode()) return;
    vec3f d = vec3f(float(*dx), float(*dy), float(*dz));
    float world = float(mapsize);
    // A shift longer than the map carries every waypoint inside the world out of it, so the list
    // is emptied at once. On a map of 1024 that starts at 1025; a shift of exactly 1024 goes
    // through the loop, which marks them one by one.
    if(std::fabs(d.x) > world || std::fabs(d.y) > world || std::fabs(d.z) > world)
    {
        resetwaypoints(false);
        return;
    }
    bool any = false;
    for(int i = 1; i < waypointlist.length; i++)
    {
        waypoint &w = waypointlist[i];
        w.o += d;
        if(w.o.x < 0 || w.o.y < 0 || w.o.z < 0 || w.o.x >= world || w.o.y >= world || w.o.z >= world)
        {
            w.markremoved();
            any = true;
        }
    }
    if(any)
    {
        if(localgameplayer) localgameplayer->lastwaypoint = -1;
        compactwaypoints();
    }
    // Needed even when nothing was removed, because the trees index positions and every position
    // has changed.
    rebuildwpcache(true);
}
COMMAND(movewaypoints, "iii");
