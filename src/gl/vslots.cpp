// Variant slots: the records, the commands that set a slot's base variant,
// and how variants are copied, merged, compared, found and made for edits.
#include "gl/slots.h"

#include <cmath>
#include <cstring>

#include "edit/editmode.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/files.h"
#include "shared/runtime.h"
#include "world/worldops.h"

// Per-map: every variant by index; the map reset deletes them.
growarray<vslot *> vslots;
// Counts the variants editvslot has made since the last compaction; docompactvslots sets it back
// to zero.
int madevslots = 0;

// Indexed by a variant's rotation, so an index must lie in 0..7; code here clamps the rotation
// before it looks a row up.
const texrotation texrotationtable[8] = {
    {false, false, false}, {false, true, true}, {true, true, false}, {true, false, true},
    {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true},
};

// Resets the properties only. Owner, chain link, index and changed bits stay as they are;
// initvslot sets those.
void clearvslot(vslot &vs)
{
    vs.params.shrink(0);
    vs.linked = false;
    vs.scale = 1;
    vs.rotation = 0;
    vs.offset[0] = vs.offset[1] = 0;
    vs.scroll[0] = vs.scroll[1] = 0;
    vs.layer = 0;
    vs.alphafront = 0.5f;
    vs.alphaback = 0;
    vs.colorscale = vec3f(1, 1, 1);
    vs.glowcolor = vec3f(1, 1, 1);
}

// Appends at the tail, so the first variant a slot gets stays at the head of its chain as the base
// variant. With changed at 0 the record counts as a base variant until the caller sets the bits,
// as editvslot does.
void initvslot(vslot &vs, texslot *owner, int index)
{
    clearvslot(vs);
    vs.slot = owner;
    vs.next = nullptr;
    vs.index = index;
    vs.changed = 0;
    if(!owner) return;
    vslot **tail = &owner->variants;
    while(*tail)
    {
        if(*tail == &vs) return;   // already in the chain
        tail = &(*tail)->next;
    }
    *tail = &vs;
}

// Each variant stores a full set of values, including those it merely inherits, so a new base
// value has to be copied down the chain. Only properties outside a variant's changed bits are
// overwritten: with mask vslotscale, a variant that changed just its rotation takes the new scale,
// one with its own scale keeps it.
void spreadvslot(vslot &base, int mask)
{
    for(vslot *vs = base.next; vs; vs = vs->next)
    {
        int diff = mask & ~vs->changed;
        if(diff & vslotshparam) for(const slotparam &p : base.params) vs->params.add(p);
        if(diff & vslotscale) vs->scale = base.scale;
        if(diff & vslotrotation) vs->rotation = base.rotation;
        if(diff & vslotoffset)
        {
            vs->offset[0] = base.offset[0];
            vs->offset[1] = base.offset[1];
        }
        if(diff & vslotscroll)
        {
            vs->scroll[0] = base.scroll[0];
            vs->scroll[1] = base.scroll[1];
        }
        if(diff & vslotlayer) vs->layer = base.layer;
        if(diff & vslotalpha)
        {
            vs->alphafront = base.alphafront;
            vs->alphaback = base.alphaback;
        }
        if(diff & vslotcolor) vs->colorscale = base.colorscale;
    }
}

void destroyvslot(vslot &vs)
{
    vs.params.destroy();
}

// Overwrites the chosen properties, except that parameters are appended to those dst already
// lists. dst.changed is left to the caller. Rotation is copied before the offset because the
// offset wraps by the rotated texture size.
void copyvslotprops(vslot &dst, const vslot &src, int mask, bool fixoffsets)
{
    if(mask & vslotshparam) for(const slotparam &p : src.params) dst.params.add(p);
    if(mask & vslotscale) dst.scale = src.scale;
    if(mask & vslotrotation)
    {
        dst.rotation = clampvalue(src.rotation, 0, 7);
        // A zero offset needs no wrapping, which also spares loading the slot.
        if(fixoffsets && (dst.offset[0] || dst.offset[1])) fixvslotoffset(dst);
    }
    if(mask & vslotoffset)
    {
        dst.offset[0] = src.offset[0];
        dst.offset[1] = src.offset[1];
        if(fixoffsets) fixvslotoffset(dst);
    }
    if(mask & vslotscroll)
    {
        dst.scroll[0] = src.scroll[0];
        dst.scroll[1] = src.scroll[1];
    }
    if(mask & vslotlayer) dst.layer = src.layer;
    if(mask & vslotalpha)
    {
        dst.alphafront = src.alphafront;
        dst.alphaback = src.alphaback;
    }
    if(mask & vslotcolor) dst.colorscale = src.colorscale;
}

// Wraps the offset into 0..w-1 and 0..h-1 of the slot's first texture, loading the slot if needed.
// The slot argument serves records that have no owner of their own, such as a merge result.
void fixvslotoffset(vslot &vs, texslot *slot)
{
    if(!slot) slot = vs.slot;
    int w = 0, h = 0;
    if(slot && !slot->textures.empty())
    {
        if(!slot->loaded) loadslot(*slot, false);
        if(const gltexture *t = slot->textures[0].texture)
        {
            w = t->imagew;
            h = t->imageh;
            // A mirrored texture repeats only after twice its size: 512 x 256 wraps at 1024 x 512,
            // and at 512 x 1024 once a rotation swaps the axes.
            if(t->type & texturemirror)
            {
                w *= 2;
                h *= 2;
            }
            if(texrotationtable[clampvalue(vs.rotation, 0, 7)].swapxy) std::swap(w, h);
        }
    }
    // A texture without pixels (a stub) has no size to wrap by.
    if(w <= 0 || h <= 0)
    {
        vs.offset[0] = maximum(vs.offset[0], 0);
        vs.offset[1] = maximum(vs.offset[1], 0);
        return;
    }
    vs.offset[0] %= w;
    // The remainder keeps the sign of the dividend: -100 % 512 is -100, and adding 512 gives 412.
    if(vs.offset[0] < 0) vs.offset[0] += w;
    vs.offset[1] %= h;
    if(vs.offset[1] < 0) vs.offset[1] += h;
}

namespace
{
    float finiteor(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

    // A change is a factor between two scales, hence the wider range: going from 0.125 to 8 takes
    // 64, the way back 1/64. Zero, negative and non-finite scales become 1.
    float rangedscale(float scale, bool delta)
    {
        if(!std::isfinite(scale) || !(scale > 0)) return 1;
        return delta ? clampvalue(scale, 1.0f / 64, 64.0f) : clampvalue(scale, 0.125f, 8.0f);
    }

    // A change may turn backwards, from 7 to 0 at most, so it reaches down to -7.
    int rangedrotation(int rotation, bool delta) { return clampvalue(rotation, delta ? -7 : 0, 7); }

    int rangedoffset(int offset, bool delta)
    {
        return clampvalue(offset, delta ? -int(maxvslotoffset) : 0, int(maxvslotoffset));
    }

    float rangedcolour(float c) { return clampvalue(finiteor(c, 1), 0.0f, 2.0f); }
}

// Leaves parameters and layer alone. Non-finite values are replaced before clamping, since every
// comparison with NaN is false and a clamp cannot be relied on to catch it.
void clampvslot(vslot &vs, bool delta)
{
    vs.scale = rangedscale(vs.scale, delta);
    vs.rotation = rangedrotation(vs.rotation, delta);
    for(int k = 0; k < 2; k++)
    {
        vs.offset[k] = rangedoffset(vs.offset[k], delta);
        vs.scroll[k] = finiteor(vs.scroll[k], 0);
    }
    vs.alphafront = clampvalue(finiteor(vs.alphafront, 0.5f), 0.0f, 1.0f);
    vs.alphaback = clampvalue(finiteor(vs.alphaback, 0), 0.0f, 1.0f);
    for(int k = 0; k < 3; k++) vs.colorscale[k] = rangedcolour(vs.colorscale[k]);
}

// Each side is brought into its range before it is added or multiplied, so
// that no value a peer, a map or a script gave can overflow a sum.
void mergevslot(vslot &dst, const vslot &src, int mask, texslot *slot)
{
    if(mask & vslotshparam)
    {
        for(const slotparam &sp : src.params)
        {
            // A parameter dst already has takes the new values in place, so merging does not list
            // a name twice.
            slotparam *found = nullptr;
            for(slotparam &dp : dst.params) if(dp.name == sp.name) { found = &dp; break; }
            if(found) memcpy(found->val, sp.val, sizeof(sp.val));
            else dst.params.add(sp);
        }
    }
    if(mask & vslotscale) dst.scale = clampvalue(rangedscale(dst.scale, false) * rangedscale(src.scale, true), 0.125f, 8.0f);
    if(mask & vslotrotation)
    {
        // Rotations add up and stop at the ends instead of wrapping: 5 + 4 gives 7.
        dst.rotation = clampvalue(rangedrotation(dst.rotation, false) + rangedrotation(src.rotation, true), 0, 7);
        if(dst.offset[0] || dst.offset[1]) fixvslotoffset(dst, slot);
    }
    if(mask & vslotoffset)
    {
        for(int k = 0; k < 2; k++) dst.offset[k] = rangedoffset(dst.offset[k], false) + rangedoffset(src.offset[k], true);
        fixvslotoffset(dst, slot);
    }
    if(mask & vslotscroll)
    {
        for(int k = 0; k < 2; k++) dst.scroll[k] = finiteor(dst.scroll[k], 0) + finiteor(src.scroll[k], 0);
    }
    // Layer and alpha replace the old value; scale and colour multiply, rotation, offset and
    // scroll add.
    if(mask & vslotlayer) dst.layer = src.layer;
    if(mask & vslotalpha)
    {
        dst.alphafront = clampvalue(finiteor(src.alphafront, 0.5f), 0.0f, 1.0f);
        dst.alphaback = clampvalue(finiteor(src.alphaback, 0), 0.0f, 1.0f);
    }
    if(mask & vslotcolor)
    {
        for(int k = 0; k < 3; k++) dst.colorscale[k] = rangedcolour(dst.colorscale[k]) * rangedcolour(src.colorscale[k]);
    }
}

// Builds src with change applied on top. dst should come with no parameters, as the copy appends
// to them. Its own slot is not set here, so src.slot supplies the texture size for the offsets.
void mergevslot(vslot &dst, const vslot &src, const vslot &change)
{
    dst.changed = src.changed | change.changed;
    copyvslotprops(dst, src, vslotall, false);
    mergevslot(dst, change, change.changed, src.slot);
}

// Order counts as well as content, and values are compared bit for bit, so 0 and -0 differ.
static bool sameparams(const growarray<slotparam> &a, const growarray<slotparam> &b)
{
    if(a.length != b.length) return false;
    for(int i = 0; i < a.length; i++)
        if(a[i].name != b[i].name || memcmp(a[i].val, b[i].val, sizeof(a[i].val))) return false;
    return true;
}

bool samevslotprops(const vslot &a, const vslot &b, int mask)
{
    if(mask & vslotshparam && !sameparams(a.params, b.params)) return false;
    if(mask & vslotscale && a.scale != b.scale) return false;
    if(mask & vslotrotation && a.rotation != b.rotation) return false;
    if(mask & vslotoffset && (a.offset[0] != b.offset[0] || a.offset[1] != b.offset[1])) return false;
    if(mask & vslotscroll && (a.scroll[0] != b.scroll[0] || a.scroll[1] != b.scroll[1])) return false;
    if(mask & vslotlayer && a.layer != b.layer) return false;
    if(mask & vslotalpha && (a.alphafront != b.alphafront || a.alphaback != b.alphaback)) return false;
    if(mask & vslotcolor && !(a.colorscale == b.colorscale)) return false;
    return true;
}

// Finds a variant that already looks like base with change applied. Changed properties are
// compared with change, the remaining ones base had altered with base itself.
vslot *findvslotvariant(texslot &slot, const vslot &base, const vslot &change)
{
    int want = base.changed | change.changed;
    for(vslot *vs = slot.variants; vs; vs = vs->next)
    {
        // The slot's base variant (changed 0) is tested too, so a change that restores its values
        // finds it instead of making a duplicate.
        if(vs->changed && vs->changed != want) continue;
        if(samevslotprops(*vs, base, base.changed & ~change.changed) && samevslotprops(*vs, change, change.changed)) return vs;
    }
    return nullptr;
}

// Compacting and rebuilding the world geometry, as edits and the command do.
static void compactandrebuild()
{
    docompactvslots();
    // Must follow the compaction, which has just rewritten the variant indices in the faces.
    geometrychanged(false);
}

// Answers an existing variant where one matches, else a new one; null when base has no slot or the
// table stays full after compaction. Compaction deletes variants, so pointers to others held
// across this call may dangle.
vslot *editvslot(const vslot &base, const vslot &change)
{
    if(!base.slot) return nullptr;
    if(vslot *found = findvslotvariant(*base.slot, base, change)) return found;
    // Compaction may drop the base when no face uses it: keep its values.
    vslot from = base;
    from.next = nullptr;
    texslot *slot = base.slot;
    // Faces store the index as a ushort, so 65535 is the last index that fits.
    if(vslots.length > 65535)
    {
        compactandrebuild();
        if(vslots.length > 65535) return nullptr;
    }
    // With autocompactvslots at 0 this is off; at 256 the 256th new variant triggers it.
    if(autocompactvslots && ++madevslots >= autocompactvslots) compactandrebuild();
    vslot *vs = new vslot();
    // The index is the current table length, so it must be read after any compaction and just
    // before the add.
    initvslot(*vs, slot, vslots.length);
    vslots.add(vs);
    vs->changed = from.changed | change.changed;
    copyvslotprops(*vs, from, vslotall & ~change.changed, false);
    // Comes second so that a changed offset or rotation wraps with the final values in place.
    copyvslotprops(*vs, change, change.changed, true);
    return vs;
}

// ---------------------------------------------------------------------------
// The base variant of the last slot, as map settings set it

VARP(autocompactvslots, 0, 256, 65536);

// The last slot's base variant, null without slots.
static vslot *lastbasevariant()
{
    // The chain's head is the base variant, which the commands below edit before spreading the
    // value.
    return slots.empty() ? nullptr : slots.last()->variants;
}

ICOMMAND(texscroll, "ff", (float *x, float *y),
{
    if(vslot *vs = lastbasevariant())
    {
        vs->scroll[0] = *x * 0.001f;
        vs->scroll[1] = *y * 0.001f;
        spreadvslot(*vs, vslotscroll);
    }
});

ICOMMAND(texoffset, "ii", (int *x, int *y),
{
    if(vslot *vs = lastbasevariant())
    {
        vs->offset[0] = maximum(*x, 0);
        vs->offset[1] = maximum(*y, 0);
        spreadvslot(*vs, vslotoffset);
    }
});

ICOMMAND(texrotate, "i", (int *rot),
{
    if(vslot *vs = lastbasevariant())
    {
        vs->rotation = clampvalue(*rot, 0, 7);
        spreadvslot(*vs, vslotrotation);
    }
});

ICOMMAND(texscale, "f", (float *scale),
{
    if(vslot *vs = lastbasevariant())
    {
        // The comparison also fails for NaN, which therefore becomes 1.
        vs->scale = *scale > 0 ? *scale : 1.0f;
        spreadvslot(*vs, vslotscale);
    }
});

// A negative layer counts back from the last slot: with 10 slots, -1 names slot 8, and anything
// reaching below the first gives 0. An empty name leaves the slot without a layer mask.
ICOMMAND(texlayer, "isif", (int *layer, char *name, int *mode, float *scale),
{
    if(slots.empty()) return;
    texslot &s = *slots.last();
    if(!s.variants) return;
    vslot &vs = *s.variants;
    vs.layer = *layer >= 0 ? *layer : maximum(slots.length - 1 + *layer, 0);
    deletearray(s.layermaskname);
    if(name[0])
    {
        fixedstring path;
        copybounded(path, joindirpath("packages", name));
        // The slot owns this copy; the next texlayer for the same slot frees it.
        s.layermaskname = dupstring(normalizepath(path));
    }
    s.layermaskmode = *mode;
    s.layermaskscale = *scale > 0 ? *scale : 1.0f;
    spreadvslot(vs, vslotlayer);
});

ICOMMAND(texalpha, "ff", (float *front, float *back),
{
    if(vslot *vs = lastbasevariant())
    {
        vs->alphafront = clampvalue(*front, 0.0f, 1.0f);
        vs->alphaback = clampvalue(*back, 0.0f, 1.0f);
        spreadvslot(*vs, vslotalpha);
    }
});

ICOMMAND(texcolor, "fff", (float *r, float *g, float *b),
{
    if(vslot *vs = lastbasevariant())
    {
        vs->colorscale = vec3f(clampvalue(*r, 0.0f, 1.0f), clampvalue(*g, 0.0f, 1.0f), clampvalue(*b, 0.0f, 1.0f));
        spreadvslot(*vs, vslotcolor);
    }
});

ICOMMAND(compactvslots, "", (),
{
    if(nompedit && isremotegame(true)) return;
    compactandrebuild();
});
