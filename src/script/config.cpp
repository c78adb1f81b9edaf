// Configuration persistence: the user's settings written back as a script
// that running restores ("config.cfg", and "restore.cfg" at the first start),
// and the listing of what the current map has overridden.
//
// The file is written whole under a temporary name in the same folder and put
// in place of the old one only when every write and the close succeeded, so a
// full disk never leaves a truncated configuration behind.
#include "script/script.h"
#include "script/scriptlocal.h"

#include "shared/channel.h"
#include "shared/files.h"
#include "shared/stream.h"

namespace
{
    configwriter configwriters[configsections];

    void writesection(configsection section, stream *f)
    {
        if(configwriters[section]) configwriters[section](f);
    }

    // A float as the fewest digits that read back as the same value, so a
    // saved setting comes back exactly; whole numbers keep floatstr's form.
    const char *exactfloatstr(float v)
    {
        if(v != v || v == float(floattoint(v))) return floatstr(v);
        static char buf[32];
        for(int digits = 1; digits <= 9; digits++)
        {
            snprintf(buf, sizeof(buf), "%.*g", digits, double(v));
            if(readfloat(buf) == v) break;
        }
        return buf;
    }

    // Every identifier matching the test, sorted by name as unsigned bytes.
    template<class F> void sortedidents(growarray<ident *> &out, F wanted)
    {
        for(ident *id : identlist) if(wanted(*id)) out.add(id);
        sortrange(out.begin(), out.end(), [](const ident *a, const ident *b) { return strcmp(a->name, b->name) < 0; });
    }

    void writevariables(stream *f, const growarray<ident *> &ids)
    {
        for(const ident *id : ids)
        {
            if(!(id->flags & identpersist)) continue;
            switch(id->kind)
            {
                case kindintvar: f->printf("%s %d\n", escapeid(id->name), *id->istorage); break;
                case kindfloatvar: f->printf("%s %s\n", escapeid(id->name), exactfloatstr(*id->fstorage)); break;
                case kindstringvar: f->printf("%s %s\n", escapeid(id->name), escapestring(*id->sstorage)); break;
            }
        }
    }

    void writealiases(stream *f, const growarray<ident *> &ids)
    {
        for(const ident *id : ids)
        {
            if(id->kind != kindalias || (id->flags & (identpersist | identoverridden)) != identpersist) continue;
            switch(id->valtype)
            {
                case valstring:
                case valliteral:
                {
                    const char *text = id->val.s;
                    if(!text[0]) break;
                    if(isliteral(text)) f->printf("%s = [%s]\n", escapeid(id->name), text);
                    else f->printf("%s = %s\n", escapeid(id->name), escapestring(text));
                    break;
                }
                case valint: f->printf("%s = [%s]\n", escapeid(id->name), intstr(id->val.i)); break;
                case valfloat: f->printf("%s = [%s]\n", escapeid(id->name), exactfloatstr(id->val.f)); break;
            }
        }
    }

    void writeconfiguration(stream *f)
    {
        f->printf("// automatically written on exit, DO NOT MODIFY\n// delete this file to have %s overwrite these settings\n"
                  "// modify settings in game, or put settings in %s to override anything\n\n",
                  "data/defaults.cfg", "autoexec.cfg");
        writesection(configclientinfo, f);
        f->printf("\n");
        writesection(configcrosshairs, f);
        growarray<ident *> ids;
        sortedidents(ids, [](const ident &) { return true; });
        writevariables(f, ids);
        f->printf("\n");
        writesection(configbinds, f);
        f->printf("\n");
        writealiases(f, ids);
        f->printf("\n");
        writesection(configcompletions, f);
    }
}

bool addconfigwriter(configsection section, configwriter writer)
{
    configwriters[section] = writer;
    return true;
}

void writecfg(const char *name)
{
    fixedstring path, temp, target;
    copybounded(path, name && name[0] ? name : "config.cfg");
    normalizepath(path);
    // A name that would leave the home folder resolves to nothing.
    const char *found = locatefile(path, "w");
    if(!found || strlen(path) + 4 >= sizeof(temp)) return;
    copybounded(target, found);
    formatfixed(temp, "%s.tmp", path);
    stream *f = openutf8stream(temp, "w");
    if(!f) return;
    writeconfiguration(f);
    if(!committempfile(f, temp, target, true)) conprintf(scriptmsgerror, "could not write configuration to %s", path);
}

// A map's settings could otherwise write a script that every later start runs.
ICOMMAND(writecfg, "s", (char *name), {
    if(refusedinmapsettings("writecfg")) return;
    writecfg(name);
});

ICOMMAND(changedvars, "", (), {
    growarray<ident *> ids;
    sortedidents(ids, [](const ident &id) { return (id.flags & identoverridden) != 0; });
    for(const ident *id : ids) printident(*id);
});
