// The palette of texture slots and material slots: the `texture` line and
// the other commands of map settings, lookups and the resets.
#include "gl/slots.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "edit/editmode.h"
#include "effects/matsurfs.h"
#include "game/editing.h"
#include "gl/envmaps.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/files.h"
#include "shared/runtime.h"
#include "world/faces.h"
#include "world/octree.h"
#include "world/worldops.h"

// Per-map state: the map reset empties all of it (`clearslots`).
growarray<texslot *> slots;
matslot materialslots[nummaterialslots];
// The material value of the last primary line that named a material, else -1:
// the lines after it fill that material slot.
static int curmatslot = -1;

// Program-long: answered for indices that name nothing.
texslot dummyslot;
vslot dummyvslot;
static bool dummylinked = (initvslot(dummyvslot, &dummyslot, -1), true);

texslot::~texslot()
{
    deletearray(autograss);
    deletearray(layermaskname);
    deleteimage(layermask);
}

void texslot::reset()
{
    textures.shrink(0);
    params.shrink(0);
    shader = nullptr;
    loaded = false;
    texmask = 0;
    deletearray(autograss);
    deletearray(layermaskname);
    grasstex = thumbnail = nullptr;
    layermaskmode = 0;
    layermaskscale = 1;
    deleteimage(layermask);
    layermask = nullptr;
}

void texslot::unload()
{
    loaded = false;
    grasstex = thumbnail = nullptr;
    for(slottex &t : textures)
    {
        t.texture = nullptr;
        t.combined = -1;
    }
}

GLuint texslot::envmap() const
{
    for(const slottex &t : textures)
        if(t.type == texenvmap && t.texture) return t.texture->id;
    return skyenvmap ? skyenvmap->id : 0;
}

matslot::matslot() : texslot(-1)
{
    initvslot(ownvslot, this, -1);
}

// ---------------------------------------------------------------------------
// The `texture` line

static const char *const typeletters[numtextypes] = {"c", "u", "d", "n", "g", "s", "z", "e"};

static int findtexturetype(const char *name)
{
    for(int i = 0; i < numtextypes; i++) if(!strcmp(name, typeletters[i])) return i;
    return -1;
}

// The base variant a new slot takes: the first unowned base variant after
// the last one a slot holds (such as those the map reader made before the
// settings ran, so that faces keep their textures), else a new one.
static vslot &newbasevariant(texslot &slot)
{
    int start = 0;
    for(int i = slots.length - 1; i >= 0; i--)
    {
        if(slots[i]->variants)
        {
            start = slots[i]->variants->index + 1;
            break;
        }
    }
    for(int i = maximum(start, 0); i < vslots.length; i++)
    {
        vslot *vs = vslots[i];
        if(vs->changed) continue;
        slot.variants = vs;
        for(vslot *v = vs; v; v = v->next)
        {
            v->slot = &slot;
            v->linked = false;
        }
        return *vs;
    }
    vslot *vs = new vslot();
    initvslot(*vs, &slot, vslots.length);
    vslots.add(vs);
    return *vs;
}

static void texture(char *typetext, char *name, int *rot, int *xoffset, int *yoffset, float *scale)
{
    if(slots.length >= maxslots) return;
    int type = findtexturetype(typetext), material = findmaterial(typetext);
    if(type < 0)
    {
        // Map settings come with downloaded maps: a type outside the table
        // would index past the per-type tables and shift past the mask.
        long value = strtol(typetext, nullptr, 10);
        if(value < 0 || value >= numtextypes)
        {
            conprintf(conmsgerror, "unknown texture type %s", typetext);
            return;
        }
        type = int(value);
    }
    if(material >= nummaterialslots)
    {
        // Clip, death and alpha materials have no slot of their own.
        conprintf(conmsgerror, "material %s has no texture slot", typetext);
        material = -1;
    }
    if(type == texprimary) curmatslot = material;
    else if(curmatslot < 0 && slots.empty()) return;

    texslot *target;
    if(curmatslot >= 0) target = &materialslots[curmatslot];
    else if(type == texprimary)
    {
        target = new texslot(slots.length);
        slots.add(target);
    }
    else target = slots.last();

    target->loaded = false;
    target->texmask |= 1 << type;
    if(target->textures.length >= 8) conprintf(conmsgwarning, "warning: too many textures in slot %d", slots.length - 1);
    slottex &t = target->textures.add();
    t.type = type;
    t.texture = nullptr;
    t.combined = -1;
    copybounded(t.name, name);
    normalizepath(t.name);
    if(type != texprimary) return;

    setslotshader(*target);
    vslot &base = curmatslot >= 0 ? materialslots[curmatslot].ownvslot : newbasevariant(*target);
    clearvslot(base);
    base.rotation = clampvalue(*rot, 0, 7);
    base.offset[0] = maximum(*xoffset, 0);
    base.offset[1] = maximum(*yoffset, 0);
    base.scale = *scale > 0 ? *scale : 1.0f;
    spreadvslot(base, vslotall);
}
COMMAND(texture, "ssiiif");

static void autograss(char *name)
{
    if(slots.empty()) return;
    texslot &s = *slots.last();
    deletearray(s.autograss);
    if(name[0]) s.autograss = dupstring(joindirpath("packages", name, "<premul>"));
}
COMMAND(autograss, "s");

// Map and model settings may reset the palette; otherwise only a player who
// may edit now.
static bool mayresetslots()
{
    return (identflags & identoverridden) || game::mayedit();
}

static void texturereset(int *first)
{
    if(!mayresetslots()) return;
    resetslotshader();
    int n = clampvalue(*first, 0, slots.length);
    for(int i = slots.length - 1; i >= n; i--)
    {
        texslot *s = slots[i];
        for(vslot *vs = s->variants; vs; vs = vs->next) vs->slot = &dummyslot;
        delete s;
    }
    slots.shrink(n);
    // Trailing base variants go, so that the same lines made anew take the
    // same indices again; the first one still in use stops this.
    while(!vslots.empty())
    {
        vslot *vs = vslots.last();
        if(vs->slot != &dummyslot || vs->changed) break;
        delete vslots.pop();
    }
}
COMMAND(texturereset, "i");

static void resetmaterialslots()
{
    for(matslot &m : materialslots)
    {
        m.reset();
        clearvslot(m.ownvslot);
    }
}

static void materialreset()
{
    if(!mayresetslots()) return;
    resetmaterialslots();
}
COMMAND(materialreset, "");

void clearslots()
{
    resetslotshader();
    while(!slots.empty()) delete slots.pop();
    while(!vslots.empty()) delete vslots.pop();
    resetmaterialslots();
    curmatslot = -1;
    madevslots = 0;
}
static bool slotscleared = addmapreset(mapresetslots, clearslots);

void unloadslots()
{
    for(texslot *s : slots) s->unload();
    for(vslot *vs : vslots) vs->linked = false;
    for(matslot &m : materialslots)
    {
        m.unload();
        m.ownvslot.linked = false;
    }
    dummyvslot.linked = false;
}

// ---------------------------------------------------------------------------
// Lookups

texslot &lookupslot(int index)
{
    if(slots.inrange(index)) return *slots[index];
    return slots.length > 1 ? *slots[1] : dummyslot;
}

vslot &lookupvslot(int index, bool load)
{
    vslot *vs;
    if(vslots.inrange(index) && vslots[index]->slot) vs = vslots[index];
    else if(slots.length > 1 && slots[1]->variants) vs = slots[1]->variants;
    else vs = &dummyvslot;
    if(load && !vs->linked)
    {
        if(!vs->slot->loaded) loadslot(*vs->slot, false);
        linkvslotshader(*vs, true);
        vs->linked = true;
    }
    return *vs;
}

matslot &lookupmaterialslot(int material, bool load)
{
    // The volume kinds and their variants are the low five bits.
    matslot &m = materialslots[material & (nummaterialslots - 1)];
    if(load && !m.ownvslot.linked)
    {
        if(!m.loaded) loadslot(m, true);
        linkvslotshader(m.ownvslot, true);
        m.ownvslot.linked = true;
    }
    return m;
}

// ---------------------------------------------------------------------------
// Hidden faces

static void fixinsidefacesin(diza *octet, const ivec3 &origin, int size, int tex)
{
    for(int i = 0; i < 8; i++)
    {
        diza &c = octet[i];
        ivec3 o(i, origin, size);
        if(c.children) fixinsidefacesin(c.children, o, size / 2, tex);
        else
            for(int n = 0; n < 6; n++)
                if(!facevisibleparts(c, n, o, size, matalpha, matalpha)) c.texture[n] = ushort(tex);
    }
}

static void fixinsidefaces(int *index)
{
    if(!editmode)
    {
        conprintf(conmsgerror, "operation only allowed in edit mode");
        return;
    }
    if(nompedit && isremotegame(true)) return;
    int tex = *index && vslots.inrange(*index) ? *index : 1;
    fixinsidefacesin(worldroot, ivec3(0, 0, 0), mapsize / 2, tex);
    geometrychanged(false);
}
COMMAND(fixinsidefaces, "i");
