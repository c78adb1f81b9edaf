/*
 * Poses skeletons and draws the meshes skinned to them, on the GPU or the CPU. At load,
 * skelpart::loaded settles bone slots, ragdoll and pitch data. At draw, skelmeshgroup::render gets
 * a cached pose from the skeleton, blends it for the weight combinations that need it, and then
 * uploads it as uniforms or skins vertices into a buffer. Groups can share a skeleton, so slot
 * numbers and the GPU or CPU choice live there, and its full cleanup reaches each owning group.
 * The code that builds poses counts on parents having lower bone indices than their children.
 */
#include "models/skelmodel.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "gl/gl.h"
#include "gl/shader.h"
#include "models/model.h"
#include "models/modelrender.h"
#include "models/ragdoll.h"
#include "physics/dynent.h"
#include "physics/bih.h"
#include "render/geometry.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "shared/strings.h"

int posecacheversion = 0;

static dualquatf scaled(const dualquatf &d, float k) { return dualquatf(d.real * k, d.dual * k); }

// Applies yaw, pitch and roll and then a translation to dq, skipping zero terms. A quaternion
// holds half its rotation angle, so 90 degrees of yaw becomes 90 * pi / 360 = pi / 4. The
// translation comes after the rotations because it is stored as half the offset times the real
// part, which must be final by then.
void applyskeladjust(const skeladjust &a, dualquatf &dq)
{
    const float rad = float(M_PI) / 360;  // half angles from degrees
    if(a.yaw) dq.mulquat(quatf(0, 0, std::sin(a.yaw * rad), std::cos(a.yaw * rad)));
    if(a.pitch) dq.mulquat(quatf(0, -std::sin(a.pitch * rad), 0, std::cos(a.pitch * rad)));
    if(a.roll) dq.mulquat(quatf(-std::sin(a.roll * rad), 0, 0, std::cos(a.roll * rad)));
    if(a.translate.x || a.translate.y || a.translate.z)
        dq.dual = dq.dual + quatf(a.translate.x, a.translate.y, a.translate.z, 0) * dq.real * 0.5f;
}

// Writes four weight bytes that sum to 255, then four bone indices. A combo with a slot of its own
// has been blended beforehand, so it is packed as one bone at full weight. Indices are doubled
// because a dual quaternion takes two uniform vectors: slot 7 starts at vector 14.
void packblendweights(const blendcombo &c, uchar out[8])
{
    if(c.interpslot >= 0)
    {
        out[0] = 255; out[1] = out[2] = out[3] = 0;
        for(int k = 0; k < 4; k++) out[4 + k] = uchar(2 * c.interpslot);
        return;
    }
    int w[4], sum = 0;
    for(int k = 0; k < 4; k++)
    {
        w[k] = int(c.weights[k] * 255 + 0.5f);
        if(w[k] < 0) w[k] = 0;
        if(w[k] > 255) w[k] = 255;
        sum += w[k];
    }
    // Rounding can miss 255 by a little, so single units are taken from or given to the weights in
    // turn. Weights 0.5 and 0.5 round to 128 each, sum to 256, and the first drops to 127.
    while(sum > 255) for(int k = 0; k < 4 && sum > 255; k++) if(w[k] > 0) { w[k]--; sum--; }
    while(sum < 255) for(int k = 0; k < 4 && sum < 255; k++) if(w[k] < 255) { w[k]++; sum++; }
    for(int k = 0; k < 4; k++)
    {
        out[k] = uchar(w[k]);
        out[4 + k] = uchar(2 * c.interpbones[k]);
    }
}

// skeleton

skeleton::~skeleton()
{
    deletearray(name);
    for(int i = 0; i < bonecount; i++) deletearray(bones[i].name);
    delete[] bones;
    delete[] frames;
    for(skelanimrec &a : anims) deletearray(a.name);
    for(skeltag &t : tags) deletearray(t.name);
    for(posecacheentry &e : posecache) delete[] e.transforms;
    delete ragdoll;
}

// Replaces the bone array and frees the old names; a negative count is taken as zero. Frames are
// stored in rows of bonecount poses, so the count has to be settled before addframes is used.
void skeleton::setbones(int n)
{
    for(int i = 0; i < bonecount; i++) deletearray(bones[i].name);
    delete[] bones;
    bonecount = n > 0 ? n : 0;
    bones = bonecount ? new skelbone[bonecount] : nullptr;
}

// Grows the frame store by n rows and returns the index of the first new one, for the caller to
// fill. Bone b of frame f sits at f * bonecount + b, so with 20 bones frame 3 starts at 60.
// Without bones, or with n below 1, nothing is added and the present count comes back.
int skeleton::addframes(int n)
{
    int first = framecount;
    if(n <= 0 || !bonecount) return first;
    dualquatf *f = new dualquatf[size_t(framecount + n) * bonecount];
    if(frames) memcpy(static_cast<void *>(f), frames, sizeof(dualquatf) * size_t(framecount) * bonecount);
    delete[] frames;
    frames = f;
    framecount += n;
    return first;
}

int skeleton::findbone(const char *n) const
{
    for(int i = 0; i < bonecount; i++) if(bones[i].name && !strcmp(bones[i].name, n)) return i;
    return -1;
}

int skeleton::findtag(const char *n) const
{
    for(int i = 0; i < tags.length; i++) if(!strcmp(tags[i].name, n)) return i;
    return -1;
}

// A name that is already taken is updated only while testtags is set; otherwise the old tag stays
// and the result is false. A new tag gets its own copy of the name, which the destructor frees.
bool skeleton::addtag(const char *n, int bone, const mat3x4f &m)
{
    int i = findtag(n);
    if(i >= 0)
    {
        if(!testtags) return false;
        tags[i].bone = bone;
        tags[i].matrix = m;
        return true;
    }
    skeltag &t = tags.add();
    t.name = dupstring(n);
    t.bone = bone;
    t.matrix = m;
    return true;
}

// With allowsuffix a record also matches when its name goes on with a colon, so "run" finds
// "run:fast". The first match in the array wins, even if an exact one follows. Reading name[len]
// stays in bounds because strncmp has just matched len characters.
skelanimrec *skeleton::findskelanim(const char *n, bool allowsuffix) const
{
    size_t len = strlen(n);
    for(skelanimrec &a : const_cast<growarray<skelanimrec> &>(anims))
    {
        if(!a.name) continue;
        if(!strcmp(a.name, n)) return &a;
        if(allowsuffix && !strncmp(a.name, n, len) && a.name[len] == ':') return &a;
    }
    return nullptr;
}

skelanimrec *skeleton::addskelanim(const char *n)
{
    skelanimrec &a = anims.add();
    a.name = dupstring(n);
    return &a;
}

// Rebuilds the child lists from the parent indices. Each bone is pushed onto the front of its
// parent's list, so siblings run from high to low: children 1 and 2 of bone 0 are visited as 2,
// then 1. A bone whose parent index is not below its own is left unlinked, which keeps the lists
// free of loops.
void skeleton::linkchildren()
{
    for(int i = 0; i < bonecount; i++) bones[i].firstchild = bones[i].nextsibling = -1;
    for(int i = 0; i < bonecount; i++)
    {
        int p = bones[i].parent;
        if(p < 0 || p >= i) continue;
        bones[i].nextsibling = bones[p].firstchild;
        bones[p].firstchild = i;
    }
}

void skeleton::expandbonemask(uchar *mask, int bone, uchar value) const
{
    // Descendants have higher indices than their ancestors.
    mask[bone] = value;
    // Each later bone climbs its parents until it is at or below the given bone; landing exactly
    // on it marks a descendant. The climb ends because a parent's index is lower than its child's.
    for(int i = bone + 1; i < bonecount; i++)
    {
        int p = bones[i].parent;
        while(p > bone) p = bones[p].parent;
        if(p == bone) mask[i] = value;
    }
}

// Numbers the pose slots: bones that skin vertices first, then tag bones, ragdoll joints and
// lastly missing ancestors. The first skinbonecount slots are therefore the ones vertices refer to
// and uploadbones sends. It walks the combos of every owner, so groups sharing the skeleton agree
// on one numbering. Poses cached under older numbers have to be dropped before this runs.
void skeleton::remapbones()
{
    for(int i = 0; i < bonecount; i++) { bones[i].interpslot = -1; bones[i].ragdolljoint = -1; }
    skinbonecount = 0;
    for(skelmodel::skelmeshgroup *g : owners) for(blendcombo &c : g->blendcombos) for(int k = 0; k < 4; k++)
    {
        // An unused influence repeats the slot before it, or 0 at the front, so the index that is
        // packed for it still names an existing slot.
        if(!c.weights[k]) { c.interpbones[k] = k > 0 ? c.interpbones[k - 1] : 0; continue; }
        int bi = c.bones[k];
        if(bi >= bonecount) { c.interpbones[k] = k > 0 ? c.interpbones[k - 1] : 0; continue; }
        skelbone &b = bones[bi];
        if(b.interpslot < 0) b.interpslot = skinbonecount++;
        c.interpbones[k] = uchar(b.interpslot);
        if(b.blendgroup < 0) continue;
        // Chooses the bone whose quaternion sign this one follows. If its parent or a sibling
        // shares the combo, that is the parent, stored negated; otherwise it is the lowest bone
        // blended with it that does not hang below it. Once the value is negative, later combos
        // leave it alone.
        for(int l = 0; l < 4 && c.weights[l]; l++)
        {
            if(l == k) continue;
            int o = c.bones[l];
            if(o >= bonecount) continue;
            if(o == b.parent || (b.parent >= 0 && bones[o].parent == b.parent)) { b.blendgroup = -b.parent; break; }
            if(o != b.blendgroup && o <= b.blendgroup)
            {
                // Climbs from o to see whether this bone is one of its ancestors. If it is, o is
                // passed over, since a bone should not take its sign from its own descendant.
                int n = o;
                while(n > bi) n = bones[n].parent;
                if(n != bi) b.blendgroup = o;
            }
        }
    }
    // Slots from here on are computed but not used by vertices, so they must not raise
    // skinbonecount, which decides the size of the uniform upload and whether GPU skinning fits.
    interpcount = skinbonecount;
    for(skeltag &t : tags)
        if(t.bone >= 0 && t.bone < bonecount && bones[t.bone].interpslot < 0) bones[t.bone].interpslot = interpcount++;
    if(ragdoll)
        for(int j = 0; j < ragdoll->joints.length; j++)
        {
            skelbone &b = bones[ragdoll->joints[j].bone];
            if(b.interpslot < 0) b.interpslot = interpcount++;
            b.ragdolljoint = j;
        }
    // interpbones builds a bone from its parent's slot, so a slotted bone needs slotted ancestors
    // up to the root. The climb may stop at the first slotted one: its own chain has been dealt
    // with already, as it has a lower index.
    for(int i = 0; i < bonecount; i++)
    {
        if(bones[i].interpslot < 0) continue;
        for(int p = bones[i].parent; p >= 0 && bones[p].interpslot < 0; p = bones[p].parent) bones[p].interpslot = interpcount++;
    }
    for(int i = 0; i < bonecount; i++)
    {
        int p = bones[i].parent;
        bones[i].interpparentslot = p >= 0 ? bones[p].interpslot : -1;
    }
    if(ragdoll)
    {
        // Slotted bones without a joint follow the joint of their nearest
        // ancestor that has one.
        ragdoll->reljoints.shrink(0);
        for(int i = 0; i < bonecount; i++)
        {
            if(bones[i].interpslot < 0 || bones[i].ragdolljoint >= 0) continue;
            for(int p = bones[i].parent; p >= 0; p = bones[p].parent)
                if(bones[p].ragdolljoint >= 0)
                {
                    ragdoll->reljoints.add(ragdollskel::reljoint{i, bones[p].ragdolljoint});
                    break;
                }
        }
    }
    // The sign pairs are stored as slot numbers, so they can only be built once all slots are
    // given out.
    calcantipodes();
}

// Walks the blendgroup links breadth first and records pairs of reference and follower slots. A
// bone's own pair is recorded before the pairs that use it as reference, so signs settle in one
// pass over the list. A blendgroup of bonecount or more means the bone follows none, and a
// negative one stands for the bone at its absolute value. The schedule field is the place in the
// queue, or -1 until reached.
void skeleton::calcantipodes()
{
    hemipairs.shrink(0);
    growarray<int> queue;
    for(int i = 0; i < bonecount; i++)
    {
        if(bones[i].blendgroup >= bonecount) { bones[i].schedule = queue.length; queue.add(i); }
        else bones[i].schedule = -1;
    }
    for(int i = 0;; i++)
    {
        if(i >= queue.length)
        {
            // Start again from the lowest bone others still point at.
            int next = INT_MAX;
            for(int j = 0; j < bonecount; j++)
                if(bones[j].schedule < 0 && bones[j].blendgroup < bonecount)
                {
                    int g = bones[j].blendgroup < 0 ? -bones[j].blendgroup : bones[j].blendgroup;
                    if(g < next) next = g;
                }
            // INT_MAX means that no bone is left waiting. Otherwise the chosen bone heads a new
            // walk, even if it points at another bone itself, and this is what opens up a cycle of
            // bones that follow each other.
            if(next == INT_MAX || next >= bonecount) break;
            bones[next].schedule = queue.length;
            queue.add(next);
        }
        int q = queue[i];
        for(int j = 0; j < bonecount; j++)
        {
            int g = bones[j].blendgroup < 0 ? -bones[j].blendgroup : bones[j].blendgroup;
            if(g != q || bones[j].schedule >= 0) continue;
            if(bones[q].interpslot >= 0 && bones[j].interpslot >= 0) hemipairs.add({bones[q].interpslot, bones[j].interpslot});
            bones[j].schedule = queue.length;
            queue.add(j);
        }
    }
}

int skeleton::findpitchtarget(int bone) const
{
    for(int i = 0; i < pitchtargets.length; i++) if(pitchtargets[i].bone == bone) return i;
    return -1;
}

// The early exit relies on the ascending bone order that addpitchcorrect keeps.
int skeleton::findpitchcorrect(int bone) const
{
    for(int i = 0; i < pitchcorrections.length; i++)
    {
        if(pitchcorrections[i].bone == bone) return i;
        if(pitchcorrections[i].bone > bone) break;
    }
    return -1;
}

void skeleton::addpitchtarget(int bone, int frame, float min, float max)
{
    pitchtargetrec &t = pitchtargets.add();
    t.bone = bone;
    t.frame = frame;
    t.pitchmin = min;
    t.pitchmax = max;
}

// Inserts in ascending bone order, so that parents come before children for calcpitchcorrects and
// findpitchcorrect can stop early. A second correction for the same bone lands ahead of the first
// and is the one that gets found.
void skeleton::addpitchcorrect(int bone, int target, float scale, float min, float max)
{
    pitchcorrectrec c;
    c.bone = bone;
    c.target = target;
    c.pitchmin = min;
    c.pitchmax = max;
    c.pitchscale = scale;
    int pos = 0;
    while(pos < pitchcorrections.length && pitchcorrections[pos].bone < bone) pos++;
    pitchcorrections.insert(pos, c);
}

int skeleton::finddep(int bone) const
{
    for(int i = 0; i < pitchdeps.length; i++) if(pitchdeps[i].bone == bone) return i;
    return -1;
}

// Adds the bone and its ancestors to pitchdeps in ascending bone order, which puts parents before
// children. Poses come from frame f, or stay at their default if f is out of range. A bone already
// listed keeps the pose given by the target that listed it first.
void skeleton::adddepchain(int bone, int f)
{
    for(int b = bone; b >= 0 && b < bonecount; b = bones[b].parent)
    {
        if(finddep(b) >= 0) continue;
        int pos = 0;
        while(pos < pitchdeps.length && pitchdeps[pos].bone < b) pos++;
        pitchdep d;
        d.bone = b;
        if(f >= 0 && f < framecount) d.pose = frames[size_t(f) * bonecount + b];
        pitchdeps.insert(pos, d);
    }
}

// Rebuilds the bone chains the pitch targets depend on and turns their poses from parent-relative
// into root-relative ones. Indices into pitchdeps are looked up only after all chains are in,
// because each insertion shifts the entries behind it.
void skeleton::initpitchdeps()
{
    if(pitchtargets.empty()) return;
    pitchdeps.shrink(0);
    for(pitchtargetrec &t : pitchtargets)
    {
        t.dep = -1;
        adddepchain(t.bone, t.frame);
    }
    for(pitchdep &d : pitchdeps)
    {
        int p = d.bone >= 0 ? bones[d.bone].parent : -1;
        d.parent = p >= 0 ? finddep(p) : -1;
        if(d.parent >= 0) d.pose.mul(pitchdeps[d.parent].pose, d.pose);
    }
    for(pitchtargetrec &t : pitchtargets)
    {
        t.dep = finddep(t.bone);
        // This copy is the reference pose. interpbones overwrites the poses in pitchdeps with the
        // current animation, and the deviation is measured between the two.
        if(t.dep >= 0) t.pose = pitchdeps[t.dep].pose;
        t.correction = -1;
        for(int b = t.bone; b >= 0 && t.correction < 0; b = bones[b].parent) t.correction = findpitchcorrect(b);
    }
    for(int i = 0; i < bonecount; i++) bones[i].correction = -1;
    for(int i = 0; i < pitchcorrections.length; i++)
    {
        pitchcorrectrec &c = pitchcorrections[i];
        if(c.bone < 0 || c.bone >= bonecount) continue;
        bones[c.bone].correction = i;
        c.parent = -1;
        // Links to the nearest corrected ancestor, so that calcpitchcorrects can take off what has
        // been turned further up the chain.
        for(int b = bones[c.bone].parent; b >= 0 && c.parent < 0; b = bones[b].parent) c.parent = findpitchcorrect(b);
    }
}

// Gives the signed angle in degrees about axis a from v turned by r1 to v turned by r2. Both
// vectors are flattened onto the plane across a, so other turns drop out; this needs a to have
// unit length. If either vector lies along the axis nothing is left to compare and the result is
// 0. The sign tells whether their cross product points along a or against it.
float skeleton::pitchdeviation(const vec3f &a, const vec3f &v, const dualquatf &r1, const dualquatf &r2)
{
    vec3f v1 = r1.real.rotate(v), v2 = r2.real.rotate(v);
    vec3f u1 = v1 - a * v1.dot(a), u2 = v2 - a * v2.dot(a);
    float l1 = u1.magnitude(), l2 = u2.magnitude();
    if(l1 <= 0 || l2 <= 0) return 0;
    u1 = u1 * (1 / l1);
    u2 = u2 * (1 / l2);
    vec3f x = u1.cross(u2);
    float s = std::min(x.magnitude(), 1.0f);
    if(x.dot(a) < 0) s = -s;
    float c = std::max(-1.0f, std::min(1.0f, u1.dot(u2)));
    return std::atan2(s, c) * 57.29578f;
}

// Spreads the wanted pitch over the corrected bones, target by target. What a target still needs
// is the pitch, less the deviation the animation already shows, less the angles earlier targets
// have put on its chain. It reads the current poses in pitchdeps, so interpbones refreshes those
// first.
void skeleton::calcpitchcorrects(float pitch, const vec3f &axis, const vec3f &forward)
{
    for(pitchtargetrec &t : pitchtargets)
        t.deviation = t.dep >= 0 ? pitchdeviation(axis, forward, t.pose, pitchdeps[t.dep].pose) : 0;
    for(pitchcorrectrec &c : pitchcorrections) c.angle = c.total = 0;
    for(int ti = 0; ti < pitchtargets.length; ti++)
    {
        const pitchtargetrec &t = pitchtargets[ti];
        float d = pitch - t.deviation;
        for(int c = t.correction; c >= 0; c = pitchcorrections[c].parent) d -= pitchcorrections[c].angle;
        if(t.pitchmin || t.pitchmax) d = std::max(std::min(d, t.pitchmax), t.pitchmin);
        for(pitchcorrectrec &c : pitchcorrections)
        {
            if(c.target != ti) continue;
            // A bone takes its scaled share, but no more than its ancestors left over. With 40
            // degrees to spread, a parent scaled by 0.5 takes 20 and its total is 20; a child
            // scaled by 1 asks for 40, finds 40 - 20 = 20 left and takes that. The parent's total
            // must be final here, which the array order sees to.
            float base = c.parent >= 0 ? pitchcorrections[c.parent].total : 0;
            float g = d * c.pitchscale;
            if(c.pitchmin || c.pitchmax)
            {
                // Each sign of the share has its own limit, and clamping stops at zero, so a limit
                // on the wrong side yields no turn instead of a turn the other way.
                if(g >= 0) g = std::max(std::min(g, c.pitchmax), 0.0f);
                else g = std::max(g, std::min(c.pitchmin, 0.0f));
            }
            float h = d - base;
            c.angle = g >= 0 ? std::max(std::min(h, g), 0.0f) : std::max(std::min(h, 0.0f), g);
            c.total = c.angle + base;
        }
    }
}

bool skeleton::usegpuskel() const
{
    // layoutblendslots works out the same limit to see what the skinned bones leave free for
    // blended slots, so a change here has to be made there too. The division by two below reflects
    // the two vectors each bone takes.
    int limit = maxvsuniforms - reservevpparams - 10;
    if(maxskelanimdata < limit) limit = maxskelanimdata;
    return framecount != 0 && gpuskel && skinbonecount <= limit / 2;
}

// Gives a recomputed set of transforms a number that uploadbones can compare with the one last
// sent to a shader. The sum is done unsigned because signed overflow is undefined. When the
// counter turns negative it restarts at 0, and the remembered versions in all shaders go to -1, so
// that an old number cannot match a new pose.
void bumpposeversion(int &version)
{
    posecacheversion = int(uint(posecacheversion) + 1);
    if(posecacheversion >= 0) { version = posecacheversion; return; }
    posecacheversion = 0;
    for(shadernode &n : shadertable) for(uniformdecl &u : n.shader.uniformdecls) u.version = -1;
    version = 0;
}

// Compares only what changes the blended result. Time between two equal frames makes no
// difference, and the previous animation is ignored once both states are fully blended in.
static bool samestate(const partanimstate &a, const partanimstate &b)
{
    if(a.cur.frame1 != b.cur.frame1 || a.cur.frame2 != b.cur.frame2) return false;
    if(a.cur.frame1 != a.cur.frame2 && a.cur.t != b.cur.t) return false;
    if(a.blend >= 1 && b.blend >= 1) return true;
    if(a.blend != b.blend || a.prev.frame1 != b.prev.frame1 || a.prev.frame2 != b.prev.frame2) return false;
    return a.prev.frame1 == a.prev.frame2 || a.prev.t == b.prev.t;
}

bool sameposekey(const posekey &a, const posekey &b, int numparts)
{
    for(int i = 0; i < numparts; i++) if(!samestate(a.as[i], b.as[i])) return false;
    if(a.pitch != b.pitch || a.partmask != b.partmask || a.ragdoll != b.ragdoll) return false;
    // A ragdoll's pose is stale once it has stepped since.
    return !a.ragdoll || std::min(a.millis, b.millis) >= a.ragdoll->lastmove;
}

// Mixes up to four stored poses of one bone, with weights that sum to 1. With blend 0.75 and both
// t at 0.5, the current frames count 0.375 each and the previous ones 0.125 each. A frame out of
// range falls back to frame 0, so at least one frame must exist; interpbones returns early without
// any. The sum is not of unit length, hence the normalize.
dualquatf skeleton::blendbone(int bone, const partanimstate *as, const uchar *partmask) const
{
    const partanimstate &s = as[partmask ? partmask[bone] : 0];
    auto at = [&](int f) -> const dualquatf & {
        if(f < 0 || f >= framecount) f = 0;
        return frames[size_t(f) * bonecount + bone];
    };
    dualquatf x = scaled(at(s.cur.frame1), (1 - s.cur.t) * s.blend);
    x.addweighted(at(s.cur.frame2), s.cur.t * s.blend);
    if(s.blend < 1)
    {
        x.addweighted(at(s.prev.frame1), (1 - s.prev.t) * (1 - s.blend));
        x.addweighted(at(s.prev.frame2), s.prev.t * (1 - s.blend));
    }
    x.normalize();
    return x;
}

// Fills the slots in ascending bone order, each from its parent's finished slot and the bone's own
// blended pose. A pitch turn put into a slot therefore carries on to the bones below it.
void skeleton::interpbones(posecacheentry &e, int numparts, const uchar *partmask, float pitch, const vec3f &axis,
                           const vec3f &forward)
{
    (void)numparts;
    if(!e.transforms) e.transforms = new dualquatf[interpcount > 0 ? interpcount : 1];
    bumpposeversion(e.version);
    if(!framecount) return;
    const partanimstate &s0 = e.as[0];
    float pitchweight;
    bool curno = (s0.cur.anim & animnopitch) != 0, prevno = s0.blend < 1 && (s0.prev.anim & animnopitch) != 0;
    // Fades pitch in or out while animations cross-blend. If only the current animation forbids
    // pitch, the weight is 1 - blend, so at blend 0.25 the bones still get 0.75 of the turn; if
    // only the previous one forbids it, the weight is blend itself.
    if(!curno) pitchweight = prevno ? s0.blend : 1;
    else pitchweight = prevno ? 0 : 1 - s0.blend;
    // The chains of the targets are posed first and without any pitch, because the corrections are
    // computed from how far the plain animation deviates. The main loop then only reads the
    // finished angles.
    if(!pitchtargets.empty())
    {
        for(pitchdep &d : pitchdeps)
        {
            dualquatf cur = blendbone(d.bone, e.as, partmask);
            if(d.parent >= 0) d.pose.mul(pitchdeps[d.parent].pose, cur);
            else d.pose = cur;
        }
        calcpitchcorrects(pitch, axis, forward);
    }
    for(int i = 0; i < bonecount; i++)
    {
        const skelbone &b = bones[i];
        if(b.interpslot < 0) continue;
        dualquatf d = blendbone(i, e.as, partmask);
        dualquatf &slot = e.transforms[b.interpslot];
        if(b.interpparentslot >= 0) slot.mul(e.transforms[b.interpparentslot], d);
        else slot = d;
        float angle = 0;
        if(b.pitchscale)
        {
            // A bone's own pitch settings win over a correction. Scale 0.5 and offset 5 turn a
            // pitch of 60 into 35 degrees. Both limits at zero mean that no clamping is done.
            angle = b.pitchscale * pitch + b.pitchoffset;
            if(b.pitchmin || b.pitchmax) angle = std::max(b.pitchmin, std::min(b.pitchmax, angle));
        }
        else if(b.correction >= 0 && b.correction < pitchcorrections.length) angle = pitchcorrections[b.correction].angle;
        {
            angle *= pitchweight;
            if(angle)
            {
                // A quaternion takes half the angle, so degrees are multiplied by pi / 360: 30
                // degrees gives pi / 12.
                float h = angle * float(M_PI) / 360;
                quatf q(axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h), std::cos(h));
                slot.premulpose(q, b.bindpose);
            }
        }
    }
    // A quaternion and its negation are the same rotation, but in a weighted sum opposite signs
    // would cancel out. The follower is flipped to the side of its reference, in the order
    // calcantipodes recorded, so that a reference is settled before it is used.
    for(const hemipair &h : hemipairs)
    {
        dualquatf &f = e.transforms[h.follower];
        if(e.transforms[h.reference].real.dot(f.real) < 0) { f.real = -f.real; f.dual = -f.dual; }
    }
}

// Returns the cached pose for this state, computing it if there is none. With a ragdoll the pose
// comes from its vertices, otherwise from the animation frames. The place of the entry in
// posecache matters, since updateskin passes it on as the owner number of blended transforms and
// skinned buffers.
posecacheentry &skeleton::findposecache(const partanimstate *as, const animmodel::part *p, float pitch, const vec3f &axis,
                                        const vec3f &forward, ragdolldata *rd)
{
    // The choice between GPU and CPU is made only while no pose is cached, so it cannot change
    // under entries in use. A caller that wants it made again has to empty the cache first.
    if(posecache.empty()) gpuskinning = usegpuskel();
    int numparts = p ? p->numanimparts : 1;
    if(numparts < 1) numparts = 1;
    if(numparts > maxanimparts) numparts = maxanimparts;
    const uchar *mask = p ? static_cast<const skelmodel::skelpart *>(p)->partmask : nullptr;
    posekey key;
    for(int i = 0; i < numparts; i++) key.as[i] = as[i];
    key.pitch = pitch;
    key.partmask = mask;
    key.ragdoll = rd;
    posecacheentry *e = nullptr;
    key.millis = gamemillis;
    for(posecacheentry &c : posecache)
    {
        if(sameposekey(c, key, numparts)) { c.millis = gamemillis; return c; }
        // An entry last used at an earlier time can be overwritten, and the search ends there.
        // Entries used at the present time are kept, so several instances drawn together each hold
        // on to their pose; if all are in use the cache grows.
        if(c.millis < gamemillis) { e = &c; break; }
    }
    if(!e) e = &posecache.add();
    for(int i = 0; i < numparts; i++) e->as[i] = as[i];
    e->pitch = pitch;
    e->partmask = mask;
    e->ragdoll = rd;
    if(rd) ragdollbones(*e, *rd, p);
    else interpbones(*e, numparts, mask, pitch, axis, forward);
    e->millis = gamemillis;
    return *e;
}

// Sets a new ragdoll's vertices from an animated pose. Each joint moves its vertices by its slot
// transform and adds them in by vertex weight, which is why the positions are zeroed first. The e
// passed in must hold transforms for the present slot numbering.
void skeleton::seedragdoll(ragdolldata &d, const posecacheentry &e, const animmodel::part *p) const
{
    const ragdollskel &r = *ragdoll;
    for(int i = 0; i < r.verts.length; i++) d.verts[i].pos = vec3f();
    for(const ragdollskel::joint &j : r.joints)
    {
        const dualquatf &slot = e.transforms[bones[j.bone].interpslot];
        for(int v : j.vert)
            if(v >= 0) d.verts[v].pos += slot.transform(r.verts[v].pos) * r.verts[v].weight;
    }
    // Done while the vertices are still in the space of the slot transforms; the loop below then
    // moves them through part offset, scale and the current model matrix.
    if(r.animjoints)
        for(int j = 0; j < r.joints.length; j++)
            d.calcanimjoint(j, mat3x4f(e.transforms[bones[r.joints[j].bone].interpslot]));
    float scale = p && p->model ? p->model->scale : 1;
    vec3f translate = p ? p->translate : vec3f();
    const mat4f &m = modelmatrices[modelmatrixtop];
    for(int i = 0; i < r.verts.length; i++)
    {
        vec4f w = m.transform((d.verts[i].pos + translate) * scale);
        d.verts[i].pos = vec3f(w.x, w.y, w.z);
    }
    // Stores each bone without a joint relative to the joint it follows, as the inverse of the
    // joint's pose times its own. ragdollbones multiplies the joint's new pose back in, so such
    // bones stay rigidly attached.
    for(int k = 0; k < r.reljoints.length; k++)
    {
        const ragdollskel::reljoint &rj = r.reljoints[k];
        dualquatf inv = e.transforms[bones[r.joints[rj.parent].bone].interpslot];
        inv.invert();
        d.reljoints[k].mul(inv, e.transforms[bones[rj.bone].interpslot]);
    }
}

// Turns ragdoll vertices back into slot transforms. A joint's rotation comes from the frame of its
// triangle combined with a per-joint matrix, and its position from the weighted sum of its
// vertices.
void skeleton::ragdollbones(posecacheentry &e, const ragdolldata &d, const animmodel::part *p) const
{
    if(!e.transforms) e.transforms = new dualquatf[interpcount > 0 ? interpcount : 1];
    bumpposeversion(e.version);
    const ragdollskel &r = *d.skel;
    float scale = p && p->model ? p->model->scale : 1;
    vec3f translate = p ? p->translate : vec3f();
    for(int j = 0; j < r.joints.length; j++)
    {
        const ragdollskel::joint &rj = r.joints[j];
        vec3f pos;
        for(int v : rj.vert)
            if(v >= 0) pos += d.verts[v].pos;
        // Undoes the scale and part offset that seedragdoll applied: there the position became
        // (pos + translate) * scale, so here it is divided by scale first and the offset taken off
        // afterwards.
        pos = pos * (rj.weight / scale) - translate;
        const mat3f &frame = d.tris[rj.tri];
        mat3x4f m;
        m.mul(mat3x4f(frame, vec3f()), d.animjoints ? d.animjoints[j] : rj.orient);
        m.d += pos;
        quatf q;
        q.frommat3(m.a, m.b, m.c);
        e.transforms[bones[rj.bone].interpslot] = dualquatf(q.normalize(), m.d);
    }
    // These bones read the slot of their joint, so the joint loop has to be finished first.
    for(int k = 0; k < r.reljoints.length; k++)
    {
        const ragdollskel::reljoint &rj = r.reljoints[k];
        e.transforms[bones[rj.bone].interpslot].mul(e.transforms[bones[r.joints[rj.parent].bone].interpslot], d.reljoints[k]);
    }
    for(const hemipair &h : hemipairs)
    {
        dualquatf &f = e.transforms[h.follower];
        if(e.transforms[h.reference].real.dot(f.real) < 0) { f.real = -f.real; f.dual = -f.dual; }
    }
}

// Places each link of the part at its tag: the bone's animated transform, times its bind pose,
// times the tag's own matrix. Without a pose, or if the bone has no slot, the bind pose alone is
// used. Model scale goes into the position only, so the rotation columns stay unscaled. Links
// whose tag or bone is out of range keep their old matrix.
void skeleton::calctags(animmodel::part *p, const posecacheentry *e) const
{
    for(partlink &l : p->links)
    {
        if(l.tag < 0 || l.tag >= tags.length) continue;
        const skeltag &t = tags[l.tag];
        if(t.bone < 0 || t.bone >= bonecount) continue;
        const skelbone &b = bones[t.bone];
        dualquatf pose = b.bindpose;
        if(e && e->transforms && b.interpslot >= 0) pose.mul(e->transforms[b.interpslot], b.bindpose);
        mat3x4f m;
        m.mul(mat3x4f(pose), t.matrix);
        float scale = p->model ? p->model->scale : 1;
        vec3f d = (m.d + p->translate) * scale;
        l.matrix = mat4f(vec4f(m.a, 0), vec4f(m.b, 0), vec4f(m.c, 0), vec4f(d, 1));
    }
}

// Empties the pose cache, which also lets findposecache choose anew between GPU and CPU. With full
// set, the buffers of all owning groups go too; their cleanup calls back with false, so the two do
// not recurse without end.
void skeleton::cleanup(bool full)
{
    for(posecacheentry &e : posecache) delete[] e.transforms;
    posecache.shrink(0);
    if(full) for(skelmodel::skelmeshgroup *g : owners) g->cleanup();
}

// mesh groups

namespace skelmodel
{

skelmesh::~skelmesh()
{
    delete[] verts;
    delete[] tangents;
    delete[] tris;
}

void skelmesh::calcbb(vec3f &bbmin, vec3f &bbmax, const mat3x4f &m) const
{
    for(int i = 0; i < numverts; i++)
    {
        vec3f v = m.transform(verts[i].pos);
        bbmin = vec3f(std::min(bbmin.x, v.x), std::min(bbmin.y, v.y), std::min(bbmin.z, v.z));
        bbmax = vec3f(std::max(bbmax.x, v.x), std::max(bbmax.y, v.y), std::max(bbmax.z, v.z));
    }
}

// Hands out pointers into this mesh's own arrays, with the vertex size as stride, so the mesh has
// to outlive the use of m.
void skelmesh::genbih(bihmesh &m) const
{
    if(!tris || !verts) return;
    m.tris = &tris[0].vert[0];
    m.numtris = numtris;
    m.pos = reinterpret_cast<const uchar *>(&verts[0].pos);
    m.posstride = sizeof(skelvert);
    m.tc = reinterpret_cast<const uchar *>(&verts[0].tc);
    m.tcstride = sizeof(skelvert);
}

// Uses a skinning variant of the shader only when the skeleton is animated and skinned on the GPU.
// The weight count is capped by what this mesh needs and by weightsused, since combos with more
// weights have been blended into a single slot.
void skelmesh::useshader(shaderprogram *s)
{
    const skelmeshgroup *g = static_cast<const skelmeshgroup *>(group);
    if(!s || !s->detailshader) return;
    if(!g || !g->skel || !g->skel->framecount || !g->skel->gpuskinning || g->weightsused < 1)
    {
        animmodel::mesh::useshader(s);
        return;
    }
    int weights = std::min(std::max(maxweights, 1), g->weightsused);
    if(inglarepass) bindshadervariant(s, weights, 1, s->detailshader);
    else bindshadervariant(s, weights - 1, 0, s->detailshader);
    flushshaderparams();
}

// Skins the vertices on the CPU into the interleaved buffer: position at byte 0, normal or packed
// tangent frame at byte 20. Bytes 12 to 19 hold the texture coordinates, which genvbo wrote once
// and this must not touch. Slots below skinbonecount read the pose directly; higher ones read the
// blended transforms after subtracting skinbonecount.
void skelmesh::interpverts(const skeleton &skel, const dualquatf *pose, const dualquatf *blended, bool tangentframes,
                           uchar *out, int stride) const
{
    for(int i = 0; i < numverts; i++)
    {
        const skelvert &v = verts[i];
        int s = v.interpslot;
        const dualquatf &t = s < skel.skinbonecount ? pose[s] : blended[s - skel.skinbonecount];
        vec3f p = t.transform(v.pos);
        uchar *o = out + size_t(i) * stride;
        memcpy(o, &p, sizeof(p));
        if(tangentframes && tangents)
        {
            quatf f = t.real * tangents[i];
            // The sign of w tells mirrored tangent frames from plain ones, and the rotation may
            // have changed it. Negating the whole quaternion restores the sign without changing
            // the rotation; for mirrored frames w is also held at or below mirroredtangentw.
            if(tangents[i].w >= 0) { if(f.w < 0) f = -f; }
            else
            {
                if(f.w >= 0) f = -f;
                if(f.w > mirroredtangentw) f.w = mirroredtangentw;
            }
            short packed[4];
            packtangent(f, packed);
            memcpy(o + 20, packed, sizeof(packed));
        }
        else
        {
            vec3f n = t.real.rotate(v.norm);
            memcpy(o + 20, &n, sizeof(n));
        }
    }
}

// Frees the GL buffers and leaves the skeleton. An unnamed skeleton belongs to this group alone
// and is deleted with it; a named one stays in the shared table, with one share less, for later
// groups to find.
skelmeshgroup::~skelmeshgroup()
{
    for(blendtransformentry &b : blendtransforms) delete[] b.transforms;
    for(skinbufferentry &e : skinbuffers) if(e.vertexbuffer) glDeleteBuffers(1, &e.vertexbuffer);
    if(indexbuffer) glDeleteBuffers(1, &indexbuffer);
    delete[] stagingvertices;
    if(skel)
    {
        skel->owners.removevalue(this);
        // A group that failed to load gives its share back, so that the next
        // file on the skeleton still sets the bind pose.
        if(!skel->name) delete skel;
        else skel->sharecount--;
    }
}

struct sharedskeleton
{
    const char *key = nullptr;  // the skeleton's own name
    skeleton *skel = nullptr;
};
static chainedhash<sharedskeleton> *sharedskeletons = nullptr;  // live until exit

// Groups that pass the same name get the same skeleton, while an empty or null name gives a
// private one. Only named skeletons count their shares.
void skelmeshgroup::shareskeleton(const char *n)
{
    if(!n || !*n)
    {
        skel = new skeleton;
        skel->owners.add(this);
        return;
    }
    if(!sharedskeletons) sharedskeletons = new chainedhash<sharedskeleton>(1024);
    if(sharedskeleton *found = sharedskeletons->find(n)) skel = found->skel;
    else
    {
        skel = new skeleton;
        // The table is keyed by the skeleton's own copy of the name, which therefore has to stay
        // allocated as long as the entry exists.
        skel->name = dupstring(n);
        sharedskeletons->access(skel->name).skel = skel;
    }
    skel->owners.add(this);
    skel->sharecount++;
}

// Returns the index of an equal combo, adding its uses, or appends a new one. blendcounts tallies
// distinct combos by number of weights, so a combo must have at least one. Until the combos are
// sorted, interpslot holds this index.
int skelmeshgroup::addblendcombo(const blendcombo &c)
{
    for(int i = 0; i < blendcombos.length; i++)
    {
        blendcombo &o = blendcombos[i];
        if(!memcmp(o.bones, c.bones, 4) && o.weights[0] == c.weights[0] && o.weights[1] == c.weights[1] &&
           o.weights[2] == c.weights[2] && o.weights[3] == c.weights[3])
        {
            o.uses += c.uses;
            return i;
        }
    }
    blendcounts[c.size() - 1]++;
    blendcombo &n = *blendcombos.add(c);
    n.interpslot = blendcombos.length - 1;
    return n.interpslot;
}

// Puts combos with the most weights first, so that those needing a blended slot form a run at the
// front, which blendbones relies on. Vertices refer to combos by index and are renumbered: if
// combo 1 moves to the front, remap[1] is 0. This works only while interpslot still holds the
// index from addblendcombo, so it must come before layoutblendslots.
void skelmeshgroup::sortblendcombos()
{
    sortrange(blendcombos.buf, blendcombos.buf + blendcombos.length,
              [](const blendcombo &a, const blendcombo &b) { return a.size() > b.size(); });
    growarray<int> remap;
    for(int i = 0; i < blendcombos.length; i++) remap.add(0);
    for(int i = 0; i < blendcombos.length; i++)
    {
        int old = blendcombos[i].interpslot;
        if(old >= 0 && old < remap.length) remap[old] = i;
        blendcombos[i].interpslot = i;
    }
    for(animmodel::mesh *m : meshes)
    {
        skelmesh &s = *static_cast<skelmesh *>(m);
        for(int i = 0; i < s.numverts; i++)
            if(s.verts[i].blend >= 0 && s.verts[i].blend < remap.length) s.verts[i].blend = remap[s.verts[i].blend];
    }
}

// Decides which combos are blended into a slot of their own and numbers those slots after the
// skinned bones. The combos must be sorted by then. On the CPU each combo with more than one
// weight gets a slot, and each vertex is told which slot to read.
void skelmeshgroup::layoutblendslots(bool gpu)
{
    blendslotcount = 0;
    int skinbones = skel ? skel->skinbonecount : 0;
    if(gpu)
    {
        int limit = maxvsuniforms - reservevpparams - 10;
        if(maxskelanimdata < limit) limit = maxskelanimdata;
        int budget = limit / 2 - skinbones;
        weightsused = 4;
        // While all combos of k weights fit in the free slots, they are blended beforehand and the
        // shader handles one weight less. With 30 free slots, 20 combos of four weights and 15 of
        // three, the first step leaves 10 slots and the second does not fit, so weightsused ends
        // at 3.
        for(int k = 4; k > 1 && budget >= blendcounts[k - 1]; k--)
        {
            weightsused = k - 1;
            budget -= blendcounts[k - 1];
        }
        for(blendcombo &c : blendcombos) c.interpslot = c.size() > weightsused ? skinbones + blendslotcount++ : -1;
    }
    else
    {
        weightsused = 1;
        for(blendcombo &c : blendcombos) c.interpslot = c.weights[1] ? skinbones + blendslotcount++ : -1;
        for(animmodel::mesh *m : meshes)
        {
            skelmesh &s = *static_cast<skelmesh *>(m);
            for(int i = 0; i < s.numverts; i++)
            {
                skelvert &v = s.verts[i];
                const blendcombo &c = blendcombos[v.blend];
                v.interpslot = c.size() > 1 ? c.interpslot : c.interpbones[0];
            }
        }
    }
    for(animmodel::mesh *m : meshes)
    {
        skelmesh &s = *static_cast<skelmesh *>(m);
        s.maxweights = 1;
        for(int i = 0; i < s.numverts; i++) s.maxweights = std::max(s.maxweights, blendcombos[s.verts[i].blend].size());
    }
}

// Computes one transform for each combo with a slot of its own, stored from index 0 by taking off
// the skinned bone count. It reads the finished pose slots, so the pose has to be computed first.
void skelmeshgroup::blendbones(const posecacheentry &e, blendtransformentry &b) const
{
    bumpposeversion(b.version);
    if(!b.transforms) b.transforms = new dualquatf[blendslotcount > 0 ? blendslotcount : 1];
    int skinbones = skel->skinbonecount;
    bool gpu = skel->gpuskinning && weightsused > 1;
    for(const blendcombo &c : blendcombos)
    {
        // Combos are sorted by weight count, so the first one without a slot ends the run of those
        // that have one.
        if(c.interpslot < 0) break;
        dualquatf t = scaled(e.transforms[c.interpbones[0]], c.weights[0]);
        t.addweighted(e.transforms[c.interpbones[1]], c.weights[1]);
        if(c.weights[2]) t.addweighted(e.transforms[c.interpbones[2]], c.weights[2]);
        if(c.weights[3]) t.addweighted(e.transforms[c.interpbones[3]], c.weights[3]);
        if(!gpu) t.normalize();
        b.transforms[c.interpslot - skinbones] = t;
    }
}

// Finds or computes the blended transforms for pose number n. An entry whose owner matches but
// whose key differs is released, since that place in the pose cache now holds another pose.
blendtransformentry &skelmeshgroup::findblendentry(const posecacheentry &e, int n)
{
    int numparts = maxanimparts;
    blendtransformentry *pick = nullptr;
    for(blendtransformentry &b : blendtransforms)
    {
        if(b.owner != n) continue;
        if(sameposekey(b, e, numparts)) pick = &b;
        else b.owner = -1;
        break;
    }
    if(!pick)
    {
        // Takes a free entry or one not used at the present time. When all are busy the last one
        // is overwritten, which is why the loop leaves it out.
        for(int i = 0; i < maxblendcache - 1 && !pick; i++)
        {
            blendtransformentry &b = blendtransforms[i];
            if(b.owner < 0 || b.millis < gamemillis) pick = &b;
        }
        if(!pick) pick = &blendtransforms[maxblendcache - 1];
    }
    pick->millis = gamemillis;
    if(pick->owner != n)
    {
        pick->owner = n;
        static_cast<posekey &>(*pick) = e;
        blendbones(e, *pick);
    }
    return *pick;
}

// Drops all data built for drawing. A zero indexbuffer is what makes genvbo build everything
// again, and an owner of -1 keeps an entry from matching a pose number. The skeleton's pose cache
// is emptied as well.
void skelmeshgroup::cleanup()
{
    for(blendtransformentry &b : blendtransforms)
    {
        delete[] b.transforms;
        b.transforms = nullptr;
        b.owner = -1;
    }
    for(skinbufferentry &e : skinbuffers)
    {
        if(e.vertexbuffer) glDeleteBuffers(1, &e.vertexbuffer);
        e.vertexbuffer = 0;
        e.owner = -1;
    }
    if(indexbuffer) glDeleteBuffers(1, &indexbuffer);
    indexbuffer = 0;
    uniformlocs.shrink(0);
    if(skel) skel->cleanup(false);
}

// The GPU-skinned layouts: position, texture coordinate, normal or tangent
// frame, then four weight bytes and four bone index bytes.
struct skinlayoutnormal
{
    vec3f pos;
    vec2f tc;
    vec3f norm;
    uchar weights[4], bones[4];
};
struct skinlayouttangent
{
    vec3f pos;
    vec2f tc;
    short tangent[4];
    uchar weights[4], bones[4];
};
static_assert(sizeof(skinlayoutnormal) == 40 && sizeof(skinlayouttangent) == 36, "skinned layouts are 40 and 36 bytes");

// Builds the vertex and index data in one of three ways: welded static vertices, a GPU-skinned
// layout with weights and bones, or a staging copy for CPU skinning. The skeleton's gpuskinning
// flag must be settled beforehand.
void skelmeshgroup::genvbo(bool tangents, skinbufferentry &e)
{
    if(!e.vertexbuffer) glGenBuffers(1, &e.vertexbuffer);
    // An existing index buffer means the layout is already built. Further CPU-skinned cache
    // entries need only a buffer name here; updateskin fills it.
    if(indexbuffer) return;
    if(tangents)
        for(animmodel::mesh *mm : meshes)
        {
            skelmesh &m = *static_cast<skelmesh *>(mm);
            if(m.tangents || !m.numverts) continue;
            m.tangents = new quatf[m.numverts];
            calcskeltangents(m.tangents, m.verts, m.numverts, m.tris, m.numtris);
        }
    hastangents = tangents;
    vertexcount = 0;
    blendslotcount = 0;
    growarray<ushort> indices;
    auto upload = [&](auto &list) {
        glBindBuffer(GL_ARRAY_BUFFER, e.vertexbuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.length) * GLsizeiptr(sizeof(list[0])), list.buf, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    };
    bool welded = false;
    if(!skel->framecount)
    {
        // Static: equal vertices welded into one buffer.
        weightsused = 0;
        for(blendcombo &c : blendcombos) c.interpslot = -1;
        vertexstride = tangents ? 28 : 32;
        int total = 0;
        for(const animmodel::mesh *m : meshes) total += static_cast<const skelmesh *>(m)->numverts;
        int tablesize = 128;
        while(tablesize < total) tablesize *= 2;
        // The table is a power of two and is kept at most three quarters full. For 100 vertices,
        // 128 * 3 = 384 is below 400, so it doubles to 256; for 96 vertices 128 is enough.
        if(tablesize * 3 < total * 4) tablesize *= 2;
        int *table = new int[tablesize];
        memset(table, -1, sizeof(int) * size_t(tablesize));
        auto weld = [&](auto &list, auto make) {
            for(animmodel::mesh *mm : meshes)
            {
                skelmesh &m = *static_cast<skelmesh *>(mm);
                modelgeom::weldrange r;
                vertexcount += modelgeom::weldmesh(m.tris, m.numtris, [&](int i) { return make(m, i); }, vertexcount,
                                                   indices, list, table, tablesize, r);
                m.voffset = r.firstvert;
                m.eoffset = r.firstindex;
                m.elen = r.indexcount;
                m.minvert = ushort(r.lowvert);
                m.maxvert = ushort(r.highvert);
            }
            upload(list);
        };
        if(tangents)
        {
            growarray<vertlayouttangent> list;
            weld(list, [](const skelmesh &m, int i) {
                vertlayouttangent r;
                memset(static_cast<void *>(&r), 0, sizeof(r));
                r.pos = m.verts[i].pos;
                r.tc = m.verts[i].tc;
                packtangent(m.tangents[i], r.tangent);
                return r;
            });
        }
        else
        {
            growarray<vertlayoutnormal> list;
            weld(list, [](const skelmesh &m, int i) {
                vertlayoutnormal r;
                memset(static_cast<void *>(&r), 0, sizeof(r));
                r.pos = m.verts[i].pos;
                r.tc = m.verts[i].tc;
                r.norm = m.verts[i].norm;
                return r;
            });
        }
        delete[] table;
        welded = true;
    }
    else if(skel->gpuskinning)
    {
        layoutblendslots(true);
        vertexstride = tangents ? 36 : 40;
        auto fill = [&](auto &list) {
            for(const animmodel::mesh *mm : meshes)
            {
                const skelmesh &m = *static_cast<const skelmesh *>(mm);
                for(int i = 0; i < m.numverts; i++)
                {
                    auto &r = list.add();
                    memset(static_cast<void *>(&r), 0, sizeof(r));
                    const skelvert &v = m.verts[i];
                    r.pos = v.pos;
                    r.tc = v.tc;
                    uchar packed[8];
                    packblendweights(blendcombos[v.blend], packed);
                    memcpy(r.weights, packed, 4);
                    memcpy(r.bones, packed + 4, 4);
                    // The two layouts are told apart by size alone, so their sizes have to stay
                    // different.
                    if constexpr(sizeof(r) == sizeof(skinlayouttangent)) packtangent(m.tangents[i], r.tangent);
                    else r.norm = v.norm;
                }
            }
            upload(list);
        };
        if(tangents)
        {
            growarray<skinlayouttangent> list;
            fill(list);
        }
        else
        {
            growarray<skinlayoutnormal> list;
            fill(list);
        }
    }
    else
    {
        layoutblendslots(false);
        vertexstride = tangents ? 28 : 32;
    }
    if(!welded)
    {
        // Unwelded meshes lie one after another in a shared vertex buffer, so each index is
        // shifted by its mesh's first vertex. updateskin uses the same voffset to find a mesh's
        // part of the staging buffer.
        for(animmodel::mesh *mm : meshes)
        {
            skelmesh &m = *static_cast<skelmesh *>(mm);
            m.voffset = vertexcount;
            m.eoffset = indices.length;
            for(int i = 0; i < m.numtris; i++)
                for(int k = 0; k < 3; k++) indices.add(ushort(m.tris[i].vert[k] + m.voffset));
            m.elen = indices.length - m.eoffset;
            m.minvert = ushort(m.voffset);
            m.maxvert = ushort(m.voffset + (m.numverts > 0 ? m.numverts - 1 : 0));
            vertexcount += m.numverts;
        }
    }
    if(skel->framecount && !skel->gpuskinning)
    {
        delete[] stagingvertices;
        // Texture coordinates do not change with the pose, so they are written once at byte 12 and
        // interpverts fills in the rest around them. The extra byte keeps the size above zero for
        // a group without vertices.
        stagingvertices = new uchar[size_t(vertexcount) * size_t(vertexstride) + 1]();
        for(const animmodel::mesh *mm : meshes)
        {
            const skelmesh &m = *static_cast<const skelmesh *>(mm);
            for(int i = 0; i < m.numverts; i++)
                memcpy(&stagingvertices[size_t(m.voffset + i) * size_t(vertexstride) + 12], &m.verts[i].tc, sizeof(vec2f));
        }
    }
    glGenBuffers(1, &indexbuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexbuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.length) * GLsizeiptr(sizeof(ushort)), indices.buf, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void skelmeshgroup::bindvbo(const partanimstate *as, const skinbufferentry &e, const posecacheentry *pose) const
{
    bindvertexbuffers(indexbuffer, e.vertexbuffer, vertexstride);
    if(as->cur.anim & animshapeonly)
    {
        disabletexcoordattrib();
        disablenormalattrib();
        disabletangentattrib();
    }
    else
    {
        if(hastangents)
        {
            disablenormalattrib();
            bindtangentattrib(vertexstride);
        }
        else
        {
            disabletangentattrib();
            bindnormalattrib(vertexstride);
        }
        bindtexcoordattrib(vertexstride);
    }
    // The offsets follow the two skinned layouts: weights then bones at 28 and 32 with a tangent
    // frame, at 32 and 36 with a normal. Static and CPU-skinned vertices carry neither, so the
    // attributes are turned off.
    if(pose && skel->gpuskinning) bindboneattribs(hastangents ? 28 : 32, hastangents ? 32 : 36, vertexstride);
    else disableboneattribs();
}

// With GPU skinning the vertices do not depend on the pose, so a single buffer serves all. On the
// CPU a buffer is reused if it holds this very pose; otherwise a free or older one is picked, or
// the last as a fallback, and updateskin skins into it.
skinbufferentry &skelmeshgroup::findskinbuffer(const posecacheentry &e, int n)
{
    if(skel->gpuskinning) return skinbuffers[0];
    for(skinbufferentry &b : skinbuffers)
    {
        if(b.owner != n) continue;
        if(sameposekey(b, e, maxanimparts)) return b;
        b.owner = -1;
        break;
    }
    for(int i = 0; i < maxblendcache - 1; i++)
    {
        skinbufferentry &b = skinbuffers[i];
        if(!b.vertexbuffer || b.owner < 0 || b.millis < gamemillis) return b;
    }
    return skinbuffers[maxblendcache - 1];
}

// Sends the pose to the bound shader, whose first declared uniform is taken to be the bone array.
// Skinned bones fill the first 2 * skinbonecount vectors and blended slots follow: with 20 bones
// the blended part starts at element 40. The upload is skipped when version and data pointer both
// match the last one sent.
void skelmeshgroup::uploadbones(const posecacheentry &e, const blendtransformentry *b)
{
    if(!boundshader || boundshader->uniformdecls.empty()) return;
    uniformdecl &u = boundshader->uniformdecls[0];
    int version = b ? b->version : e.version;
    void *data = b ? static_cast<void *>(b->transforms) : static_cast<void *>(e.transforms);
    if(u.version == version && u.data == data) return;
    glUniform4fv(u.location, 2 * skel->skinbonecount, &e.transforms[0].real.x);
    if(b && blendslotcount > 0)
    {
        // -2 marks a program not looked up yet. A result of -1, meaning the shader has no such
        // element, is stored too, so the lookup is not repeated.
        int loc = -2;
        for(const auto &l : uniformlocs) if(l.first == boundshader->program) { loc = l.second; break; }
        if(loc == -2)
        {
            char name[256];
            snprintf(name, sizeof(name), "%s[%d]", u.name, 2 * skel->skinbonecount);
            loc = glGetUniformLocation(boundshader->program, name);
            uniformlocs.add({boundshader->program, loc});
        }
        if(loc >= 0) glUniform4fv(loc, 2 * blendslotcount, &b->transforms[0].real.x);
    }
    u.version = version;
    u.data = data;
}

// Drawing with tangent frames: some skin of the part has a normal map.
static bool wantstangents(const animmodel::part *p)
{
    if(!bumpmodels) return false;
    for(const modelskin &s : p->skins) if(s.normalmap) return true;
    return false;
}

// Builds the buffers ahead of the first draw for static and GPU-skinned groups. CPU-skinned ones
// are left out, as their buffers are filled for a given pose when drawn.
void skelmeshgroup::preload(animmodel::part *p)
{
    if(!skel) return;
    if(skel->framecount && !(skel->posecache.empty() ? skel->usegpuskel() : skel->gpuskinning)) return;
    bool tangents = wantstangents(p);
    if(!skel->framecount)
    {
        if(hastangents != tangents) { cleanup(); unbindvertexbuffers(); }
    }
    else if(skel->posecache.empty())
    {
        skel->cleanup(true);
        unbindvertexbuffers();
        // genvbo picks the vertex layout from this flag, so it is set before the call below, and
        // after the cleanup that discards data built under the old choice.
        skel->gpuskinning = skel->usegpuskel();
    }
    else if(hastangents != tangents) { cleanup(); unbindvertexbuffers(); }
    if(!skinbuffers[0].vertexbuffer) genvbo(tangents, skinbuffers[0]);
}

void skelmeshgroup::drawmesh(const skelmesh &m) const
{
    glDrawRangeElements(GL_TRIANGLES, m.minvert, m.maxvert, m.elen, GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void *>(size_t(m.eoffset) * sizeof(ushort)));
    drawcalls++;
    extraverts += m.numverts;
}

// Draws the group and places the part's links. Without frames it draws the static buffer;
// otherwise it gets a pose, skins, draws, and may start a ragdoll from that pose. Settings can
// change between draws, so buffers built for another tangent or skinning mode are dropped before
// use.
void skelmeshgroup::render(const partanimstate *as, float pitch, const vec3f &axis, const vec3f &forward, dynent *d,
                           animmodel::part *p)
{
    if(!skel) return;
    bool tangents = wantstangents(p);
    if(!skel->framecount)
    {
        if(hastangents != tangents) { cleanup(); unbindvertexbuffers(); }
        if(!(as->cur.anim & animnodraw))
        {
            skinbufferentry &e = skinbuffers[0];
            if(!e.vertexbuffer || !indexbuffer) genvbo(tangents, e);
            bindvbo(as, e, nullptr);
            for(int i = 0; i < meshes.length && i < p->skins.length; i++)
            {
                skelmesh &m = *static_cast<skelmesh *>(meshes[i]);
                bindskin(p->skins[i], &m, as, tangents);
                if(boundshader) drawmesh(m);
            }
        }
        skel->calctags(p, nullptr);
        return;
    }
    if(!skel->posecache.empty())
    {
        if(skel->usegpuskel() != skel->gpuskinning) { skel->cleanup(true); unbindvertexbuffers(); }
        else if(hastangents != tangents) { cleanup(); unbindvertexbuffers(); }
    }
    else
    {
        // With no cached pose findposecache will choose the skinning mode anew, so buffers laid
        // out for the earlier choice are discarded for every owner.
        skel->cleanup(true);
        unbindvertexbuffers();
    }
    // The dynent's ragdoll drives the pose, unless this draw asks to start one.
    ragdolldata *rd = !(as->cur.anim & animragdoll) && d && d->ragdoll && d->ragdoll->skel == skel->ragdoll ? d->ragdoll : nullptr;
    posecacheentry *pose;
    // Even when nothing is drawn the pose is computed, because calctags needs it to place linked
    // parts.
    if(as->cur.anim & animnodraw) pose = &skel->findposecache(as, p, pitch, axis, forward, rd);
    else
    {
        skindraw sd = updateskin(as, pitch, axis, forward, p, tangents, rd);
        bindvbo(as, *sd.buffer, sd.pose);
        for(int i = 0; i < meshes.length && i < p->skins.length; i++)
        {
            skelmesh &m = *static_cast<skelmesh *>(meshes[i]);
            bindskin(p->skins[i], &m, as, tangents);
            // Follows bindskin because uniforms go to the shader bound at that moment, and each
            // skin may bind a different one.
            if(skel->gpuskinning) uploadbones(*sd.pose, sd.blend);
            if(boundshader) drawmesh(m);
        }
        pose = sd.pose;
    }
    skel->calctags(p, pose);
    if(as->cur.anim & animragdoll && skel->ragdoll && skel->ragdoll->loaded && d && !d->ragdoll) startragdoll(*pose, p, d);
}

// Creates the ragdoll from the pose just used and gives it the dynent's motion.
void skelmeshgroup::startragdoll(const posecacheentry &e, const animmodel::part *p, dynent *d) const
{
    float scale = p && p->model ? p->model->scale : 1;
    ragdolldata *r = initragdolldata(skel->ragdoll, scale);
    d->ragdoll = r;
    skel->seedragdoll(*r, e, p);
    float dt = ragdolltimestepmin / 1000.0f;
    vec3f vel = d->vel + d->fallvel;
    // Speed is expressed as the gap between old and present position: at 100 units a second and a
    // step of 5 ms, the old position lies 0.5 units back. The present positions must have been
    // seeded before this.
    for(int i = 0; i < skel->ragdoll->verts.length; i++) r->verts[i].oldpos = r->verts[i].pos - vel * dt;
    r->timestep = dt;
    r->calctris();
    r->calcbounds();
    // The offset ties the ragdoll to the dynent's position, measured from the eye vertex or, if
    // the skeleton names none, from the centre.
    vec3f eye = skel->ragdoll->eye >= 0 ? r->verts[skel->ragdoll->eye].pos : r->center;
    r->offset = d->pos - eye;
    r->offset.z += (d->eyeheight + d->headroom) / 2;
}

// Gathers pose, vertex buffer and blended transforms for a draw, reusing whatever the caches hold
// for this pose. On the CPU the vertices are skinned again only if the buffer did not already
// belong to pose n.
skindraw skelmeshgroup::updateskin(const partanimstate *as, float pitch, const vec3f &axis, const vec3f &forward,
                                   animmodel::part *p, bool tangents, ragdolldata *rd)
{
    posecacheentry &e = skel->findposecache(as, p, pitch, axis, forward, rd);
    int n = int(&e - skel->posecache.buf);
    skinbufferentry &v = findskinbuffer(e, n);
    v.millis = gamemillis;
    // Must come before the blend lookup: genvbo calls layoutblendslots, which sets blendslotcount
    // and thereby whether blended transforms are needed at all.
    if(!v.vertexbuffer) genvbo(tangents, v);
    blendtransformentry *b = blendslotcount > 0 ? &findblendentry(e, n) : nullptr;
    if(!skel->gpuskinning && v.owner != n)
    {
        v.owner = n;
        static_cast<posekey &>(v) = e;
        for(const animmodel::mesh *mm : meshes)
        {
            const skelmesh &m = *static_cast<const skelmesh *>(mm);
            m.interpverts(*skel, e.transforms, b ? b->transforms : nullptr, hastangents,
                          &stagingvertices[size_t(m.voffset) * size_t(vertexstride)], vertexstride);
        }
        glBindBuffer(GL_ARRAY_BUFFER, v.vertexbuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexstride) * vertexcount, stagingvertices, GL_STREAM_DRAW);
    }
    return {&e, &v, b};
}

// Uses the bind pose, not the animated one, so the result does not depend on any draw. A tag out
// of range passes m through unchanged.
void skelmeshgroup::tagtransform(const animmodel::part *p, int tag, const mat3x4f &m, mat3x4f &out) const
{
    if(!skel || tag < 0 || tag >= skel->tags.length) { out = m; return; }
    const skeltag &t = skel->tags[tag];
    mat3x4f tm;
    if(t.bone >= 0 && t.bone < skel->bonecount) tm.mul(mat3x4f(skel->bones[t.bone].bindpose), t.matrix);
    else tm = t.matrix;
    float scale = p && p->model ? p->model->scale : 1;
    vec3f off = p ? p->translate * scale : vec3f();
    tm.d = tm.d + tm.transformnormal(off);
    out.mul(m, tm);
}

// A scale of zero turns off the bone's own pitch and leaves it to a correction, if it has one.
// Limits of zero for both min and max mean unlimited, as read by interpbones.
void skelmeshgroup::setbonepitch(int bone, float scale, float offset, float min, float max)
{
    if(!skel || bone < 0 || bone >= skel->bonecount) return;
    skelbone &b = skel->bones[bone];
    b.pitchscale = scale;
    b.pitchoffset = offset;
    b.pitchmin = min;
    b.pitchmax = max;
}

void skelmeshgroup::addtag(const char *n, int bone, const mat3x4f &m)
{
    if(skel) skel->addtag(n, bone, m);
}

// Two models share animation state only if their first parts hold the very same skeleton object;
// equal bones in separate skeletons are not enough. Otherwise the model is attached at a tag.
int skeletalmodel::linktype(const animmodel *m) const
{
    auto skelof = [](const animmodel *a) -> const skeleton * {
        if(!a || a->parts.empty() || !a->parts[0]->meshes || !a->parts[0]->meshes->hasskeleton()) return nullptr;
        return static_cast<const skelmeshgroup *>(a->parts[0]->meshes)->skel;
    };
    const skeleton *s = skelof(this);
    return s && m && m->type() == type() && skelof(m) == s ? linksharestate : linkattag;
}

// parts

static skelpartmask *partmasks = nullptr;  // shared finished masks; never freed

skelpart::~skelpart()
{
    if(buildingmask) { delete[] buildingmask->bones; delete buildingmask; }
}

// Starts a new mask with all bones at part 0. An unfinished mask from an earlier call is thrown
// away.
void skelpart::initanimparts()
{
    if(buildingmask) { delete[] buildingmask->bones; delete buildingmask; }
    skeleton *s = skel();
    buildingmask = new skelpartmask;
    buildingmask->numbones = s ? s->bonecount : 0;
    buildingmask->bones = new uchar[buildingmask->numbones > 0 ? buildingmask->numbones : 1]();
}

// Assigns a set of bones to the next animation part; a later part overrides earlier ones on the
// same bones. A missing or empty list still uses up a part number. Fails once maxanimparts is
// reached or if no mask was started.
bool skelpart::addanimpart(const ushort *list, int count)
{
    if(!buildingmask || numanimparts >= maxanimparts) return false;
    skeleton *s = skel();
    int n = buildingmask->numbones;
    if(list && count > 0 && list[0] != 0xFFFF && s && n == s->bonecount)
    {
        uchar *tmp = new uchar[n > 0 ? n : 1];
        // The list ends at 0xFFFF; the low 15 bits name a bone and the top bit excludes its
        // subtree. A list that opens with an exclusion starts from all bones, so 0x8003 alone
        // means everything but bone 3 and below, while 5, 0x8007 means the subtree of 5 without
        // that of 7.
        memset(tmp, (list[0] & 0x8000) ? 1 : 0, size_t(n));
        for(int i = 0; i < count && list[i] != 0xFFFF; i++)
        {
            int bone = list[i] & 0x7FFF;
            if(bone < n) s->expandbonemask(tmp, bone, (list[i] & 0x8000) ? 0 : 1);
        }
        for(int i = 0; i < n; i++) if(tmp[i]) buildingmask->bones[i] = uchar(numanimparts);
        delete[] tmp;
    }
    numanimparts++;
    return true;
}

// Finishes the part once its data is read: shares the mask, sets up the ragdoll, and renumbers the
// skeleton. It runs again for each part on a shared skeleton, so the numbering takes in the groups
// added since.
void skelpart::loaded()
{
    if(buildingmask)
    {
        skelpartmask *found = nullptr;
        // Equal masks end up as one object. The pose key compares masks by pointer, so this is
        // what lets parts with equal masks share cached poses.
        for(skelpartmask *m = partmasks; m; m = m->next)
            if(m->numbones == buildingmask->numbones && !memcmp(m->bones, buildingmask->bones, size_t(m->numbones)))
            {
                found = m;
                break;
            }
        if(found)
        {
            delete[] buildingmask->bones;
            delete buildingmask;
        }
        else
        {
            buildingmask->next = partmasks;
            partmasks = buildingmask;
            found = buildingmask;
        }
        buildingmask = nullptr;
        partmask = found->bones;
    }
    if(skeleton *s = skel())
    {
        // Cached poses and buffers are sized and indexed by the old slot numbers, so they are
        // dropped before remapbones changes them.
        s->cleanup(true);
        if(s->ragdoll && !s->ragdoll->loaded)
        {
            // A description naming entries it lacks leaves the model without one.
            if(s->ragdoll->valid(s->bonecount))
            {
                setupragdollskel(*s->ragdoll);
                setuprotfrictions(*s->ragdoll);
                s->ragdoll->loaded = true;
            }
            else
            {
                coninfo("ragdoll of %s names vertices, triangles or bones it lacks", model && model->name ? model->name : "");
                delete s->ragdoll;
                s->ragdoll = nullptr;
            }
        }
        s->remapbones();
        s->initpitchdeps();
    }
    animmodel::part::loaded();
}

}
