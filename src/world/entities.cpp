// The entity list, type names, entity boxes, item search and network edits.
#include "world/entities.h"

#include "edit/entedit.h"
#include "game/life.h"
#include "models/model.h"
#include "physics/physics.h"
#include "script/script.h"
#include "world/octree.h"

// Holds the entity array and the code that measures, searches and edits its members. Two functions
// turn an entity into a box, an integer one for octree links and a float one for picking, and
// `entselradius` sets the size where no model does. The item search walks the octree and reads the
// link records on its nodes, not the array, so it depends on items being linked. A network edit is
// clamped, then the entity is unlinked, written and relinked in that order, because unlinking
// finds the old nodes from the old position, type and attributes.
growarray<worldent *> worldents;
growarray<int> outsideents;

VAR(octaentsize, 0, 64, 1024);
VAR(entselradius, 0, 2, 10);

// Indexed by `enttype`, so the rows must keep that enum's order. A null model sends `entbounds` on
// to the map model test and then to the plain cube.
static const struct { const char *name, *model; } enttypes[maxenttypes] =
{
    {"none?", nullptr}, {"light", nullptr}, {"mapmodel", nullptr}, {"playerstart", nullptr},
    {"envmap", nullptr}, {"particles", nullptr}, {"sound", nullptr}, {"spotlight", nullptr},
    {"shells", "ammo/shells"}, {"bullets", "ammo/bullets"}, {"rockets", "ammo/rockets"},
    {"riflerounds", "ammo/rrounds"}, {"grenades", "ammo/grenades"}, {"cartridges", "ammo/cartridges"},
    {"health", "health"}, {"healthboost", "boost"}, {"greenarmour", "armor/green"},
    {"yellowarmour", "armor/yellow"}, {"quaddamage", "quad"}, {"teleport", "teleporter"},
    {"teledest", nullptr}, {"monster", nullptr}, {"carrot", "carrot"}, {"jumppad", nullptr},
    {"base", nullptr}, {"respawnpoint", "checkpoint"}, {"box", nullptr}, {"barrel", nullptr},
    {"platform", nullptr}, {"elevator", nullptr}, {"flag", nullptr}
};

const char *enttypename(int type) { return type >= 0 && type < maxenttypes ? enttypes[type].name : ""; }
const char *entmodelname(int type) { return type >= 0 && type < maxenttypes ? enttypes[type].model : nullptr; }

// The map model's model when the entity is one and its model loads.
static model *mapmodelof(const worldent &e)
{
    return e.type == entmapmodel ? loadmodel(nullptr, e.attr2) : nullptr;
}

static vec3f atleast(const vec3f &v, float r) { return vec3f(maximum(v.x, r), maximum(v.y, r), maximum(v.z, r)); }

bool clampentposition(vec3f &o)
{
    bool changed = false;
    for(int d = 0; d < 3; d++)
    {
        float &v = o[d];
        // The negated comparison is deliberate: a value that is not a number fails every
        // comparison, so `v < -maxentcoord` would let it through.
        if(!(v >= -maxentcoord)) v = -maxentcoord;
        else if(v > maxentcoord) v = maxentcoord;
        else continue;
        changed = true;
    }
    return changed;
}

bool entlinkbox(const worldent &e, ivec3 &bbmin, ivec3 &bbmax)
{
    if(e.type == entnone) return false;
    if(model *m = mapmodelof(e))
    {
        vec3f centre, radius;
        m->boundbox(centre, radius);
        // The model's box is relative to the model's origin, so it has to be turned before the
        // entity's position is added.
        rotateboxyaw(centre, radius, e.attr1);
        radius = atleast(radius, float(entselradius));
        centre += e.o;
        bbmin = ivec3(centre - radius);
        bbmax = ivec3(centre + radius + vec3f(1));
        return true;
    }
    // With `entselradius` 2, an entity at 100 gets 98 to 103 on each axis; the extra unit makes
    // the maximum exclusive, so 98 to 102 are covered.
    bbmin = ivec3(e.o - vec3f(float(entselradius)));
    bbmax = ivec3(e.o + vec3f(float(entselradius + 1)));
    return true;
}

void entbounds(const worldent &e, vec3f &o, vec3f &size)
{
    model *m = nullptr;
    if(e.type == entteleport)
    {
        // A positive attr2 picks a model by number and 0 the default teleporter. A negative one
        // leaves m null, which ends in the plain cube.
        if(e.attr2 > 0) m = loadmodel(nullptr, e.attr2);
        else if(e.attr2 == 0) m = loadmodel(entmodelname(entteleport));
    }
    else if(const char *name = entmodelname(e.type)) m = loadmodel(name);
    float sel = float(entselradius);
    vec3f centre, radius;
    if(m)
    {
        // The box stands on a point `entselradius` below the entity and
        // reaches one unit over the model.
        m->collisionbounds(centre, radius);
        radius.x = radius.y = maximum(radius.x, radius.y);
        // Half the height from `entselradius` below the entity to one unit over the model. For
        // centre.z 8, radius.z 8 and `entselradius` 2 this is 9.5, so the box runs from 2 below
        // the entity to 17 above it.
        radius.z = (centre.z + radius.z + sel + 1) / 2;
        centre = vec3f(e.o.x + centre.x, e.o.y + centre.y, e.o.z - sel + radius.z);
    }
    else if((m = mapmodelof(e)))
    {
        m->collisionbounds(centre, radius);
        rotateboxyaw(centre, radius, e.attr1);
        radius = atleast(radius, sel);
        centre += e.o;
    }
    else
    {
        centre = e.o;
        radius = vec3f(sel);
    }
    o = centre - radius;
    size = radius * 2;
}

int findentoftype(int type, int start)
{
    int n = worldents.length;
    if(start < 0 || start >= n) start = 0;
    // Each number is visited once: with five entities and start 3 the order is 3, 4, 0, 1, 2. An
    // empty list skips the loop, so the modulo never sees zero.
    for(int k = 0; k < n; k++)
    {
        int i = (start + k) % n;
        if(worldents[i]->type == type) return i;
    }
    return -1;
}

// Item search --------------------------------------------------------------

struct itemquery
{
    vec3f pos, radius;
    ivec3 bo, br;   // inclusive search box
    growarray<int> *found;
};

static void itemsinrecord(const cubeentlinks *oe, const itemquery &q)
{
    if(!oe) return;
    for(int id : oe->other)
    {
        if(!worldents.inrange(id)) continue;
        const worldent &e = *worldents[id];
        if(!isitemtype(e.type) || !(e.flags & entflagspawned)) continue;
        // Dividing by the radius on each axis turns the ellipsoid into a unit sphere. For radius
        // (10, 10, 20), an offset of (5, 0, 10) becomes (0.5, 0, 0.5), whose squared length 0.5 is
        // inside.
        vec3f d = vec3f((e.o.x - q.pos.x) / q.radius.x, (e.o.y - q.pos.y) / q.radius.y, (e.o.z - q.pos.z) / q.radius.z);
        if(d.squaredlen() <= 1) q.found->add(id);
    }
}

static bool overlapsbox(const ivec3 &o, int size, const ivec3 &bo, const ivec3 &br)
{
    // The search box includes its maximum but the node does not: for a node at 0 of size 64, a box
    // ending at 0 overlaps and one starting at 64 does not.
    for(int d = 0; d < 3; d++) if(br[d] < o[d] || bo[d] >= o[d] + size) return false;
    return true;
}

// Searches the children (of the given size) of an octet at o.
static void itemsinoctet(const diza *c, const ivec3 &o, int size, const itemquery &q)
{
    for(int i = 0; i < 8; i++)
    {
        ivec3 co(i, o, size);
        if(!overlapsbox(co, size, q.bo, q.br)) continue;
        // Records are read on the way down as well as at the bottom, since a large entity is
        // linked at a larger node.
        if(c[i].ext) itemsinrecord(c[i].ext->ents, q);
        if(c[i].children && size > octaentsize) itemsinoctet(c[i].children, co, size / 2, q);
    }
}

void findnearitems(const vec3f &pos, const vec3f &radius, growarray<int> &found)
{
    if(!worldroot || mapsize <= 0) return;
    itemquery q;
    q.pos = pos;
    q.radius = radius;
    // The extra unit on both sides makes up for what is lost when the corners become integers; the
    // exact test is left to `itemsinrecord`.
    q.bo = ivec3(pos - radius - vec3f(1));
    q.br = ivec3(pos + radius + vec3f(1));
    q.found = &found;
    int scale = mapscale - 1;
    bool inside = true;
    for(int d = 0; d < 3; d++)
    {
        // The exclusive or shows the bits in which the two ends differ. With mapscale 10, ends 500
        // and 520 differ in bit 9, so they lie in different root children and the full search is
        // used.
        if(q.bo[d] < 0 || q.br[d] >= mapsize || (q.bo[d] ^ q.br[d]) >> scale) inside = false;
    }
    if(!inside)
    {
        itemsinoctet(worldroot, ivec3(0, 0, 0), mapsize / 2, q);
        return;
    }
    // Down from the root while one child holds the whole box.
    const diza *c = worldroot;
    ivec3 o(0, 0, 0);
    int size = mapsize / 2;
    for(;;)
    {
        // s becomes the power of two for size, 9 for 512, so the shift below keeps just the bits
        // that tell nodes of this size apart.
        int s = 0;
        while((1 << s) < size) s++;
        bool onechild = true;
        for(int d = 0; d < 3; d++) if((q.bo[d] ^ q.br[d]) >> s) onechild = false;
        if(!onechild)
        {
            // The record of the node that owns these children was already read on the step before,
            // so no level is missed.
            itemsinoctet(c, o, size, q);
            return;
        }
        int i = octastep(q.bo, s);
        const diza &child = c[i];
        o = ivec3(i, o, size);
        if(child.ext) itemsinrecord(child.ext->ents, q);
        if(!child.children || size <= octaentsize) return;
        c = child.children;
        size /= 2;
    }
}

// Entity edits from the network --------------------------------------------

void applyentedit(int i, const vec3f &o, int type, int a1, int a2, int a3, int a4, int a5)
{
    // Type 0 passes: the entity is then unlinked, and `updateentlinks` refuses to link it again,
    // which leaves the slot free.
    if(i < 0 || i >= maxentities || type < 0 || type >= maxenttypes) return;
    vec3f pos = o;
    clampentposition(pos);
    if(worldents.inrange(i))
    {
        worldent &e = *worldents[i];
        unlinkent(i);
        bool typechanged = e.type != type;
        // Both pointers of the pair are cleared, or the partner would keep pointing at an entity
        // of another type. The comparison must come before e.type is overwritten.
        if(typechanged && e.attached)
        {
            e.attached->attached = nullptr;
            e.attached = nullptr;
        }
        e.type = uchar(type);
        e.o = pos;
        e.attr1 = short(a1);
        e.attr2 = short(a2);
        e.attr3 = short(a3);
        e.attr4 = short(a4);
        e.attr5 = short(a5);
        relinkent(i);
        // A spotlight that stays a spotlight keeps the partner it has; just a change into one
        // looks for a light.
        if(typechanged && e.type == entspotlight) linkspotlight(e);
    }
    else
    {
        int idx = i;
        worldent *e = allocentity(false, pos, type, a1, a2, a3, a4, a5, idx);
        if(!e) return;
        relinkent(idx);
        if(e->type == entspotlight) linkspotlight(*e);
    }
    game::sendentedit(i, false);
}
