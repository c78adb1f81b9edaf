// The model table: loading by name through the format loaders, the queue of
// models preloaded before a map starts, and unloading.
#include "models/animmodel.h"
#include "models/modelfile.h"

#include <SDL.h>
#include <cmath>
#include <cstring>

#include "gl/gl.h"
#include "gl/texture.h"
#include "world/raycast.h"
#include "physics/physics.h"
#include "script/script.h"
#include "shell/loading.h"
#include "shell/startup.h"
#include "ui/console.h"
#include "world/entities.h"

// Keeps loaded models by name and hands out shared pointers to them. A request goes from a
// map-model slot or a name to the table, and only then to the format loaders, tried in type order
// until one loads; the result is kept in the table and, given a valid index, in the slot.
// Preloading and collision sizing take that same path, while height queries and clearing look only
// at what is already loaded. The table owns the models and the slots borrow them.
chainedhash<modeltableentry> modeltable(1024);
modelloader modelloaders[nummodeltypes] = {};
model *loadingmodel = nullptr;

static gltexture *loadmodeltexture(const char *name, int clamp, bool msg) { return loadtexture(name, clamp, true, msg); }
gltexture *(*modeltextureloader)(const char *name, int clamp, bool msg) = loadmodeltexture;

VARFP(envmapmodels, 0, 1, 1, refreshmodelshaders());
VARFP(bumpmodels, 0, 1, 1, refreshmodelshaders());

// Names queued by preloadmodel (owned).
static growarray<char *> modelpreloads;

bool addmodelloader(int type, modelloader loader)
{
    if(type < 0 || type >= nummodeltypes) return false;
    modelloaders[type] = loader;
    return true;
}

model **findloadedmodel(const char *name)
{
    modeltableentry *e = name ? modeltable.find(name) : nullptr;
    return e ? &e->m : nullptr;
}

model *loadmodel(const char *name, int index, bool msg)
{
    if(!name)
    {
        if(!mapmodels.inrange(index)) return nullptr;
        if(mapmodels[index].m) return mapmodels[index].m;
        name = mapmodels[index].name;
    }
    model *m = nullptr;
    if(model **found = findloadedmodel(name)) m = *found;
    else
    {
        // Models already in the table were returned above even in these cases. Only a new load is
        // refused: for an empty name, from inside another model's load, with more than one light
        // worker, or for a path that safemodelpath rejects.
        if(!name[0] || loadingmodel || lightworkercount > 1 || !safemodelpath(name)) return nullptr;
        if(msg)
        {
            fixedstring caption;
            formatfixed(caption, "packages/models/%s", name);
            showprogress(loadprogress, caption);
        }
        // Model scripts come with downloaded maps: they run as map settings do.
        int oldflags = identflags;
        identflags |= identoverridden;
        for(modelloader loader : modelloaders)
        {
            if(!loader) continue;
            m = loader(name);
            if(!m) continue;
            loadingmodel = m;
            bool ok = m->load();
            loadingmodel = nullptr;
            if(ok) break;
            // A format that fails leaves nothing behind, so the next loader starts with a fresh
            // object.
            delete m;
            m = nullptr;
        }
        // Puts back only the override bit as it was before; other flag changes made during the
        // load stay.
        identflags = (identflags & ~identoverridden) | (oldflags & identoverridden);
        if(!m) return nullptr;
        // The key is the model's own name, the same one clearmodel removes it by.
        if(!modeltable.find(m->name)) modeltable.access(m->name).m = m;
        m->preloadshaders(false);
    }
    if(mapmodels.inrange(index) && !mapmodels[index].m) mapmodels[index].m = m;
    return m;
}

void preloadmodel(const char *name)
{
    if(!name || !name[0] || findloadedmodel(name)) return;
    // Map changes that never load a map (a refused or missing one) queue the
    // same mode models again; one entry each keeps the queue bounded.
    for(const char *queued : modelpreloads) if(!strcmp(queued, name)) return;
    modelpreloads.add(dupstring(name));
}

void clearmodelpreloads()
{
    for(char *&name : modelpreloads) deletearray(name);
    modelpreloads.destroy();
}

void flushpreloadedmodels()
{
    for(int i = 0; i < modelpreloads.length; i++)
    {
        // Counts the model about to load: with four names the bar shows 0.25, 0.5, 0.75 and 1.
        loadprogress = float(i + 1) / modelpreloads.length;
        model *m = loadmodel(modelpreloads[i], -1, true);
        if(m) m->preloadmeshes();
        else conprintf(conmsgwarning, "could not load model: %s", modelpreloads[i]);
    }
    for(char *&name : modelpreloads) deletearray(name);
    modelpreloads.shrink(0);
    loadprogress = 0;
}

void preloadmapmodels(bool msg, bool bih)
{
    growarray<int> used;
    for(const worldent *e : worldents)
        if(e->type == entmapmodel && e->attr2 >= 0 && used.find(e->attr2) < 0) used.add(e->attr2);
    for(int i = 0; i < used.length; i++)
    {
        loadprogress = float(i + 1) / used.length;
        int index = used[i];
        if(!mapmodels.inrange(index))
        {
            if(msg) conprintf(conmsgwarning, "could not find map model: %d", index);
            continue;
        }
        mapmodelentry &mmi = mapmodels[index];
        // An entry with an empty name is passed over without a message. A successful load also
        // fills mmi.m through the index, which the test below relies on.
        if(mmi.name[0] && !loadmodel(nullptr, index, msg))
        {
            if(msg) conprintf(conmsgwarning, "could not load model: %s", mmi.name);
            continue;
        }
        if(mmi.m)
        {
            if(bih) mmi.m->preloadbih();
            // A bake without a window (the map generator's) needs the
            // collision trees only; the meshes' buffers need GL.
            if(SDL_GL_GetCurrentContext()) mmi.m->preloadmeshes();
        }
    }
    loadprogress = 0;
}

static void clearmodel(char *name)
{
    model **found = findloadedmodel(name);
    if(!found)
    {
        conprintf(conmsginfo, "model %s is not loaded", name);
        return;
    }
    model *m = *found;
    // Several slots can share one model, so all of them are searched and reset before it is
    // deleted.
    for(mapmodelentry &mmi : mapmodels) if(mmi.m == m) mmi.m = nullptr;
    modeltable.remove(m->name);
    m->cleanup();
    delete m;
    conprintf(conmsginfo, "cleared model %s", name);
}
COMMAND(clearmodel, "s");

void cleanupmodels()
{
    for(modeltableentry &e : modeltable) e.m->cleanup();
}

void clearmodels()
{
    for(modeltableentry &e : modeltable) delete e.m;
    modeltable.clear();
    clearmodelpreloads();
    clearsharedmeshgroups();
}

void refreshmodelshaders()
{
    // Changes to the two variables above during initphase have no effect on loaded models here.
    if(initphase) return;
    for(modeltableentry &e : modeltable) e.m->preloadshaders(true);
}

void setbbfrommodel(dynent *d, const char *name)
{
    model *m = loadmodel(name);
    if(!m) return;
    vec3f center, radius;
    m->collisionbounds(center, radius);
    if(d->kind == physmovable && !m->ellipsecollide) d->collidetype = collideorientedbox;
    // The entity's box is centred on its origin, so an off-centre model widens it: centre 1 with
    // radius 4 gives 5, which covers the far side.
    d->xradius = std::fabs(center.x) + radius.x;
    d->yradius = std::fabs(center.y) + radius.y;
    // An oriented box turns with the entity, so its radius reaches the corner: 3 by 4 gives 5.
    // Other shapes take the larger side, here 4.
    d->radius = d->collidetype == collideorientedbox ? std::sqrt(d->xradius * d->xradius + d->yradius * d->yradius)
                                                      : maximum(d->xradius, d->yradius);
    // Eye height is measured from the origin, so the box's bottom is added. With centre 10, radius
    // 8 and an eye fraction of 0.75, the eye is at 12 + 2 = 14 and headroom is 4; their sum, 18,
    // is the box's top.
    d->eyeheight = 2 * radius.z * m->eyeheight + (center.z - radius.z);
    d->headroom = (1 - m->eyeheight) * 2 * radius.z;
    float height = d->eyeheight + d->headroom;
    if(height <= 0.5f)
    {
        // Splits the shortfall evenly, so a height of 0.1 gains 0.2 on each side and ends at 0.5.
        d->eyeheight += (0.5f - height) / 2;
        d->headroom += (0.5f - height) / 2;
    }
}

void modelheight(float &height, const char *name)
{
    model **found = findloadedmodel(name);
    // A query never triggers a load; the caller's height stays unchanged when the model is not in
    // the table.
    if(!found) return;
    vec3f center, radius;
    (*found)->boundbox(center, radius);
    height += center.z + radius.z;
}

namespace {

// The first of the names in dir, then in altdir, that loads; notexture when
// none does.
gltexture *findskinfile(const char *dir, const char *altdir, const char *jpg, const char *png)
{
    // Both file types are tried in the first folder before the second folder is looked at. Misses
    // are expected, so the loader is told not to report them.
    for(const char *folder : {dir, altdir})
    {
        if(!folder) continue;
        for(const char *file : {jpg, png})
        {
            fixedstring path;
            formatfixed(path, "%s/%s", folder, file);
            gltexture *t = modeltextureloader(path, 0, false);
            if(t != notexture) return t;
        }
    }
    return notexture;
}

} // namespace

void loadskin(const char *dir, const char *altdir, gltexture *&skin, gltexture *&masks)
{
    fixedstring folder, altfolder;
    formatfixed(folder, "packages/models/%s", dir);
    formatfixed(altfolder, "packages/models/%s", altdir);
    skin = masks = notexture;
    skin = findskinfile(folder, altfolder, "skin.jpg", "skin.png");
    // Masks are looked for only beside a found skin; otherwise both outputs stay at notexture.
    if(skin == notexture) return;
    masks = findskinfile(folder, altfolder, "masks.jpg", "masks.png");
}
