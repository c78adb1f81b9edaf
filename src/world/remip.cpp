// Remip: collapses children back into one diza wherever nothing visible
// changes, then merges the world's faces.
#include "world/octree.h"

#include "script/script.h"
#include "shared/runtime.h"
#include "world/faces.h"
#include "world/merge.h"
#include "world/worldops.h"

#include <cstring>

// `remipcube` works from the bottom up: it handles the children first, gives the parent textures
// made from theirs, then tries whether one diza could stand in for all eight. The trial is a copy
// rebuilt from the children's edges and split again, and the real children go only if the split
// matches them. `remipall` runs this over the eight root dizas and merges the faces afterwards.
VAR(mipvis, 0, 0, 1);

// Progress of the pass in octets visited, against the count at its start.
static int remipprogress = 0, remiptotal = 0;

static bool clipsthrough(int m) { return (m & matclipfield) == matnoclip || (m & matalpha); }

// The material of the merged diza, or -1 when the children's materials
// cannot share one diza.
static int mergedmaterial(const diza *ch)
{
    // Solid children do not force a material: the first child that is not solid decides, and later
    // ones that are not solid must agree with it. If all eight are solid, the last one's material
    // is used. A material that clips through must be shared by all eight.
    int mat = matair;
    for(int i = 0; i < 8; i++)
    {
        int m = ch[i].material;
        if(clipsthrough(m))
        {
            if(i > 0) return -1;
            for(int j = 1; j < 8; j++) if(ch[j].material != m) return -1;
            return m;
        }
        if(!isentirelysolid(ch[i]))
        {
            for(int j = i + 1; j < 8; j++)
            {
                if(!isentirelysolid(ch[j])) { if(ch[j].material != m) return -1; }
                else if(clipsthrough(ch[j].material)) return -1;
            }
            return m;
        }
        mat = m;
    }
    return mat;
}

bool remipcube(diza &c, const ivec3 &o, int h)
{
    if(!c.children)
    {
        // h is half the size of `c`. A leaf of up to 4096 is finished, while a larger one is split
        // so that none above that size remains.
        if(2 * h <= 4096) return true;
        splitcube(c, true, true);
    }
    else
    {
        if(remipprogress % 4096 == 1) showprogress(float(remipprogress + 1) / maximum(remiptotal, 1), "remipping...");
        remipprogress++;
    }
    diza *ch = c.children;
    bool perfect = true;
    // The loop goes on after a failure, so the other children still get their own chance to merge.
    for(int i = 0; i < 8; i++) if(!remipcube(ch[i], ivec3(i, o, h), h / 2)) perfect = false;
    solidfaces(c);
    for(int n = 0; n < 6; n++) c.texture[n] = ushort(mipfacetexture(c, n));
    if(!perfect || 2 * h > 4096) return false;
    int mat = mergedmaterial(ch);
    if(mat < 0) return false;

    // Rebuild the parent from the children, split it again, and merge only
    // when that gives back the same children.
    diza trial = c;
    // The copy shares `ext` and `children` with `c`. Both pointers are cleared, the children only
    // after their edges are read, so that splitting and freeing the trial leaves the real ones
    // alone.
    trial.ext = nullptr;
    edgesfromchildren(trial, true);
    trial.children = nullptr;
    bool exact = splitcube(trial, false, false);
    bool same = exact;
    int vismask[6] = {0, 0, 0, 0, 0, 0};
    for(int i = 0; i < 8 && same; i++)
    {
        const diza &real = ch[i], &t = trial.children[i];
        if(memcmp(real.faces, t.faces, sizeof(real.faces))) { same = false; break; }
        if(isempty(real)) continue;
        for(int n = 0; n < 6; n++)
        {
            // Only visible faces must keep their texture; a hidden one may differ.
            if(!facevismat(real, n, ivec3(i, o, h), h, matair, mat & matalpha ? 0 : matalpha, matalpha)) continue;
            if(t.texture[n] != real.texture[n]) { same = false; break; }
            vismask[n] |= 1 << i;
        }
    }
    if(same && mipvis)
    {
        for(int n = 0; n < 6; n++)
        {
            int side = 0;
            // The four children touching side n: for n = 0 these are 0, 2, 4 and 6. With `mipvis`
            // set, a side that is only partly visible prevents the merge.
            for(int i = 0; i < 8; i++) if(((i >> (n >> 1)) & 1) == (n & 1)) side |= 1 << i;
            int shown = vismask[n] & side;
            if(shown && shown != side) same = false;
        }
    }
    diza *trialchildren = trial.children;
    freecubeoctet(trialchildren);
    if(!same) return false;

    dropchildren(c, false, 0);
    memcpy(c.faces, trial.faces, sizeof(c.faces));
    c.material = ushort(mat);
    for(int n = 0; n < 6; n++) if(vismask[n]) c.visible |= 1 << n;
    if(c.visible) c.visible |= 0x40;
    brightencube(c);
    return true;
}

void remipall(bool local)
{
    if(local) remipsentlocally();
    remipprogress = 1;
    remiptotal = cubeoctetcount;
    for(int i = 0; i < 8; i++) remipcube(worldroot[i], ivec3(i, ivec3(0, 0, 0), mapsize / 2), mapsize / 4);
    mergeworldfaces();
    // A local run leaves this call to its caller, as `remip` does.
    if(!local) geometrychanged(false);
}

static void remip()
{
    remipall(true);
    geometrychanged(false);
}
COMMAND(remip, "");
