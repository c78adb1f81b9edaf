// Aliases, their value stacks and the call frames of running alias calls.
#include "script/script.h"
#include "script/scriptlocal.h"

namespace
{
    // Outside any call every argument name behaves as an ordinary alias.
    callframe topframe = { nullptr, nullptr, (1u << maxargs) - 1, nullptr };
}

callframe *aliasframe = &topframe;

// The arguments of the innermost alias call; read-only for scripts.
VARFULL(numargs, "numargs", 0, maxargs, 0, 0, nullptr);

void pushaliasvalue(ident &id, scriptvalue &v, savedvalue &entry)
{
    memcpy(&entry, &id.val, sizeof(id.val));
    entry.type = id.valtype;
    entry.next = id.stack;
    id.stack = &entry;
    installaliasvalue(id, v);
    releasealiascode(id);
    id.flags &= ~identunknown;
}

void popaliasvalue(ident &id) { restorealiasvalue(id); }

void setaliasvalue(ident &id, scriptvalue &v) { replacealiasvalue(id, v); }

void setargvalue(ident &id, scriptvalue &v)
{
    uint bit = 1u << id.index;
    if(aliasframe->usedargs & bit)
    {
        freealiasvalue(id);
        installaliasvalue(id, v);
        releasealiascode(id);
    }
    else
    {
        pushaliasvalue(id, v, aliasframe->argstack[id.index]);
        aliasframe->usedargs |= bit;
    }
}

void makeargumentlocal(ident &id)
{
    uint bit = 1u << id.index;
    if(aliasframe->usedargs & bit) return;
    scriptvalue none;
    none.setnull();
    pushaliasvalue(id, none, aliasframe->argstack[id.index]);
    aliasframe->usedargs |= bit;
}

void setalias(const char *name, scriptvalue &v)
{
    ident *id = lookupident(name);
    if(id)
    {
        if(id->kind == kindalias)
        {
            if(id->isargument()) setargvalue(*id, v);
            else setaliasvalue(*id, v);
            return;
        }
        scripterror("cannot redefine builtin %s with an alias", id->name);
        freevalue(v);
        return;
    }
    if(isnumber(name))
    {
        scripterror("cannot alias number %s", name);
        freevalue(v);
        return;
    }
    ident rec;
    memset(static_cast<void *>(&rec), 0, sizeof(rec));
    rec.kind = kindalias;
    rec.flags = ushort(identflags);
    rec.name = dupstring(name);
    ident *added = addident(rec);
    installaliasvalue(*added, v);
}

ident *writableident(const char *name)
{
    ident *id = newident(name, 0);
    if(id->kind == kindalias && id->isargument()) makeargumentlocal(*id);
    return id;
}

ICOMMAND(alias, "st", (char *name, scriptvalue *v), {
    setalias(name, *v);
    v->setnull();
});

// push name value body: the alias has the value while the body runs.
ICOMMAND(push, "rte", (ident *id, scriptvalue *v, codeword *body), {
    if(id->kind != kindalias || id->isargument()) return;
    savedvalue entry;
    pushaliasvalue(*id, *v, entry);
    v->setnull();
    runcode(body, *commandresult);
    popaliasvalue(*id);
});

// Exit: releases every alias's value and compiled code. The names stay: the
// identifier table is keyed by them and lives as long as the program.
void clearaliases()
{
    for(ident *id : identlist)
    {
        if(id->kind != kindalias) continue;
        while(id->stack) popaliasvalue(*id);
        freealiasvalue(*id);
        id->val.s = nullptr;
        id->valtype = valnull;
        releasealiascode(*id);
    }
}
