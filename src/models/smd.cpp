// The SMD reader: mesh files and animation files, and the default part.
#include "models/smd.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "gl/texture.h"
#include "models/modelfile.h"
#include "models/skelread.h"
#include "shared/files.h"
#include "ui/console.h"

namespace {

// One animation may not make more bone transforms than this.
enum { smdmaxanimtransforms = 4 * 1024 * 1024, smdmaxmeshverts = 65536 };

// Keeps these defaults, an empty name and no parent, when a file leaves out its number while using
// a higher one.
struct smdnode
{
    std::string name;
    int parent = -1;
};

const char *skipblank(const char *s)
{
    while(*s == ' ' || *s == '\t') s++;
    return s;
}

// The marks # and ; may follow blanks, while // counts only at the very start of the line.
bool iscomment(const std::string &line)
{
    const char *s = skipblank(line.c_str());
    return !*s || *s == '\n' || *s == '\r' || *s == '#' || *s == ';' || !line.compare(0, 2, "//");
}

// The next line that is not a comment or blank.
bool nextline(const std::string &text, size_t &at, std::string &line)
{
    while(nextmodelline(text, at, line))
        if(!iscomment(line)) return true;
    return false;
}

// Compares a prefix, in exact case and after leading blanks, so whatever follows the word is
// ignored.
bool begins(const std::string &line, const char *word) { return !strncmp(skipblank(line.c_str()), word, strlen(word)); }

void skipsection(const std::string &text, size_t &at, std::string &line)
{
    // Stops with line on the "end" line, or at the end of the text; the caller's next read goes on
    // after it.
    while(nextline(text, at, line) && !begins(line, "end")) {}
}

// The %f of sscanf also accepts "nan" and "inf", and one such value would spread through every
// transform multiplied with it.
float finiteor0(float f) { return std::isfinite(f) ? f : 0; }

// Nodes: index, name (quoted, or up to a blank), parent. Parents come
// before their children.
void readnodes(const std::string &text, size_t &at, std::string &line, std::vector<smdnode> &nodes)
{
    while(nextline(text, at, line) && !begins(line, "end"))
    {
        const char *s = line.c_str();
        int index, used = 0;
        // %n stores how many characters were read but is not counted in the result, so success is
        // 1.
        if(sscanf(s, " %d%n", &index, &used) != 1) continue;
        s = skipblank(s + used);
        const char *end;
        std::string name;
        if(*s == '"')
        {
            end = strchr(s + 1, '"');
            if(!end) continue;
            // The name is cut to what a fixedstring can hold, but end still moves past all of it,
            // so the parent is read from the right place.
            name.assign(s + 1, minimum(size_t(end - s - 1), size_t(fixedstringsize - 1)));
            end++;
        }
        else
        {
            end = s;
            while(*end && !isspace(uchar(*end))) end++;
            name.assign(s, minimum(size_t(end - s), size_t(fixedstringsize - 1)));
        }
        int parent;
        if(sscanf(end, " %d", &parent) != 1) continue;
        // parent < index rules out cycles and keeps every parent inside nodes. A line numbering
        // bone 3 with parent 3 is dropped, and the upper limit bounds the resize below.
        if(index < 0 || index >= smdmaxbones || parent < -1 || parent >= index || name.empty()) continue;
        // Numbers may come in any order, and a repeated number overwrites the earlier line.
        if(int(nodes.size()) <= index) nodes.resize(size_t(index) + 1);
        nodes[size_t(index)].name = name;
        nodes[size_t(index)].parent = parent;
    }
}

// The local transform of a bone line: position and x, y, z angles in
// radians, turned to our handedness.
dualquatf bonelocal(vec3f pos, vec3f rot)
{
    // The y axis is mirrored. A mirror in y keeps the direction of turns about y and reverses
    // those about x and z, hence the signs of the angles in the next line.
    pos = vec3f(finiteor0(pos.x), -finiteor0(pos.y), finiteor0(pos.z));
    rot = vec3f(-finiteor0(rot.x), finiteor0(rot.y), -finiteor0(rot.z));
    // Quaternions hold half angles: a turned rot.x of 1.5708 gives a sine and cosine of 0.7071
    // each.
    quatf qx(std::sin(rot.x / 2), 0, 0, std::cos(rot.x / 2)), qy(0, std::sin(rot.y / 2), 0, std::cos(rot.y / 2)),
        qz(0, 0, std::sin(rot.z / 2), std::cos(rot.z / 2));
    return dualquatf(qz * qy * qx, pos);
}

// A vertex as the welding compares it: every field bit for bit.
struct weldkey
{
    skelmodel::skelvert v;
    // Being bitwise, this keeps 0 and -0 apart, so such vertices are not welded.
    bool operator==(const weldkey &o) const
    {
        return !memcmp(&v.pos, &o.v.pos, sizeof(vec3f)) && !memcmp(&v.norm, &o.v.norm, sizeof(vec3f)) &&
               !memcmp(&v.tc, &o.v.tc, sizeof(vec2f)) && v.blend == o.v.blend;
    }
};
struct weldhash
{
    // Only the position is hashed. Vertices that differ in normal or texture coordinates land in
    // the same bucket and are told apart by operator==.
    size_t operator()(const weldkey &k) const { return modelgeom::positionhash(k.v.pos) & 4095; }
};

// One material's mesh while its triangles are read.
struct smdmaterial
{
    // The group already holds this mesh in its meshes; verts and tris are copied into it when the
    // section ends. The welded map gives a vertex's index in verts.
    skelmodel::skelmesh *mesh;
    std::vector<skelmodel::skelvert> verts;
    std::vector<meshtri> tris;
    std::unordered_map<weldkey, int, weldhash> welded;
};

} // namespace

// Runs through the sections in file order. Triangles and bind poses are checked against the
// skeleton's bones, so nodes must come first unless the shared skeleton already has bones. A false
// result can leave meshes in the group, and newmeshes then deletes the group.
bool smd::smdmeshgroup::parsemesh(const std::string &text)
{
    if(!skel) return false;
    std::string line;
    // There is no step here because the section readers below move at themselves.
    for(size_t at = 0; nextline(text, at, line);)
    {
        int version;
        if(sscanf(line.c_str(), " version %d", &version) == 1)
        {
            if(version != 1) return false;
        }
        else if(begins(line, "nodes"))
        {
            // With bones already present, the bone numbers in this file are taken as numbers in
            // that skeleton.
            if(skel->bonecount)
            {
                skipsection(text, at, line);
                continue;
            }
            std::vector<smdnode> nodes;
            readnodes(text, at, line, nodes);
            if(nodes.empty()) continue;
            skel->setbones(int(nodes.size()));
            for(size_t i = 0; i < nodes.size(); i++)
            {
                skel->bones[i].name = dupstring(nodes[i].name.c_str());
                skel->bones[i].parent = nodes[i].parent;
            }
            skel->linkchildren();
        }
        else if(begins(line, "triangles"))
        {
            // Names map to indices because the vector moves its elements when it grows. The map
            // lasts for one section, so a second triangles section makes new meshes even for the
            // same names.
            std::unordered_map<std::string, size_t> byname;
            std::vector<smdmaterial> materials;
            smdmaterial *cur = nullptr;
            std::string curname;
            bool more = true, overflow = false;
            while(more && !overflow && nextline(text, at, line) && !begins(line, "end"))
            {
                // The material: the first token, up to its first '.'.
                const char *s = skipblank(line.c_str());
                // "skin.tga" and "skin.bmp" both give "skin" and so share a mesh.
                size_t len = strcspn(s, " \t\r\n.");
                std::string name(s, minimum(len, size_t(fixedstringsize - 1)));
                if(!cur || name != curname)
                {
                    auto found = byname.find(name);
                    if(found == byname.end())
                    {
                        skelmodel::skelmesh *m = new skelmodel::skelmesh();
                        m->group = this;
                        m->name = dupstring(name.c_str());
                        meshes.add(m);
                        // The index is taken before the material is added, so materials.size() is
                        // the new element's place.
                        found = byname.emplace(name, materials.size()).first;
                        materials.emplace_back();
                        materials.back().mesh = m;
                    }
                    // Looked up again after every possible growth of materials, which would leave
                    // an older pointer dangling.
                    cur = &materials[found->second];
                    curname = name;
                }
                int corners[3];
                // An unusable triangle still has its three lines read, so that the next line read
                // is a material again.
                bool usable = true;
                for(int k = 0; k < 3; k++)
                {
                    if(!nextline(text, at, line))
                    {
                        more = false;
                        break;
                    }
                    int parent, links = 0, used = -1;
                    vec3f pos, norm;
                    float u, v;
                    // The link count is optional: 9 values are enough, and then links stays 0 and
                    // used -1.
                    int got = sscanf(line.c_str(), " %d %f %f %f %f %f %f %f %f %d%n", &parent, &pos.x, &pos.y, &pos.z,
                                     &norm.x, &norm.y, &norm.z, &u, &v, &links, &used);
                    // A short line ends the reading of triangles, but those already complete are
                    // kept.
                    if(got < 9)
                    {
                        more = false;
                        break;
                    }
                    // A vertex on a bone the skeleton lacks drops its triangle.
                    if(parent < 0 || parent >= skel->bonecount) usable = false;
                    blendcombo c;
                    float parentshare = 0, sum = 0;
                    if(got >= 10 && used >= 0)
                    {
                        const char *l = line.c_str() + used;
                        // The count comes from the file; the loop stops at the first pair that
                        // cannot be read, however large the count is.
                        for(int i = 0; i < links; i++)
                        {
                            int bone, n = 0;
                            float w;
                            if(sscanf(l, " %d %f%n", &bone, &w, &n) != 2 || !std::isfinite(w)) break;
                            l += n;
                            // Weights on bones that are skipped count here too, so their share is
                            // not handed to the parent. With parent 0, 0.5 on bone 1 and 0.3 on a
                            // missing bone, the parent gets 0.2, and dividing by 0.7 gives 0.714
                            // and 0.286.
                            sum += w;
                            if(bone == parent) parentshare += w;
                            else if(w > 0.001f && bone >= 0 && bone < skel->bonecount) addblendweight(c, bone, w);
                        }
                    }
                    // The parent takes what the links leave over, which is everything when there
                    // are none. With parent 2, 0.25 on bone 5 and 0.5 on bone 2, the parent ends
                    // at 0.75.
                    if(sum < 1) parentshare += 1 - sum;
                    if(parentshare > 0.001f && usable) addblendweight(c, parent, parentshare);
                    finishblendweights(c);
                    skelmodel::skelvert sv;
                    sv.pos = vec3f(finiteor0(pos.x), -finiteor0(pos.y), finiteor0(pos.z));
                    sv.norm = vec3f(finiteor0(norm.x), -finiteor0(norm.y), finiteor0(norm.z));
                    sv.tc = vec2f(finiteor0(u), 1 - finiteor0(v));
                    // Leaves before a combination or a vertex is stored for this corner.
                    if(!usable) continue;
                    sv.blend = addblendcombo(c);
                    cur->mesh->maxweights = maximum(cur->mesh->maxweights, c.size());
                    weldkey key{sv};
                    auto found = cur->welded.find(key);
                    if(found == cur->welded.end())
                    {
                        // Checked before adding, so the highest index is 65535, the last one a
                        // ushort holds.
                        if(cur->verts.size() >= smdmaxmeshverts)
                        {
                            overflow = true;
                            break;
                        }
                        found = cur->welded.emplace(key, int(cur->verts.size())).first;
                        cur->verts.push_back(sv);
                    }
                    corners[k] = found->second;
                }
                if(!more || overflow || !usable) continue;
                // The corners are stored in reverse because mirroring y turns each triangle's
                // winding round.
                cur->tris.push_back({{ushort(corners[2]), ushort(corners[1]), ushort(corners[0])}});
            }
            for(smdmaterial &m : materials)
            {
                if(m.verts.empty() || m.tris.empty()) continue;
                delete[] m.mesh->verts;
                delete[] m.mesh->tris;
                m.mesh->numverts = int(m.verts.size());
                m.mesh->verts = new skelmodel::skelvert[m.verts.size()];
                std::copy(m.verts.begin(), m.verts.end(), m.mesh->verts);
                m.mesh->numtris = int(m.tris.size());
                m.mesh->tris = new meshtri[m.tris.size()];
                std::copy(m.tris.begin(), m.tris.end(), m.mesh->tris);
            }
            if(overflow) return false;
        }
        else if(begins(line, "skeleton"))
        {
            // Another user may already rely on the bind pose of a shared skeleton, so it is left
            // alone.
            if(skel->sharecount >= 2)
            {
                skipsection(text, at, line);
                continue;
            }
            int time = -1;
            while(nextline(text, at, line) && !begins(line, "end"))
            {
                int t, bone;
                vec3f pos, rot;
                // Bone lines count only under time 0; those before any time line or under later
                // times are passed over.
                if(sscanf(line.c_str(), " time %d", &t) == 1) time = t;
                else if(time == 0 && sscanf(line.c_str(), " %d %f %f %f %f %f %f", &bone, &pos.x, &pos.y, &pos.z, &rot.x,
                                            &rot.y, &rot.z) == 7 &&
                        bone >= 0 && bone < skel->bonecount)
                {
                    skelbone &b = skel->bones[bone];
                    dualquatf local = bonelocal(pos, rot);
                    // The parent's bind pose is used at once, so its line has to come before the
                    // child's. Without rotation, a parent at z 10 and a child at local z 5 put the
                    // child at 15.
                    if(b.parent >= 0) b.bindpose.mul(skel->bones[b.parent].bindpose, local);
                    else b.bindpose = local;
                    b.invbindpose = b.bindpose;
                    b.invbindpose.invert();
                }
            }
        }
        else if(begins(line, "vertexanimation")) skipsection(text, at, line);
    }
    // Without bones (no nodes, or an empty file) there is nothing to draw.
    if(!skel->bonecount) return false;
    sortblendcombos();
    return true;
}

bool smd::smdmeshgroup::loadmesh(const char *filename)
{
    std::string text;
    return readmodelfile(filename, text) && parsemesh(text);
}

skelanimrec *smd::smdmeshgroup::parseanim(const std::string &text, const char *name)
{
    if(!skel || !skel->bonecount) return nullptr;
    if(skelanimrec *found = skel->findskelanim(name, false)) return found;
    const int bones = skel->bonecount;
    // 256 bones would allow 16384 frames by the transform limit, so smdmaxframes decides with
    // 10000.
    const int maxframes = minimum(int(smdmaxframes), int(smdmaxanimtransforms / bones));
    const growarray<skeladjust> &adjust = state().adjustments;
    // Collected here first, so a file that fails leaves the skeleton's frames untouched.
    std::vector<dualquatf> frames;  // this animation's, bones per frame
    std::string line;
    for(size_t at = 0; nextline(text, at, line);)
    {
        int version;
        if(sscanf(line.c_str(), " version %d", &version) == 1)
        {
            if(version != 1) return nullptr;
        }
        else if(begins(line, "nodes"))
        {
            std::vector<smdnode> nodes;
            readnodes(text, at, line, nodes);
            // Only the number of bones is compared, not names or parents.
            if(int(nodes.size()) != bones) return nullptr;
        }
        else if(begins(line, "triangles") || begins(line, "vertexanimation")) skipsection(text, at, line);
        else if(begins(line, "skeleton"))
        {
            int frame = -1;
            while(nextline(text, at, line) && !begins(line, "end"))
            {
                int t, bone;
                vec3f pos, rot;
                if(sscanf(line.c_str(), " time %d", &t) == 1)
                {
                    // Times out of range leave their bone lines unused.
                    frame = t >= 0 && t < maxframes ? t : -1;
                    if(frame < 0) continue;
                    size_t stored = frames.size() / size_t(bones);
                    // Frames up to the named one start as copies of the first.
                    while(stored <= size_t(frame))
                    {
                        if(stored)
                        {
                            // The copy is needed because a vector must not be given a range of its
                            // own elements to insert. If time 2 follows time 0, frames 1 and 2
                            // both start as frame 0, and bones without a line keep those values.
                            std::vector<dualquatf> firstframe(frames.begin(), frames.begin() + bones);
                            frames.insert(frames.end(), firstframe.begin(), firstframe.end());
                        }
                        else frames.resize(size_t(bones));
                        stored++;
                    }
                }
                else if(frame >= 0 && sscanf(line.c_str(), " %d %f %f %f %f %f %f", &bone, &pos.x, &pos.y, &pos.z, &rot.x,
                                             &rot.y, &rot.z) == 7 &&
                        bone >= 0 && bone < bones)
                {
                    const skelbone &b = skel->bones[bone];
                    dualquatf dq = bonelocal(pos, rot);
                    if(bone < adjust.length) applyskeladjust(adjust[bone], dq);
                    // The stored transform is parent bind pose * local * inverse bind pose. A bone
                    // whose local transform equals its bind pose gives the identity. The
                    // adjustment has to come first, as it changes the local transform.
                    dq.mul(dq, b.invbindpose);
                    if(b.parent >= 0) dq.mul(skel->bones[b.parent].bindpose, dq);
                    const dualquatf &ref = skel->framecount ? skel->frame(0, bone) : frames[size_t(bone)];
                    // A quaternion and its negative are the same rotation. Keeping the sign
                    // nearest the reference frame stops blends from taking the long way round;
                    // real and dual must flip together or the translation would change.
                    if(dq.real.dot(ref.real) < 0)
                    {
                        dq.real = -dq.real;
                        dq.dual = -dq.dual;
                    }
                    // Frames lie one after another: with 3 bones, bone 1 of frame 2 is at 2 * 3 +
                    // 1 = 7.
                    frames[size_t(frame) * bones + bone] = dq;
                }
            }
        }
    }
    int count = int(frames.size() / size_t(bones));
    if(!count) return nullptr;
    int first = skel->addframes(count);
    // One copy is enough only while the skeleton keeps its frames in this same layout, bone after
    // bone without gaps.
    memcpy(static_cast<void *>(&skel->frame(first, 0)), frames.data(), sizeof(dualquatf) * frames.size());
    // Registered only after success, so a failed file is read again the next time it is asked for.
    skelanimrec *anim = skel->addskelanim(name);
    anim->frame = first;
    anim->range = count;
    return anim;
}

skelanimrec *smd::smdmeshgroup::loadanimfile(const char *filename)
{
    if(!skel || !skel->bonecount) return nullptr;
    // Looked up before the file is opened; parseanim repeats the check for callers that bring
    // their own text.
    if(skelanimrec *found = skel->findskelanim(filename, false)) return found;
    std::string text;
    if(!readmodelfile(filename, text)) return nullptr;
    return parseanim(text, filename);
}

// On failure frame and numframes keep the values they had.
bool smd::smdmeshgroup::loadanim(const char *path, int &frame, int &numframes)
{
    skelanimrec *a = loadanimfile(path);
    if(!a) return false;
    frame = a->frame;
    numframes = a->range;
    return true;
}

animmodel::meshgroup *smd::newmeshes(const char *filename, const meshloadargs &args)
{
    smdmeshgroup *g = new smdmeshgroup();
    // Must come before loadmesh, because parsemesh fails without a skeleton.
    g->shareskeleton(args.skeleton);
    g->name = dupstring(filename);
    if(!g->loadmesh(filename))
    {
        delete g;
        return nullptr;
    }
    return g;
}

bool smd::loaddefaultparts() { return loaddefaultpart("smd"); }

static model *newsmdmodel(const char *name) { return new smd(name); }
// The variable exists for its initializer, which registers the loader during static
// initialization.
static bool smdregistered = addmodelloader(modelsmd, newsmdmodel);
