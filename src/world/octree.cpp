// Octets and extensions: allocating, counting and freeing the tree's records.
#include "world/octree.h"

#include "render/va.h"
#include "script/script.h"

#include <cstring>

// Read-only map variables: only the world operations and the map reader set
// them.
VARFULL(mapscale, "mapscale", identoverride, 1, 0, 0, nullptr);
VARFULL(mapsize, "mapsize", identoverride, 1, 0, 0, nullptr);

// The world before any map: eight solid cubes.
diza *worldroot = newcubeoctet(facessolid, matair);
// This constant initialiser takes effect before the dynamic one of `worldroot` above, so the root
// octet's count is not wiped and the total starts at 1.
int cubeoctetcount = 0;

const uchar cornerbits[8] = {3, 2, 6, 7, 5, 4, 0, 1};
const uchar facecorners[6][4] = {{2, 1, 6, 5}, {3, 4, 7, 0}, {4, 5, 6, 7}, {1, 2, 3, 0}, {6, 1, 0, 7}, {5, 4, 3, 2}};
// Example for orientation 0 (-x): edges 4 and 5 run along y, 8 and 10 along z, and all four lie at
// low x.
const uchar faceedges[6][4] = {{4, 5, 8, 10}, {6, 7, 9, 11}, {8, 9, 0, 2}, {10, 11, 1, 3}, {0, 1, 4, 6}, {2, 3, 5, 7}};

diza *newcubeoctet(uint face, int material)
{
    diza *c = static_cast<diza *>(allocorexit(8 * sizeof(diza)));
    for(int i = 0; i < 8; i++)
    {
        diza &d = c[i];
        d.children = nullptr;
        d.ext = nullptr;
        setfaces(d, face);
        for(int n = 0; n < 6; n++) d.texture[n] = 1;
        d.material = ushort(material);
        d.merged = 0;
        d.visible = 0;
    }
    cubeoctetcount++;
    return c;
}

// Releases the extension with what hangs off it: the vertex array and the
// entity links.
static void discardcubeextra(diza &c)
{
    if(!c.ext) return;
    if(c.ext->va) destroyva(c.ext->va, 1);
    c.ext->va = nullptr;
    c.ext->tjoints = -1;
    // Needs `c.ext` still in place, so it has to run before the record itself is freed.
    freecubeentlinks(c);
    freecubeextra(c);
}

void dropchildren(diza &c, bool fixtex, int depth)
{
    c.material = matair;
    c.merged = 0;
    c.visible = 0;
    discardcubeextra(c);
    if(!c.children) return;
    uint filled = facesempty;
    for(int i = 0; i < 8; i++)
    {
        dropchildren(c.children[i], fixtex, depth + 1);
        // Read after the recursive call, because with fixtex that call may have turned the child's
        // first word solid to report geometry deeper down.
        filled |= c.children[i].faces[0];
    }
    if(fixtex)
    {
        // Reads the children's textures and faces, so it must come before they are freed.
        for(int n = 0; n < 6; n++) c.texture[n] = ushort(mipfacetexture(c, n));
        if(depth > 0 && filled != facesempty) c.faces[0] = facessolid;
    }
    free(c.children);
    c.children = nullptr;
    cubeoctetcount--;
}

void freecubeoctet(diza *c)
{
    if(!c) return;
    for(int i = 0; i < 8; i++) dropchildren(c[i]);
    free(c);
    cubeoctetcount--;
}

int countcubes(const diza &c)
{
    if(!c.children) return 1;
    int n = 1;
    for(int i = 0; i < 8; i++) n += countcubes(c.children[i]);
    return n;
}

cubeextra *newcubeextra(const cubeextra *old, int n)
{
    cubeextra *e = static_cast<cubeextra *>(allocorexit(sizeof(cubeextra) + size_t(n) * sizeof(facevert)));
    // Old and new record now hold the same links; `setcubeextra` later frees just the old memory,
    // which hands them over. Surfaces and vertices stay uninitialised here.
    e->va = old ? old->va : nullptr;
    e->ents = old ? old->ents : nullptr;
    e->tjoints = old ? old->tjoints : -1;
    e->maxverts = n;
    return e;
}

void setcubeextra(diza &c, cubeextra *e)
{
    if(c.ext == e) return;
    free(c.ext);
    c.ext = e;
}

void freecubeextra(diza &c)
{
    free(c.ext);
    c.ext = nullptr;
}

cubeextra *growcubeextra(diza &c, int n, bool keep)
{
    // A record that is large enough is returned as it is, contents included, whether or not keep
    // is set.
    if(c.ext && c.ext->maxverts >= n) return c.ext;
    cubeextra *e = newcubeextra(c.ext, n);
    if(keep)
    {
        if(c.ext)
        {
            memcpy(e->surfaces, c.ext->surfaces, sizeof(e->surfaces));
            // The old capacity is below n here, so the copy fits; slots beyond it stay
            // uninitialised.
            memcpy(e->verts(), c.ext->verts(), size_t(c.ext->maxverts) * sizeof(facevert));
        }
        else memset(e->surfaces, 0, sizeof(e->surfaces));
    }
    setcubeextra(c, e);
    return e;
}

void brightencube(diza &c)
{
    if(!c.ext) growcubeextra(c, 0);
    for(int n = 0; n < 6; n++) c.ext->surfaces[n] = defaultfacesurf;
}

int shownorient(const diza &c, int n)
{
    for(int k = 0; k < 2; k++)
    {
        int e1 = faceedges[n][2 * k], e2 = faceedges[n][2 * k + 1];
        for(int j = 0; j < 2; j++)
        {
            uchar want = j ? 0 : 0x88;
            // 0x88 is an edge that starts and ends at 8, and 0 one collapsed at 0. Example: n = 5
            // with edges 2 and 3 (along x) both 0x88 gives 2 * 0 + 1 = 1, the +x face.
            if(c.edges[e1] == want && c.edges[e2] == want && faceatboundary(c, n)) return 2 * (e1 / 4) + j;
        }
    }
    return n;
}
