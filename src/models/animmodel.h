// Animated models: the class every model format builds on.
//
// An `animmodel` is an ordered list of parts. Each part draws one mesh group
// (the meshes one model file yields, shared between every part and model that
// names the file), owns one skin per mesh, holds the animations its
// configuration assigned to each animation id, and may carry other parts
// linked at the named tags of its mesh group; part 0 is the root.
//
// An instance asks for an animation with an anim word: the animation id in
// bits 0-6 (127: every frame of the mesh group), direction bits 7-10, a
// secondary animation word in bits 11-21 (its id in 11-17) and flags in bits
// 22-30. Each part resolves the word per instance into an `animchoice`
// (`calcanim`), blending in the entity's blend slots from the animation shown
// before a switch, and `calcanimstate` turns a choice into the two frames to
// draw now and the weight between them.
//
// Vertex-animated and skeletal formats derive their mesh groups and meshes
// from the bases here. Mesh groups are kept for the life of the program in
// `sharedmeshgroups`, keyed by file name.
//
// Main thread only.
#pragma once

#include "models/animstate.h"
#include "models/model.h"
#include "physics/bih.h"
#include "shared/containers.h"
#include "shared/matrix.h"

// Anim word bits.
enum
{
    animindex = 0x7f,         // the animation id
    animall = 127,            // every frame of the mesh group
    numanims = 38,            // ids of named animations: 0..37
    animdirmask = 0x780,      // direction bits of the primary animation
    animsecondary = 11,       // shift of the secondary animation word
    animloop = 0x80,          // repeats
    animfirst = 0x100,        // holds the first frame
    animlast = 0x200,         // holds the last frame
    animbackward = 0x400,     // runs from the last frame to the first
    animclamp = animfirst | animlast,  // plays once and holds the last frame
    animshapeonly = 0x400000, // drawn without skins (shadow and depth passes)
    animfixedtime = 0x800000, // basetime is the elapsed time itself
    animbright = 0x1000000,   // gets a minimum brightness
    animhoststate = 0x2000000,  // draws with the animation state handed in
    animnodraw = 0x4000000,   // animations and tag positions only
    animragdoll = 0x8000000,  // runs or starts a ragdoll
    animgivenspeed = 0x10000000,  // basetime2 is the speed in ms per frame
    animnopitch = 0x20000000, // ignores the instance pitch
    animghost = 0x40000000,   // translucent ghost pass
    animflags = 0x7fc00000    // carried into secondary animations and linked parts
};

// How an attached model is drawn with its host.
enum { linkattag = 0, linkalongside, linksharestate };

// The most animation parts a part may have (skeletal parts split by bones).
enum { maxanimparts = 3 };

// Collision meshes are split so that no hierarchy node range grows too large.
enum { maxbihtris = 16384 };

// Arguments a format reader may need beyond the file name; passed through
// `loadsharedmeshes` unchanged.
struct meshloadargs
{
    const char *skeleton = nullptr;  // the skeleton a skeletal group shares; null for its own
    float smooth = 0;                // normal smoothing angle for readers that smooth
};

// The frames to draw: frame1 towards frame2 by t (0..1).
struct framepair
{
    int anim = 0, frame1 = 0, frame2 = 0;
    float t = 0;
};

// One animation of a part for one animation id; several under one id are
// variants of which one is chosen per instance.
struct partanim
{
    int frame, range;
    float speed;      // frames per second; 0 keeps the default
    int priority;     // decides between a primary and a secondary animation
};

struct animmodel;
struct modelskin;

struct animmodel : model
{
    struct part;
    struct meshgroup;
    struct mesh;

    growarray<part *> parts;

    explicit animmodel(const char *name) : model(name) {}
    // Destroys the parts, the last first.
    ~animmodel() override;

    // Box of part 0 and its links under the base orientation; nothing is
    // written when there are no parts.
    void calcbb(vec3f &center, vec3f &radius) override;
    // The loading steps: start, configuration or default parts, the last
    // part's flush, end, the mirrored y of formats that flip it, the check
    // that every part has meshes, and postload.
    bool load() override;
    // Collision meshes of part 0 and its links in one hierarchy, built once.
    bihtree *setbih() override;
    bool envmapped() const override;
    void preloadbih() override;
    void preloadmeshes() override;
    void cleanup() override;
    // Clears the standard skin shaders first when forced, then resolves every
    // skin's shader.
    void preloadshaders(bool force = false) override;

    // One instance (models/renderwalk.cpp): placement, translucency and ghost
    // passes, the attached models and the walk of part 0 and its links.
    void render(int anim, int basetime, int basetime2, const vec3f &o, float yaw, float pitch, dynent *d,
                modelattach *a, const vec3f &color, const vec3f &dir, float transparent) override;
    // Forgets the GL state the instances of the last run left remembered, and
    // undoes what they left set.
    void startrender() override;
    void endrender() override;
    // Part 0 with the attachments linked at tags, drawn alongside or drawn
    // with its animation state; the links are undone afterwards.
    void renderlinked(int anim, int basetime, int basetime2, float pitch, const vec3f &axis, const vec3f &forward,
                      dynent *d, modelattach *a);

    // Every setter writes into every skin of every part, loading the default
    // parts first when there are none.
    void setshader(shaderprogram *shader) override;
    void setenvmap(float envmapmin, float envmapmax, gltexture *envmap) override;
    void setspec(float spec) override;
    void setambient(float ambient) override;
    void setglow(float glow, float delta, float pulse) override;
    void setglare(float specglare, float glowglare) override;
    void setalphatest(float alphatest) override;
    void setalphablend(bool blend) override;
    void setfullbright(float fullbright) override;
    void setcullface(bool cullface) override;

    // The format's hooks, in their fixed order.
    // Reads a mesh group from a file; null on failure. Only
    // loadsharedmeshes calls it.
    virtual meshgroup *newmeshes(const char *filename, const meshloadargs &args) { (void)filename; (void)args; return nullptr; }
    // How an attached model is drawn with this one (linkattag ...).
    virtual int linktype(const animmodel *m) const { (void)m; return linkattag; }
    // A new, empty part for addpart; skeletal formats make skeletal parts.
    virtual part *newpart();
    // Finishes the part being configured, before a new one and after loading.
    virtual void flushpart() {}
    // The format mirrors the y axis.
    virtual bool flipy() const { return false; }
    // Runs the model's configuration script; true when it ran.
    virtual bool loadconfig() { return false; }
    // Loads the format's default files into parts; true on success.
    virtual bool loaddefaultparts() { return false; }
    virtual void startload() {}
    virtual void endload() {}
    // After a successful load: quarters the scale, gives part 0 the model's
    // translation and finishes every part.
    virtual bool postload();

    // A new part after the existing ones (the current one flushed first).
    part &addpart();
    // The base orientation: yawoffset about z, then pitchoffset.
    void initmatrix(mat3x4f &m) const;

    // Runs f on every skin of every part (loading the default parts first
    // when there are none).
    template<class F> void forallskins(F f);
};

// A part drawn at one of its host's tags.
struct partlink
{
    animmodel::part *part = nullptr;  // null: the link only reports the tag's position
    int tag = -1;                     // tag index in the host's mesh group
    int anim = -1;                    // anim word for the linked part; -1 takes the host's
    int basetime = 0;
    vec3f translate;                  // offset at the tag, in model units
    vec3f *tagpos = nullptr;          // receives the tag's world position when drawn
    mat4f matrix;                     // the tag's current transform (written when drawn)
};

// The skin of one mesh of a part: textures, lighting and glow parameters and
// alpha handling. The first thirteen fields are the skin's parameter block.
struct modelskin
{
    float spec = 1;           // specular strength
    float ambient = 0.3f;     // minimum shade of unlit sides
    float glow = 3;           // glow strength from the masks texture
    float glowdelta = 0;      // amplitude of the glow pulse
    float glowpulse = 0;      // pulse cycles per millisecond; 0 no pulse
    float specglare = 1, glowglare = 1;
    float fullbright = 0;     // not 0: ignores lighting and shows this level
    float envmapmin = 0, envmapmax = 0;  // envmapmax above 0 makes the skin envmapped
    float scrollu = 0, scrollv = 0;      // texture units per second
    float alphatest = 0.9f;   // alpha-test threshold; 0 disables the test
    animmodel::part *owner = nullptr;
    gltexture *tex = nullptr;      // diffuse texture (its alpha drives testing and blending)
    gltexture *masks = nullptr;    // masks texture; notexture means none
    gltexture *envmap = nullptr;   // own environment map; null takes the nearest
    gltexture *normalmap = nullptr;
    shaderprogram *shader = nullptr;  // null until resolved
    bool alphablend = true;   // an alpha channel in tex is blended (else only tested)
    bool cullface = true;     // back faces are culled
    int *key = nullptr;       // version field of the shared parameter key
};

// What a mesh group is given to draw one animation part.
struct partanimstate
{
    animmodel::part *owner = nullptr;
    framepair cur, prev;
    float blend = 1;          // 1 draws cur alone; below, the weight of cur over prev
};

struct animmodel::part
{
    animmodel *model;
    int index;                     // first blend slot of the entity's animblends
    meshgroup *meshes = nullptr;   // shared; not freed here
    growarray<partlink> links;
    growarray<modelskin> skins;    // one per mesh, by mesh position
    growarray<partanim> *anims[maxanimparts] = {};  // per animation part: numanims lists, made on first use
    int numanimparts = 1;
    float pitchscale = 1, pitchoffset = 0, pitchmin = 0, pitchmax = 0;  // both limits 0: no clamp
    vec3f translate;               // in model units, scaled by the model's scale

    part(animmodel *model, int index) : model(model), index(index) {}
    part(const part &) = delete;
    part &operator=(const part &) = delete;
    virtual ~part();

    // Drops the mesh group's GL objects; standard skin shaders resolve again.
    virtual void cleanup();
    // The animation used when none is configured for an id: frame 0, range 1.
    virtual void getdefaultanim(animchoice &c, int anim, uint seed, dynent *d) const;
    // After the model loaded: counts the part as a user of its mesh group.
    virtual void loaded();

    // Skeletal parts: the animation parts start as one covering every bone.
    virtual void initanimparts() {}
    // Adds an animation part masked by bone entries (sorted, bit 0x8000
    // excludes a bone and its descendants, ended by 0xFFFF; none for every
    // bone); false when the part has maxanimparts already.
    virtual bool addanimpart(const ushort *bones, int count);

    // Skins up to count meshes (at least the mesh group's), each new one with
    // the given textures.
    void initskins(gltexture *tex = nullptr, gltexture *masks = nullptr, int count = 0);
    // Adds an animation variant for one id; an animation part outside 0..2
    // is ignored; a frame range the mesh group lacks is reported.
    void setanim(int animpart, int id, int frame, int range, float speed, int priority = 0);
    // Links q at the named tag of this part or, failing that, of a part
    // linked to it. Refused when the link would close a loop or nest deeper
    // than maxlinkdepth.
    bool link(part *q, const char *tag, const vec3f &translate = vec3f(), int anim = -1, int basetime = 0, vec3f *tagpos = nullptr);
    // Removes the last link to q here or in the linked parts.
    bool unlink(part *q);

    // Resolves the animation of one animation part for an instance: the
    // variant, the default animation, the frame check (false: the first frame
    // is outside the mesh group, and the part is not drawn) and, with an
    // entity and a blend slot, the blend record.
    bool calcanim(int animpart, int anim, int basetime, int basetime2, dynent *d, int blendslot, animchoice &c, int &aitime) const;

    // Grow a box, or append collision meshes, for the part and its links
    // under m.
    void calcbb(vec3f &bbmin, vec3f &bbmax, const mat3x4f &m) const;
    void genbih(growarray<bihmesh> &list, const mat3x4f &m) const;

    // Some skin has an environment map (and envmapmodels is on) / a normal
    // map (and bumpmodels is on).
    bool envmapped() const;
    bool bumpmapped() const;

    // Draws the part for an instance and then its links, under the top of the
    // model matrix stack (models/renderwalk.cpp). as holds maxanimparts
    // states; they are resolved here unless anim has animhoststate.
    void render(int anim, int basetime, int basetime2, float pitch, const vec3f &axis, const vec3f &forward,
                dynent *d, partanimstate *as);

private:
    template<class F> void walklinks(const mat3x4f &m, F f) const;
};

// Nested links deeper than this are refused (the render walk keeps one
// matrix per level).
enum { maxlinkdepth = 63 };

struct animmodel::meshgroup
{
    int users = 0;            // parts using the group
    char *name = nullptr;     // the file it was loaded from (owned); its cache key
    growarray<mesh *> meshes; // in file order; skin i belongs to mesh i

    meshgroup() {}
    meshgroup(const meshgroup &) = delete;
    meshgroup &operator=(const meshgroup &) = delete;
    // Deletes the meshes, the last first.
    virtual ~meshgroup();

    // A tag's index, -1 when the group has none of that name.
    virtual int lookuptag(const char *tag) const { (void)tag; return -1; }
    // The tag's fixed transform (for bounds and collision meshes) composed
    // with m, plus the part's offset, into out.
    virtual void tagtransform(const part *p, int tag, const mat3x4f &m, mat3x4f &out) const { (void)p; (void)tag; (void)m; (void)out; }
    // Identity of the animation source: groups with one key share blending.
    virtual const void *animkey() const { return this; }
    virtual int numframes() const { return 1; }
    virtual void cleanup() {}
    // Builds GL buffers for the part's skins ahead of the first draw.
    virtual void preload(part *p) { (void)p; }
    // Draws the meshes and writes the part's link matrices.
    virtual void render(const partanimstate *as, float pitch, const vec3f &axis, const vec3f &forward, dynent *d, part *p)
    {
        (void)as; (void)pitch; (void)axis; (void)forward; (void)d; (void)p;
    }

    // Skeleton services for the skeletal configuration commands; a group
    // without a skeleton has no bones and reads no animation files.
    virtual bool hasskeleton() const { return false; }
    // A bone's index, -1 when there is none of that name.
    virtual int findbone(const char *name) const { (void)name; return -1; }
    virtual void setbonepitch(int bone, float scale, float offset, float min, float max)
    {
        (void)bone; (void)scale; (void)offset; (void)min; (void)max;
    }
    virtual void addtag(const char *name, int bone, const mat3x4f &m) { (void)name; (void)bone; (void)m; }
    // An animation file read into the group's frames (once per file): its
    // first frame and frame count; false when it cannot be read.
    virtual bool loadanim(const char *path, int &frame, int &numframes) { (void)path; (void)frame; (void)numframes; return false; }
    // Pitch targets (poses a bone pitches toward) and corrections.
    virtual int findpitchtarget(int bone) const { (void)bone; return -1; }
    virtual void addpitchtarget(int bone, int frame, float min, float max) { (void)bone; (void)frame; (void)min; (void)max; }
    virtual bool haspitchcorrect(int bone) const { (void)bone; return false; }
    // Keeps the corrections sorted by bone.
    virtual void addpitchcorrect(int bone, int target, float scale, float min, float max)
    {
        (void)bone; (void)target; (void)scale; (void)min; (void)max;
    }

    // For the model inspector: the group's tag names in index order and
    // its bone count (0 for vertex-animated groups).
    virtual int numtags() const { return 0; }
    virtual const char *tagname(int i) const { (void)i; return nullptr; }
    virtual int numbones() const { return 0; }
};

struct animmodel::mesh
{
    meshgroup *group = nullptr;
    char *name = nullptr;     // the mesh's name in the file (owned)
    bool noclip = false;      // takes no part in collision (shadow rays only)

    mesh() {}
    mesh(const mesh &) = delete;
    mesh &operator=(const mesh &) = delete;
    virtual ~mesh();

    // Grows the box by the mesh's vertices under m.
    virtual void calcbb(vec3f &bbmin, vec3f &bbmax, const mat3x4f &m) const { (void)bbmin; (void)bbmax; (void)m; }
    // Fills the triangles, positions and texture coordinates of a collision
    // mesh; the vertex data stays owned by the mesh.
    virtual void genbih(bihmesh &m) const { (void)m; }
    // Binds s for this mesh (its glare variant in the glare pass) and flushes
    // the global parameters; nothing for null or an unresolved shader.
    virtual void useshader(shaderprogram *s);

    // For the model inspector: vertex and triangle counts.
    virtual int vertexcount() const { return 0; }
    virtual int trianglecount() const { return 0; }
};

// Every mesh group by file name; the groups live until exit.
struct sharedmeshentry
{
    const char *key = nullptr;     // the group's own name
    animmodel::meshgroup *group = nullptr;
};
extern chainedhash<sharedmeshentry> sharedmeshgroups;

// The cached mesh group of a file, read through m's newmeshes on the first
// request; null when that fails (nothing is cached, a later request tries
// again).
animmodel::meshgroup *loadsharedmeshes(animmodel *m, const char *name, const meshloadargs &args = meshloadargs());
// frame >= 0 and frame + range <= the group's frame count.
bool hasframes(const animmodel::meshgroup *g, int frame, int range);
// Appends the group's collision meshes under m: one per mesh, with the
// skin's texture and flags, split at maxbihtris triangles.
void addbihmeshes(const animmodel::meshgroup *g, const growarray<modelskin> &skins, growarray<bihmesh> &list, const mat3x4f &m);
// Deletes every cached mesh group (exit).
void clearsharedmeshgroups();

// The frames to draw now for a resolved animation.
void calcanimstate(framepair &p, const animchoice &a);

template<class F> void animmodel::forallskins(F f)
{
    if(parts.empty()) loaddefaultparts();
    for(part *p : parts)
        for(modelskin &s : p->skins) f(s);
}
