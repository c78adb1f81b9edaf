// Texture records without GL objects.
#include "nullgl.h"

#include <map>
#include <string>

#include "gl/gl.h"
#include "gl/texture.h"
#include "models/model.h"
#include "shared/files.h"
#include "shared/strings.h"

namespace {

gltexture nulltexture;
// Owns the textures, keyed by normalized path; clearnullgltextures frees them.
std::map<std::string, gltexture *> records;

gltexture *nulltextureloader(const char *name, int clamp, bool msg)
{
    fixedstring key;
    copybounded(key, name);
    // Normalizing before the lookup lets different spellings of one path share a record.
    normalizepath(key);
    auto found = records.find(key);
    if(found != records.end()) return found->second;
    imagebuffer image;
    // A failed load is not recorded, so asking for the same name again retries the file.
    if(!loadimage(image, key, nullptr, msg)) return notexture;
    gltexture *t = new gltexture();
    t->name = dupstring(key);
    t->w = t->imagew = image.w;
    t->h = t->imageh = image.h;
    t->bpp = image.bpp;
    t->clamp = clamp;
    if(image.bpp == 4 || image.bpp == 2) t->type |= texturealpha;
    records[key] = t;
    return t;
}

} // namespace

void usenullgl()
{
    nulltexture.name = "<notexture>";
    notexture = &nulltexture;
    modeltextureloader = nulltextureloader;
}

// Pointers handed out by the loader dangle after this, so models must be cleared first, as main
// does. The static nulltexture is never in the map and so is not deleted.
void clearnullgltextures()
{
    for(auto &r : records)
    {
        delete[] r.second->alphamask;
        delete[] const_cast<char *>(r.second->name);
        delete r.second;
    }
    records.clear();
}
