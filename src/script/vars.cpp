// Assigning variables: the checked setters of scripts and menus, the plain
// setters of other code, and overrides by map settings.
#include "script/script.h"
#include "script/scriptlocal.h"

#include <cmath>

namespace
{
    // Both hooks may be null, and are until setmapvarhooks is called, so each use tests for that
    // first.
    mapvarhooks mapvars = {nullptr, nullptr};

    // The same bit has two uses: in the global identflags it means assignments are overrides now,
    // in an ident's flags that its earlier value is kept aside.
    bool overridemode() { return (identflags & identoverridden) != 0; }

    // The override step shared by every setter: false when the assignment is
    // refused. In override mode (or for a map variable) the value from before
    // is kept aside once; outside it an earlier override is dropped.
    bool prepareoverride(ident &id)
    {
        if(overridemode() || id.flags & identoverride)
        {
            // This refusal comes before anything is touched, so the variable keeps its value.
            if(id.flags & identpersist)
            {
                scripterror("cannot override persistent variable %s", id.name);
                return false;
            }
            // Only the first override saves: a variable at 5 set to 7 and then to 9 keeps 5 in
            // overrideint, and clearoverride brings back 5.
            if(!(id.flags & identoverridden))
            {
                switch(id.kind)
                {
                    case kindintvar: id.overrideint = *id.istorage; break;
                    case kindfloatvar: id.overridefloat = *id.fstorage; break;
                    // The pointer moves instead of being copied, and the storage is nulled so that
                    // text has one owner.
                    case kindstringvar: id.overridestr = *id.sstorage; *id.sstorage = nullptr; break;
                }
                id.flags |= identoverridden;
            }
            else if(id.kind == kindstringvar)
            {
                // The original is already kept aside, so the current text is just an earlier
                // override and can go.
                delete[] *id.sstorage;
                *id.sstorage = nullptr;
            }
        }
        else
        {
            if(id.flags & identoverridden)
            {
                // A normal assignment sets a new lasting value, so the one kept aside will not be
                // restored and is freed.
                if(id.kind == kindstringvar) delete[] id.overridestr;
                id.flags &= ~identoverridden;
            }
            if(id.kind == kindstringvar)
            {
                delete[] *id.sstorage;
                *id.sstorage = nullptr;
            }
        }
        // For a string variable the storage is now null, and the caller must store a new text
        // right away.
        return true;
    }

    // Read-only and edit permission, before anything changes.
    bool maychange(ident &id)
    {
        if(id.flags & identreadonly)
        {
            scripterror("variable %s is read-only", id.name);
            return false;
        }
        // Map variables also need the mayedit hook's consent outside override mode. This refusal
        // prints nothing here, and without a hook the change is allowed.
        if(id.flags & identoverride && !overridemode() && mapvars.mayedit && !mapvars.mayedit()) return false;
        return true;
    }

    // Call this after the new value is stored, so that the hooks see it. The checked setters pass
    // mirror as true to report map variable changes; the plain setters pass false.
    void changed(ident &id, bool mirror)
    {
        if(id.changed) id.changed();
        if(mirror && id.flags & identoverride && !overridemode() && mapvars.changed) mapvars.changed(&id);
    }

    ident *findvar(const char *name, int kind)
    {
        ident *id = lookupident(name);
        return id && id->kind == kind ? id : nullptr;
    }

    float clampfloat(float v, float lo, float hi)
    {
        // NaN compares false with both bounds, so clamping by comparison could not be relied on to
        // bring it into range.
        if(std::isnan(v)) return lo;
        return clampvalue(v, lo, hi);
    }
}

bool setmapvarhooks(const mapvarhooks &hooks)
{
    mapvars = hooks;
    return true;
}

// A value out of range is reported but still assigned after clamping: with a range of 0..100, 150
// prints the message and stores 100.
void setvarchecked(ident &id, int v)
{
    if(!maychange(id) || !prepareoverride(id)) return;
    int lo = id.ival.minval, hi = id.ival.maxval;
    if(v < lo || v > hi)
    {
        v = v < lo ? lo : hi;
        if(!(id.flags & identhex)) scripterror("valid range for %s is %d..%d", id.name, lo, hi);
        else if(lo < 256) scripterror("valid range for %s is %d..0x%X", id.name, lo, hi);
        else scripterror("valid range for %s is 0x%X..0x%X", id.name, lo, hi);
    }
    *id.istorage = v;
    changed(id, true);
}

void setfvarchecked(ident &id, float v)
{
    if(!maychange(id) || !prepareoverride(id)) return;
    float lo = id.fval.minval, hi = id.fval.maxval;
    // Written as a negated comparison so that NaN also counts as too low and becomes lo.
    if(!(v >= lo) || v > hi)
    {
        v = !(v >= lo) ? lo : hi;
        // Both bounds are formatted in one call, which works because floatstr hands out a
        // different buffer each time.
        scripterror("valid range for %s is %s..%s", id.name, floatstr(lo), floatstr(hi));
    }
    *id.fstorage = v;
    changed(id, true);
}

void setsvarchecked(ident &id, const char *v)
{
    if(!maychange(id)) return;
    // The text may be the variable's own: copy it before the old one goes.
    char *copy = dupstring(v);
    if(!prepareoverride(id))
    {
        delete[] copy;
        return;
    }
    *id.sstorage = copy;
    changed(id, true);
}

// Unlike setvarchecked this skips the read-only and edit checks and prints no range message. An
// unknown name or another kind of ident is ignored, and without clamp the value is stored even
// when out of range.
void setvar(const char *name, int v, bool clamp)
{
    ident *id = findvar(name, kindintvar);
    if(!id || !prepareoverride(*id)) return;
    if(clamp) v = clampvalue(v, id->ival.minval, id->ival.maxval);
    *id->istorage = v;
    changed(*id, false);
}

void setfvar(const char *name, float v)
{
    ident *id = findvar(name, kindfloatvar);
    if(!id || !prepareoverride(*id)) return;
    *id->fstorage = clampfloat(v, id->fval.minval, id->fval.maxval);
    changed(*id, false);
}

void setsvar(const char *name, const char *v)
{
    ident *id = findvar(name, kindstringvar);
    if(!id) return;
    // Copied first because v may point at the variable's current text, which prepareoverride can
    // free.
    char *copy = dupstring(v);
    if(!prepareoverride(*id))
    {
        delete[] copy;
        return;
    }
    *id->sstorage = copy;
    changed(*id, false);
}

void clearoverride(ident &id)
{
    if(!(id.flags & identoverridden)) return;
    switch(id.kind)
    {
        case kindintvar:
            *id.istorage = id.overrideint;
            if(id.changed) id.changed();
            break;
        case kindfloatvar:
            *id.fstorage = id.overridefloat;
            if(id.changed) id.changed();
            break;
        case kindstringvar:
            delete[] *id.sstorage;
            *id.sstorage = id.overridestr;
            // The saved text is the live value again, so the second pointer to it is cleared.
            id.overridestr = nullptr;
            if(id.changed) id.changed();
            break;
        case kindalias:
            // An alias has no value kept aside, so clearing its override empties it; one that
            // already holds an empty string is left alone.
            if(id.valtype != valstring || id.val.s[0])
            {
                scriptvalue empty;
                empty.setstring(dupstring(""));
                // setaliasvalue replaces the flags with the global identflags, so the alias's own
                // are saved and put back around it.
                int flags = id.flags;
                setaliasvalue(id, empty);
                id.flags = ushort(flags);
            }
            break;
    }
    id.flags &= ~identoverridden;
}

ICOMMAND(resetvar, "s", (char *name), {
    ident *id = lookupident(name);
    if(!id) return;
    if(id->flags & identreadonly) scripterror("variable %s is read-only", id->name);
    else clearoverride(*id);
});
