// Skeletons made in memory for the skeletal model tests: a tree of bones with
// random bind poses and random local frames, stored the way the readers store
// them (bindpose(parent) x local x invbindpose), together with the posed
// model-space transform of every bone in every frame for checking.
#pragma once

#include <algorithm>
#include <cstdlib>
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

// Weighted sum of dual quaternions, normalised: the reference blend.
inline dualquatf referenceblend(const std::vector<std::pair<dualquatf, float>> &parts)
{
    dualquatf sum(quatf(0, 0, 0, 0), quatf(0, 0, 0, 0));
    for(auto &p : parts)
    {
        float w = sum.real.dot(p.first.real) < 0 ? -p.second : p.second;
        sum.real = sum.real + p.first.real * w;
        sum.dual = sum.dual + p.first.dual * w;
    }
    return sum.normalize();
}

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

// A strip along x over three chained bones, its vertices weighted by one,
// two, three or four bones as they cross from one bone to the next.
inline void buildskelstrip(skelmodel::skelmeshgroup &g, skelfixture &fx)
{
    skeleton &s = *g.skel;
    s.setbones(4);
    for(int i = 0; i < 4; i++)
    {
        skelbone &b = s.bones[i];
        b.parent = i - 1;
        b.bindpose = dualquatf(quatf(), vec3f(-4.5f + 3 * i, 0, 0));
        b.invbindpose = b.bindpose;
        b.invbindpose.invert();
    }
    s.linkchildren();
    // One frame: every bone turns about z (and a little about y) at its joint.
    int f = s.addframes(1);
    fx.posed.assign(1, std::vector<dualquatf>(4));
    for(int i = 0; i < 4; i++)
    {
        const skelbone &b = s.bones[i];
        dualquatf bindlocal = b.bindpose;
        if(b.parent >= 0) bindlocal.mul(dualquatf(s.bones[b.parent].invbindpose), b.bindpose);
        dualquatf local;
        local.mul(bindlocal, dualquatf(quatf(vec3f(0.2f, 0.3f, 1).normalize(), 0.35f + 0.1f * i), vec3f(0, 0.1f * i, 0)));
        dualquatf stored = local;
        if(b.parent >= 0) stored.mul(s.bones[b.parent].bindpose, local);
        stored.mul(stored, b.invbindpose);
        s.frame(f, i) = stored;
    }
    std::vector<skelvertspec> verts;
    const int columns = 25;
    for(int c = 0; c < columns; c++)
    {
        float x = -6 + 12.0f * c / (columns - 1);
        int bone = std::min(3, std::max(0, int((x + 6) / 3)));
        float frac = (x + 6) / 3 - bone;
        // Weights that are whole 255ths, as the card receives them.
        auto q = [](float w) { return float(int(w * 255 + 0.5f)) / 255; };
        float w1 = q(frac * 0.5f);
        blendcombo combo;
        switch(c % 4)
        {
            case 0: combo = makecombo({{bone, 1}}); break;
            case 1: combo = bone < 3 && w1 > 0 ? makecombo({{bone, 1 - w1}, {bone + 1, w1}}) : makecombo({{bone, 1}}); break;
            case 2: combo = makecombo({{bone, q(0.6f)}, {(bone + 1) % 4, q(0.2f)}, {(bone + 2) % 4, q(0.2f)}}); break;
            default: combo = makecombo({{bone, q(0.4f)}, {(bone + 1) % 4, q(0.2f)}, {(bone + 2) % 4, q(0.2f)}, {(bone + 3) % 4, q(0.2f)}}); break;
        }
        // Non-increasing weights, as the readers give them.
        for(int a = 0; a < 4; a++)
            for(int b = a + 1; b < 4; b++)
                if(combo.weights[b] > combo.weights[a])
                {
                    std::swap(combo.weights[a], combo.weights[b]);
                    std::swap(combo.bones[a], combo.bones[b]);
                }
        for(float y : {-1.5f, 1.5f})
            verts.push_back({vec3f(x, y, 0), vec3f(0.3f * y, 0.2f, 1).normalize(), combo});
    }
    skelmodel::skelmesh *m = addskelmesh(g, verts);
    m->numtris = 2 * (columns - 1);
    m->tris = new meshtri[size_t(m->numtris)];
    for(int c = 0; c + 1 < columns; c++)
    {
        ushort a = ushort(2 * c), b = ushort(2 * c + 1), d = ushort(2 * c + 2), e = ushort(2 * c + 3);
        m->tris[2 * c] = {{a, d, b}};
        m->tris[2 * c + 1] = {{b, d, e}};
    }
    g.sortblendcombos();
}


// How a skinned picture differs from its reference (RGBA, same size): the
// reference's lit pixels, colour channels more than 2 apart, and the
// largest channel difference.
struct picturediff
{
    int covered = 0, differing = 0, maxdiff = 0;

    picturediff(const std::vector<unsigned char> &reference, const std::vector<unsigned char> &other)
    {
        for(size_t i = 0; i + 3 < reference.size() && i + 3 < other.size(); i += 4)
        {
            if(reference[i] || reference[i + 1] || reference[i + 2]) covered++;
            for(int k = 0; k < 3; k++)
            {
                int diff = std::abs(int(reference[i + k]) - int(other[i + k]));
                maxdiff = std::max(maxdiff, diff);
                if(diff > 2) differing++;
            }
        }
    }
};
