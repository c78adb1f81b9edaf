// The model interface: what the rest of the program may ask of a model.
//
// Every model (character, weapon, item, map model) is an object of one of
// the six format classes, all built on `animmodel` (models/animmodel.h). This
// base holds the settings the model commands change, the cached bounding and
// collision boxes and the model's bounding interval hierarchy, and lists the
// virtual operations in their fixed order; the format classes take nearly all
// of them from `animmodel`.
//
// Loaded models live in `modeltable` under the name they were asked for,
// until `clearmodel` or exit. A name is a folder under "packages/models/";
// loading tries the six format loaders in type order. Map-model entities
// name their model by a row of `mapmodels`, which each map's configuration
// rebuilds with `mapmodelreset` and `mmodel`.
//
// Main thread only. Lightmap workers read a model's collision data (`bih`,
// the boxes) while they run; nothing else touches a model from another
// thread, and no model is created while they run.
#pragma once

#include "shared/containers.h"
#include "shared/strings.h"
#include "shared/vec.h"

struct bihtree;
struct dynent;
struct gltexture;
struct modelattach;
struct shaderprogram;

// Model type ids, also the positions of their loaders in the loader table.
enum modeltype
{
    modelmd2 = 0, modelmd3, modelmd5, modelobj, modelsmd, modeliqm, nummodeltypes
};

struct model
{
    char *name;                   // the name it was loaded by (owned); key of the model table
    float spinyaw = 0, spinpitch = 0;      // degrees per second ("mdlspin")
    float yawoffset = 0, pitchoffset = 0;  // added to every instance ("mdlyaw", "mdlpitch")
    bool collide = true;          // takes part in collision ("mdlcollide")
    bool ellipsecollide = false;  // collides as an upright ellipse ("mdlellipsecollide")
    bool shadow = true;           // casts shadows ("mdlshadow")
    bool alphadepth = true;       // alpha-blended skins still write depth ("mdlalphadepth")
    bool depthoffset = false;     // drawn with a depth offset ("mdldepthoffset")
    float scale = 1;              // "mdlscale"; quartered once when loading ends
    vec3f translate;              // "mdltrans"; y negated when the format flips y
    bihtree *bih = nullptr;       // built on demand by setbih; owned
    vec3f bbcenter;               // cached bounding box: centre
    vec3f bbradius{-1, -1, -1};   // and half extents; x below 0: not computed yet
    vec3f bbextend;               // added to the half extents ("mdlextendbb")
    vec3f collidecenter;          // cached collision box: centre
    vec3f collideradius{-1, -1, -1};  // and half extents; x below 0: not computed yet
    float rejectradius = -1;      // length of collideradius
    float eyeheight = 0.9f;       // eye height as a fraction of the height ("mdlbb")
    float collidexyradius = 0;    // x and y half extent override; 0 takes the box's ("mdlbb")
    float collideheight = 0;      // height override; 0 takes the box's ("mdlbb")
    int batch = -1;               // this model's batch in the current frame

    // Copies the name (null stays null).
    explicit model(const char *name);
    model(const model &) = delete;
    model &operator=(const model &) = delete;
    // Frees the name and the hierarchy.
    virtual ~model();

    // The raw bounding box (centre, half extents) before bbextend.
    virtual void calcbb(vec3f &center, vec3f &radius) = 0;
    // One instance; only between startrender and endrender.
    virtual void render(int anim, int basetime, int basetime2, const vec3f &o, float yaw, float pitch, dynent *d,
                        modelattach *a, const vec3f &color, const vec3f &dir, float transparent);
    // Loads the parts and meshes; true on success.
    virtual bool load() = 0;
    // The model type id (modeltype).
    virtual int type() const = 0;
    // Builds the bounding interval hierarchy when missing and returns it.
    virtual bihtree *setbih() { return nullptr; }
    virtual bool envmapped() const { return false; }
    virtual bool skeletal() const { return false; }

    // Skin settings of the model commands.
    virtual void setshader(shaderprogram *shader) { (void)shader; }
    virtual void setenvmap(float envmapmin, float envmapmax, gltexture *envmap) { (void)envmapmin; (void)envmapmax; (void)envmap; }
    virtual void setspec(float spec) { (void)spec; }
    virtual void setambient(float ambient) { (void)ambient; }
    virtual void setglow(float glow, float delta, float pulse) { (void)glow; (void)delta; (void)pulse; }
    virtual void setglare(float specglare, float glowglare) { (void)specglare; (void)glowglare; }
    virtual void setalphatest(float alphatest) { (void)alphatest; }
    virtual void setalphablend(bool blend) { (void)blend; }
    virtual void setfullbright(float fullbright) { (void)fullbright; }
    virtual void setcullface(bool cullface) { (void)cullface; }

    // Builds the hierarchy ahead of use (before lightmap workers start).
    virtual void preloadbih() { if(!bih) setbih(); }
    // Resolves the skins' shaders ahead of first use.
    virtual void preloadshaders(bool force = false) { (void)force; }
    // Builds the meshes' GL buffers ahead of first use.
    virtual void preloadmeshes() {}
    // Releases GL objects; the model stays loaded and rebuilds them on use.
    virtual void cleanup() {}
    // GL state shared by a run of instances, and its undoing.
    virtual void startrender() {}
    virtual void endrender() {}

    // The bounding box (centre, half extents), computed once with calcbb;
    // bbextend is added to the half extents.
    void boundbox(vec3f &center, vec3f &radius);
    // The collision box from the bounding box and the "mdlbb" overrides,
    // computed once; returns its radius (the length of the half extents).
    // Physics collides map models with it.
    float collisionbounds(vec3f &center, vec3f &radius);
};

// One model drawn with another: at a tag of the host, alongside it, or
// sharing its animation state (the host's linktype decides). An attachment
// list ends with an element whose tag is null.
struct modelattach
{
    const char *tag = nullptr;   // the host's tag to attach at
    const char *name = nullptr;  // the attached model's name; null: only report the tag's position
    int anim = -1, basetime = 0; // the attached model's anim word and base time
    vec3f *pos = nullptr;        // receives the tag's world position when drawn
    model *m = nullptr;          // the attached model, resolved from name before drawing
};

// ---------------------------------------------------------------------------
// The model table and loading (models/modeltable.cpp)

// One loaded model under its own name.
struct modeltableentry
{
    const char *key = nullptr;  // the model's name
    model *m = nullptr;
};
// Every loaded model by name (1024 buckets); owns the models.
extern chainedhash<modeltableentry> modeltable;

// The loaders, by model type: each makes a new, empty model of its type
// under a name and reads nothing. A slot without a loader is skipped.
typedef model *(*modelloader)(const char *name);
extern modelloader modelloaders[nummodeltypes];
// Fills a loader slot; for the start-up routines of the formats.
bool addmodelloader(int type, modelloader loader);

// The model whose load is running, else null; model commands act on it.
extern model *loadingmodel;

// A model by name or, when name is null, by map-model row; loaded on first
// use by trying the loaders in type order. Null, with nothing printed, for an
// empty or unsafe name, a name no loader can read, while another model loads
// or while lightmap workers run. msg: show the loading screen.
model *loadmodel(const char *name, int index = -1, bool msg = false);
// The table slot of a loaded model, null when it is not loaded; loads nothing.
model **findloadedmodel(const char *name);
// Queues a name for flushpreloadedmodels unless it is empty, loaded or
// already queued.
void preloadmodel(const char *name);
// Empties the queue without loading anything.
void clearmodelpreloads();
// Loads every queued name, warning of those that fail, and empties the queue.
void flushpreloadedmodels();
// Loads the models of the map-model entities; with bih their collision
// hierarchies too (before lightmap workers start).
void preloadmapmodels(bool msg = false, bool bih = false);
// GL reset: the GL objects of every model (the models stay loaded).
void cleanupmodels();
// Exit: deletes every model and mesh group.
void clearmodels();
// Resolves every model's skin shaders again (not during start-up).
void refreshmodelshaders();
// Sizes an entity from the named model's collision box; an unknown model
// leaves it unchanged.
void setbbfrommodel(dynent *d, const char *name);
// Adds the top of the named model's bounding box to height.
void modelheight(float &height, const char *name);
// The default skin and masks of a model folder, searched in the folder and
// then its parent; both stay notexture when nothing is found.
void loadskin(const char *dir, const char *altdir, gltexture *&skin, gltexture *&masks);

// Textures of models load through this hook: loadtexture in the game; the
// model inspector and the tests answer records without GL objects.
extern gltexture *(*modeltextureloader)(const char *name, int clamp, bool msg);

// Environment maps and normal maps on models.
extern int envmapmodels, bumpmodels;

// ---------------------------------------------------------------------------
// The map-model table (models/mapmodels.cpp)

// One row of the map's model table; `attr2` of a map-model entity indexes
// it, and each map's configuration rebuilds it.
struct mapmodelentry
{
    fixedstring name;
    model *m;      // null until loadmodel first resolves the row
};
extern growarray<mapmodelentry> mapmodels;

// The row of an index, null outside the table.
const mapmodelentry *getmminfo(int index);
