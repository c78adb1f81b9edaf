// The render walk of an animated model: one instance placed, its passes set
// up, its attachments linked, and part 0 and its links drawn under a stack
// of model matrices.
#include <cmath>

#include "gl/envmaps.h"
#include "gl/gl.h"
#include "models/modelrender.h"
#include "physics/dynent.h"
#include "render/camera.h"
#include "render/hud.h"
#include "render/shadowmap.h"
#include "script/script.h"
#include "shell/clock.h"

// Draws animated model instances in runs: startrender resets the shared state, render draws one
// instance, and endrender puts back the GL state the run changed. render places the instance in
// matrix 0 and sets its light and blending, then renderlinked hooks the attachments to the root
// part, draws and unhooks them. part::render recurses through the links, pushing a matrix for each
// level and popping it on the way out. The matrix stack and the light and transparency globals are
// shared by all of this, so instances are drawn one after another, never nested.
extern int animationinterpolationtime;

float modeltransparency = 1;
vec3f modellightdir, modellightcolor;
GLuint modelenvmap = 0;

mat4f modelmatrices[maxmodelmatrices];
// Index of the top matrix, not a count; matrix 0 is the instance's own placement.
int modelmatrixtop = 0;

namespace {

bool polygonoffset = false;  // enabled by an instance of this run

constexpr float radians = float(M_PI / 180);

// The top of the stack copied one level up; false (nothing pushed) when the
// stack is full, and the caller then draws nothing deeper.
bool pushmodelmatrix()
{
    if(modelmatrixtop + 1 >= maxmodelmatrices) return false;
    modelmatrices[modelmatrixtop + 1] = modelmatrices[modelmatrixtop];
    modelmatrixtop++;
    return true;
}

void popmodelmatrix() { modelmatrixtop--; }

// v in the frame of the top matrix (its rotation transposed).
vec3f intotop(const vec3f &v)
{
    const mat4f &m = modelmatrices[modelmatrixtop];
    // The transpose undoes the matrix only while its axes are unit length and perpendicular, which
    // is why model scale is kept out of the stack. The translation is ignored: pass directions, or
    // differences of positions.
    return vec3f(vec3f(m.a.x, m.a.y, m.a.z).dot(v), vec3f(m.b.x, m.b.y, m.b.z).dot(v), vec3f(m.c.x, m.c.y, m.c.z).dot(v));
}

// The shaders read these; made before any model shader is first flushed
// (every skin is bound after a startrender) so that its uniforms of these
// names bind as global parameters.
void declaremodelparams()
{
    static bool declared = false;
    if(declared) return;
    declared = true;
    for(const char *name : {"modelmatrix", "modelworld", "lightdir", "modelcamera", "lightdirworld"})
        lookupglobalparam(name);
}

animmodel::part *rootpart(model *m)
{
    animmodel *a = dynamic_cast<animmodel *>(m);
    return a && !a->parts.empty() ? a->parts[0] : nullptr;
}

} // namespace

// Scale and offset come first, then the limits: pitch 30 with scale 0.5 and offset 5 gives 20, and
// limits of -10 and 10 cut that to 10. Both limits at 0 mean no limit.
float partpitch(const animmodel::part *p, float pitch, const partanimstate *as)
{
    float amount = pitch * p->pitchscale + p->pitchoffset;
    if(p->pitchmin || p->pitchmax) amount = maximum(minimum(amount, p->pitchmax), p->pitchmin);
    bool curnopitch = as[0].cur.anim & animnopitch, prevnopitch = as[0].blend < 1 && as[0].prev.anim & animnopitch;
    if(curnopitch || prevnopitch)
    {
        // An animation without pitch loses its share of the blend, so pitch fades rather than
        // jumps. With blend 0.25 and a current animation that has none, 0.75 of the amount
        // remains, falling to 0 as blend reaches 1.
        float wcur = curnopitch ? 0 : as[0].blend, wprev = prevnopitch ? 0 : 1 - as[0].blend;
        amount *= wcur + wprev;
    }
    return amount;
}

// Draws one part and, below it, its links. Normally it fills as with its own animation states;
// under animhoststate it reads the states already in as and leaves its links alone, so the caller
// must have filled the array.
void animmodel::part::render(int anim, int basetime, int basetime2, float pitch, const vec3f &axis,
                             const vec3f &forward, dynent *d, partanimstate *as)
{
    if(!meshes) return;
    if(!(anim & animhoststate))
    {
        for(int i = 0; i < numanimparts; i++)
        {
            // A part owns numanimparts slots in a row from index. Without an entity, or when the
            // whole range does not fit, slot is -1 and the part switches animation without
            // blending.
            int slot = d && index + numanimparts <= maxanimblends ? index + i : -1, aitime = animationinterpolationtime;
            animchoice c;
            if(!calcanim(i, anim, basetime, basetime2, d, slot, c, aitime)) return;
            partanimstate &s = as[i];
            s.owner = this;
            calcanimstate(s.cur, c);
            s.blend = 1;
            if(slot >= 0)
            {
                // blend is the current animation's share: 50 elapsed out of 200 gives 0.25,
                // leaving 0.75 to the previous one. A previous range of 0 or less means there is
                // nothing to blend from.
                const animblend &b = d->animblends[slot];
                int elapsed = gamemillis - b.switchtime;
                if(b.prev.range > 0 && elapsed < aitime)
                {
                    calcanimstate(s.prev, b.prev);
                    s.blend = elapsed / float(aitime);
                }
            }
        }
    }

    // Taken before the pitch is pushed, so both vectors are in the part's unpitched frame, the one
    // the rotation below is applied in.
    vec3f oaxis = intotop(axis), oforward = intotop(forward);
    float amount = partpitch(this, pitch, as);
    bool pitched = false;
    if(amount)
    {
        if(!pushmodelmatrix()) return;
        pitched = true;
        mat4f &m = modelmatrices[modelmatrixtop];
        m.rotatebymat3(mat3f().rotationabout(amount * radians, oaxis));
    }

    const mat4f &top = modelmatrices[modelmatrixtop];
    // With animnodraw just the shader parameters are skipped. The meshes call and the link walk
    // still run, so tag positions are written.
    if(!(anim & animnodraw))
    {
        mat4f mm;
        mm.mul(inshadowmap ? shadowmatrix : camprojmatrix, top);
        float s = model->scale;
        if(s != 1)
        {
            mm.a = mm.a * s;
            mm.b = mm.b * s;
            mm.c = mm.c * s;
        }
        if(!translate.iszero()) matrixtranslate(mm, translate);
        GLOBALPARAMV(modelmatrix, mm.data(), 16);

        if(!(anim & animshapeonly))
        {
            if(envmapped())
            {
                const float world[9] = {top.a.x, top.a.y, top.a.z, top.b.x, top.b.y, top.b.z, top.c.x, top.c.y, top.c.z};
                GLOBALPARAMV(modelworld, world, 9);
            }
            vec3f ldir = intotop(modellightdir);
            GLOBALPARAMF(lightdir, ldir.x, ldir.y, ldir.z, 0);
            vec3f campos = curcamera ? curcamera->pos : vec3f();
            // Undoes the vertex path, which adds translate, scales, then applies the top matrix.
            // With scale 2 and translate 1 along an axis, a camera 10 away on it becomes 10 / 2 -
            // 1 = 4.
            vec3f ocam = intotop(campos - vec3f(top.d.x, top.d.y, top.d.z)) / s - translate;
            GLOBALPARAMF(modelcamera, ocam.x, ocam.y, ocam.z, 0);
        }
    }

    meshes->render(as, pitch, oaxis, oforward, d, this);

    if(!(anim & animhoststate))
    {
        for(partlink &l : links)
        {
            matrixtranslate(l.matrix, l.translate * model->scale);
            // A full stack would refuse the remaining links as well, so the loop ends and their
            // tagpos values stay as they were.
            if(!pushmodelmatrix()) break;
            mat4f &m = modelmatrices[modelmatrixtop];
            m.mul(modelmatrices[modelmatrixtop - 1], l.matrix);
            if(l.tagpos) *l.tagpos = vec3f(m.d.x, m.d.y, m.d.z);
            if(l.part)
            {
                partanimstate las[maxanimparts];
                // A link with its own animation still takes the instance's flags, so a shape-only
                // or undrawn pass holds all the way down. las keeps the child from overwriting
                // this part's states.
                if(l.anim >= 0) l.part->render(l.anim | (anim & animflags), l.basetime, 0, pitch, axis, forward, d, las);
                else l.part->render(anim, basetime, basetime2, pitch, axis, forward, d, las);
            }
            popmodelmatrix();
        }
    }

    // Popped after the links, so that they inherit this part's pitch.
    if(pitched) popmodelmatrix();
}

void animmodel::renderlinked(int anim, int basetime, int basetime2, float pitch, const vec3f &axis,
                             const vec3f &forward, dynent *d, modelattach *a)
{
    if(parts.empty()) return;
    part *root = parts[0];
    // Attachments get animation slots after the model's own: a last part at index 2 with 2
    // animated parts makes the first attachment start at 4.
    int idx = parts.last()->index + parts.last()->numanimparts;
    int count = 0;
    for(modelattach *ai = a; ai && ai->tag; ai++, count++)
    {
        if(ai->m)
        {
            part *p = rootpart(ai->m);
            if(!p) continue;
            switch(linktype(static_cast<animmodel *>(ai->m)))
            {
                case linkattag:
                    // -1 records a failed link, so the unlinking below passes it over. idx
                    // advances either way.
                    p->index = root->link(p, ai->tag, vec3f(), ai->anim, ai->basetime, ai->pos) ? idx : -1;
                    idx += p->numanimparts;
                    break;
                case linkalongside:
                    p->index = idx;
                    idx += p->numanimparts;
                    break;
                default:
                    break;
            }
        }
        else if(ai->pos) root->link(nullptr, ai->tag, vec3f(), 0, 0, ai->pos);
    }

    partanimstate as[maxanimparts];
    root->render(anim, basetime, basetime2, pitch, axis, forward, d, as);

    // The links last for one walk and are undone last to first. The root must be drawn before this
    // loop, since the default case poses its part from the states in as.
    for(int i = count - 1; i >= 0; i--)
    {
        modelattach &ai = a[i];
        if(ai.m)
        {
            part *p = rootpart(ai.m);
            if(!p) continue;
            switch(linktype(static_cast<animmodel *>(ai.m)))
            {
                case linkattag:
                    if(p->index >= 0) root->unlink(p);
                    p->index = 0;
                    break;
                case linkalongside:
                {
                    partanimstate alongside[maxanimparts];
                    p->render(anim, basetime, basetime2, pitch, axis, forward, d, alongside);
                    p->index = 0;
                    break;
                }
                default:
                    p->render(anim | animhoststate, basetime, basetime2, pitch, axis, forward, d, as);
                    break;
            }
        }
        else if(ai.pos) root->unlink(nullptr);
    }
}

void animmodel::render(int anim, int basetime, int basetime2, const vec3f &o, float yaw, float pitch, dynent *d,
                       modelattach *a, const vec3f &color, const vec3f &dir, float transparent)
{
    // Spin is in degrees per second of game time: spinpitch 90 at gamemillis 2000 adds 180.
    pitch += gamemillis * spinpitch * 0.001f + pitchoffset;
    modelmatrixtop = 0;
    mat4f &m = modelmatrices[0];
    m = mat4f();
    vec3f axis(0, -1, 0), forward(1, 0, 0);
    // An entity with a ragdoll keeps the identity matrix, zero pitch and the default axes, unless
    // animragdoll asks for normal placement.
    if(!d || !d->ragdoll || anim & animragdoll)
    {
        m.d = vec4f(o, 1);
        matrixrotatez(m, (yaw + gamemillis * spinyaw * 0.001f) * radians);
        // Read before yawoffset is applied, so pitch tilts about the instance's heading and not
        // the model's corrected one.
        axis = -vec3f(m.b.x, m.b.y, m.b.z);
        forward = vec3f(m.a.x, m.a.y, m.a.z);
        if(yawoffset) matrixrotatez(m, yawoffset * radians);
    }
    else pitch = 0;

    if(anim & animnodraw)
    {
        renderlinked(anim, basetime, basetime2, pitch, axis, forward, d, a);
        if(d) d->lastdrawn = gamemillis;
        return;
    }

    if(!(anim & animshapeonly))
    {
        modeltransparency = transparent;
        modellightdir = dir;
        modellightcolor = color;
        bool envmap = envmapped();
        for(modelattach *ai = a; !envmap && ai && ai->tag; ai++) envmap = ai->m && ai->m->envmapped();
        if(envmap)
        {
            modelenvmap = lookupenvmap(closestenvmap(o));
            GLOBALPARAMF(lightdirworld, dir.x, dir.y, dir.z, 0);
        }
    }

    if(depthoffset && !polygonoffset)
    {
        enablepolygonoffset(GL_POLYGON_OFFSET_FILL);
        polygonoffset = true;
    }
    bool ghost = anim & animghost, translucent = modeltransparency < 1;
    if(translucent)
    {
        if(ghost)
        {
            // GL_GREATER passes where the scene is nearer than the model. Depth writes are off so
            // that these hidden surfaces do not replace the scene's depth.
            glDepthFunc(GL_GREATER);
            glDepthMask(GL_FALSE);
        }
        else if(alphadepth)
        {
            // Lays down depth alone first, so the blended walk shows the nearest surface and not
            // the model's own layers through each other. That walk meets equal depths, which
            // GL_LESS would reject, hence GL_LEQUAL.
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            renderlinked(anim | animshapeonly, basetime, basetime2, pitch, axis, forward, d, a);
            GLboolean alpha = inreflection || inrefraction ? GL_FALSE : GL_TRUE;
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, alpha);
            glDepthFunc(GL_LEQUAL);
        }
        setskinblending(true);
    }
    // Matrix 0 is still the bare placement after a depth walk, because pitch and links work on
    // pushed copies.
    renderlinked(anim, basetime, basetime2, pitch, axis, forward, d, a);
    if(translucent && (alphadepth || ghost))
    {
        glDepthFunc(GL_LESS);
        if(ghost) glDepthMask(GL_TRUE);
    }
    if(d) d->lastdrawn = gamemillis;
}

void animmodel::startrender()
{
    declaremodelparams();
    modelenvmap = 0;
    resetvertexbindings();
    resetskinstate();
    firstparamversion = nextparamversion;
    // Shape-only instances do not set this, so a run made up of them is drawn as opaque.
    modeltransparency = 1;
    polygonoffset = false;
}

// Undoes what the run left switched. The skin state is queried before resetskinstate clears it;
// reset first, it could no longer tell what to restore.
void animmodel::endrender()
{
    if(vertexbuffersbound()) unbindvertexbuffers();
    if(skinblending()) setskinblending(false);
    if(!skincullface()) glEnable(GL_CULL_FACE);
    if(polygonoffset)
    {
        disablepolygonoffset(GL_POLYGON_OFFSET_FILL);
        polygonoffset = false;
    }
    // GL is at its defaults again.
    resetskinstate();
}
