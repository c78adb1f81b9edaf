// Texture slots: the map's palette of surface textures.
//
// A texture slot (`texslot`) groups the images of one surface (diffuse colour,
// normal, glow, specular and depth maps, decal, extra images, an environment
// map), the shader that draws it and named shader-parameter values. World
// faces never point at slots: a face stores the 16-bit index of a variant
// slot (`vslot`) in `vslots`, and the variant names its slot. Every slot has
// a base variant (the settings of its `texture` line) followed by a chain of
// variants made by editing; a variant's change mask says which properties it
// sets itself, the others follow the base.
//
// Slots are defined by the `texture` command, run from the engine's default
// map settings and from the map's own configuration (outside text: types,
// materials and counts are checked there). A fixed table of 32 material
// slots gives liquids and glass their textures. Loading is lazy: the images
// of a slot are read, merged (specular map into the diffuse alpha, depth map
// into the normal-map alpha) and uploaded when something asks for the slot
// with loading on. Main thread only.
#pragma once

#include "gl/glfuncs.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "shared/containers.h"
#include "shared/vec.h"

struct diza;
struct ivec3;
struct vslot;

// Texture types of a slot's images; the letters of the `texture` command in
// brackets. A primary line starts a new slot.
enum
{
    texprimary = 0,   // "c": diffuse colour
    texextra = 1,     // "u": bound to the samplers "stex0", "stex1", ...
    texdecal = 2,     // "d"
    texnormal = 3,    // "n"
    texglow = 4,      // "g"
    texspec = 5,      // "s": merged into the primary's alpha when possible
    texdepth = 6,     // "z": merged into the normal map's alpha when possible
    texenvmap = 7,    // "e": a diza map
    numtextypes = 8
};

enum { maxslots = 65536, nummaterialslots = 32 };

struct texslot
{
    int index;                      // position in `slots`; -1 for material slots and `dummyslot`
    growarray<slottex> textures;    // in the order of the `texture` lines
    shaderprogram *shader = nullptr;
    growarray<slotparam> params;
    vslot *variants = nullptr;      // the base variant, then the chain
    bool loaded = false;
    int texmask = 0;                // bit (1 << type) for every type given
    char *autograss = nullptr;      // owned image name of the slot's grass, or null
    gltexture *grasstex = nullptr;  // the grass renderer's cache
    gltexture *thumbnail = nullptr; // made on first use by `genslotthumbnail`
    char *layermaskname = nullptr;  // owned, or null
    int layermaskmode = 0;
    float layermaskscale = 1;
    imagebuffer *layermask = nullptr;  // owned; loaded by `loadlayermasks`

    explicit texslot(int index = -1) : index(index) {}
    ~texslot();
    texslot(const texslot &) = delete;
    texslot &operator=(const texslot &) = delete;

    // Empties the slot as a new one (index and variants stay).
    void reset();
    // Back to unloaded after a GL reset: textures dropped, merges undone.
    void unload();
    // The GL name of the slot's own loaded environment map, else the sky's,
    // else 0.
    GLuint envmap() const;
};

// Change-mask bits of a variant slot (also the property codes of the packed
// format that edit messages carry).
enum
{
    vslotshparam = 0x01, vslotscale = 0x02, vslotrotation = 0x04, vslotoffset = 0x08,
    vslotscroll = 0x10, vslotlayer = 0x20, vslotalpha = 0x40, vslotcolor = 0x80,
    vslotall = 0xFF
};

struct vslot
{
    texslot *slot = nullptr;  // null until a `texture` line adopts a variant the map reader made
    vslot *next = nullptr;    // next variant of the slot's chain
    int index = -1;           // position in `vslots`; -1 for `dummyvslot` and material variants
    int changed = 0;          // change mask; 0 for a base variant
    growarray<slotparam> params;
    bool linked = false;      // prepared for drawing
    float scale = 1;
    int rotation = 0;         // 0..7
    int offset[2] = {0, 0};
    float scroll[2] = {0, 0};
    int layer = 0;            // index of the base variant drawn as second layer; 0 none
    float alphafront = 0.5f, alphaback = 0;
    vec3f colorscale = vec3f(1, 1, 1), glowcolor = vec3f(1, 1, 1);
};

// A material slot: a slot with its own single variant.
struct matslot : texslot
{
    vslot ownvslot;
    matslot();
};

// The palette (owned), every variant slot by index (owned), the 32 material
// slots by material value, and the slot and variant answered for indices
// that name nothing.
extern growarray<texslot *> slots;
extern growarray<vslot *> vslots;
extern matslot materialslots[nummaterialslots];
extern texslot dummyslot;
extern vslot dummyvslot;

// Loads the slot's images (merging specular and depth maps into alpha unless
// `force`, which material slots set) and resolves its parameters; returns it.
texslot &loadslot(texslot &slot, bool force);
// The slot at that index, else slot 1 when there are two slots or more, else
// `dummyslot`. Loads nothing.
texslot &lookupslot(int index);
// The variant at that index when it has an owner, else slot 1's base variant,
// else `dummyvslot`. With `load`, its slot is loaded and it is linked.
vslot &lookupvslot(int index, bool load = true);
// The material slot of a material value (0..31); with `load`, loaded
// (without merges) and its variant linked.
matslot &lookupmaterialslot(int material, bool load = true);
// The slot's thumbnail for the texture browser, made on first use.
gltexture *genslotthumbnail(texslot &slot);
// Loads the missing layer masks of loaded slots (for the lightmap baker).
void loadlayermasks();
// Empties the palette for a new or loaded map.
void clearslots();
// GL reset: every slot, variant and material slot back to unloaded, unlinked.
void unloadslots();

// Variant slots (gl/vslots.cpp).
//
// Rotations 0..7 as flips of the texture coordinates, the flips before the
// swap of the axes.
struct texrotation
{
    bool flipx, flipy, swapxy;
};
extern const texrotation texrotationtable[8];

// Compact after this many new variants (0 never).
extern int autocompactvslots;

// Defaults, the owner and the index; appended to the owner's chain when given.
void initvslot(vslot &vs, texslot *owner, int index);
// Every property back to its default and unlinked; owner, chain, index and
// change mask stay.
void clearvslot(vslot &vs);
// Frees a scratch variant's parameter list (the editing code keeps them on
// the stack).
void destroyvslot(vslot &vs);
// Passes the masked properties of a base variant on to the later variants of
// its chain that do not set them themselves.
void spreadvslot(vslot &base, int mask);
// Copies the masked properties; with `fixoffsets`, a copied offset (or a
// rotation of an offset variant) is wrapped into the texture.
void copyvslotprops(vslot &dst, const vslot &src, int mask, bool fixoffsets);
// Wraps the offset into the size of the slot's first texture (the variant's
// own slot when null), loading the slot when needed.
void fixvslotoffset(vslot &vs, texslot *slot = nullptr);
// The ranges variant values keep. Values read from a peer's message or a
// map file are brought into them where they are read, and merging brings
// both sides into them again before it adds or multiplies anything. A
// change (`delta`) may move a value by at most its whole range: scales
// 1/64..64, rotations -7..7, offsets -maxvslotoffset..maxvslotoffset;
// otherwise scales are 0.125..8, rotations 0..7, offsets 0..maxvslotoffset
// (no texture is wider, mirrored or not). Alphas are 0..1, colour scales
// 0..2; a value that is not a finite number becomes its default.
enum { maxvslotoffset = 0x10000 };
void clampvslot(vslot &vs, bool delta);
// Combines the masked properties of a change into a variant (scales
// multiply, rotations and offsets add, colours multiply, the rest replace).
void mergevslot(vslot &dst, const vslot &src, int mask, texslot *slot);
// dst becomes src with the change merged in, with both change masks.
void mergevslot(vslot &dst, const vslot &src, const vslot &change);
// Whether the masked properties are equal.
bool samevslotprops(const vslot &a, const vslot &b, int mask);
// The variant of the slot's chain equal to base with the change applied, or null.
vslot *findvslotvariant(texslot &slot, const vslot &base, const vslot &change);
// The variant to use for base with the change applied, made when there is
// none; null when 65,535 variants remain after compacting.
vslot *editvslot(const vslot &base, const vslot &change);

// The packed form that edit messages carry (gl/vslotpack.cpp): per changed
// property a code byte and its value, then 255.
void packvslot(growarray<uchar> &buf, const vslot &vs);
// (The game packs onto its outgoing message queue with `packvslot(const
// vslot *)` and `packvslotbyindex`, game/editing.h.)
struct bytebuf;
// Reads packed properties into a scratch variant, setting its change mask;
// the values are brought into their ranges (a change's, with `delta`, into
// its wider ones; see clampvslot). False on an
// unknown property code or a read past the end (what was read stays).
bool unpackvslot(bytebuf &buf, vslot &dst, bool delta);

// Compaction (gl/vslotcompact.cpp): renumbers the variants in use, drops the
// others and renumbers the faces; returns the new count.
int docompactvslots();
// Variants made since the last compaction.
extern int madevslots;
// While compacting: the first pass, which only numbers the variants in use
// (references keep their old indices until the second).
extern bool markingvslots;
// While compacting: numbers the used variants of an array of cubes (with
// their layers) and, unless marking, rewrites the faces' indices.
void markusedvslots(diza *octet, const ivec3 &origin, int size);
// While compacting: gives the variant and the layers it names new indices
// when they have none.
void renumbervslotchain(vslot &vs);

// Slot shaders and parameters (gl/slotparams.cpp).
// Gives a new slot `slotshader` (or `stdworldshader`) and, when a shader was
// chosen, the pending parameters; `resetslotshader` starts over.
void setslotshader(texslot &slot);
void resetslotshader();
// Matches the slot's (or the variant's) parameters against its shader's
// defaults; with `load`, an unresolved shader is resolved first. Linking a
// variant also takes its glow colour.
void linkslotshader(texslot &slot, bool load = true);
void linkvslotshader(vslot &vs, bool load = true);
// Uploads the slot's parameter values (the variant's winning) to the bound
// shader, which must be the slot's.
void setslotparams(const texslot &slot, const vslot &vs);
