// New, enlarged and shrunk worlds.
#include "world/worldops.h"

#include "edit/editmode.h"
#include "edit/blendmap.h"
#include "game/editing.h"
#include "game/mapchange.h"
#include "lighting/maplighting.h"
#include "net/client.h"
#include "net/server.h"
#include "script/script.h"
#include "shared/channel.h"
#include "world/entities.h"
#include "world/octree.h"

// Creates, doubles and halves the octree world, keeping mapscale, mapsize and worldroot in step.
// Creating and doubling build a fresh root and pass it through splitlargecubes; halving promotes
// one octant to be the root. Each operation calls geometrychanged only after the new root is in
// place, and the console commands also notify the game of new and enlarged worlds.
VARFULL(mapversion, "mapversion", identoverride, 1, 33, 0, nullptr);
SVARM(maptitle, "Untitled Map by Unknown");
growarray<ushort> recenttextures;

void splitlargecubes(diza *octet, int size)
{
    if(size <= 4096) return;
    for(int i = 0; i < 8; i++)
    {
        diza &c = octet[i];
        // Existing children are kept, so a root that adopts an older tree can be passed in. A new
        // octet copies solid or empty from the first face word of its parent.
        if(!c.children) c.children = newcubeoctet(c.faces[0] ? facessolid : facesempty, matair);
        splitlargecubes(c.children, size / 2);
    }
}

// Empties `outsideents`, unlinking each entity in it.
static void unlinkoutsideents()
{
    while(!outsideents.empty())
    {
        // If unlinkent leaves the list's length unchanged, the entry is popped here, so the loop
        // always ends.
        int before = outsideents.length;
        unlinkent(outsideents.last());
        if(outsideents.length == before) outsideents.pop();
    }
}

bool createemptymap(int scale, bool force, const char *mname, bool usecfg)
{
    if(!force && !editmode)
    {
        conprintf(conmsgerror, "newmap only allowed in edit mode");
        return false;
    }
    clearmapstate();
    setvar("mapscale", clampvalue(scale, 10, 16), false);
    // Reads the mapscale just clamped and set, so the order matters: scale 20 becomes 16 and the
    // edge 65536.
    setvar("mapsize", 1 << mapscale, false);
    recenttextures.shrink(0);
    freecubeoctet(worldroot);
    worldroot = newcubeoctet(facesempty, matair);
    for(int i = 0; i < 4; i++) solidfaces(worldroot[i]);
    splitlargecubes(worldroot, mapsize / 2);
    startmapsettings();
    if(usecfg)
    {
        identflags |= identoverridden;
        runscriptfile("data/default_map_settings.cfg", false);
        identflags &= ~identoverridden;
    }
    applylightmaps();
    geometrychanged(true);
    beginmap(mname);
    return true;
}

static void newmap(int *scale)
{
    bool force = !serverpeer && !localclientcount;
    if(force) game::changemapclient("", 1);
    // Negative scales are raised to 0 for the notice, since mapenlarge sends -1 to mean a
    // doubling.
    if(createemptymap(*scale, force, nullptr, true)) game::noticenewmap(maximum(*scale, 0));
}
COMMAND(newmap, "i");

bool doubleworld(bool force)
{
    if(!force && !editmode)
    {
        conprintf(conmsgerror, "mapenlarge only allowed in edit mode");
        return false;
    }
    if(mapsize >= 65536) return false;
    unlinkoutsideents();
    mapscale++;
    mapsize *= 2;
    diza *root = newcubeoctet(facesempty, matair);
    // The old octet is adopted, not copied. As octant 0 it keeps its coordinates, so entities
    // inside it need no move.
    root[0].children = worldroot;
    for(int i = 1; i < 4; i++) solidfaces(root[i]);
    worldroot = root;
    splitlargecubes(worldroot, mapsize / 2);
    enlargeblendmap();
    geometrychanged(false);
    return true;
}

static void mapenlarge()
{
    if(doubleworld(false)) game::noticenewmap(-1);
}
COMMAND(mapenlarge, "");

static bool subtreeempty(const diza &c)
{
    if(!c.children) return isempty(c);
    for(int i = 0; i < 8; i++) if(!subtreeempty(c.children[i])) return false;
    return true;
}

// Halving sends nothing to the other players, so it is refused in every
// multiplayer game: their worlds would no longer match.
static void shrinkmap()
{
    if(!editmode)
    {
        conprintf(conmsgerror, "operation only allowed in edit mode");
        return;
    }
    if(isremotegame(true)) return;
    if(mapsize <= 1024) return;
    int octant = -1;
    for(int i = 0; i < 8; i++)
    {
        if(subtreeempty(worldroot[i])) continue;
        // A second octant with geometry refuses the halving; a new map, with four solid octants,
        // stops here.
        if(octant >= 0) return;
        octant = i;
    }
    if(octant < 0) return;
    // Every entity moves, so all links are rebuilt rather than left at the
    // old node origins.
    for(int i = 0; i < worldents.length; i++) unlinkent(i);
    outsideents.shrink(0);
    // An undivided octant has no octet to become the root, so it is split first.
    if(!worldroot[octant].children) splitcube(worldroot[octant]);
    diza *root = worldroot[octant].children;
    // Detached so that freeing the old root does not free the new one.
    worldroot[octant].children = nullptr;
    freecubeoctet(worldroot);
    worldroot = root;
    mapscale--;
    mapsize /= 2;
    // Uses the halved mapsize: octant 4 of a 4096 world gives an offset of (0, 0, 2048).
    vec3f offset = vec3f(ivec3(octant, ivec3(0, 0, 0), mapsize));
    for(worldent *e : worldents) e->o -= offset;
    shrinkblendmap(octant);
    geometrychanged(false);
    // Linking needs the new root and the shifted positions, so it comes last.
    relinkents();
    conprintf(conmsginfo, "shrunk map to size %d", mapscale);
}
COMMAND(shrinkmap, "");
