// Animated models: parts, their configuration, the loading steps, bounds and
// collision meshes.
#include "models/animmodel.h"

#include <cmath>

#include "gl/gl.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "models/modelrender.h"
#include "ui/console.h"

// ---------------------------------------------------------------------------
// The model

animmodel::~animmodel()
{
    while(!parts.empty()) delete parts.pop();
}

// Assembles a model from parts, finishes it after loading, and answers questions about its whole
// shape. load drives the format's hooks in a fixed order and ends in postload, which needs meshes
// in every part. Settings reach the skins through forallskins, while bounds and collision meshes
// start at part 0 and follow links through walklinks. Those recursive walks have no depth check of
// their own; they rely on link refusing loops and overlong chains.
animmodel::part *animmodel::newpart() { return new part(this, parts.length); }

animmodel::part &animmodel::addpart()
{
    // The flush must come before the add, while the part being configured is still the last one.
    flushpart();
    part *p = newpart();
    parts.add(p);
    return *p;
}

void animmodel::initmatrix(mat3x4f &m) const
{
    m = mat3x4f();
    if(yawoffset) m.rotatez(yawoffset * float(M_PI / 180));
    if(pitchoffset)
    {
        float theta = -pitchoffset * float(M_PI / 180), c = std::cos(theta), s = std::sin(theta);
        // Both axes are copied first because each new one needs the old value of the other. The y
        // axis stays as it is, so this turns about the already yawed y axis.
        vec3f a = m.a, z = m.c;
        m.a = a * c - z * s;
        m.c = a * s + z * c;
    }
}

void animmodel::calcbb(vec3f &center, vec3f &radius)
{
    if(parts.empty()) return;
    // The box starts inside out, so the first vertex sets both corners.
    vec3f bbmin(1e16f, 1e16f, 1e16f), bbmax(-1e16f, -1e16f, -1e16f);
    mat3x4f m;
    initmatrix(m);
    parts[0]->calcbb(bbmin, bbmax, m);
    // Half the extent on each axis: from -2 to 6 gives a radius of 4 and a center of 2.
    radius = (bbmax - bbmin) * 0.5f;
    center = bbmin + radius;
}

bihtree *animmodel::setbih()
{
    if(bih) return bih;
    growarray<bihmesh> meshes;
    if(!parts.empty())
    {
        mat3x4f m;
        initmatrix(m);
        parts[0]->genbih(meshes, m);
    }
    // A model without parts still gets a hierarchy, built from an empty list, so later calls
    // return it at once.
    bih = new bihtree(meshes);
    return bih;
}

void animmodel::preloadbih()
{
    if(!bih) setbih();
    if(!bih) return;
    for(part *p : parts)
        for(modelskin &s : p->skins)
            if(s.tex && s.tex->type & texturealpha && !s.tex->alphamask) loadalphamask(s.tex);
}

bool animmodel::envmapped() const
{
    if(!envmapmodels) return false;
    for(const part *p : parts)
        for(const modelskin &s : p->skins)
            if(s.envmapmax > 0) return true;
    return false;
}

void animmodel::preloadmeshes()
{
    for(part *p : parts) if(p->meshes) p->meshes->preload(p);
}

void animmodel::cleanup()
{
    for(part *p : parts) p->cleanup();
}

bool animmodel::load()
{
    startload();
    // A script that ran but made no parts counts as a failure too and falls back to the default
    // files.
    bool ok = loadconfig() && !parts.empty();
    if(!ok) ok = loaddefaultparts();
    // Flush and endload run even when loading failed, so endload is called for every startload.
    flushpart();
    endload();
    // This must precede postload, which copies translate into part 0.
    if(flipy()) translate.y = -translate.y;
    if(!ok) return false;
    // loaded() uses each part's meshes without a check, so one part lacking them fails the whole
    // load.
    for(const part *p : parts) if(!p->meshes) return false;
    postload();
    return true;
}

bool animmodel::postload()
{
    // Scale is changed in place, so this may run only once per load: 1 becomes 0.25, and a second
    // run would make it 0.0625.
    scale *= 0.25f;
    if(!parts.empty()) parts[0]->translate = translate;
    for(part *p : parts) p->loaded();
    return true;
}

void animmodel::setshader(shaderprogram *shader) { forallskins([&](modelskin &s) { s.shader = shader; }); }
void animmodel::setspec(float spec) { forallskins([&](modelskin &s) { s.spec = spec; }); }
void animmodel::setambient(float ambient) { forallskins([&](modelskin &s) { s.ambient = ambient; }); }
void animmodel::setalphatest(float alphatest) { forallskins([&](modelskin &s) { s.alphatest = alphatest; }); }
void animmodel::setalphablend(bool blend) { forallskins([&](modelskin &s) { s.alphablend = blend; }); }
void animmodel::setfullbright(float fullbright) { forallskins([&](modelskin &s) { s.fullbright = fullbright; }); }
void animmodel::setcullface(bool cullface) { forallskins([&](modelskin &s) { s.cullface = cullface; }); }

void animmodel::setenvmap(float envmapmin, float envmapmax, gltexture *envmap)
{
    forallskins([&](modelskin &s) {
        // A zero maximum leaves both limits alone and a null map leaves the map alone, so either
        // can be set without the other; neither can be cleared here.
        if(envmapmax)
        {
            s.envmapmin = envmapmin;
            s.envmapmax = envmapmax;
        }
        if(envmap) s.envmap = envmap;
    });
}

void animmodel::setglow(float glow, float delta, float pulse)
{
    forallskins([&](modelskin &s) {
        s.glow = glow;
        s.glowdelta = delta;
        s.glowpulse = pulse;
    });
}

void animmodel::setglare(float specglare, float glowglare)
{
    forallskins([&](modelskin &s) {
        s.specglare = specglare;
        s.glowglare = glowglare;
    });
}

// ---------------------------------------------------------------------------
// Parts

animmodel::part::~part()
{
    for(growarray<partanim> *&a : anims)
    {
        delete[] a;
        a = nullptr;
    }
}

void animmodel::part::cleanup()
{
    if(meshes) meshes->cleanup();
    // Shaders that are not standard stay assigned.
    for(modelskin &s : skins) if(s.shader && s.shader->standard) s.shader = nullptr;
}

void animmodel::part::getdefaultanim(animchoice &c, int anim, uint seed, dynent *d) const
{
    (void)anim;
    (void)seed;
    (void)d;
    c.frame = 0;
    c.range = 1;
}

void animmodel::part::loaded()
{
    meshes->users++;
    bindskinkeys(this);
}

void animmodel::part::initskins(gltexture *tex, gltexture *masks, int count)
{
    // Skins that exist already are kept: with one skin and three meshes, two are added. A smaller
    // count never removes any.
    if(meshes) count = maximum(count, meshes->meshes.length);
    while(skins.length < count)
    {
        modelskin &s = skins.add();
        s.owner = this;
        s.tex = tex;
        s.masks = masks;
    }
}

bool animmodel::part::addanimpart(const ushort *bones, int count)
{
    (void)bones;
    (void)count;
    if(numanimparts >= maxanimparts) return false;
    numanimparts++;
    return true;
}

void animmodel::part::setanim(int animpart, int id, int frame, int range, float speed, int priority)
{
    // A bad animation part or id is dropped silently; only a bad frame range is reported.
    if(animpart < 0 || animpart >= maxanimparts) return;
    if(frame < 0 || range <= 0 || !meshes || !hasframes(meshes, frame, range))
    {
        coninfo("invalid frame %d, range %d in model %s", frame, range, model->name ? model->name : "");
        return;
    }
    if(id < 0 || id >= numanims) return;
    // All lists are allocated together so that an id can index them directly; a null entry means
    // that the animation part has no animations.
    if(!anims[animpart]) anims[animpart] = new growarray<partanim>[numanims];
    anims[animpart][id].add(partanim{frame, range, speed, priority});
}

namespace {

struct partheight
{
    const animmodel::part *p;
    int height;
    // Height is left out so that a lookup can find an entry by part alone.
    bool operator==(const partheight &o) const { return p == o.p; }
};

// The longest chain of links below p, counted in links; -1 when a chain
// returns to a part already on it or grows past maxlinkdepth. Heights of
// finished parts are kept in done, so shared parts are walked once.
int linkheight(const animmodel::part *p, growarray<const animmodel::part *> &path, growarray<partheight> &done)
{
    int known = done.find(partheight{p, 0});
    if(known >= 0) return done[known].height;
    // path holds only the chain being walked, so a part reached twice by separate branches is not
    // taken for a loop.
    if(path.find(p) >= 0 || path.length > maxlinkdepth) return -1;
    path.add(p);
    int height = 0;
    for(const partlink &l : p->links)
    {
        if(!l.part) continue;
        int h = linkheight(l.part, path, done);
        // A link adds one to the height below it: 62 becomes 63 and is accepted, while 63 would
        // become 64 and is refused.
        if(h < 0 || h >= maxlinkdepth)
        {
            height = -1;
            break;
        }
        height = maximum(height, h + 1);
    }
    // This runs after a failure as well, so path again matches the caller's chain.
    path.pop();
    done.add(partheight{p, height});
    return height;
}

// Whether the model's links still form chains no deeper than maxlinkdepth.
bool linksbounded(const animmodel *m)
{
    growarray<const animmodel::part *> path;
    growarray<partheight> done;
    // Every part is a starting point, since a loop may lie among parts that part 0 does not reach.
    for(const animmodel::part *p : m->parts)
        if(linkheight(p, path, done) < 0) return false;
    return true;
}

} // namespace

bool animmodel::part::link(part *q, const char *tag, const vec3f &translate, int anim, int basetime, vec3f *tagpos)
{
    int i = meshes ? meshes->lookuptag(tag) : -1;
    if(i < 0)
    {
        // The tag is not on this part, so the linked parts are tried in order, depth first, and
        // the first that accepts q ends the search.
        for(const partlink &l : links)
            if(l.part && l.part->link(q, tag, translate, anim, basetime, tagpos)) return true;
        return false;
    }
    partlink &l = links.add();
    l.part = q;
    l.tag = i;
    l.anim = anim;
    l.basetime = basetime;
    l.translate = translate;
    l.tagpos = tagpos;
    // A loop of links, or a chain deeper than the render walk's matrix stack,
    // would never end: a model script must not be able to make one.
    if(q && !linksbounded(model))
    {
        // The new link is the last entry, so this restores the list as it was.
        links.pop();
        return false;
    }
    return true;
}

bool animmodel::part::unlink(part *q)
{
    // One call removes one link, and this part's own links go before those of linked parts.
    for(int i = links.length - 1; i >= 0; i--)
        if(links[i].part == q)
        {
            links.remove(i);
            return true;
        }
    for(const partlink &l : links)
        if(l.part && l.part->unlink(q)) return true;
    return false;
}

// f(part, matrix) for this part and, recursively, every part linked to it,
// each under its own matrix: the part's under the model's scale, a linked
// part's at its tag.
template<class F> void animmodel::part::walklinks(const mat3x4f &m, F f) const
{
    float s = model->scale;
    mat3x4f ms(m.a * s, m.b * s, m.c * s, m.transform(translate));
    f(*this, ms);
    if(!meshes) return;
    for(const partlink &l : links)
    {
        if(!l.part) continue;
        mat3x4f n;
        // The unscaled m is passed on because each linked part applies its own model's scale;
        // passing ms would multiply the scales down the chain.
        meshes->tagtransform(this, l.tag, m, n);
        // The offset runs along the tag's own axes, so it turns with the tag: at scale 0.25, an x
        // offset of 4 moves the part by one n.a.
        vec3f t = l.translate * s;
        n.d += n.a * t.x + n.b * t.y + n.c * t.z;
        l.part->walklinks(n, f);
    }
}

void animmodel::part::calcbb(vec3f &bbmin, vec3f &bbmax, const mat3x4f &m) const
{
    walklinks(m, [&](const part &p, const mat3x4f &ms) {
        // walklinks also calls this for a part without meshes, before it stops there.
        if(!p.meshes) return;
        for(const mesh *x : p.meshes->meshes) x->calcbb(bbmin, bbmax, ms);
    });
}

void animmodel::part::genbih(growarray<bihmesh> &list, const mat3x4f &m) const
{
    walklinks(m, [&](const part &p, const mat3x4f &ms) {
        if(p.meshes) addbihmeshes(p.meshes, p.skins, list, ms);
    });
}
