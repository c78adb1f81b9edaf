// A model format for the model tests: mesh groups of boxes made in memory,
// with a chosen frame count, tags and triangle counts, read through the
// shared mesh cache like a file.
#pragma once

#include <string>
#include <vector>

#include "models/animmodel.h"
#include "shared/strings.h"

// A mesh of n triangles over four vertices spread over the box lo..hi (the
// triangles repeat the same corners, which is all the box and the
// collision-mesh split look at).
struct testmesh : animmodel::mesh
{
    struct vert
    {
        vec3f pos;
        float u, v;
    };
    std::vector<vert> verts;
    std::vector<ushort> tris;

    testmesh(const vec3f &lo, const vec3f &hi, int numtris)
    {
        verts = {{lo, 0, 0}, {vec3f(hi.x, lo.y, lo.z), 1, 0}, {vec3f(lo.x, hi.y, hi.z), 0, 1}, {hi, 1, 1}};
        for(int i = 0; i < numtris; i++)
        {
            ushort t[3] = {0, ushort(1 + i % 2), ushort(2 + i % 2)};
            tris.insert(tris.end(), t, t + 3);
        }
    }
    void calcbb(vec3f &bbmin, vec3f &bbmax, const mat3x4f &m) const override
    {
        for(const vert &v : verts)
        {
            vec3f p = m.transform(v.pos);
            bbmin = vec3f(minimum(bbmin.x, p.x), minimum(bbmin.y, p.y), minimum(bbmin.z, p.z));
            bbmax = vec3f(maximum(bbmax.x, p.x), maximum(bbmax.y, p.y), maximum(bbmax.z, p.z));
        }
    }
    void genbih(bihmesh &m) const override
    {
        m.tris = tris.data();
        m.numtris = int(tris.size() / 3);
        m.pos = reinterpret_cast<const uchar *>(&verts[0].pos);
        m.posstride = sizeof(vert);
        m.tc = reinterpret_cast<const uchar *>(&verts[0].u);
        m.tcstride = sizeof(vert);
    }
    int vertexcount() const override { return int(verts.size()); }
    int trianglecount() const override { return int(tris.size() / 3); }
};

// A group with frames and tags; a tag sits at a fixed point.
struct testmeshgroup : animmodel::meshgroup
{
    int frames = 1;
    std::vector<std::pair<std::string, vec3f>> tags;

    int lookuptag(const char *tag) const override
    {
        for(size_t i = 0; i < tags.size(); i++) if(tags[i].first == tag) return int(i);
        return -1;
    }
    void tagtransform(const animmodel::part *p, int tag, const mat3x4f &m, mat3x4f &out) const override
    {
        out = m;
        out.translate(tags[tag].second * p->model->scale + p->translate * p->model->scale);
    }
    int numframes() const override { return frames; }
    int numtags() const override { return int(tags.size()); }
    const char *tagname(int i) const override { return tags[i].first.c_str(); }
};

// What the next reads of the test format give, by file name: a group with
// the listed meshes (triangle counts), frames and tags; an unknown name
// fails like a missing file.
struct testfile
{
    std::string name;
    std::vector<int> meshtris;
    int frames;
    std::vector<std::pair<std::string, vec3f>> tags;
    vec3f lo, hi;

    testfile(const std::string &name, const std::vector<int> &meshtris, int frames = 1,
             const std::vector<std::pair<std::string, vec3f>> &tags = {}, const vec3f &lo = vec3f(-1, -1, 0),
             const vec3f &hi = vec3f(1, 1, 4))
        : name(name), meshtris(meshtris), frames(frames), tags(tags), lo(lo), hi(hi) {}
};
inline std::vector<testfile> &testfiles()
{
    static std::vector<testfile> files;
    return files;
}
inline int &testreads()
{
    static int reads = 0;
    return reads;
}

struct testmodel : animmodel
{
    bool flips = false;
    std::vector<std::string> defaultfiles;   // one part per file
    int flushes = 0;
    void (*configure)(testmodel *m) = nullptr;  // runs as the model's configuration would

    explicit testmodel(const char *name) : animmodel(name) {}
    int type() const override { return modelobj; }
    bool flipy() const override { return flips; }
    void flushpart() override { flushes++; }
    bool loadconfig() override
    {
        if(configure) configure(this);
        return false;
    }

    meshgroup *newmeshes(const char *filename, const meshloadargs &args) override
    {
        (void)args;
        testreads()++;
        for(const testfile &f : testfiles())
        {
            if(f.name != filename) continue;
            testmeshgroup *g = new testmeshgroup();
            g->name = dupstring(filename);
            g->frames = f.frames;
            g->tags = f.tags;
            for(size_t i = 0; i < f.meshtris.size(); i++)
            {
                testmesh *m = new testmesh(f.lo, f.hi, f.meshtris[i]);
                m->group = g;
                m->name = dupstring(("mesh" + std::to_string(i)).c_str());
                g->meshes.add(m);
            }
            return g;
        }
        return nullptr;
    }
    // Adds a part with the file's meshes and a default skin per mesh.
    part *addfilepart(const char *file)
    {
        part &p = addpart();
        p.meshes = loadsharedmeshes(this, file);
        p.initskins();
        return &p;
    }
    bool loaddefaultparts() override
    {
        if(defaultfiles.empty()) return false;
        for(const std::string &f : defaultfiles) addfilepart(f.c_str());
        return true;
    }
};
