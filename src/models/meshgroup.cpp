// Mesh groups and meshes: the shared cache by file name and the export of
// meshes as collision meshes.
#include "models/animmodel.h"

#include "gl/texture.h"
#include "shared/strings.h"

#include <cstring>

// Keeps mesh groups by file name, so that a second request for a name gets the group already read.
// loadsharedmeshes looks in the table first and reads through the model only on a miss. The table
// owns its groups until clearsharedmeshgroups deletes them. addbihmeshes turns a group's meshes
// into collision records, taking texture and flags from the caller's skins.
chainedhash<sharedmeshentry> sharedmeshgroups(1024);

animmodel::meshgroup::~meshgroup()
{
    while(!meshes.empty()) delete meshes.pop();
    deletearray(name);
}

animmodel::mesh::~mesh()
{
    deletearray(name);
}

animmodel::meshgroup *loadsharedmeshes(animmodel *m, const char *name, const meshloadargs &args)
{
    if(sharedmeshentry *e = sharedmeshgroups.find(name)) return e->group;
    animmodel::meshgroup *g = m->newmeshes(name, args);
    // A failed load leaves no entry, so the next request tries again.
    if(!g) return nullptr;
    // The group is the file's: its name is the key it is found by.
    if(!g->name || strcmp(g->name, name))
    {
        deletearray(g->name);
        g->name = dupstring(name);
    }
    sharedmeshgroups.access(g->name).group = g;
    return g;
}

bool hasframes(const animmodel::meshgroup *g, int frame, int range)
{
    return frame >= 0 && frame + range <= g->numframes();
}

void addbihmeshes(const animmodel::meshgroup *g, const growarray<modelskin> &skins, growarray<bihmesh> &list, const mat3x4f &m)
{
    for(int i = 0; i < g->meshes.length; i++)
    {
        const modelskin *s = skins.inrange(i) ? &skins[i] : nullptr;
        bihmesh &b = list.add();
        b.xform = m;
        b.tex = s ? s->tex : nullptr;
        if(b.tex && b.tex->type & texturealpha) b.flags |= bihmesh::alphatest;
        if(g->meshes[i]->noclip) b.flags |= bihmesh::noclip;
        if(s && s->cullface) b.flags |= bihmesh::cullface;
        g->meshes[i]->genbih(b);
        // Splits an oversized mesh into runs of at most maxbihtris: 2.5 times the limit gives two
        // full records and a half one. It goes through list.last() because add may move the
        // elements and leave b dangling.
        while(list.last().numtris > maxbihtris)
        {
            bihmesh rest = list.last();
            rest.tris += 3 * maxbihtris;
            rest.numtris -= maxbihtris;
            list.last().numtris = maxbihtris;
            list.add(rest);
        }
    }
}

void clearsharedmeshgroups()
{
    for(sharedmeshentry &e : sharedmeshgroups) delete e.group;
    sharedmeshgroups.clear();
}
