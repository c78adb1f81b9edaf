// pending: the texture table's loader and reload replace these placeholders.
// They are weak so that a real definition takes precedence; until then a
// texture is a table record whose file merely has to exist (no GL object).
#include "gl/texture.h"

#include "shared/files.h"

#define PENDING __attribute__((weak))

PENDING chainedhash<gltexture> texturetable;
PENDING gltexture *notexture = nullptr;
PENDING float loadprogress = 0;

// The names the table's records point at, freed at exit.
static struct texturenames
{
    growarray<char *> names;
    ~texturenames() { for(char *&n : names) deletearray(n); }
} texturenames;

PENDING gltexture *loadtexture(const char *name, int clamp, bool mipmap, bool msg)
{
    (void)msg;
    const char *key = normalizedcopy(name);
    if(gltexture *t = texturetable.find(key)) return t;
    if(!pathexists(locatefile(key, "r"))) return notexture;
    char *owned = dupstring(key);
    texturenames.names.add(owned);
    gltexture &t = texturetable.access(owned);
    t.clamp = clamp;
    t.mipmap = mipmap;
    return &t;
}

PENDING bool reloadtexture(gltexture &t)
{
    return pathexists(locatefile(t.key, "r"));
}

PENDING void cleanuptextures() {}
