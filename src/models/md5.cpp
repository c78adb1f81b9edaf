// The md5mesh and md5anim readers and the default part.
#include "models/md5.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl/texture.h"
#include "models/modelfile.h"
#include "models/skelread.h"
#include "shared/files.h"
#include "ui/console.h"

namespace {

// Reads md5mesh and md5anim text into a skeleton and skinned meshes. A mesh group first gets its
// skeleton, then parsemesh collects joints, vertices and weights and, once the whole text is read,
// binds the vertices to the bones. Animations come after the mesh, because parseanim stores every
// frame relative to the bind poses and needs the bone count. Both readers work line by line with
// an ok flag that ends the reading at the first broken rule. Animations are kept in the skeleton
// by name, so asking for one again finds the existing record.
struct md5joint
{
    vec3f pos;
    quatf orient;
};

// pos is in the space of its joint. A weight whose line is absent keeps bias 0 and so adds nothing
// to a vertex.
struct md5weight
{
    int joint = 0;
    float bias = 0;
    vec3f pos;
};

// start and count select a run of consecutive entries in the weights of the same mesh.
struct md5vert
{
    float u = 0, v = 0;
    ushort start = 0, count = 0;
};

// Parent is -1 for a root. The bits of flags tell which of the six pose values are animated, and
// start is the index of the first of them among the components of a frame. The name buffer holds
// the 100 characters the scan allows plus the terminator.
struct md5hierarchy
{
    char name[101];
    int parent, flags, start;
};

// A mesh being read and the records its vertices are built from.
struct md5pending
{
    // Also listed in the group's meshes; this record only points to it.
    skelmodel::skelmesh *mesh;
    std::vector<md5vert> verts;
    std::vector<md5weight> weights;
};

// One animation may not make more bone transforms than this.
enum { md5maxanimtransforms = 4 * 1024 * 1024 };

// The file's handedness to ours: y of positions, x and z of orientations.
bool convertjoint(md5joint &j)
{
    // The w is not tested because it is derived below from the other three. Both readers depend on
    // this check to keep non-finite poses out of the skeleton.
    if(!allfinite(j.pos) || !std::isfinite(j.orient.x) || !std::isfinite(j.orient.y) || !std::isfinite(j.orient.z))
        return false;
    j.pos.y = -j.pos.y;
    j.orient.x = -j.orient.x;
    j.orient.z = -j.orient.z;
    j.orient.w = md5quatw(j.orient.x, j.orient.y, j.orient.z);
    return true;
}

// An upper bound for announced counts: each vertex, triangle or weight takes a line of its own, so
// a larger count cannot be honest and is refused before memory is allocated for it.
size_t countlines(const std::string &text) { return size_t(std::count(text.begin(), text.end(), '\n')) + 1; }

// Stops at the terminator, which is not a space. The cast keeps bytes above 127 from reaching
// isspace as negative values.
const char *skipspace(const char *s)
{
    while(isspace(uchar(*s))) s++;
    return s;
}

// Reads lines up to one whose first character is '}' (or the end).
template<class F> void readblock(const std::string &text, size_t &at, std::string &line, F f)
{
    while(nextmodelline(text, at, line) && line[0] != '}') f(line.c_str());
}

} // namespace

float md5quatw(float x, float y, float z)
{
    // For x = 0.6 and y = z = 0, r is 0.64 and the result -0.8. Rounding can push r slightly below
    // zero for a unit quaternion, and the test then gives 0 instead of a NaN.
    float r = 1 - x * x - y * y - z * z;
    return r < 0 ? 0 : -std::sqrt(r);
}

bool md5::md5meshgroup::parsemesh(const std::string &text, const char *filename, float smooth)
{
    if(!skel) return false;
    const size_t lines = countlines(text);
    std::vector<md5joint> joints;
    std::vector<md5pending> pending;
    std::string line;
    bool ok = true;
    for(size_t at = 0; ok && nextmodelline(text, at, line);)
    {
        const char *s = line.c_str();
        int n;
        if(sscanf(s, " MD5Version %d", &n) == 1) ok = n == 10;
        else if(sscanf(s, " numJoints %d", &n) == 1)
        {
            ok = n >= 1 && n <= md5maxbones;
            // A skeleton that already has bones keeps its count; the joints block must then match
            // that count exactly.
            if(ok && !skel->bonecount) skel->setbones(n);
        }
        else if(sscanf(s, " numMeshes %d", &n) == 1) ok = n >= 1;
        else if(strstr(s, "joints {"))
        {
            // The callback cannot stop readblock, so after a failure it ignores the remaining
            // lines of the block.
            readblock(text, at, line, [&](const char *j) {
                if(!ok) return;
                j = skipspace(j);
                const char *end;
                std::string name;
                if(*j == '"')
                {
                    end = strchr(j + 1, '"');
                    if(!end) return;
                    name.assign(j + 1, minimum(size_t(end - j - 1), size_t(fixedstringsize - 1)));
                    end++;
                }
                else
                {
                    end = j;
                    while(*end && !isspace(uchar(*end))) end++;
                    name.assign(j, minimum(size_t(end - j), size_t(fixedstringsize - 1)));
                }
                md5joint jt;
                int parent;
                // A malformed joint line is skipped here, but the missing joint makes the count
                // comparison after the block fail.
                if(sscanf(end, " %d ( %f %f %f ) ( %f %f %f )", &parent, &jt.pos.x, &jt.pos.y, &jt.pos.z, &jt.orient.x,
                          &jt.orient.y, &jt.orient.z) != 7)
                    return;
                // A joint is numbered by its position in the block, so joint 0 can only have
                // parent -1.
                int i = int(joints.size());
                // Parents come before their children.
                if(!convertjoint(jt) || parent < -1 || parent >= i)
                {
                    ok = false;
                    return;
                }
                // Surplus joints are not written to the skeleton but are still counted, which
                // makes the file fail after the block.
                if(i < skel->bonecount)
                {
                    skelbone &b = skel->bones[i];
                    if(!b.name) b.name = dupstring(name.c_str());
                    b.parent = parent;
                }
                joints.push_back(jt);
            });
            if(ok) ok = int(joints.size()) == skel->bonecount;
        }
        else if(strstr(s, "mesh {"))
        {
            // Joins the group before its lines are read, so that the skin code below can count it
            // and the removal of an empty mesh can simply pop the last entry.
            skelmodel::skelmesh *m = new skelmodel::skelmesh();
            m->group = this;
            meshes.add(m);
            md5pending p{m, {}, {}};
            readblock(text, at, line, [&](const char *l) {
                if(!ok) return;
                int index, count;
                const char *q;
                md5vert v;
                md5weight w;
                meshtri t;
                if((q = strstr(l, "// meshes:")))
                {
                    q = skipspace(strchr(l, ':') + 1);
                    size_t len = strlen(q);
                    while(len && isspace(uchar(q[len - 1]))) len--;
                    deletearray(m->name);
                    m->name = dupstringn(q, len);
                }
                else if(strstr(l, "shader"))
                {
                    // A shader line is used only when its name is quoted and a model with at least
                    // one part is being loaded; otherwise it is passed over without refusing the
                    // file.
                    const char *open = strchr(l, '"'), *close = open ? strchr(open + 1, '"') : nullptr;
                    animmodel *mdl = state().loading;
                    if(!close || !mdl || mdl->parts.empty()) return;
                    std::string tex(open + 1, size_t(close - open - 1));
                    animmodel::part *part = mdl->parts.last();
                    part->initskins(nullptr, nullptr, meshes.length);
                    // Names from the file may not leave the packages tree.
                    if(safemodelpath(tex.c_str()))
                        part->skins.last().tex = modeltextureloader(joindirpath(state().dir, tex.c_str()), 0, false);
                }
                else if(sscanf(l, " numverts %d", &count) == 1)
                {
                    count = maximum(count, 0);
                    // Triangle corners are 16-bit, so vertices beyond 65536 could not be named.
                    ok = size_t(count) <= lines && count <= 65536;
                    if(!ok) return;
                    // Sized together with the mesh's own vertex array, so one index check against
                    // numverts covers both. A repeated count line replaces both arrays.
                    p.verts.assign(size_t(count), md5vert());
                    delete[] m->verts;
                    m->verts = count ? new skelmodel::skelvert[count] : nullptr;
                    m->numverts = count;
                }
                else if(sscanf(l, " numtris %d", &count) == 1)
                {
                    count = maximum(count, 0);
                    ok = size_t(count) <= lines;
                    if(!ok) return;
                    delete[] m->tris;
                    // The parentheses zero the array: a triangle without a line of its own has
                    // corners 0, 0, 0 rather than random ones.
                    m->tris = count ? new meshtri[count]() : nullptr;
                    m->numtris = count;
                }
                else if(sscanf(l, " numweights %d", &count) == 1)
                {
                    count = maximum(count, 0);
                    ok = size_t(count) <= lines;
                    if(ok) p.weights.assign(size_t(count), md5weight());
                }
                else if(sscanf(l, " vert %d ( %f %f ) %hu %hu", &index, &v.u, &v.v, &v.start, &v.count) == 5)
                {
                    // Indices outside the announced count are dropped; when an index is repeated,
                    // the last line wins.
                    if(index >= 0 && index < m->numverts) p.verts[index] = v;
                }
                else if(sscanf(l, " tri %d %hu %hu %hu", &index, &t.vert[0], &t.vert[1], &t.vert[2]) == 4)
                {
                    if(index >= 0 && index < m->numtris) m->tris[index] = t;
                }
                else if(sscanf(l, " weight %d %d %f ( %f %f %f ) ", &index, &w.joint, &w.bias, &w.pos.x, &w.pos.y,
                                &w.pos.z) == 6)
                {
                    if(index < 0 || size_t(index) >= p.weights.size()) return;
                    // Mirrored like the joint positions, so that rotating by a converted joint
                    // gives a converted point.
                    w.pos.y = -w.pos.y;
                    p.weights[index] = w;
                }
            });
            if(!ok) break;
            // An empty mesh is dropped with a message while the rest of the file is still used.
            if(m->numtris <= 0 || m->numverts <= 0)
            {
                coninfo("empty mesh in %s", filename);
                meshes.pop();
                delete m;
            }
            else pending.push_back(std::move(p));
        }
    }
    // Blend combinations name bones: the skeleton must have them.
    if(!ok || !skel->bonecount) return false;

    // Only the first user of a skeleton sets its bind poses. Animation frames already stored are
    // relative to them, so a later mesh sharing the skeleton must not change them.
    if(skel->sharecount <= 1)
    {
        skel->linkchildren();
        for(size_t j = 0; j < joints.size(); j++)
        {
            skelbone &b = skel->bones[j];
            b.bindpose = dualquatf(joints[j].orient, joints[j].pos);
            b.invbindpose = b.bindpose;
            b.invbindpose.invert();
        }
    }
    // Binding waits until all the text is read, since it needs the complete joints and weights
    // whatever the order of the lines.
    for(md5pending &p : pending)
    {
        skelmodel::skelmesh &m = *p.mesh;
        for(int i = 0; i < m.numtris; i++)
            for(int k = 0; k < 3; k++)
                if(m.tris[i].vert[k] >= m.numverts) return false;
        for(int i = 0; i < m.numverts; i++)
        {
            const md5vert &v = p.verts[size_t(i)];
            // Added as size_t, so a 16-bit start and count cannot wrap: 65000 + 1000 is compared
            // as 66000.
            if(size_t(v.start) + v.count > p.weights.size()) return false;
            vec3f pos(0, 0, 0);
            blendcombo c;
            for(int k = 0; k < v.count; k++)
            {
                const md5weight &w = p.weights[size_t(v.start) + k];
                if(w.joint < 0 || size_t(w.joint) >= joints.size() || !std::isfinite(w.bias) || !allfinite(w.pos))
                    return false;
                const md5joint &j = joints[size_t(w.joint)];
                // The bind position is the sum of each joint's view of the vertex, scaled by its
                // bias: x values of 4 and 8 with biases 0.75 and 0.25 give 3 + 2 = 5. Biases of
                // 0.001 or less still count here but do not enter the blend combination.
                pos += (j.orient.rotate(w.pos) + j.pos) * w.bias;
                if(w.bias > 0.001f) addblendweight(c, w.joint, w.bias);
            }
            finishblendweights(c);
            skelmodel::skelvert &sv = m.verts[i];
            sv.pos = pos;
            // Normals are not read from the file; they are built from the triangles once all
            // vertices of the mesh are placed.
            sv.norm = vec3f(0, 0, 0);
            sv.tc = vec2f(v.u, v.v);
            sv.blend = addblendcombo(c);
            m.maxweights = maximum(m.maxweights, c.size());
        }
        if(smooth > 1) buildskelnormals(m.verts, m.numverts, m.tris, m.numtris);
        else smoothskelnormals(m.verts, m.numverts, m.tris, m.numtris, smooth);
    }
    sortblendcombos();
    return true;
}

bool md5::md5meshgroup::loadmesh(const char *filename, float smooth)
{
    std::string text;
    return readmodelfile(filename, text) && parsemesh(text, filename, smooth);
}

skelanimrec *md5::md5meshgroup::parseanim(const std::string &text, const char *name)
{
    if(!skel || !skel->bonecount) return nullptr;
    if(skelanimrec *found = skel->findskelanim(name, false)) return found;
    const int bones = skel->bonecount;
    // Each frame needs a line of its own: no more frames than such lines.
    size_t framelines = 0;
    for(size_t at = 0, end; at < text.size(); at = end + 1)
    {
        end = text.find('\n', at);
        if(end == std::string::npos) end = text.size();
        const char *l = text.c_str() + at;
        while(*l == ' ' || *l == '\t') l++;
        // The space or tab after the word keeps a frameRate line from being counted as a frame.
        if(!strncmp(l, "frame", 5) && (l[5] == ' ' || l[5] == '\t')) framelines++;
    }
    std::vector<md5hierarchy> hierarchy;
    std::vector<md5joint> base;
    std::vector<float> components;
    int numframes = 0;
    skelanimrec *anim = nullptr;
    // Kept so that a failed read can give back the frames it added.
    int oldframecount = skel->framecount;
    bool ok = true;
    std::string line;
    for(size_t at = 0; ok && nextmodelline(text, at, line);)
    {
        const char *s = line.c_str();
        int n;
        if(sscanf(s, " MD5Version %d", &n) == 1) ok = n == 10;
        else if(sscanf(s, " numJoints %d", &n) == 1) ok = n == bones;
        else if(sscanf(s, " numFrames %d", &n) == 1)
        {
            // With 256 bones the transform limit allows 16384 frames. Once the animation exists
            // its frames are allocated, so a later numFrames line is refused rather than changing
            // the count.
            ok = n >= 1 && size_t(n) <= framelines && int64_t(n) * bones <= md5maxanimtransforms && !anim;
            numframes = n;
        }
        else if(sscanf(s, " frameRate %d", &n) == 1) {}
        else if(sscanf(s, " numAnimatedComponents %d", &n) == 1)
        {
            n = maximum(n, 0);
            // A number and its separator take at least two characters, so text of 1000 bytes
            // cannot hold more than 500 components.
            ok = size_t(n) <= text.size() / 2;
            if(ok) components.assign(size_t(n), 0.0f);
        }
        else if(strstr(s, "bounds {")) readblock(text, at, line, [](const char *) {});
        else if(strstr(s, "hierarchy {"))
        {
            readblock(text, at, line, [&](const char *l) {
                md5hierarchy h;
                // Entries are matched to bones by position; the name is read but not compared.
                if(sscanf(l, " %100s %d %d %d", h.name, &h.parent, &h.flags, &h.start) == 4) hierarchy.push_back(h);
            });
        }
        else if(strstr(s, "baseframe {"))
        {
            readblock(text, at, line, [&](const char *l) {
                md5joint j;
                if(sscanf(l, " ( %f %f %f ) ( %f %f %f )", &j.pos.x, &j.pos.y, &j.pos.z, &j.orient.x, &j.orient.y,
                          &j.orient.z) != 6)
                    return;
                if(!convertjoint(j)) ok = false;
                base.push_back(j);
            });
            // A second base frame is not read.
            if(!ok || anim) continue;
            // Every bone needs its base pose and its hierarchy line, parents
            // before children.
            ok = int(base.size()) == bones && int(hierarchy.size()) == bones && numframes >= 1;
            // This runs when the base frame block ends, so numFrames and the hierarchy must come
            // earlier in the file.
            for(int j = 0; ok && j < bones; j++) ok = hierarchy[j].parent >= -1 && hierarchy[j].parent < j;
            if(!ok) break;
            // Frames and the record are added only after all checks on the base frame have passed,
            // which leaves the skeleton unchanged when one fails.
            int first = skel->addframes(numframes);
            anim = skel->addskelanim(name);
            anim->frame = first;
            anim->range = numframes;
        }
        else if(sscanf(s, " frame %d", &n) == 1)
        {
            size_t filled = 0;
            readblock(text, at, line, [&](const char *l) {
                // Numbers continue across the lines of the block until the components are full.
                // The array is not cleared between frames, so a frame with too few numbers keeps
                // the rest from the block read before it.
                for(char *end; filled < components.size(); l = end)
                {
                    float f = strtof(l, &end);
                    if(end == l) break;
                    components[filled++] = std::isfinite(f) ? f : 0;
                }
            });
            // Frames outside the animation, or before its base frame, are not kept.
            if(!anim || n < 0 || n >= numframes) continue;
            const growarray<skeladjust> &adjust = state().adjustments;
            const int numcomponents = int(components.size());
            for(int j = 0; j < bones; j++)
            {
                const md5hierarchy &h = hierarchy[j];
                // Each bone starts from its base pose, and only the values picked by flags are
                // replaced.
                md5joint jt = base[j];
                if(h.start >= 0 && h.start < numcomponents && h.flags)
                {
                    int c = h.start;
                    // Moves on even past the end of the components, where the base value stays.
                    // With start 12 and flags 37 (1 + 4 + 32), components 12, 13 and 14 go to
                    // position x, position z and orientation z. The negated ones are those
                    // convertjoint flips in the base pose.
                    auto take = [&](float &dst, bool negate) {
                        if(c < numcomponents) dst = negate ? -components[c] : components[c];
                        c++;
                    };
                    if(h.flags & 1) take(jt.pos.x, false);
                    if(h.flags & 2) take(jt.pos.y, true);
                    if(h.flags & 4) take(jt.pos.z, false);
                    if(h.flags & 8) take(jt.orient.x, true);
                    if(h.flags & 16) take(jt.orient.y, false);
                    if(h.flags & 32) take(jt.orient.z, true);
                    // Any of x, y and z may have changed, so the w taken from the base frame no
                    // longer fits.
                    jt.orient.w = md5quatw(jt.orient.x, jt.orient.y, jt.orient.z);
                }
                dualquatf dq(jt.orient, jt.pos);
                // Applied to the pose relative to the parent, before the bind poses are mixed in.
                // The list may be shorter than the skeleton.
                if(j < adjust.length) applyskeladjust(adjust[j], dq);
                // Undoes the bone's own bind pose, then the next step places the result in the
                // parent's bind pose. A root bone posed exactly as in the bind pose therefore
                // yields the identity. The parent's animated pose is not included here.
                dq.mul(dq, skel->bones[j].invbindpose);
                if(h.parent >= 0) dq.mul(skel->bones[h.parent].bindpose, dq);
                // A quaternion and its negation are the same rotation, but blending opposite signs
                // would cancel them out. Each bone is kept on the side of frame 0; both halves are
                // negated, since flipping one alone would change the transform.
                if(dq.real.dot(skel->frame(0, j).real) < 0)
                {
                    dq.real = -dq.real;
                    dq.dual = -dq.dual;
                }
                skel->frame(anim->frame + n, j) = dq;
            }
        }
    }
    if(!ok && anim)
    {
        // Forget the half-read animation; its frames are never named.
        deletearray(skel->anims.last().name);
        // The last entry is the one this call added, as nothing else here adds animations.
        skel->anims.pop();
        skel->framecount = oldframecount;
        anim = nullptr;
    }
    return anim;
}

skelanimrec *md5::md5meshgroup::loadanimfile(const char *filename)
{
    if(!skel || !skel->bonecount) return nullptr;
    // Looked up before the file is opened, which saves reading it again; parseanim repeats the
    // lookup because it can also be called directly with text.
    if(skelanimrec *found = skel->findskelanim(filename, false)) return found;
    std::string text;
    if(!readmodelfile(filename, text)) return nullptr;
    return parseanim(text, filename);
}

bool md5::md5meshgroup::loadanim(const char *path, int &frame, int &numframes)
{
    // The two outputs are written only on success.
    skelanimrec *a = loadanimfile(path);
    if(!a) return false;
    frame = a->frame;
    numframes = a->range;
    return true;
}

animmodel::meshgroup *md5::newmeshes(const char *filename, const meshloadargs &args)
{
    md5meshgroup *g = new md5meshgroup();
    // Must come before loadmesh, since parsemesh refuses a group without a skeleton.
    g->shareskeleton(args.skeleton);
    g->name = dupstring(filename);
    if(!g->loadmesh(filename, args.smooth))
    {
        delete g;
        return nullptr;
    }
    return g;
}

bool md5::loaddefaultparts()
{
    meshloadargs args;
    // Any value above 1 makes parsemesh build the normals without the smoothing threshold.
    args.smooth = 2;
    part *p = loaddefaultpart("md5mesh", args);
    if(!p) return false;
    // The animation of the same name beside the mesh, when there is one.
    const char *base = name;
    // Finds the last path component: for the name "a/ogre" base becomes "ogre", and the path is
    // packages/models/a/ogre/ogre.md5anim.
    for(const char *s = name; *s; s++)
        if(*s == '/' || *s == '\\') base = s + 1;
    fixedstring path;
    formatfixed(path, "packages/models/%s/%s.md5anim", name, base);
    normalizepath(path);
    int frame, numframes;
    // The result is ignored on purpose: a model without this animation still loads. The two
    // outputs may then be unset and are not read.
    p->meshes->loadanim(path, frame, numframes);
    return true;
}

static model *newmd5model(const char *name) { return new md5(name); }
// Registers the loader during static initialisation, so md5 models become available without an
// explicit call.
static bool md5registered = addmodelloader(modelmd5, newmd5model);
