// Skeletal models: bones, skeletal animation, blend combinations and the
// processor side of skinning.
//
// A `skeleton` holds the bones, the animation frames of every animation read
// for it, its tags and its pitch rules; mesh groups of one skeletal model file
// (`skelmodel::skelmeshgroup`) own or share it by name. Every transform is a
// unit dual quaternion. Stored frames are not local transforms: bone b with
// parent p stores bindpose(p) x local(b, f) x invbindpose(b), so composing
// them down the hierarchy gives each bone's skinning transform (posed
// model-space transform x inverse bind pose) directly.
//
// Interpolated poses are cached per animation state (`posecacheentry`); an
// entry is reused only once its last use is older than the current frame, so
// every distinct pose drawn in one frame keeps its own entry. Main thread only.
#pragma once

#include "models/animmodel.h"
#include "models/modelgeom.h"

extern int gpuskel, maxskelanimdata, testtags;

struct skelbone
{
    char *name = nullptr;
    int parent = -1, firstchild = -1, nextsibling = -1;
    // 2147483647: shares no vertex outside its subtree; -parent: shares one
    // with its parent or a sibling; else the lowest such outside bone.
    int blendgroup = 2147483647;
    int schedule = -1;
    int interpslot = -1, interpparentslot = -1;
    int ragdolljoint = -1, correction = -1;
    float pitchscale = 0, pitchoffset = 0, pitchmin = 0, pitchmax = 0;
    dualquatf bindpose, invbindpose;
};

struct skelanimrec
{
    char *name = nullptr;
    int frame = 0, range = 0;
};

struct skeltag
{
    char *name = nullptr;
    int bone = -1;
    mat3x4f matrix;
};

struct hemipair { int reference, follower; };

// A bone (or an ancestor of one) with a pitch target: its model-space pose in
// the target frame, and while a pose is interpolated its current one.
struct pitchdep
{
    int bone = -1, parent = -1;  // parent: index of the parent bone's record, -1
    dualquatf pose;
};

// A bone whose forward direction in one frame the model pitch aims at.
struct pitchtargetrec
{
    int bone = -1, frame = 0, correction = -1, dep = -1;
    float pitchmin = 0, pitchmax = 0, deviation = 0;
    dualquatf pose;
};

// A bone bent to bring its target to the model pitch.
struct pitchcorrectrec
{
    int bone = -1, target = -1, parent = -1;
    float pitchmin = 0, pitchmax = 0, pitchscale = 0, angle = 0, total = 0;
};

// The state a pose was interpolated for; shared head of the caches.
struct posekey
{
    partanimstate as[maxanimparts];
    float pitch = 0;
    int millis = 0;
    const uchar *partmask = nullptr;
    ragdolldata *ragdoll = nullptr;

    posekey() { for(partanimstate &s : as) s.cur.frame1 = s.prev.frame1 = -1; }
};

struct posecacheentry : posekey
{
    dualquatf *transforms = nullptr;  // interpcount, made on first fill
    int version = -1;
};

// A bone adjustment applied to animation frames as they are read (set by
// the skeletal formats' "adjust" commands): angles in degrees, translation in
// model units.
struct skeladjust
{
    float yaw = 0, pitch = 0, roll = 0;
    vec3f translate;
};

// Applies an adjustment to a local frame transform: yaw, pitch and roll (in
// degrees, each skipped when 0), then the translation.
void applyskeladjust(const skeladjust &a, dualquatf &dq);

// One combination of up to four weighted bones shared by the vertices that
// use it; weights non-increasing, zeros last.
struct blendcombo
{
    int uses = 1;
    int interpslot = -1;   // own index while loading; later the slot of its blended transform or -1
    float weights[4] = {0, 0, 0, 0};
    uchar bones[4] = {0, 0, 0, 0};
    uchar interpbones[4] = {0, 0, 0, 0};

    // Number of non-zero weights (at least 1).
    int size() const { int n = 1; while(n < 4 && weights[n]) n++; return n; }
};

// The 8 bytes of a vertex's GPU blend data: four weight bytes summing to 255
// and four bone indices (2 x slot, each transform taking two vec4 uniforms).
void packblendweights(const blendcombo &c, uchar out[8]);

namespace skelmodel { struct skelmeshgroup; struct skelpart; }
struct ragdollskel;

struct skeleton
{
    char *name = nullptr;
    int sharecount = 0;
    growarray<skelmodel::skelmeshgroup *> owners;
    skelbone *bones = nullptr;
    int bonecount = 0, interpcount = 0, skinbonecount = 0, framecount = 0;
    dualquatf *frames = nullptr;   // framecount x bonecount, frame-major
    growarray<skelanimrec> anims;
    growarray<skeltag> tags;
    growarray<hemipair> hemipairs;
    ragdollskel *ragdoll = nullptr;             // the ragdoll description, owned; null for none
    growarray<pitchdep> pitchdeps;              // sorted by bone
    growarray<pitchtargetrec> pitchtargets;     // in definition order
    growarray<pitchcorrectrec> pitchcorrections; // sorted by bone
    bool gpuskinning = false;
    growarray<posecacheentry> posecache;

    skeleton() {}
    skeleton(const skeleton &) = delete;
    skeleton &operator=(const skeleton &) = delete;
    ~skeleton();

    // Gives the skeleton n default bones (any old ones are freed).
    void setbones(int n);
    // Appends n frames (identity transforms) and returns the first.
    int addframes(int n);
    dualquatf &frame(int f, int b) { return frames[f * bonecount + b]; }

    int findbone(const char *name) const;
    int findtag(const char *name) const;
    // Appends a tag; an existing name is redefined only while `testtags` is
    // set (true), else nothing changes (false).
    bool addtag(const char *name, int bone, const mat3x4f &m);
    // With allowsuffix also finds "name:anything".
    skelanimrec *findskelanim(const char *name, bool allowsuffix) const;
    skelanimrec *addskelanim(const char *name);

    // Child links from the parents; children end in descending index order.
    void linkchildren();
    // Sets the bone and all its descendants in mask to value.
    void expandbonemask(uchar *mask, int bone, uchar value) const;
    // Interpolation slots and blend groups from the owners' combinations,
    // then the hemisphere pairs.
    void remapbones();
    void calcantipodes();

    int findpitchtarget(int bone) const;
    int findpitchcorrect(int bone) const;
    void addpitchtarget(int bone, int frame, float min, float max);
    // Kept sorted by bone.
    void addpitchcorrect(int bone, int target, float scale, float min, float max);
    // Pitch dependencies from the targets; links targets and corrections.
    void initpitchdeps();
    // Signed angle in degrees about a between v turned by r1 and by r2.
    static float pitchdeviation(const vec3f &a, const vec3f &v, const dualquatf &r1, const dualquatf &r2);

    // Whether GPU skinning fits the uniform budget.
    bool usegpuskel() const;
    // A filled cache entry for the animation states of the part p (its
    // animation part count and part mask).
    posecacheentry &findposecache(const partanimstate *as, const animmodel::part *p, float pitch, const vec3f &axis,
                                  const vec3f &forward, ragdolldata *rd = nullptr);
    // Interpolates entry e for states as[0..numparts).
    void interpbones(posecacheentry &e, int numparts, const uchar *partmask, float pitch, const vec3f &axis,
                     const vec3f &forward);
    // A new ragdoll's vertices (in world space, under the current model
    // matrix), animated joints and relative joints from pose e of part p.
    void seedragdoll(ragdolldata &d, const posecacheentry &e, const animmodel::part *p) const;
    // Pose e from ragdoll d: joint bones from their triangles, the other
    // slotted bones following their joints.
    void ragdollbones(posecacheentry &e, const ragdolldata &d, const animmodel::part *p) const;
    // Recomputes the matrices of the part's links from the pose (or the bind
    // pose without one).
    void calctags(animmodel::part *p, const posecacheentry *e) const;
    // Empties the pose cache; with full also cleans every owner group.
    void cleanup(bool full = true);

private:
    void adddepchain(int bone, int frame);
    int finddep(int bone) const;
    void calcpitchcorrects(float pitch, const vec3f &axis, const vec3f &forward);
    dualquatf blendbone(int bone, const partanimstate *as, const uchar *partmask) const;
};

// Both keys describe the same pose.
bool sameposekey(const posekey &a, const posekey &b, int numparts);
// Stamps e with the next pose version; after the counter runs out it starts
// again at 0 and every shader forgets the bone data it holds.
void bumpposeversion(int &version);
extern int posecacheversion;

namespace skelmodel
{
    struct skelvert
    {
        vec3f pos, norm;
        vec2f tc;
        int blend = 0;       // index of its combination in the group
        int interpslot = 0;  // the slot that skins it on the processor
    };

    struct skelmesh : animmodel::mesh
    {
        skelvert *verts = nullptr;
        quatf *tangents = nullptr;   // tangent frames, made when first needed
        meshtri *tris = nullptr;
        int numverts = 0, numtris = 0;
        int maxweights = 0;
        int voffset = 0, eoffset = 0, elen = 0;
        ushort minvert = 0, maxvert = 0;

        ~skelmesh() override;
        void calcbb(vec3f &bbmin, vec3f &bbmax, const mat3x4f &m) const override;
        int vertexcount() const override { return numverts; }
        int trianglecount() const override { return numtris; }
        void genbih(bihmesh &m) const override;
        // Skinned on the card: the variant for the weights the mesh needs
        // (row 0, or row 1 in the glare pass); otherwise as any mesh.
        void useshader(shaderprogram *s) override;

        // Skins every vertex with the pose (slots below skinbonecount) or the
        // blended transforms: position at byte 0, normal at byte 20 of each
        // `stride`-byte record in out (texture coordinates are left alone).
        void interpverts(const skeleton &skel, const dualquatf *pose, const dualquatf *blended, bool tangents, uchar *out,
                         int stride) const;
    };

    struct blendtransformentry : posekey
    {
        dualquatf *transforms = nullptr;
        int version = -1;
        int owner = -1;
    };

    struct skinbufferentry : posekey
    {
        uint vertexbuffer = 0;
        int owner = -1;
    };

    enum { maxblendcache = 16 };

    // What one draw of an animated group uses.
    struct skindraw
    {
        posecacheentry *pose;
        skinbufferentry *buffer;
        blendtransformentry *blend;  // null without blended slots
    };

    struct skelmeshgroup : animmodel::meshgroup
    {
        skeleton *skel = nullptr;
        growarray<blendcombo> blendcombos;
        int blendcounts[4] = {0, 0, 0, 0};
        blendtransformentry blendtransforms[maxblendcache];
        skinbufferentry skinbuffers[maxblendcache];  // 0 alone for static or GPU-skinned groups
        uint indexbuffer = 0;
        bool hastangents = false;
        int vertexcount = 0, vertexstride = 0;
        int blendslotcount = 0, weightsused = 0;
        uchar *stagingvertices = nullptr;
        growarray<std::pair<uint, int>> uniformlocs;  // program -> location of the blend part of the bone array

        ~skelmeshgroup() override;

        // Takes the skeleton of that name (made on first use) or, without a
        // name, a private one.
        void shareskeleton(const char *name);
        // Index of an equal combination (its uses grow) or of the appended one.
        int addblendcombo(const blendcombo &c);
        // Combinations with more weights first; vertices renumbered.
        void sortblendcombos();
        // Chooses the weights per vertex and the combinations that get a
        // blended transform of their own: for GPU skinning within the uniform
        // budget, else (processor skinning) every multi-bone combination.
        void layoutblendslots(bool gpu);
        // Blends the multi-bone combinations of pose e into b.
        void blendbones(const posecacheentry &e, blendtransformentry &b) const;
        // The blend cache entry for pose index n of the skeleton: the one it
        // owns when its key still matches, else the first free one (owner < 0
        // or unused this frame), else the last.
        blendtransformentry &findblendentry(const posecacheentry &e, int n);

        // Builds the index buffer and the entry's vertex buffer for the
        // current skinning choice and layout.
        void genvbo(bool tangents, skinbufferentry &e);
        void bindvbo(const partanimstate *as, const skinbufferentry &e, const posecacheentry *pose) const;
        skinbufferentry &findskinbuffer(const posecacheentry &e, int n);
        // The pose of the states, its vertex buffer (skinned on the processor
        // when that is the choice and the pose changed) and its blend entry.
        skindraw updateskin(const partanimstate *as, float pitch, const vec3f &axis, const vec3f &forward,
                            animmodel::part *p, bool tangents, ragdolldata *rd = nullptr);
        // A ragdoll for d seeded from pose e, moving with d's velocity.
        void startragdoll(const posecacheentry &e, const animmodel::part *p, dynent *d) const;
        void drawmesh(const skelmesh &m) const;
        // The bone array of the bound shader from pose e and blend entry b.
        void uploadbones(const posecacheentry &e, const blendtransformentry *b);
        void render(const partanimstate *as, float pitch, const vec3f &axis, const vec3f &forward, dynent *d,
                    animmodel::part *p) override;
        void preload(animmodel::part *p) override;
        void tagtransform(const animmodel::part *p, int tag, const mat3x4f &m, mat3x4f &out) const override;

        const void *animkey() const override { return skel; }
        int numframes() const override { return skel && skel->framecount > 0 ? skel->framecount : 1; }
        int lookuptag(const char *tag) const override { return skel ? skel->findtag(tag) : -1; }
        void cleanup() override;
        bool hasskeleton() const override { return true; }
        int findbone(const char *name) const override { return skel ? skel->findbone(name) : -1; }
        int findpitchtarget(int bone) const override { return skel ? skel->findpitchtarget(bone) : -1; }
        void addpitchtarget(int bone, int frame, float min, float max) override
        {
            if(skel) skel->addpitchtarget(bone, frame, min, max);
        }
        bool haspitchcorrect(int bone) const override { return skel && skel->findpitchcorrect(bone) >= 0; }
        void addpitchcorrect(int bone, int target, float scale, float min, float max) override
        {
            if(skel) skel->addpitchcorrect(bone, target, scale, min, max);
        }
        void setbonepitch(int bone, float scale, float offset, float min, float max) override;
        void addtag(const char *name, int bone, const mat3x4f &m) override;
        int numtags() const override { return skel ? skel->tags.length : 0; }
        const char *tagname(int i) const override { return skel && i >= 0 && i < skel->tags.length ? skel->tags[i].name : nullptr; }
        int numbones() const override { return skel ? skel->bonecount : 0; }
    };

    // A finished bone mask: one byte per bone giving its animation part.
    struct skelpartmask
    {
        skelpartmask *next = nullptr;
        int numbones = 0;
        uchar *bones = nullptr;
    };

    struct skelpart : animmodel::part
    {
        skelpartmask *buildingmask = nullptr;
        const uchar *partmask = nullptr;

        using animmodel::part::part;
        ~skelpart() override;

        skeleton *skel() const { return meshes ? static_cast<skelmeshgroup *>(meshes)->skel : nullptr; }
        void initanimparts() override;
        bool addanimpart(const ushort *bones, int count) override;
        void loaded() override;
    };

    // The base of the skeletal formats (md5, smd, iqm): their parts are
    // skeletal parts, and a model attached to one of the same format and
    // skeleton draws with its host's pose.
    struct skeletalmodel : animmodel
    {
        using animmodel::animmodel;
        bool skeletal() const override { return true; }
        // linksharestate for a model of this type whose first part uses this
        // model's skeleton, else linkattag.
        int linktype(const animmodel *m) const override;
        animmodel::part *newpart(int index) override { return new skelpart(this, index); }
    };
}
