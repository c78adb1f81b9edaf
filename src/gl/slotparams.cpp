// Shader and parameter hand-over to texture slots and variant slots, and the
// re-matching of their parameters after shaders changed.
#include "gl/gl_local.h"
#include "gl/slots.h"

// The pending parameters are copied, not used up, so each later primary line gets them too until
// resetslotshader clears them.
void setslotshader(texslot &slot)
{
    slot.shader = slotshader ? slotshader : stdworldshader;
    if(slotshader) for(const slotparam &p : pendingparams) slot.params.add(p);
}

void resetslotshader()
{
    slotshader = nullptr;
    pendingparams.setlength(0);
}

void linkslotshader(texslot &slot, bool load)
{
    if(!slot.shader) return;
    // Without `load` the detail shader is not resolved here, so the call below may pass null for
    // it.
    if(load && !slot.shader->detailshader) resolvedetailshader(slot.shader, true, true);
    resolveslotparams(slot.params, slot.shader->detailshader, load);
}

// The first value of a parameter by its interned name, or null.
static const float *findslotparam(const growarray<slotparam> &params, const char *name)
{
    // Names are compared as pointers, so a string with the same letters that was not interned
    // finds nothing.
    for(const slotparam &p : params) if(p.name == name) return p.val;
    return nullptr;
}

void linkvslotshader(vslot &vs, bool load)
{
    shaderprogram *s = vs.slot ? vs.slot->shader : nullptr;
    if(!s) return;
    resolveslotparams(vs.params, s->detailshader, load);
    if(!s->detailshader || !(vs.slot->texmask & (1 << texglow))) return;
    static const char *glowcolor = internparamname("glowcolor");
    // The variant's own value wins, then the slot's, then the shader's default. A found value of
    // 2, 0.5, 0 is clamped to 1, 0.5, 0; with none found, glowcolor stays as it was.
    const float *val = findslotparam(vs.params, glowcolor);
    if(!val) val = findslotparam(vs.slot->params, glowcolor);
    if(!val)
        for(const shaderuniform &u : s->defaults)
            if(u.name == glowcolor)
            {
                val = u.value;
                break;
            }
    if(val) vs.glowcolor = vec3f(clampvalue(val[0], 0.0f, 1.0f), clampvalue(val[1], 0.0f, 1.0f), clampvalue(val[2], 0.0f, 1.0f));
}

void setslotparams(const texslot &slot, const vslot &vs)
{
    // A variant's parameters count only when it belongs to this slot.
    uploadslotparams(vs.slot == &slot ? &vs.params : nullptr, slot.params);
}

static void relinkslot(texslot &slot)
{
    if(!slot.loaded || !slot.shader) return;
    if(!slot.shader->detailshader) resolvedetailshader(slot.shader, true, true);
    resolveslotparams(slot.params, slot.shader->detailshader, true);
}

void relinkslotparams()
{
    // Slots go first, because relinking them resolves the detail shader that linkvslotshader then
    // reads.
    for(texslot *s : slots) relinkslot(*s);
    for(vslot *vs : vslots) if(vs->linked) linkvslotshader(*vs, true);
    for(matslot &m : materialslots)
    {
        if(!m.loaded) continue;
        relinkslot(m);
        linkvslotshader(m.ownvslot, true);
    }
}

int slottexturetypes(const texslot *slot, int *types, int *combined, int max)
{
    // At most `max` entries are written, but a combined value may still name an entry beyond the
    // returned count.
    int n = minimum(slot->textures.length, max);
    for(int i = 0; i < n; i++)
    {
        types[i] = slot->textures[i].type;
        combined[i] = slot->textures[i].combined;
    }
    return n;
}
