// Skeletons made in memory for the skeletal model tests: a tree of bones with
// random bind poses and random local frames, stored the way the readers store
// them (bindpose(parent) x local x invbindpose), together with the posed
// model-space transform of every bone in every frame for checking.
#pragma once

#include <random>
#include <vector>

#include "models/skelmodel.h"

struct skelfixture
{
    std::mt19937 rng{1234};
    std::vector<std::vector<dualquatf>> posed;  // [frame][bone] model-space transforms

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    quatf randomrot(float maxangle)
    {
        vec3f axis(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
        if(axis.magnitude() < 1e-3f) axis = vec3f(0, 0, 1);
        return quatf(axis.normalize(), uniform(-maxangle, maxangle));
    }
    vec3f randomvec(float r) { return vec3f(uniform(-r, r), uniform(-r, r), uniform(-r, r)); }

    // parents[i] < i or -1. Bind poses are random model-space transforms;
    // each frame gives every bone a random local transform.
    void build(skeleton &s, const std::vector<int> &parents, int frames, float maxangle = 1.2f)
    {
        int n = int(parents.size());
        s.setbones(n);
        std::vector<dualquatf> bindlocal(n);
        for(int i = 0; i < n; i++)
        {
            skelbone &b = s.bones[i];
            b.parent = parents[i];
            bindlocal[i] = dualquatf(randomrot(3), randomvec(4));
            if(b.parent >= 0) b.bindpose.mul(s.bones[b.parent].bindpose, bindlocal[i]);
            else b.bindpose = bindlocal[i];
            b.invbindpose = b.bindpose;
            b.invbindpose.invert();
        }
        s.linkchildren();
        int first = s.addframes(frames);
        posed.assign(size_t(first + frames), std::vector<dualquatf>(size_t(n)));
        for(int f = first; f < first + frames; f++)
            for(int i = 0; i < n; i++)
            {
                const skelbone &b = s.bones[i];
                dualquatf local;
                local.mul(bindlocal[i], dualquatf(randomrot(maxangle), randomvec(0.5f)));
                dualquatf stored;
                if(b.parent >= 0)
                {
                    stored.mul(s.bones[b.parent].bindpose, local);
                    posed[f][i].mul(posed[f][b.parent], local);
                }
                else
                {
                    stored = local;
                    posed[f][i] = local;
                }
                stored.mul(stored, b.invbindpose);
                s.frame(f, i) = stored;
            }
    }

    // The skinning transform of bone b in frame f.
    dualquatf skinning(const skeleton &s, int f, int b) const
    {
        dualquatf d;
        d.mul(posed[f][b], s.bones[b].invbindpose);
        return d;
    }
};

// A group with one mesh whose vertices are weighted as listed.
struct skelvertspec
{
    vec3f pos, norm;
    blendcombo combo;
};

inline skelmodel::skelmesh *addskelmesh(skelmodel::skelmeshgroup &g, const std::vector<skelvertspec> &verts)
{
    auto *m = new skelmodel::skelmesh;
    m->group = &g;
    m->numverts = int(verts.size());
    m->verts = new skelmodel::skelvert[verts.size()];
    for(size_t i = 0; i < verts.size(); i++)
    {
        m->verts[i].pos = verts[i].pos;
        m->verts[i].norm = verts[i].norm;
        m->verts[i].blend = g.addblendcombo(verts[i].combo);
    }
    g.meshes.add(m);
    return m;
}

inline blendcombo makecombo(std::initializer_list<std::pair<int, float>> weights)
{
    blendcombo c;
    int k = 0;
    for(auto &w : weights)
    {
        if(k >= 4) break;
        c.bones[k] = uchar(w.first);
        c.weights[k] = w.second;
        k++;
    }
    return c;
}
