// Model skins: the shader a skin picks, its parameters and the GL state it
// sets before its mesh is drawn.
#include <climits>
#include <cmath>
#include <cstring>

#include "gl/gl.h"
#include "models/modelrender.h"
#include "render/camera.h"
#include "render/shadowmap.h"
#include "script/script.h"
#include "shell/clock.h"

// Binds a skin for drawing: its cull state, shader, parameters, blending and textures, in that
// order, leaving out what is already in place. Two memories decide what can be left out. lastskin
// mirrors the GL state set here, and the version in a shared parameter block, together with the
// lastowner of the bound shader, tells whether the block must be uploaded again. bindskin drives
// the path and calls setskinparams only once a shader is bound, since parameters go to
// boundshader.
VARP(fullbrightmodels, 0, 0, 200);

// A block whose version is below firstparamversion counts as stale. New blocks start at -1, below
// the 0 here, so their first use uploads them.
int nextparamversion = 1, firstparamversion = 0;

namespace {

// Parameter blocks by their 52 bytes.
struct paramkeyentry
{
    skinparamkey key;
};

uint hashparams(const float *params)
{
    // params must point at 13 floats in a row; callers pass the address of a skin's spec, so that
    // field and the 12 floats after it have to stay together and in order. Each step is h * 33 ^
    // byte: from 5381, a first byte of 0 gives 177573.
    const uchar *b = reinterpret_cast<const uchar *>(params);
    uint h = 5381;
    for(size_t i = 0; i < 13 * sizeof(float); i++) h = ((h << 5) + h) ^ b[i];
    return h;
}

// The table of shared keys: 1024 buckets, never shrunk. Keys are compared
// by their bytes, so a block is found again however its skin got its values.
struct paramkeytable
{
    enum { numbuckets = 1024, poolsize = 64 };
    struct node
    {
        skinparamkey key;
        node *next;
    };
    node *buckets[numbuckets] = {};
    // Nodes live in blocks of 64 that never move; only the pointers to the blocks do when the
    // array grows. Skins hold pointers into the nodes, so this must stay so.
    growarray<node *> pools;
    // Starting at a full pool makes the first access allocate one, as pools.last() needs an entry.
    int used = poolsize;

    skinparamkey &access(const float *params)
    {
        // The mask picks a bucket only because numbuckets is a power of two.
        uint b = hashparams(params) & (numbuckets - 1);
        for(node *n = buckets[b]; n; n = n->next)
            if(!memcmp(n->key.params, params, sizeof(n->key.params))) return n->key;
        if(used >= poolsize)
        {
            pools.add(new node[poolsize]);
            used = 0;
        }
        node *n = &pools.last()[used++];
        memcpy(n->key.params, params, sizeof(n->key.params));
        n->key.version = -1;
        n->next = buckets[b];
        buckets[b] = n;
        return n->key;
    }
    template<class F> void forall(F f)
    {
        // Only the last pool is partly filled. With 70 keys the first pool gives 64 and the second
        // its used count, 6.
        for(int i = 0; i < pools.length; i++)
            for(int j = 0; j < (i == pools.length - 1 ? used : int(poolsize)); j++) f(pools[i][j].key);
    }
    ~paramkeytable()
    {
        for(node *p : pools) delete[] p;
    }
};
paramkeytable shaderparamkeys;

// The GL state of the skins, remembered between startrender and endrender.
struct skinstate
{
    gltexture *tex = nullptr, *masks = nullptr, *normalmap = nullptr;
    GLuint envmap = 0;
    bool blend = false, cullface = true;
};
skinstate lastskin;

bool hasalpha(const gltexture *t) { return t && t->type & texturealpha; }
// The placeholder notexture counts as having no masks.
bool hasmasks(const modelskin &s) { return s.masks && s.masks != notexture; }
bool envmapskin(const modelskin &s) { return s.envmapmax > 0 && envmapmodels; }
bool normalmapskin(const modelskin &s) { return s.normalmap && bumpmodels; }

void setblend(bool on)
{
    if(on == lastskin.blend) return;
    if(on)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    else glDisable(GL_BLEND);
    lastskin.blend = on;
}

} // namespace

// ---------------------------------------------------------------------------
// Remembered state, for the render walk

void resetskinstate()
{
    // Only the memory is reset, no GL call is made: GL must really have blending off and culling
    // on here, or the next bindskin skips a switch it needs.
    lastskin = skinstate();
}

bool skinblending() { return lastskin.blend; }
void setskinblending(bool on) { setblend(on); }
bool skincullface() { return lastskin.cullface; }

// ---------------------------------------------------------------------------
// Shaders

void skinshaderletters(const modelskin &s, bool partbumped, char letters[8])
{
    // Six letters at most and the terminator fit the 8 chars. The order is fixed because the
    // shader's name is built from it: a lit skin with masks, in a part where only another skin has
    // a normal map, gives "qms".
    int n = 0;
    if(s.alphatest > 0 && hasalpha(s.tex)) letters[n++] = 'a';
    if(partbumped) letters[n++] = 'q';
    if(normalmapskin(s)) letters[n++] = 'n';
    if(envmapskin(s)) letters[n++] = 'e';
    if(hasmasks(s)) letters[n++] = 'm';
    if(!s.fullbright && (hasmasks(s) || s.spec >= 0.01f)) letters[n++] = 's';
    letters[n] = '\0';
}

void skinshaderletters(const modelskin &s, char letters[8])
{
    skinshaderletters(s, s.owner && s.owner->bumpmapped(), letters);
}

shaderprogram *loadskinshader(modelskin &s, bool partbumped)
{
    // The choice is kept in the skin, so a later change of bumpmodels or envmapmodels shows only
    // after the shader is cleared, as a forced preloadshaders does.
    if(s.shader) return s.shader;
    char letters[8];
    skinshaderletters(s, partbumped, letters);
    fixedstring name;
    formatfixed(name, "model%s", letters);
    s.shader = generateshader(name, "modelshader \"%s\"", letters);
    return s.shader;
}

shaderprogram *loadskinshader(modelskin &s)
{
    return s.shader ? s.shader : loadskinshader(s, s.owner && s.owner->bumpmapped());
}

bool animmodel::part::envmapped() const
{
    for(const modelskin &s : skins) if(envmapskin(s)) return true;
    return false;
}

bool animmodel::part::bumpmapped() const
{
    for(const modelskin &s : skins) if(normalmapskin(s)) return true;
    return false;
}

void animmodel::preloadshaders(bool force)
{
    for(part *p : parts)
    {
        // The part's answer once: asked per skin it made loading a model of
        // many meshes take time growing with the square of their number.
        bool bumped = p->bumpmapped();
        for(modelskin &s : p->skins)
        {
            // Only shaders marked standard are picked anew; any other shader stays with its skin.
            if(force && s.shader && s.shader->standard) s.shader = nullptr;
            loadskinshader(s, bumped);
        }
    }
}

void bindskinkeys(animmodel::part *p)
{
    // The key belongs to the values held now. Skins with equal bytes get the same version pointer,
    // so one upload can serve them all.
    for(modelskin &s : p->skins) s.key = &shaderparamkeys.access(&s.spec).version;
}

// ---------------------------------------------------------------------------
// Parameters

void setskinparams(modelskin &s, const partanimstate *as)
{
    shaderprogram *bound = boundshader;
    if(!bound) return;
    // fullbrightmodels is a percentage: 60 gives a floor of 0.6 for each colour channel. The
    // colour is set before the early return below because it is not part of the shared block.
    float mincolor = as[0].cur.anim & animbright ? fullbrightmodels / 100.0f : 0.0f;
    if(s.fullbright) glVertexAttrib4f(attribcolor, s.fullbright / 2, s.fullbright / 2, s.fullbright / 2, modeltransparency);
    else
        glVertexAttrib4f(attribcolor, maximum(modellightcolor.x, mincolor), maximum(modellightcolor.y, mincolor),
                         maximum(modellightcolor.z, mincolor), modeltransparency);

    // Skins get their keys when the model has loaded; one made later gets
    // its key here.
    if(!s.key) s.key = &shaderparamkeys.access(&s.spec).version;
    // A reference into the shared block, so a new version counts for every skin with this key.
    int &version = *s.key;
    if(version < firstparamversion)
    {
        if(nextparamversion == INT_MAX)
        {
            // The counter would overflow: every key starts again from the
            // bottom, and this one is current.
            shaderparamkeys.forall([](skinparamkey &k) { k.version = -1; });
            firstparamversion = 0;
            nextparamversion = 1;
            // This has to follow the walk, which set this key to -1 as well.
            version = 0;
        }
        else version = nextparamversion++;
    }
    else if(bound->lastowner == s.key) return;
    bound->lastowner = s.key;

    if(s.alphatest > 0 && hasalpha(s.tex)) LOCALPARAMF(alphatest, s.alphatest);
    if(s.fullbright) LOCALPARAMF(lightscale, 0, 0, 2);
    else
    {
        // Each value uses the one before. With mincolor 0 and ambient 0.3, bias is 0.2, scale 0.3
        // and minshade 0.09, so lightscale gets 0.21, 0.3 and 0.29. With mincolor 2, bias is 1 and
        // scale is held at 0, leaving 0, 0 and 1.
        float bias = maximum(mincolor - 1, 0.2f), scale = 0.5f * maximum(0.8f - bias, 0.0f),
              minshade = scale * maximum(s.ambient, mincolor);
        LOCALPARAMF(lightscale, scale - minshade, scale, minshade + bias);
    }
    float glow = s.glow;
    if(s.glowpulse > 0)
    {
        // A triangle wave: all of glowdelta is added at whole phases, nothing halfway between.
        // Glow 1, delta 0.5 and phase 3.25 give 1.25. The double keeps the fraction exact enough
        // when gamemillis is large.
        double phase = double(gamemillis) * s.glowpulse;
        glow += s.glowdelta * 2 * float(std::fabs(phase - std::floor(phase) - 0.5));
    }
    LOCALPARAMF(maskscale, 0.5f * s.spec, 0.5f * glow, 16 * s.specglare, 4 * s.glowglare);
    LOCALPARAMF(texscroll, gamemillis * s.scrollu * 0.001f, gamemillis * s.scrollv * 0.001f);
    if(envmapskin(s)) LOCALPARAMF(envmapscale, s.envmapmin - s.envmapmax, s.envmapmax);
}

// ---------------------------------------------------------------------------
// Binding

void bindskin(modelskin &s, animmodel::mesh *m, const partanimstate *as)
{
    // The walk over the part's skins is made only when a shader still has to be chosen.
    bindskin(s, m, as, !s.shader && s.owner && s.owner->bumpmapped());
}

void bindskin(modelskin &s, animmodel::mesh *m, const partanimstate *as, bool partbumped)
{
    if(s.cullface != lastskin.cullface)
    {
        if(s.cullface) glEnable(GL_CULL_FACE);
        else glDisable(GL_CULL_FACE);
        lastskin.cullface = s.cullface;
    }
    if(as[0].cur.anim & animshapeonly)
    {
        setblend(false);
        // Inside this block notexture is a shader and hides the texture of that name. Each of the
        // two depth shaders is looked up until found, then kept.
        static shaderprogram *caster = nullptr, *notexture = nullptr;
        shaderprogram *&depth = inshadowmap ? caster : notexture;
        if(!depth) depth = useshaderbyname(inshadowmap ? "shadowmapcaster" : "notexturemodel");
        m->useshader(depth);
        return;
    }
    m->useshader(loadskinshader(s, partbumped));
    // Without a shader the mesh is not drawn, so its textures need no binding.
    if(!boundshader) return;
    setskinparams(s, as);

    // Set when another texture unit was made active. The skin's own texture is bound without
    // choosing a unit, so unit 0 must be active on entry and again on leaving.
    bool otherunit = false;
    if(s.tex && s.tex != lastskin.tex)
    {
        glBindTexture(GL_TEXTURE_2D, s.tex->id);
        lastskin.tex = s.tex;
    }
    if(normalmapskin(s) && s.normalmap != lastskin.normalmap)
    {
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, s.normalmap->id);
        lastskin.normalmap = s.normalmap;
        otherunit = true;
    }
    if(hasalpha(s.tex))
    {
        // An alphablend skin leaves blending as it is during reflection and refraction. A skin
        // without alpha turns it off only when the model is opaque; otherwise the caller's setting
        // stays.
        if(!s.alphablend) setblend(false);
        else if(!inreflection && !inrefraction) setblend(true);
    }
    else if(modeltransparency >= 1) setblend(false);
    if(hasmasks(s) && s.masks != lastskin.masks)
    {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, s.masks->id);
        lastskin.masks = s.masks;
        otherunit = true;
    }
    if(envmapskin(s))
    {
        GLuint envmap = s.envmap ? s.envmap->id : modelenvmap;
        if(envmap != lastskin.envmap)
        {
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_CUBE_MAP, envmap);
            lastskin.envmap = envmap;
            otherunit = true;
        }
    }
    if(otherunit) glActiveTexture(GL_TEXTURE0);
}
