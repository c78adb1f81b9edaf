// The identifier table and the registration of identifiers.
#include "script/script.h"
#include "script/scriptlocal.h"

#include <cctype>
#include <cstring>

#include "shared/channel.h"

namespace
{
    // The table's element: the key the hash needs, then the record itself.
    // Records never move once inserted, so pointers to them stay valid.
    struct identslot
    {
        const char *key;
        ident id;
    };

    // Both are reached through functions because registrations run from the
    // static start-up routines of other files, in an order C++ leaves open.
    // The table is never torn down: identifiers live as long as the program.
    chainedhash<identslot> &identtable()
    {
        static chainedhash<identslot> *table = new chainedhash<identslot>(1024);
        return *table;
    }
    growarray<ident> &pendingidents()
    {
        static growarray<ident> pending;
        return pending;
    }
    bool identsopen = false;

    ident blankident(int kind, const char *name, int flags)
    {
        ident id;
        memset(static_cast<void *>(&id), 0, sizeof(id));
        id.kind = uchar(kind);
        id.flags = ushort(flags);
        id.name = name;
        return id;
    }
}

growarray<ident *> identlist;
ident *voidident = nullptr;
int identflags = 0;

ident *addident(const ident &id)
{
    if(!identsopen)
    {
        pendingidents().add(id);
        return nullptr;
    }
    chainedhash<identslot> &table = identtable();
    identslot *slot = table.find(id.name);
    if(!slot)
    {
        slot = &table.access(id.name);
        slot->id = id;
    }
    slot->id.index = identlist.length;
    identlist.add(&slot->id);
    return &slot->id;
}

ident *lookupident(const char *name)
{
    identslot *slot = identtable().find(name);
    return slot ? &slot->id : nullptr;
}

bool isnumber(const char *s)
{
    if(isdigit(uchar(s[0]))) return true;
    if(s[0] == '+' || s[0] == '-') return isdigit(uchar(s[1])) || (s[1] == '.' && isdigit(uchar(s[2])));
    return s[0] == '.' && isdigit(uchar(s[1]));
}

ident *newident(const char *name, int flags)
{
    if(ident *id = lookupident(name)) return id;
    if(isnumber(name))
    {
        scripterror("number %s is not a valid identifier name", name);
        return voidident;
    }
    return addident(blankident(kindalias, dupstring(name), flags));
}

void initargidents()
{
    if(identsopen) return;
    identsopen = true;
    for(int n = 1; n <= maxargs; n++)
    {
        fixedstring name;
        formatfixed(name, "arg%d", n);
        if(!lookupident(name)) newident(name, identarg);
    }
    voidident = lookupident("//dummy");
    if(!voidident) voidident = newident("//dummy", identunknown);
    growarray<ident> &pending = pendingidents();
    for(int i = 0; i < pending.length; i++) addident(pending[i]);
    pending.destroypod();
}

int registervar(const char *name, int minval, int defval, int maxval, int *storage, changehandler changed, int flags)
{
    ident id = blankident(kindintvar, name, flags | (maxval < minval ? identreadonly : 0));
    id.ival.minval = minval;
    id.ival.maxval = maxval;
    id.istorage = storage;
    id.changed = changed;
    addident(id);
    return defval;
}

float registerfvar(const char *name, float minval, float defval, float maxval, float *storage, changehandler changed, int flags)
{
    ident id = blankident(kindfloatvar, name, flags | (minval > maxval ? identreadonly : 0));
    id.fval.minval = minval;
    id.fval.maxval = maxval;
    id.fstorage = storage;
    id.changed = changed;
    addident(id);
    return defval;
}

char *registersvar(const char *name, const char *defval, char **storage, changehandler changed, int flags)
{
    ident id = blankident(kindstringvar, name, flags);
    id.sstorage = storage;
    id.changed = changed;
    addident(id);
    return dupstring(defval);
}

bool addcommand(const char *name, commandfun fun, const char *signature, int kind)
{
    int n = 0;
    uint mask = 0;
    bool limit = true;
    // A repeat group that adds no argument would walk forever; any real
    // signature ends long before this many steps.
    int steps = 0;
    for(const char *p = signature; *p; p++)
    {
        if(++steps > 1000) fatalerror("builtin %s declared with illegal type: %s", name, signature);
        switch(*p)
        {
            case 'i': case 'b': case 'f': case 't': case 'N': case 'D':
                if(n < maxargs) n++;
                break;
            case 's': case 'e': case 'r': case '$':
                if(n < maxargs) { mask |= 1u << n; n++; }
                break;
            case 'C': case 'V':
                limit = false;
                break;
            case '1': case '2': case '3': case '4':
            {
                int back = *p - '0';
                if(p - signature < back) fatalerror("builtin %s declared with illegal type: %s", name, signature);
                // The loop's increment then lands on the letter `back` places before the digit.
                if(n < maxargs) p -= back + 1;
                break;
            }
            default:
                fatalerror("builtin %s declared with illegal type: %s", name, signature);
        }
    }
    if(limit && n > maxhandlerargs) fatalerror("builtin %s declared with too many args: %d", name, n);
    ident id = blankident(kind, name, 0);
    id.numargs = uchar(n);
    id.args = signature;
    id.argmask = mask;
    id.fun = fun;
    addident(id);
    return false;
}

int getvarmin(const char *name)
{
    ident *id = lookupident(name);
    return id && id->kind == kindintvar ? id->ival.minval : 0;
}

int getvarmax(const char *name)
{
    ident *id = lookupident(name);
    return id && id->kind == kindintvar ? id->ival.maxval : 0;
}

float getfvarmin(const char *name)
{
    ident *id = lookupident(name);
    return id && id->kind == kindfloatvar ? id->fval.minval : 0;
}

float getfvarmax(const char *name)
{
    ident *id = lookupident(name);
    return id && id->kind == kindfloatvar ? id->fval.maxval : 0;
}

bool identexists(const char *name)
{
    return lookupident(name) != nullptr;
}

ICOMMAND(getvarmin, "s", (char *name), returnint(getvarmin(name)));
ICOMMAND(getvarmax, "s", (char *name), returnint(getvarmax(name)));
ICOMMAND(getfvarmin, "s", (char *name), returnfloat(getfvarmin(name)));
ICOMMAND(getfvarmax, "s", (char *name), returnfloat(getfvarmax(name)));

// An argument that the running call was not given reads as empty, never as an
// outer call's value.
ICOMMAND(getalias, "s", (char *name), {
    ident *id = lookupident(name);
    const char *text = "";
    if(id && id->kind == kindalias && (!id->isargument() || (aliasframe->usedargs & (1u << id->index))))
    {
        if(id->valtype == valint || id->valtype == valfloat || id->valtype == valstring) text = aliasstr(*id);
    }
    returncopy(text);
});

// The special form "local": the compiler and executor act on it by kind.
static bool localregistered = addcommand("local", nullptr, "", kindlocal);
