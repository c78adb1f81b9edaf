// The per-type configuration commands of model scripts and the loading
// state they act on.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gl/envmaps.h"
#include "gl/gl.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "models/modelfile.h"
#include "models/modelloader.h"
#include "script/script.h"
#include "shared/files.h"
#include "shell/fatal.h"
#include "ui/console.h"

// Model scripts are turned into models here: runmodelconfig runs a type's script, whose commands
// reach the model under construction through the slot of modelloaders_state for their type. A load
// command appends a part to the slot's loading model, and the skin, pitch, animation and bone
// commands then act on the part added last, so the order of lines in a script matters. File names
// in those commands are resolved against the slot's dir. The commands are templates over the type
// number, instantiated and registered once per type during static initialisation.
modelloaderstate modelloaders_state[nummodeltypes];
const char *const modeltypewords[nummodeltypes] = {"md2", "md3", "md5", "obj", "smd", "iqm"};

// The slot's dir is set before the script runs because the commands in it join their file names to
// dir; it stays set after the return. For the name "ogro" and the type word "md5" the script is
// packages/models/ogro/md5.cfg. The result is what runscriptfile reports.
bool runmodelconfig(int type, const char *name)
{
    modelloaderstate &st = modelloaders_state[type];
    formatfixed(st.dir, "packages/models/%s", name);
    fixedstring path;
    formatfixed(path, "packages/models/%s/%s.cfg", name, modeltypewords[type]);
    // A model script defines nothing persistent; the caller's bit comes back.
    int oldflags = identflags;
    identflags &= ~identpersist;
    bool ok = runscriptfile(path, false);
    // Only the persist bit is taken from the saved flags; every other bit keeps the value it has
    // after the run, so restoring oldflags whole would not be the same.
    identflags = (identflags & ~identpersist) | (oldflags & identpersist);
    return ok;
}

// Trims an animation of numframes frames beginning at frame. A positive startoffset skips frames
// from the front, a negative one keeps that many from the end. A positive endoffset caps the
// length, a negative one drops frames from the end. With frame 100, numframes 20, startoffset 5
// and endoffset -3, start is 105 and range goes 15, then 12; startoffset -8 with endoffset 0 gives
// start 112, range 8. numframes must be at least 1, which loadanimfile checks for cmdskelanim.
void skelanimrange(int frame, int numframes, int startoffset, int endoffset, int &start, int &range)
{
    start = frame;
    // Stopping at numframes - 1 leaves at least the last frame: an offset of 50 into 20 frames
    // from 100 gives start 119, range 1.
    if(startoffset > 0) start += minimum(startoffset, numframes - 1);
    else if(startoffset < 0) start += maximum(numframes + startoffset, 0);
    range = numframes - (start - frame);
    // The cap counts from the trimmed start, not from the file's first frame: start 105 with
    // endoffset 10 plays 105 to 114.
    if(endoffset > 0) range = minimum(range, endoffset);
    else if(endoffset < 0) range = maximum(range + endoffset, 1);
}

// Loads the mesh file named after the model's own folder: "monster/ogro" with ext "md5mesh" reads
// packages/models/monster/ogro/ogro.md5mesh. The part is added before the file is read, so on a
// null return it is still in the model's part list, without meshes.
animmodel::part *adddefaultpart(animmodel &m, const char *ext, const meshloadargs &args)
{
    animmodel::part &p = m.addpart();
    p.pitchscale = p.pitchoffset = p.pitchmin = p.pitchmax = 0;
    const char *base = m.name;
    // Leaves base just after the last separator of either kind; a name with no separator is used
    // whole.
    for(const char *c = m.name; *c; c++)
        if(*c == '/' || *c == '\\') base = c + 1;
    fixedstring path;
    formatfixed(path, "packages/models/%s/%s.%s", m.name, base, ext);
    normalizepath(path);
    p.meshes = loadsharedmeshes(&m, path, args);
    if(!p.meshes) return nullptr;
    p.initanimparts();
    // Skins start out with the placeholder texture, for skin commands to replace later.
    p.initskins(notexture, notexture, 0);
    return &p;
}

// Looks for tris.<ext> in the model's own folder first and then in the parent's, so that variants
// of a model can share one mesh file. The skin is looked up only once meshes are found; on false,
// p has neither meshes nor new skins.
bool loadtrispart(animmodel &m, animmodel::part &p, const char *ext, const meshloadargs &args)
{
    fixedstring parent;
    copybounded(parent, dirpart(m.name));
    fixedstring path, first;
    formatfixed(path, "packages/models/%s/tris.%s", m.name, ext);
    normalizepath(path);
    // path is overwritten if the parent's folder is tried, so the model's own path is kept for the
    // message about the skin.
    copybounded(first, path);
    p.meshes = loadsharedmeshes(&m, path, args);
    if(!p.meshes)
    {
        formatfixed(path, "packages/models/%s/tris.%s", parent, ext);
        normalizepath(path);
        p.meshes = loadsharedmeshes(&m, path, args);
        if(!p.meshes) return false;
    }
    gltexture *skin, *masks;
    loadskin(m.name, parent, skin, masks);
    p.initskins(skin, masks, 0);
    // A missing skin is only reported; the part still counts as loaded and keeps the placeholder.
    if(skin == notexture) coninfo("could not load model skin for %s", first);
    return true;
}

namespace {

template<int T> modelloaderstate &st() { return modelloaders_state[T]; }

// The model being loaded by type T with at least one part; messages and
// null otherwise.
template<int T> animmodel::part *lastpart(const char *prefix = "")
{
    // A model with no parts yet is treated like no model at all, so a command that describes a
    // part must come after the load that adds it.
    animmodel *m = st<T>().loading;
    if(!m || m->parts.empty())
    {
        coninfo("%snot loading an %s", prefix, modeltypewords[T]);
        return nullptr;
    }
    return m->parts.last();
}

// Unlike lastpart, this accepts a model that has no parts yet, which loadpart needs to add the
// first one.
template<int T> animmodel *loadingmodelof()
{
    if(!st<T>().loading) coninfo("not loading an %s", modeltypewords[T]);
    return st<T>().loading;
}

// Runs f on the skin (and mesh) of every mesh of the last part that the
// mesh argument selects: "*" every mesh, else the mesh of that name.
template<int T, class F> void forselectedskins(const char *meshname, F f)
{
    animmodel::part *p = lastpart<T>();
    if(!p || !p->meshes) return;
    growarray<animmodel::mesh *> &meshes = p->meshes->meshes;
    bool all = !strcmp(meshname, "*");
    // Skins and meshes are paired by index, and the loop stops at the shorter list. A mesh without
    // a name is reached only by "*". Meshes sharing a name are all changed, and a name that
    // matches nothing passes without a message.
    for(int i = 0; i < meshes.length && i < p->skins.length; i++)
        if(all || (meshes[i]->name && !strcmp(meshes[i]->name, meshname))) f(p->skins[i], *meshes[i]);
}

gltexture *loadfiletexture(const char *dir, const char *file)
{
    return modeltextureloader(joindirpath(dir, file), 0, false);
}

// Zero selects the default, so a script must pass a negative number to get none: 50 gives 0.5, -1
// gives 0, and 0 gives def, which is 1 for spec, 0.3 for ambient and 3 for glow.
float percent(int p, float def) { return p >= 1 ? p * 0.01f : p < 0 ? 0 : def; }

// Pitch limits: given ones, or a full turn either way scaled about the offset.
void pitchlimits(float scale, float offset, float &min, float &max)
{
    // Limits are derived only when both are 0; a single 0 is taken as a real limit. Scale 0.5 with
    // offset 10 gives -170 to 190. The absolute value keeps min below max for a negative scale.
    if(min == 0 && max == 0)
    {
        min = offset - std::fabs(scale) * 360;
        max = offset + std::fabs(scale) * 360;
    }
}

void setpartpitch(animmodel::part *p, float scale, float offset, float min, float max)
{
    pitchlimits(scale, offset, min, max);
    p->pitchscale = scale;
    p->pitchoffset = offset;
    p->pitchmin = min;
    p->pitchmax = max;
}

// The file argument joined to the type's folder and normalised; false for
// a path leaving the packages tree.
template<int T> bool filepath(const char *file, fixedstring path)
{
    // The path is filled in even when the answer is false, because loadpart and loadanimfile print
    // it in their messages.
    formatfixed(path, "%s/%s", st<T>().dir, file);
    normalizepath(path);
    return safemodelpath(file);
}

// Changes the folder for the commands that follow; textures and files already loaded are
// unaffected. A refused folder leaves the previous one in force.
template<int T> void cmddir(const char *folder)
{
    if(!loadingmodelof<T>()) return;
    if(!safemodelpath(folder))
    {
        coninfo("could not use model folder %s", folder);
        return;
    }
    formatfixed(st<T>().dir, "packages/models/%s", folder);
}

template<int T> void cmdskin(const char *mesh, const char *tex, const char *masks, float *envmapmax, float *envmapmin)
{
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) {
        s.tex = loadfiletexture(st<T>().dir, tex);
        // With an empty masks name the skin keeps its current masks and its environment map range;
        // the two envmap numbers are then ignored.
        if(masks[0])
        {
            s.masks = loadfiletexture(st<T>().dir, masks);
            s.envmapmax = *envmapmax;
            s.envmapmin = *envmapmin;
        }
    });
}

template<int T> void cmdspec(const char *mesh, int *p)
{
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) { s.spec = percent(*p, 1); });
}

template<int T> void cmdambient(const char *mesh, int *p)
{
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) { s.ambient = percent(*p, 0.3f); });
}

template<int T> void cmdglow(const char *mesh, int *p, int *q, float *r)
{
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) {
        float g = percent(*p, 3);
        s.glow = g;
        // The delta is the second level minus the first, so that glow plus glowdelta gives the
        // second. Arguments 50, 150 and 500 give glow 0.5, glowdelta 1 and glowpulse 0.5.
        s.glowdelta = *q * 0.01f - g;
        s.glowpulse = *r > 0 ? *r * 0.001f : 0;
    });
}

template<int T> void cmdglare(const char *mesh, float *spec, float *glow)
{
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) { s.specglare = *spec; s.glowglare = *glow; });
}

template<int T> void cmdalphatest(const char *mesh, float *t)
{
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) { s.alphatest = clampvalue(*t, 0.0f, 1.0f); });
}

template<int T> void cmdalphablend(const char *mesh, int *f)
{
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) { s.alphablend = *f != 0; });
}

template<int T> void cmdcullface(const char *mesh, int *f)
{
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) { s.cullface = *f != 0; });
}

template<int T> void cmdenvmap(const char *mesh, const char *name)
{
    // Looked up once, ahead of the selection, so all chosen skins share one texture; the lookup
    // happens even if no mesh matches.
    gltexture *t = loadenvmap(name, true, false);
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) { s.envmap = t; });
}

template<int T> void cmdbumpmap(const char *mesh, const char *name)
{
    gltexture *t = loadfiletexture(st<T>().dir, name);
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) { s.normalmap = t; });
}

template<int T> void cmdfullbright(const char *mesh, float *v)
{
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) { s.fullbright = *v; });
}

template<int T> void cmdshader(const char *mesh, const char *name)
{
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) { s.shader = lookupshader(name); });
}

template<int T> void cmdscroll(const char *mesh, float *u, float *v)
{
    forselectedskins<T>(mesh, [&](modelskin &s, animmodel::mesh &) { s.scrollu = *u; s.scrollv = *v; });
}

template<int T> void cmdnoclip(const char *mesh, int *f)
{
    // The flag is stored on the mesh itself and not on the part's skin, so anything else using the
    // same mesh object sees it too.
    forselectedskins<T>(mesh, [&](modelskin &, animmodel::mesh &m) { m.noclip = *f != 0; });
}

template<int T> void cmdlink(int *parent, int *child, const char *tag, float *x, float *y, float *z)
{
    animmodel *m = loadingmodelof<T>();
    if(!m) return;
    // Parts are numbered from 0 in the order they were added, so both loads must come before the
    // link.
    if(!m->parts.inrange(*parent) || !m->parts.inrange(*child))
    {
        coninfo("no models loaded to link");
        return;
    }
    if(!m->parts[*parent]->link(m->parts[*child], tag, vec3f(*x, *y, *z)))
        coninfo("could not link model %s", m->name);
}

// A new part with the meshes of a file; skeletal parts name the skeleton
// they share.
template<int T> void loadpart(const char *file, const char *skeleton, float angle, bool skeletal)
{
    animmodel *m = loadingmodelof<T>();
    if(!m) return;
    fixedstring path;
    bool safe = filepath<T>(file, path);
    // Must be read before addpart, after which the list is no longer empty.
    bool first = m->parts.empty();
    animmodel::part &p = m->addpart();
    // The first part of a non-skeletal model keeps the pitch values it was created with; skeletal
    // parts and later parts start at zero until a pitch command sets them.
    if(skeletal || !first) p.pitchscale = p.pitchoffset = p.pitchmin = p.pitchmax = 0;
    meshloadargs args;
    args.skeleton = skeleton && skeleton[0] ? skeleton : nullptr;
    // The smoothing limit is handed on as a cosine: 60 degrees gives 0.5, and anything above 180
    // is treated as 180, giving -1. Without a positive angle it is 2, a value no cosine can reach.
    args.smooth = angle > 0 ? std::cos(clampvalue(angle, 0.0f, 180.0f) * float(M_PI / 180)) : 2;
    p.meshes = safe ? loadsharedmeshes(m, path, args) : nullptr;
    // After a failure the part stays in the list with null meshes. Part numbers used by link
    // therefore do not shift, but commands that work on the last part have to test its meshes
    // first.
    if(!p.meshes)
    {
        coninfo("could not load %s", path);
        return;
    }
    if(skeletal) p.initanimparts();
    p.initskins(notexture, notexture, 0);
}

template<int T> void cmdvertload(const char *file, float *angle) { loadpart<T>(file, nullptr, *angle, false); }

template<int T> void cmdskelload(const char *file, const char *skeleton, float *angle)
{
    loadpart<T>(file, skeleton, *angle, true);
}

template<int T> void cmdvertpitch(float *scale, float *offset, float *min, float *max)
{
    if(animmodel::part *p = lastpart<T>()) setpartpitch(p, *scale, *offset, *min, *max);
}

// With an empty bone name the pitch applies to the part as a whole; otherwise it is stored for
// that one bone in the part's mesh group.
template<int T> void cmdskelpitch(const char *bone, float *scale, float *offset, float *min, float *max)
{
    animmodel::part *p = lastpart<T>();
    if(!p) return;
    if(!bone[0])
    {
        setpartpitch(p, *scale, *offset, *min, *max);
        return;
    }
    int b = p->meshes ? p->meshes->findbone(bone) : -1;
    if(b < 0)
    {
        coninfo("could not find bone %s to pitch", bone);
        return;
    }
    // pitchlimits writes through its references, so copies are passed to leave the script's
    // arguments alone.
    float lo = *min, hi = *max;
    pitchlimits(*scale, *offset, lo, hi);
    p->meshes->setbonepitch(b, *scale, *offset, lo, hi);
}

// One names argument may match several animations; callers set the same frames for each id found.
template<int T> bool findanimids(const char *names, growarray<int> &ids)
{
    matchanims(names, ids);
    if(ids.empty()) coninfo("could not find animation %s", names);
    return !ids.empty();
}

template<int T> void cmdvertanim(const char *names, int *frame, int *range, float *speed, int *priority)
{
    animmodel::part *p = lastpart<T>();
    growarray<int> ids;
    if(!p || !findanimids<T>(names, ids)) return;
    // Frames come straight from the script rather than from a file, and go to animation part 0.
    for(int id : ids) p->setanim(0, id, *frame, *range, *speed, *priority);
}

// An animation file of the last part's mesh group: its frames; false, with
// the message, when it cannot be read.
template<int T> bool loadanimfile(animmodel::part *p, const char *file, const char *prefix, int &frame, int &numframes)
{
    fixedstring path;
    // The order matters: the path is checked before anything is read, and numframes has a value
    // only after loadanim has run. Refusing a count below 1 lets callers use numframes - 1 as the
    // last valid index. p->meshes is used untested here, so callers check it beforehand.
    if(!filepath<T>(file, path) || !p->meshes->loadanim(path, frame, numframes) || numframes <= 0)
    {
        coninfo("%scould not load %s anim file %s", prefix, modeltypewords[T], path);
        return false;
    }
    return true;
}

template<int T> void cmdskelanim(const char *names, const char *file, float *speed, int *priority, int *startoffset, int *endoffset)
{
    animmodel::part *p = lastpart<T>();
    growarray<int> ids;
    if(!p || !findanimids<T>(names, ids) || !p->meshes) return;
    int frame, numframes;
    if(!loadanimfile<T>(p, file, "", frame, numframes)) return;
    int start, range;
    skelanimrange(frame, numframes, *startoffset, *endoffset, start, range);
    // Animations go to the newest animation part, so an anim line placed after an animpart line
    // belongs to that part and one placed before it to the earlier part.
    for(int id : ids) p->setanim(p->numanimparts - 1, id, start, range, *speed, *priority);
}

// Builds a bone mask from a list of bone names, where a leading "!" marks a bone as excluded. One
// unknown bone abandons the whole list, and no animation part is added.
template<int T> void cmdanimpart(const char *list)
{
    animmodel::part *p = lastpart<T>();
    if(!p) return;
    growarray<ushort> bones;
    const char *cur = list, *start, *end;
    while(parselistitem(cur, start, end))
    {
        // The list element is a slice without its own terminator, so it is copied for the name
        // lookup; the copy is released on both the failing and the normal path.
        char *elem = dupstringn(start, size_t(end - start));
        bool exclude = elem[0] == '!';
        int b = p->meshes ? p->meshes->findbone(elem + (exclude ? 1 : 0)) : -1;
        // Bone numbers share 16 bits with the exclusion bit and the end marker.
        if(b < 0 || b >= 0x7fff)
        {
            coninfo("could not find bone %s for anim part mask [%s]", elem, list);
            deletearray(elem);
            return;
        }
        deletearray(elem);
        // Bone 5 is stored as 5 when included and as 0x8005 when excluded. Bone 0x7fff is refused
        // above because, excluded, it would equal the end marker 0xffff.
        bones.add(ushort(b | (exclude ? 0x8000 : 0)));
    }
    // Sorting puts included bones first by number, then excluded ones, whose high bit makes them
    // larger. The marker is added afterwards and exceeds every entry, so the order holds. An empty
    // list gets no marker and is passed with length 0.
    sortrange(bones.buf, bones.buf + bones.length);
    if(!bones.empty()) bones.add(0xffff);
    if(!p->addanimpart(bones.buf, bones.length)) coninfo("too many animation parts");
}

template<int T> void cmdpitchtarget(const char *bone, const char *file, int *offset, float *min, float *max)
{
    animmodel::part *p = lastpart<T>("\f" "r");
    if(!p || !p->meshes) return;
    int frame, numframes;
    if(!loadanimfile<T>(p, file, "\f" "r", frame, numframes)) return;
    int b = p->meshes->findbone(bone);
    if(b < 0)
    {
        coninfo("\f" "rcould not find bone %s to pitch target", bone);
        return;
    }
    // The first target set for a bone stands; a repeated command is passed over without a message.
    if(p->meshes->findpitchtarget(b) >= 0) return;
    // The offset counts from the file's first frame and is held inside the file: with frame 200,
    // 10 frames and offset 15, the target frame is 209.
    p->meshes->addpitchtarget(b, frame + clampvalue(*offset, 0, numframes - 1), *min, *max);
}

template<int T> void cmdpitchcorrect(const char *bone, const char *targetname, float *scale, float *min, float *max)
{
    animmodel::part *p = lastpart<T>("\f" "r");
    if(!p || !p->meshes) return;
    int b = p->meshes->hasskeleton() ? p->meshes->findbone(bone) : -1;
    if(b < 0)
    {
        coninfo("\f" "rcould not find bone %s to pitch correct", bone);
        return;
    }
    if(p->meshes->haspitchcorrect(b)) return;
    // The target is named by its bone but stored as the index findpitchtarget returns, so the
    // pitchtarget line for that bone must come earlier in the script.
    int targetbone = p->meshes->findbone(targetname);
    int target = targetbone >= 0 ? p->meshes->findpitchtarget(targetbone) : -1;
    if(target < 0)
    {
        coninfo("\f" "rcould not find pitch target %s to pitch correct %s", targetname, bone);
        return;
    }
    p->meshes->addpitchcorrect(b, target, *scale, *min, *max);
}

// Cosine and sine of half an angle in degrees; exactly 0 is not evaluated.
void halfangle(float degrees, float &c, float &s)
{
    if(degrees == 0)
    {
        c = 1;
        s = 0;
        return;
    }
    // Dividing by 360 instead of 180 does the halving: 90 degrees gives cos 45 and sin 45, both
    // about 0.7071.
    c = std::cos(degrees * float(M_PI / 360));
    s = std::sin(degrees * float(M_PI / 360));
}

template<int T> void cmdtag(const char *bone, const char *name, float *tx, float *ty, float *tz, float *ax, float *ay, float *az)
{
    animmodel::part *p = lastpart<T>();
    if(!p) return;
    int b = p->meshes ? p->meshes->findbone(bone) : -1;
    if(b < 0)
    {
        coninfo("could not find bone %s for tag %s", bone, name);
        return;
    }
    float c1, s1, c2, s2, c3, s3;
    halfangle(*ax, c1, s1);
    halfangle(*ay, c2, s2);
    halfangle(*az, c3, s3);
    // The product of the three axis rotations, z times y times x, written out with the components
    // in the order x, y, z, w. With az 90 and the others 0 it reduces to (0, 0, 0.7071, 0.7071), a
    // quarter turn about z.
    quatf q(c2 * s1 * c3 - s2 * c1 * s3, s2 * c1 * c3 + c2 * s1 * s3, c2 * c1 * s3 - s2 * s1 * c3, c2 * c1 * c3 + s2 * s1 * s3);
    p->meshes->addtag(name, b, mat3x4f(mat3f(q), vec3f(*tx, *ty, *tz)));
}

template<int T> void cmdadjust(const char *bone, float *yaw, float *pitch, float *roll, float *x, float *y, float *z)
{
    animmodel::part *p = lastpart<T>();
    if(!p || !bone[0]) return;
    int b = p->meshes ? p->meshes->findbone(bone) : -1;
    if(b < 0)
    {
        coninfo("could not find bone %s to adjust", bone);
        return;
    }
    // The list is indexed by bone number, so gaps are padded with default entries: adjusting bone
    // 5 in an empty list leaves six entries. It belongs to the type's slot, not to the part in
    // which the bone was found.
    growarray<skeladjust> &adj = st<T>().adjustments;
    while(adj.length <= b) adj.add(skeladjust());
    // Translations are stored at a quarter of the script's units, so 8 becomes 2. A second adjust
    // of the same bone replaces the first.
    adj[b] = skeladjust{*yaw, *pitch, *roll, vec3f(*x, *y, *z) * 0.25f};
}

// Registers the type word followed by the command word. The identifier
// table keeps the name by pointer, so the names live in static storage.
void addtypecommand(int type, const char *word, commandfun fun, const char *signature)
{
    // The registrations below fill exactly 112 names: 3 for md2, 19 for md3, 18 for obj and 24 for
    // each of the three skeletal types. Adding a command means raising numnames, or startup ends
    // in the fatal error.
    enum { numnames = 112, namesize = 24 };
    static char names[numnames][namesize];
    static int used = 0;
    // The length test uses >= to keep a byte for the terminator, so a full name has at most 23
    // characters.
    if(used >= numnames || strlen(modeltypewords[type]) + strlen(word) >= namesize)
        fatalerror("no room for model command %s%s", modeltypewords[type], word);
    char *name = names[used++];
    copybounded(name, modeltypewords[type], namesize);
    appendbounded(name, word, namesize);
    addcommand(name, fun, signature);
}

// Each signature has one letter per parameter of its command, in order: s for a string, i for an
// int pointer, f for a float pointer. The two must be changed together, as with cmdskin, whose
// three strings and two floats make "sssff".
template<int T> void registermodelcommands()
{
    addtypecommand(T, "dir", commandthunk(cmddir<T>), "s");
    addtypecommand(T, "skin", commandthunk(cmdskin<T>), "sssff");
    addtypecommand(T, "spec", commandthunk(cmdspec<T>), "si");
    addtypecommand(T, "ambient", commandthunk(cmdambient<T>), "si");
    addtypecommand(T, "glow", commandthunk(cmdglow<T>), "siif");
    addtypecommand(T, "glare", commandthunk(cmdglare<T>), "sff");
    addtypecommand(T, "alphatest", commandthunk(cmdalphatest<T>), "sf");
    addtypecommand(T, "alphablend", commandthunk(cmdalphablend<T>), "si");
    addtypecommand(T, "cullface", commandthunk(cmdcullface<T>), "si");
    addtypecommand(T, "envmap", commandthunk(cmdenvmap<T>), "ss");
    addtypecommand(T, "bumpmap", commandthunk(cmdbumpmap<T>), "ss");
    addtypecommand(T, "fullbright", commandthunk(cmdfullbright<T>), "sf");
    addtypecommand(T, "shader", commandthunk(cmdshader<T>), "ss");
    addtypecommand(T, "scroll", commandthunk(cmdscroll<T>), "sff");
    addtypecommand(T, "noclip", commandthunk(cmdnoclip<T>), "si");
    addtypecommand(T, "link", commandthunk(cmdlink<T>), "iisfff");
}

template<int T> bool registervertcommands()
{
    // md2 gets only these three commands and returns before the shared set, so its scripts have no
    // load, skin or link.
    if(T == modelmd2)
    {
        addtypecommand(T, "dir", commandthunk(cmddir<T>), "s");
        addtypecommand(T, "pitch", commandthunk(cmdvertpitch<T>), "ffff");
        addtypecommand(T, "anim", commandthunk(cmdvertanim<T>), "siifi");
        return true;
    }
    registermodelcommands<T>();
    addtypecommand(T, "load", commandthunk(cmdvertload<T>), "sf");
    addtypecommand(T, "pitch", commandthunk(cmdvertpitch<T>), "ffff");
    // obj gets no anim command; md3 is the only other type here that takes frame numbers directly.
    if(T == modelmd3) addtypecommand(T, "anim", commandthunk(cmdvertanim<T>), "siifi");
    return true;
}

template<int T> bool registerskelcommands()
{
    // Adds the shared set first, then the commands that need bones or animation files.
    registermodelcommands<T>();
    addtypecommand(T, "load", commandthunk(cmdskelload<T>), "ssf");
    addtypecommand(T, "tag", commandthunk(cmdtag<T>), "ssffffff");
    addtypecommand(T, "pitch", commandthunk(cmdskelpitch<T>), "sffff");
    addtypecommand(T, "pitchtarget", commandthunk(cmdpitchtarget<T>), "ssiff");
    addtypecommand(T, "pitchcorrect", commandthunk(cmdpitchcorrect<T>), "ssfff");
    addtypecommand(T, "anim", commandthunk(cmdskelanim<T>), "ssfiii");
    addtypecommand(T, "animpart", commandthunk(cmdanimpart<T>), "s");
    addtypecommand(T, "adjust", commandthunk(cmdadjust<T>), "sffffff");
    return true;
}

// In type order.
bool md2commands = registervertcommands<modelmd2>();
// These variables exist for their initialisers, which run the registrations before main, in order
// of definition within this file. addcommand must therefore work during static initialisation;
// modeltypewords is ready by then because it is constant data.
bool md3commands = registervertcommands<modelmd3>();
bool md5commands = registerskelcommands<modelmd5>();
bool objcommands = registervertcommands<modelobj>();
bool smdcommands = registerskelcommands<modelsmd>();
bool iqmcommands = registerskelcommands<modeliqm>();

} // namespace
