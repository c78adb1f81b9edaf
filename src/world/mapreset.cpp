// The map reset, the start of a map and "geometry changed": the world runs
// its owners' hooks.
#include "world/worldops.h"

#include "script/script.h"
#include "world/entities.h"

uint mapcrc = 0;

static mapresethook mapresets[mapresetcount];
static geometryhook geometry = nullptr;
static worldhook mapsettings = nullptr, localremip = nullptr;

bool setmapsettingshook(worldhook hook)
{
    mapsettings = hook;
    return true;
}

bool setlocalremiphook(worldhook hook)
{
    localremip = hook;
    return true;
}

void startmapsettings()
{
    if(mapsettings) mapsettings();
}

void remipsentlocally()
{
    if(localremip) localremip();
}
static mapstarthook mapstarts[mapstartcount];

bool addmapreset(mapresetslot slot, mapresethook hook)
{
    mapresets[slot] = hook;
    return true;
}

bool addmapstart(mapstartslot slot, mapstarthook hook)
{
    mapstarts[slot] = hook;
    return true;
}

bool setgeometrychanged(geometryhook hook)
{
    geometry = hook;
    return true;
}

void geometrychanged(bool full)
{
    if(geometry) geometry(full);
}

void clearmapstate()
{
    for(mapresethook hook : mapresets) if(hook) hook();
}

void beginmap(const char *mname)
{
    for(mapstarthook hook : mapstarts) if(hook) hook(mname);
}

// The world's own per-map state, and the script engine's below it.
static void clearoverrides()
{
    for(ident *id : identlist) if(id) clearoverride(*id);
}
static bool overridescleared = addmapreset(mapresetoverrides, clearoverrides);

static void clearmapsleeps() { clearsleep(true); }
static bool sleepscleared = addmapreset(mapresetsleeps, clearmapsleeps);

static void clearmapentities()
{
    mapcrc = 0;
    // Link records still name these numbers; they are dropped unread when the
    // octree goes, since the list is empty by then.
    while(!worldents.empty()) delete worldents.pop();
    outsideents.shrink(0);
}
static bool entitiescleared = addmapreset(mapresetentities, clearmapentities);

static void clearspawnedflags(const char *)
{
    for(worldent *e : worldents) e->flags &= ~entflagspawned;
}
static bool spawnedflagscleared = addmapstart(mapstartentities, clearspawnedflags);
