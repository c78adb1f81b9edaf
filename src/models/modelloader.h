// Model configuration scripts: the animation names, and the per-type
// loading state and commands that a model folder's "<type>.cfg" runs.
//
// Each model type (md2 ... iqm) has its own loading pointer and folder: the
// commands of a type (named type word + command word, such as "objskin")
// act only on the model of that type whose load is running, so a script
// cannot configure a model of another type. The format classes derive from
// `typeloader` (all), `vertloader` (md2, md3, obj) or `skelloader` (md5,
// smd, iqm), which wire the load steps to that state.
//
// Model scripts come with downloaded maps: every count and index they name
// is checked, and a bad one is a console message.
//
// Main thread only.
#pragma once

#include "models/animmodel.h"
#include "models/skelmodel.h"
#include "shared/strings.h"

// The 38 animation names by animation id.
extern const char *const animnames[numanims];
// Appends, in increasing order, every animation id whose name matches the
// pattern: alternatives split by '|'; '*' takes one word (at least one
// character, up to a blank or the end) and never backtracks.
void matchanims(const char *pattern, growarray<int> &ids);

// What one model type's commands act on.
struct modelloaderstate
{
    animmodel *loading = nullptr;       // the model of this type being loaded
    fixedstring dir = "";               // its folder; file arguments are relative to it
    growarray<skeladjust> adjustments;  // skeletal types: by bone, for the part being configured
};
extern modelloaderstate modelloaders_state[nummodeltypes];
// The type words, by type id.
extern const char *const modeltypewords[nummodeltypes];

// Runs "packages/models/<name>/<type>.cfg" for the model (its folder becomes
// the type's folder) with persistent definitions off; true when it ran.
bool runmodelconfig(int type, const char *name);

// The start frame and range a skeletal "anim" line takes from an animation
// of numframes frames starting at frame, with start and end offsets.
void skelanimrange(int frame, int numframes, int startoffset, int endoffset, int &start, int &range);

// Adds the part a model without a script loads:
// "packages/models/<name>/<last name component>.<ext>", unpitched and with
// the default skins. Null when its meshes do not load.
animmodel::part *adddefaultpart(animmodel &m, const char *ext, const meshloadargs &args);

// Fills the part a vertex-animated model without a script loads:
// "packages/models/<name>/tris.<ext>", or the parent folder's when that is
// missing, skinned from the model's folder or its parent's. False when no
// meshes load.
bool loadtrispart(animmodel &m, animmodel::part &p, const char *ext, const meshloadargs &args = meshloadargs());

// The load steps every format takes from its type's state.
template<class MDL, class BASE = animmodel> struct typeloader : BASE
{
    explicit typeloader(const char *name) : BASE(name) {}
    static modelloaderstate &state() { return modelloaders_state[MDL::modeltypeid]; }
    void startload() override { state().loading = this; }
    void endload() override { state().loading = nullptr; }
    bool loadconfig() override { return runmodelconfig(MDL::modeltypeid, this->name); }
    int type() const override { return MDL::modeltypeid; }
};

// Vertex-animated formats (md2, md3, obj); md2 runs its script from its
// default parts instead.
template<class MDL, class BASE = animmodel> struct vertloader : typeloader<MDL, BASE>
{
    explicit vertloader(const char *name) : typeloader<MDL, BASE>(name) {}
    bool loadconfig() override { return MDL::modeltypeid == modelmd2 ? false : typeloader<MDL, BASE>::loadconfig(); }
};

// Skeletal formats (md5, smd, iqm): skeletal parts, attached models on the
// same skeleton share the pose; adjustments last for one part.
template<class MDL, class BASE = skelmodel::skeletalmodel> struct skelloader : typeloader<MDL, BASE>
{
    explicit skelloader(const char *name) : typeloader<MDL, BASE>(name) {}
    void flushpart() override { typeloader<MDL, BASE>::state().adjustments.shrink(0); }

    // The default part from the file named after the model (adddefaultpart).
    animmodel::part *loaddefaultpart(const char *ext, const meshloadargs &args = meshloadargs())
    {
        typeloader<MDL, BASE>::state().adjustments.shrink(0);
        return adddefaultpart(*this, ext, args);
    }
};
