// The IQM model: checked records (models/iqmfile.h) turned into a skeletal
// mesh group: bones and bind poses, meshes with their blend combinations and
// tangent frames, and animation frames stored as the skeleton keeps them.
#include "models/iqm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gl/texture.h"
#include "models/iqmfile.h"
#include "shared/files.h"
#include "shared/stream.h"
#include "ui/console.h"

namespace {

// The file's y axis is mirrored: positions and directions flip y, rotations
// flip x and z.
vec3f mirrory(const vec3f &v) { return vec3f(v.x, -v.y, v.z); }

// A file rotation turned into the system's frame and made unit; a zero one
// stays the identity.
quatf fliprot(float x, float y, float z, float w)
{
    quatf q(-x, y, -z, w);
    float len = q.magnitude();
    return len > 0 ? q * (1 / len) : quatf();
}

} // namespace

bool iqm::iqmmeshgroup::loadiqmmeshes(const char *filename, const iqmfile &f)
{
    bool hasnormals = !f.normals.empty();
    // Tangents alone would leave the frames unfilled: they need the normals.
    bool hastangentframes = hasnormals && !f.tangents.empty();
    bool perblend = !f.blendindices.empty() && !f.blendweights.empty();
    if(!f.joints.empty())
    {
        if(!skel->bonecount)
        {
            skel->setbones(int(f.joints.size()));
            for(size_t j = 0; j < f.joints.size(); j++)
            {
                skelbone &b = skel->bones[j];
                const iqmjointrec &jr = f.joints[j];
                if(!b.name) b.name = dupstring(jr.name.c_str());
                b.parent = jr.parent;
                if(skel->sharecount > 1) continue;
                b.bindpose = dualquatf(fliprot(jr.rotate[0], jr.rotate[1], jr.rotate[2], jr.rotate[3]), mirrory(jr.translate));
                if(b.parent >= 0) b.bindpose.mul(skel->bones[b.parent].bindpose, b.bindpose);
                b.invbindpose = b.bindpose;
                b.invbindpose.invert();
            }
            if(skel->sharecount <= 1) skel->linkchildren();
        }
    }
    // A weighted bone must be one of the skeleton's, which another file may
    // have given fewer bones than this one names.
    if(perblend)
        for(size_t k = 0; k < f.blendindices.size(); k++)
            if(f.blendweights[k] && f.blendindices[k] >= skel->bonecount) return false;

    for(const iqmmeshrec &r : f.meshes)
    {
        skelmodel::skelmesh *m = new skelmodel::skelmesh;
        m->group = this;
        m->name = dupstring(r.name.c_str());
        meshes.add(m);
        m->numverts = int(r.numverts);
        if(m->numverts > 0)
        {
            m->verts = new skelmodel::skelvert[r.numverts];
            if(hastangentframes) m->tangents = new quatf[r.numverts];
            // Without weights the whole mesh rides the first bone, through
            // one combination of no weight.
            if(!perblend) m->maxweights = std::max(m->maxweights, 1);
            for(unsigned k = 0; k < r.numverts; k++)
            {
                size_t fv = size_t(r.firstvert) + k;
                skelmodel::skelvert &v = m->verts[k];
                v.pos = mirrory(f.positions[fv]);
                v.tc = f.texcoords.empty() ? vec2f(0, 0) : f.texcoords[fv];
                v.norm = hasnormals ? mirrory(f.normals[fv]) : vec3f(0, 0, 0);
                if(hastangentframes)
                {
                    const float *t = &f.tangents[fv * 4];
                    vec3f tan(t[0], -t[1], t[2]), bitan = v.norm.cross(tan);
                    quatf q;
                    q.frommat3(tan, bitan, v.norm);
                    fixtangentsign(q, t[3]);
                    m->tangents[k] = q;
                }
                if(!perblend)
                {
                    v.blend = addblendcombo(blendcombo());
                    continue;
                }
                iqmblend b = iqmvertexblend(&f.blendindices[fv * 4], &f.blendweights[fv * 4]);
                blendcombo c;
                for(int i = 0; i < 4; i++)
                {
                    c.weights[i] = b.weights[i];
                    c.bones[i] = uchar(b.bones[i]);
                }
                m->maxweights = std::max(m->maxweights, b.count);
                v.blend = addblendcombo(c);
            }
        }
        m->numtris = int(r.numtris);
        if(m->numtris > 0)
        {
            m->tris = new meshtri[r.numtris];
            for(unsigned k = 0; k < r.numtris; k++)
                for(int i = 0; i < 3; i++)
                    m->tris[k].vert[i] = ushort(f.triangles[(size_t(r.firsttri) + k) * 3 + i] - r.firstvert);
        }
        if(!m->numtris || !m->numverts)
        {
            coninfo("empty mesh in %s", filename);
            meshes.removevalue(m);
            delete m;
        }
    }
    sortblendcombos();
    return true;
}

bool iqm::iqmmeshgroup::loadiqmanims(const char *filename, const iqmfile &f)
{
    // Without bones there is nothing for an animation to move.
    if(!skel->bonecount) return true;
    const growarray<skeladjust> &adjust = state().adjustments;
    for(const iqmanimrec &a : f.anims)
    {
        fixedstring file, full;
        copybounded(file, filename);
        formatfixed(full, "%s:%s", file, a.name.c_str());
        if(skel->findskelanim(full, false)) continue;
        // Frames whose channels are all constant take no bytes of the file,
        // so their count is bounded here instead.
        if((uint64_t(skel->framecount) + a.numframes) * uint64_t(std::max(skel->bonecount, 1)) > maxskelframes) return false;
        skelanimrec *rec = skel->addskelanim(full);
        rec->range = int(a.numframes);
        rec->frame = skel->addframes(int(a.numframes));
        const unsigned short *values = f.frames.data() + size_t(a.firstframe) * f.framechannels;
        for(unsigned fr = 0; fr < a.numframes; fr++)
            for(int j = 0; j < skel->bonecount; j++)
            {
                const iqmposerec &p = f.poses[j];
                float ch[10];
                for(int c = 0; c < 10; c++)
                {
                    ch[c] = p.offset[c];
                    if(p.mask & (1u << c)) ch[c] += *values++ * p.scale[c];
                }
                dualquatf dq(fliprot(ch[3], ch[4], ch[5], ch[6]), vec3f(ch[0], -ch[1], ch[2]));
                if(j < adjust.length) applyskeladjust(adjust[j], dq);
                const skelbone &b = skel->bones[j];
                dq.mul(dq, b.invbindpose);
                if(b.parent >= 0) dq.mul(skel->bones[b.parent].bindpose, dq);
                // Neighbouring frames of a bone interpolate along the short way.
                if(dq.real.dot(skel->frame(0, j).real) < 0) dq = dualquatf(-dq.real, -dq.dual);
                skel->frame(rec->frame + int(fr), j) = dq;
            }
    }
    return true;
}

bool iqm::iqmmeshgroup::loadiqmdata(const char *filename, const unsigned char *data, size_t size, bool meshes, bool anims)
{
    iqmfile f;
    std::string error;
    if(!parseiqm(data, size, meshes, anims, f, error)) return false;
    if(meshes && !loadiqmmeshes(filename, f)) return false;
    if(anims)
    {
        // Pose j drives bone j of the skeleton the animations are stored for.
        if(!f.anims.empty() && f.poses.size() < size_t(skel->bonecount)) return false;
        if(!loadiqmanims(filename, f)) return false;
    }
    return true;
}

bool iqm::iqmmeshgroup::loadiqm(const char *filename, bool meshes, bool anims)
{
    stream *s = openanyfile(filename, "rb");
    if(!s) return false;
    std::vector<unsigned char> data(iqmheadersize);
    bool ok = s->read(data.data(), iqmheadersize) == size_t(iqmheadersize) &&
              !memcmp(data.data(), "INTERQUAKEMODEL", 16);
    if(ok)
    {
        uint32_t version = data[16] | data[17] << 8 | data[18] << 16 | uint32_t(data[19]) << 24;
        uint32_t filesize = data[20] | data[21] << 8 | data[22] << 16 | uint32_t(data[23]) << 24;
        ok = version == 2 && filesize >= uint32_t(iqmheadersize) && filesize <= uint32_t(iqmmaxfilesize);
        if(ok)
        {
            data.resize(filesize);
            size_t rest = filesize - iqmheadersize;
            ok = s->read(data.data() + iqmheadersize, rest) == rest;
        }
    }
    s->close();
    delete s;
    return ok && loadiqmdata(filename, data.data(), data.size(), meshes, anims);
}

const skelanimrec *iqm::iqmmeshgroup::findanim(const char *n) const
{
    // A bare file name finds the first animation read from it.
    return skel->findskelanim(n, !strchr(n, ':'));
}

bool iqm::iqmmeshgroup::loadanim(const char *n, int &frame, int &numframes)
{
    const skelanimrec *a = findanim(n);
    if(!a)
    {
        fixedstring file;
        copybounded(file, n);
        if(char *colon = strchr(file, ':')) *colon = '\0';
        if(loadiqm(file, false, true)) a = findanim(n);
    }
    if(!a) return false;
    frame = a->frame;
    numframes = a->range;
    return true;
}

animmodel::meshgroup *iqm::newmeshes(const char *filename, const meshloadargs &args)
{
    iqmmeshgroup *g = new iqmmeshgroup;
    g->shareskeleton(args.skeleton);
    g->name = dupstring(filename);
    if(!g->loadiqm(filename, true, false))
    {
        delete g;
        return nullptr;
    }
    return g;
}

bool iqm::loaddefaultparts() { return loaddefaultpart("iqm"); }

static model *newiqmmodel(const char *name) { return new iqm(name); }
static bool iqmregistered = addmodelloader(modeliqm, newiqmmodel);
