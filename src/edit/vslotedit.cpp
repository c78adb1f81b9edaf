// The v-commands, their queries and the re-pointing edit they share.
#include "edit/vslotedit.h"

#include <cstdio>
#include <cstring>

#include "edit/editmode.h"
#include "edit/editop.h"
#include "edit/selection.h"
#include "edit/texedit.h"
#include "edit/texrefs.h"
#include "edit/undo.h"
#include "game/editing.h"
#include "gl/slots.h"
#include "script/script.h"
#include "shared/packing.h"
#include "shared/runtime.h"
#include "shell/clock.h"
#include "world/octree.h"
#include "world/worldops.h"

// Script commands turn a property change into a temporary variant, and editvslotop applies it to
// the selected faces; the getv commands read a variant's properties back as script results. A
// v-command fills ds through vcommand, then editvslotop sends the edit, records undo and walks the
// selection, and remapvslotindex picks the replacement for the textures it meets. remapcache holds
// those choices for the length of one edit and must be cleared at its end, since they depend on
// that edit's ds. vslotdeltatag and unpackvslotedit translate between variants and the values used
// in messages.
VARFULL(usevdelta, "usevdelta", identreadonly, 1, 0, 0, nullptr);

namespace
{
    // Old variant index -> its replacement, for one edit.
    struct remapentry
    {
        int index;
        // A pointer, so it stays right when a compaction during the edit changes the variant's
        // index.
        vslot *vs;
    };
    growarray<remapentry> remapcache;

    // A slot's shader holds its parameters' defaults itself or in the
    // detail shader it stands for.
    bool shaderdeclares(const shaderprogram *s, const char *name)
    {
        if(!s) return false;
        for(const shaderprogram *d : {s, static_cast<const shaderprogram *>(s->detailshader)})
            if(d)
                for(const shaderuniform &u : d->defaults) if(u.name == name) return true;
        return false;
    }

    // Whether every parameter of the change is one the variant's shader has.
    bool declaredparams(const vslot &vs, const vslot &ds)
    {
        if(!(ds.changed & vslotshparam)) return true;
        for(const slotparam &p : ds.params)
            if(!vs.slot || !shaderdeclares(vs.slot->shader, p.name)) return false;
        return true;
    }

    // The variant replacing old index; null leaves the face alone.
    vslot *remapvslotindex(int index, bool delta, const vslot &ds, bool local)
    {
        for(const remapentry &e : remapcache) if(e.index == index) return e.vs;
        vslot &vs = lookupvslot(index, false);
        // Index 0 and negative results are not replaced, so the face keeps its texture.
        if(vs.index <= 0) return nullptr;
        vslot *edit;
        // A change from another player with an undeclared parameter maps the variant to itself.
        // Without delta, ds replaces the properties outright, and an empty ds, as from vreset,
        // leads to the first variant of the slot.
        if(!local && !declaredparams(vs, ds)) edit = &vs;
        else if(!delta) edit = ds.changed ? editvslot(vs, ds) : vs.slot->variants;
        else
        {
            vslot merged;
            mergevslot(merged, vs, ds);
            // If no property is left after merging, the face goes back to the slot's first variant
            // instead of getting a new one.
            edit = merged.changed ? editvslot(vs, merged) : vs.slot->variants;
            destroyvslot(merged);
        }
        if(!edit) edit = &vs;
        remapcache.add({vs.index, edit});
        return edit;
    }

    // What one edit carries down the recursion: orient is -1 when all six faces change, and first
    // keeps the first variant chosen, which editvslotop puts among the recent textures.
    struct vslotpass
    {
        bool delta, local, search;
        const vslot &ds;
        int orient;
        vslot *first;
    };

    void remapleaves(diza &c, vslotpass &p)
    {
        if(c.children)
        {
            for(int i = 0; i < 8; i++) remapleaves(c.children[i], p);
            return;
        }
        if(p.orient < 0)
        {
            for(ushort &t : c.texture)
                if(vslot *v = remapvslotindex(t, p.delta, p.ds, p.local))
                {
                    if(!p.first) p.first = v;
                    t = ushort(v->index);
                }
            return;
        }
        int face = shownorient(c, p.orient);
        vslot *v = remapvslotindex(c.texture[face], p.delta, p.ds, p.local);
        if(!v) return;
        // Has to see the old texture, so it comes before the assignment below.
        notereptex(c.texture[face], p.search);
        if(!p.first) p.first = v;
        c.texture[face] = ushort(v->index);
    }
}

void keepremapcachevslots()
{
    // A negative index marks a cached variant the compaction has not numbered yet; numbering its
    // chain keeps the pointer usable for the rest of the edit.
    for(remapentry &e : remapcache) if(e.vs->index < 0) renumbervslotchain(*e.vs);
}

void clearvslotremapcache() { remapcache.shrink(0); }

void editvslotop(int delta, vslot &ds, int all, editsel &sel, bool local)
{
    vslotpass p{delta != 0, local, false, ds, all ? -1 : sel.orient, nullptr};
    if(local)
    {
        game::sendeditop(sel, 10, delta, all, 0, &ds);
        // Compared before recordundo, which sets lastundosel to this selection.
        if(!sameblock(sel, lastundosel)) texlisttofront();
        p.search = startreptexsearch(sel, all);
        recordundo(sel);
    }
    // A compaction while variants are made renumbers the layer too.
    texrefs::add(ds.layer);
    forselection(sel, [&](int x, int y, int z) { remapleaves(selcubeat(x, y, z, sel, sel.grid), p); });
    texrefs::droplast();
    markchanged(sel);
    clearvslotremapcache();
    // An edit from another player, or one that replaced nothing, leaves the local recent textures
    // alone.
    if(!local || !p.first) return;
    lastappliedtex = p.first->index;
    lastappliedmillis = totalmillis;
    curtexpos = recenttextures.find(ushort(lastappliedtex));
    if(curtexpos < 0)
    {
        recenttextures.add(ushort(lastappliedtex));
        curtexpos = recenttextures.length - 1;
    }
}

int vslotdeltatag(int index)
{
    if(!vslots.inrange(index)) return 0;
    const vslot &vs = *vslots[index];
    if(!vs.changed || !vs.slot || vs.slot->index < 0) return 0;
    // Slot 5 gives 0x10005, above the 16-bit range of plain texture indices, so unpackvslotedit
    // can tell them apart.
    return 0x10000 + vs.slot->index;
}

bool unpackvslotedit(int &tex, bytebuf &data, bool create)
{
    // A plain index passes through and nothing is read from data.
    if(tex < 0x10000) return true;
    vslot ds;
    initvslot(ds, nullptr, -1);
    bool ok = unpackvslot(data, ds, false);
    vslot *vs = nullptr;
    if(ok)
    {
        texslot &slot = lookupslot(tex & 0xFFFF);
        vslot *base = slot.variants;
        if(base && base->index >= 1) vs = create ? editvslot(*base, ds) : findvslotvariant(slot, *base, ds);
    }
    destroyvslot(ds);
    if(!vs) return false;
    tex = vs->index;
    return true;
}

namespace
{
    // The common start of every v-command: the edit check, then the change.
    template<class F> void vcommand(F set)
    {
        if(editblocked()) return;
        vslot ds;
        initvslot(ds, nullptr, -1);
        set(ds);
        editvslotop(usevdelta, ds, allfaces, cursel, true);
        destroyvslot(ds);
    }
}

// usevdelta is a counter, not a flag, so a vdelta inside another one leaves the outer one in force
// when it ends.
ICOMMAND(vdelta, "s", (char *body), {
    if(editblocked()) return;
    usevdelta++;
    runscript(body);
    usevdelta--;
});

// Outside vdelta the value is final and is limited to 0 to 7, so 9 gives 7; within vdelta it is a
// difference and -1 passes unchanged.
ICOMMAND(vrotate, "i", (int *rot), vcommand([&](vslot &ds) {
    ds.changed = vslotrotation;
    ds.rotation = usevdelta ? *rot : clampvalue(*rot, 0, 7);
}));
ICOMMAND(voffset, "ii", (int *x, int *y), vcommand([&](vslot &ds) {
    ds.changed = vslotoffset;
    ds.offset[0] = usevdelta ? *x : maximum(*x, 0);
    ds.offset[1] = usevdelta ? *y : maximum(*y, 0);
}));
ICOMMAND(vscroll, "ff", (float *s, float *t), vcommand([&](vslot &ds) {
    ds.changed = vslotscroll;
    ds.scroll[0] = *s / 1000.0f;
    ds.scroll[1] = *t / 1000.0f;
}));
// Zero or less becomes 1, which is neutral as a factor under vdelta. Outside vdelta 20 is cut to
// 8.
ICOMMAND(vscale, "f", (float *scale), vcommand([&](vslot &ds) {
    ds.changed = vslotscale;
    ds.scale = *scale <= 0 ? 1 : (usevdelta ? *scale : clampvalue(*scale, 0.125f, 8.0f));
}));
ICOMMAND(vlayer, "i", (int *n), {
    if(editblocked()) return;
    if(vslots.inrange(*n) && vslots[*n]->changed && nompedit && isremotegame(true)) return;
    vcommand([&](vslot &ds) {
        ds.changed = vslotlayer;
        // An index out of range means layer 0.
        ds.layer = vslots.inrange(*n) ? *n : 0;
    });
});
ICOMMAND(valpha, "ff", (float *front, float *back), vcommand([&](vslot &ds) {
    ds.changed = vslotalpha;
    ds.alphafront = clampvalue(*front, 0.0f, 1.0f);
    ds.alphaback = clampvalue(*back, 0.0f, 1.0f);
}));
ICOMMAND(vcolor, "fff", (float *r, float *g, float *b), vcommand([&](vslot &ds) {
    ds.changed = vslotcolor;
    ds.colorscale = vec3f(clampvalue(*r, 0.0f, 1.0f), clampvalue(*g, 0.0f, 1.0f), clampvalue(*b, 0.0f, 1.0f));
}));
ICOMMAND(vshaderparam, "sffff", (char *name, float *x, float *y, float *z, float *w), vcommand([&](vslot &ds) {
    ds.changed = vslotshparam;
    // Leaves the lambda, not the command: the edit still runs, with an empty parameter list.
    if(!name[0]) return;
    slotparam &p = ds.params.add();
    p.name = internparamname(name);
    p.loc = -1;
    p.val[0] = *x;
    p.val[1] = *y;
    p.val[2] = *z;
    p.val[3] = *w;
}));
ICOMMAND(vreset, "", (), vcommand([](vslot &) {}));

namespace
{
    // "a b ..." of floats, each by floatstr.
    void returnfloats(const float *v, int n)
    {
        char buf[128];
        int len = 0;
        buf[0] = '\0';
        for(int i = 0; i < n; i++)
            len += snprintf(buf + len, sizeof(buf) - len, i ? " %s" : "%s", floatstr(v[i]));
        returncopy(buf);
    }
}

ICOMMAND(getvshaderparamnames, "i", (int *tex), {
    vslot &vs = lookupvslot(*tex, false);
    growarray<char> names;
    for(const slotparam &p : vs.params)
    {
        if(names.length) names.add(' ');
        names.putbytes(p.name, int(strlen(p.name)));
    }
    names.add('\0');
    returncopy(names.buf);
});
// Sets no result when the variant has no parameter of that name.
ICOMMAND(getvshaderparam, "is", (int *tex, char *name), {
    vslot &vs = lookupvslot(*tex, false);
    for(const slotparam &p : vs.params)
        if(!strcmp(p.name, name))
        {
            returnfloats(p.val, 4);
            return;
        }
});
ICOMMAND(getvcolor, "i", (int *tex), {
    vslot &vs = lookupvslot(*tex, false);
    const float c[3] = {vs.colorscale.x, vs.colorscale.y, vs.colorscale.z};
    returnfloats(c, 3);
});
ICOMMAND(getvalpha, "i", (int *tex), {
    vslot &vs = lookupvslot(*tex, false);
    const float a[2] = {vs.alphafront, vs.alphaback};
    returnfloats(a, 2);
});
ICOMMAND(getvlayer, "i", (int *tex), returnint(lookupvslot(*tex, false).layer));
ICOMMAND(getvscale, "i", (int *tex), returnfloat(lookupvslot(*tex, false).scale));
ICOMMAND(getvscroll, "i", (int *tex), returnfloats(lookupvslot(*tex, false).scroll, 2));
ICOMMAND(getvoffset, "i", (int *tex), {
    vslot &vs = lookupvslot(*tex, false);
    char buf[32];
    snprintf(buf, sizeof(buf), "%d %d", vs.offset[0], vs.offset[1]);
    returncopy(buf);
});
ICOMMAND(getvrotate, "i", (int *tex), returnint(lookupvslot(*tex, false).rotation));
