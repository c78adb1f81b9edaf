// pending: the texture subsystem replaces these placeholders. They are weak so
// that a real definition takes precedence; until then a texture is a name in
// the table whose file merely has to exist.
#include "gl/texture_pending.h"

#include "shared/files.h"
#include "shared/strings.h"

#define PENDING __attribute__((weak))

PENDING chainedhash<gltexture> texturetable;
PENDING gltexture *notexture = nullptr;
PENDING float loadprogress = 0;

PENDING gltexture *loadtexture(const char *name, int clamp, bool mipit, bool msg)
{
    (void)clamp;
    (void)mipit;
    (void)msg;
    const char *key = normalizedcopy(name);
    if(gltexture *t = texturetable.find(key)) return t;
    if(!pathexists(locatefile(key, "r"))) return notexture;
    gltexture &t = texturetable.access(dupstring(key));
    t.id = 0;
    return &t;
}

PENDING bool reloadtexture(gltexture &t)
{
    return pathexists(locatefile(t.key, "r"));
}

PENDING void cleanuptextures() {}
