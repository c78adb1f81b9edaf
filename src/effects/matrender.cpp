// Material rendering: the sorted list of a pass's visible material surfaces,
// their quads and the state each kind of material is drawn with.
#include "effects/matrender.h"

#include <cmath>

#include "edit/editmode.h"
#include "effects/glare.h"
#include "effects/liquids.h"
#include "effects/matsurfs.h"
#include "gl/envmaps.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "gl/texture.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "shell/clock.h"
#include "world/octree.h"

// Draws the material surfaces of the current pass, leaving water tops to renderwater outside the
// edit display. rendermaterials lets gathervisiblemats fill a list and sort it by the globals
// matsortorigin, matsortaxes and matsortnear, which must be set before the sort. The list then
// goes to drawsurfaces, where a setup function per kind changes GL state between runs of surfaces,
// or to drawedit and drawmatoutlines while editing. Quads collect in an immediate-mode batch, so
// the batch has to be ended before a shader, texture, blend or fog change, or the quads already
// queued would be drawn with the new state.
VARP(showmat, 0, 1, 1);
VARP(glassenv, 0, 1, 1);

namespace
{
    enum { defaultglasscolour = 0x2080C0 };

    uchar glasstints[4][3] = {{0x20, 0x80, 0xC0}, {0x20, 0x80, 0xC0}, {0x20, 0x80, 0xC0}, {0x20, 0x80, 0xC0}};

    // A colour of 0 is replaced by the default in the variable itself, so black cannot be chosen.
    // The bytes come out red first: 0x2080C0 gives 0x20, 0x80, 0xC0.
    void setglasstint(int &var, int index)
    {
        if(!var) var = defaultglasscolour;
        glasstints[index][0] = uchar((var >> 16) & 0xFF);
        glasstints[index][1] = uchar((var >> 8) & 0xFF);
        glasstints[index][2] = uchar(var & 0xFF);
    }
}

HVARMF(glasscolour, 0, defaultglasscolour, 0xFFFFFF, setglasstint(glasscolour, 0));
HVARMF(glass2colour, 0, defaultglasscolour, 0xFFFFFF, setglasstint(glass2colour, 1));
HVARMF(glass3colour, 0, defaultglasscolour, 0xFFFFFF, setglasstint(glass3colour, 2));
HVARMF(glass4colour, 0, defaultglasscolour, 0xFFFFFF, setglasstint(glass4colour, 3));

// The low two bits pick the variant: material 13 gives index 1, the tint that glass2colour sets.
const uchar *glasstint(int material) { return glasstints[material & 3]; }

void setglobalparamvec3(const char *name, const vec3f &v)
{
    globalparamref ref(name);
    setglobalparamf(ref, v.x, v.y, v.z, 0);
}

// ---------------------------------------------------------------------------
// The visible list and its order

ivec3 matsortorigin(0, 0, 0);
// Axes from the most to the least aligned with the view direction; matdrawcmp tries them in this
// order.
int matsortaxes[3] = {0, 1, 2};
// True sorts near to far and drops the lava-first rule; gathervisiblemats sets it for the edit
// display.
bool matsortnear = false;

namespace
{
    bool editdisplay() { return editmode && showmat && !viewtarget; }

    // The surface's extent along axis k: [lo, hi].
    void matspan(const materialsurface &m, int k, int &lo, int &hi)
    {
        int d = m.orient >> 1, u = (d + 1) % 3, v = (d + 2) % 3;
        lo = m.origin[k];
        // Along the normal axis k is neither u nor v, so hi equals lo and the surface is flat
        // there.
        hi = lo + (k == v ? m.vsize : 0) + (k == u ? m.usize : 0);
    }
}

bool matdrawcmp(const materialsurface *a, const materialsurface *b)
{
    if(!matsortnear)
    {
        // Lava is drawn without blending, so it goes first: a blended surface that writes no depth
        // would be painted over by lava drawn behind it later.
        bool alava = (a->material & matvolume) == matlava, blava = (b->material & matvolume) == matlava;
        if(alava != blava) return alava;
    }
    for(int i = 0; i < 3; i++)
    {
        int k = matsortaxes[i], alo, ahi, blo, bhi;
        matspan(*a, k, alo, ahi);
        matspan(*b, k, blo, bhi);
        // Overlapping spans do not tell which surface is in front, so the next axis is tried.
        if(ahi > blo && bhi > alo) continue;
        int c = matsortorigin[k];
        // A span that holds the camera's coordinate counts as the nearer one.
        if(c > alo && c < ahi) return matsortnear;
        if(c > blo && c < bhi) return !matsortnear;
        int anear = std::min(std::abs(alo - c), std::abs(ahi - c)), afar = std::max(std::abs(alo - c), std::abs(ahi - c));
        int bnear = std::min(std::abs(blo - c), std::abs(bhi - c)), bfar = std::max(std::abs(blo - c), std::abs(bhi - c));
        // With the camera at 0, spans 16..32 and 32..64 have afar 32 and bnear 32, so the first is
        // nearer and is drawn later in far-to-near order. Spans -40..-8 and 16..32 settle nothing,
        // as 40 > 16 and 32 > 8, and leave the choice to the next axis.
        if(afar <= bnear) return matsortnear;
        if(bfar <= anear) return !matsortnear;
    }
    // Where position does not decide, the material does, which helps to keep equal ones together
    // and saves state changes. Far-to-near order puts the higher value first.
    if(a->material != b->material) return a->material < b->material ? matsortnear : !matsortnear;
    return false;
}

void gathervisiblemats(growarray<materialsurface *> &list)
{
    const vec3f cam = curcamera ? curcamera->pos : vec3f(0, 0, 0);
    // In a reflection the eye is mirrored about the plane: height 130 over a plane at 100 sorts as
    // 70. The pitch is negated below to match.
    float camz = inreflection ? reflectheight - (cam.z - reflectheight) : cam.z;
    matsortorigin = ivec3(int(cam.x), int(cam.y), int(camz));
    float yaw = curcamera ? curcamera->yaw * float(M_PI / 180) : 0;
    float pitch = curcamera ? curcamera->pitch * float(M_PI / 180) : 0;
    if(inreflection) pitch = -pitch;
    vec3f dir(-std::sin(yaw), std::cos(yaw), 0);
    if(pitch)
    {
        dir.x *= std::cos(pitch);
        dir.y *= std::cos(pitch);
        dir.z = std::sin(pitch);
    }
    int *ax = matsortaxes;
    ax[0] = 0;
    ax[1] = 1;
    ax[2] = 2;
    // Three conditional swaps order the axes by falling magnitude of dir. For (0.2, -0.9, 0.4) the
    // first does nothing, the second gives 1, 0, 2 and the third 1, 2, 0.
    if(std::fabs(dir.y) < std::fabs(dir.z)) swapvalues(ax[1], ax[2]);
    if(std::fabs(dir.x) < std::fabs(dir[ax[1]])) swapvalues(ax[0], ax[1]);
    if(std::fabs(dir[ax[1]]) < std::fabs(dir[ax[2]])) swapvalues(ax[1], ax[2]);

    bool nearorder = editdisplay();
    for(vertexarray *va = inreflection ? reflectedvas : visiblevas; va; va = inreflection ? va->reflectnext : va->next)
    {
        if(!va->materialcount || !va->materials || va->occlusionstate >= 2) continue;
        // A reflection or a positive inrefraction needs what lies above the plane, so arrays that
        // end at or below it are dropped. In the other passes arrays that start at or above
        // reflectheight are dropped instead.
        if(inreflection || inrefraction > 0)
        {
            if(va->origin.z + va->size <= reflectheight) continue;
        }
        else if(va->origin.z >= reflectheight) continue;
        for(int i = 0; i < va->materialcount; i++)
        {
            materialsurface &m = va->materials[i];
            if(nearorder)
            {
                if(!inglarepass) list.add(&m);
                continue;
            }
            int volume = m.material & matvolume;
            // Water tops are left to renderwater, and water sides go too when inrefraction is
            // negative and the plane lies above the map. The glare pass keeps lava only.
            bool skip = (volume == matwater && (m.orient == 5 || (inrefraction < 0 && reflectheight > mapsize))) ||
                        m.visibility == 2 || (inglarepass && volume != matlava);
            if(skip)
            {
                // The run counter from setupmaterials jumps over the like surfaces that follow;
                // the loop's own increment then steps past this one.
                i += m.skipcount;
                continue;
            }
            list.add(&m);
        }
    }
    // Has to be set before the sort, because matdrawcmp reads it.
    matsortnear = nearorder;
    if(list.length > 1) sortrange(list.buf, list.buf + list.length, matdrawcmp);
}

// ---------------------------------------------------------------------------
// Quads

namespace
{
    // Liquid sides: the wave on the top edge, the scroll and the texture
    // scales of the material being drawn.
    float fallwave = 0, fallscroll = 0, fallxscale = 1, fallyscale = 1;

    // Outward normals by orient.
    const vec3f matnormals[6] = {vec3f(-1, 0, 0), vec3f(1, 0, 0), vec3f(0, -1, 0),
                                 vec3f(0, 1, 0),  vec3f(0, 0, -1), vec3f(0, 0, 1)};

    // The batch format on the first quad: normals only when given, texture
    // coordinates of tc components (0 none).
    void beginquads(const vec3f *normal, int tc)
    {
        // An open batch keeps the format of its first quad, so a quad of another format has to
        // wait until the batch is ended. Callers must send the attributes in the order defined
        // here: position, normal, texture coordinates.
        if(immediatebuf.position) return;
        defvertex();
        if(normal) defnormal();
        if(tc) deftexcoord0(tc);
        beginprim(GL_QUADS);
    }

    // The four corners of the face plane moved offset inwards, in the order
    // of the orient's table.
    void matcorners(const materialsurface &m, float offset, vec3f c[4])
    {
        float x = m.origin.x, y = m.origin.y, z = m.origin.z, u = m.usize, v = m.vsize;
        switch(m.orient)
        {
        case 0:
            // Orient 0 faces -x, so adding moves the plane inwards; a negative offset, as the edit
            // display passes, pushes it out.
            x += offset;
            c[0] = vec3f(x, y + u, z + v); c[1] = vec3f(x, y + u, z); c[2] = vec3f(x, y, z); c[3] = vec3f(x, y, z + v);
            break;
        case 1:
            x -= offset;
            c[0] = vec3f(x, y + u, z + v); c[1] = vec3f(x, y, z + v); c[2] = vec3f(x, y, z); c[3] = vec3f(x, y + u, z);
            break;
        case 2:
            // For the y faces u runs along z and v along x, following the (d + 1) % 3 and (d + 2)
            // % 3 rule, hence z + u and x + v.
            y += offset;
            c[0] = vec3f(x + v, y, z + u); c[1] = vec3f(x, y, z + u); c[2] = vec3f(x, y, z); c[3] = vec3f(x + v, y, z);
            break;
        case 3:
            y -= offset;
            c[0] = vec3f(x, y, z); c[1] = vec3f(x, y, z + u); c[2] = vec3f(x + v, y, z + u); c[3] = vec3f(x + v, y, z);
            break;
        case 4:
            z += offset;
            c[0] = vec3f(x, y, z); c[1] = vec3f(x, y + v, z); c[2] = vec3f(x + u, y + v, z); c[3] = vec3f(x + u, y, z);
            break;
        default:
            z -= offset;
            c[0] = vec3f(x, y, z); c[1] = vec3f(x + u, y, z); c[2] = vec3f(x + u, y + v, z); c[3] = vec3f(x, y + v, z);
            break;
        }
    }
}

// Sends positions only and leaves the batch open; the caller ends it.
void drawmatsurface(const materialsurface &m, float offset)
{
    if(m.orient > 5) return;
    beginquads(nullptr, 0);
    vec3f c[4];
    matcorners(m, offset, c);
    for(const vec3f &p : c) attribf(p.x, p.y, p.z);
}

void drawliquidside(const materialsurface &m, const vec3f *normal)
{
    if(m.orient > 3) return;
    beginquads(normal, 2);
    // The bottom reaches down 1.5, the lowest point wavelift returns (-1.1 - 0.4), so no gap opens
    // above a waving surface below. With origin z 64, height 32, both bits set and fallwave -1.1,
    // the side spans 62.5 to 94.9.
    float bottom = m.origin.z - (m.liquidends & 1 ? 1.5f : 0);
    float top = m.origin.z + (m.orient < 2 ? m.vsize : m.usize) + (m.liquidends & 2 ? fallwave : 0);
    bool alongy = m.orient < 2;
    float h0 = alongy ? m.origin.y : m.origin.x, h1 = h0 + (alongy ? m.usize : m.vsize);
    float fixed = alongy ? m.origin.x : m.origin.y;
    // Pulls the side 0.1 inwards from the face plane: an odd orient faces the positive direction
    // and so moves back.
    fixed += (m.orient & 1) ? -0.1f : 0.1f;
    struct corner
    {
        float h, z;
    };
    corner c[4];
    switch(m.orient)
    {
    case 0: c[0] = {h1, top}; c[1] = {h1, bottom}; c[2] = {h0, bottom}; c[3] = {h0, top}; break;
    case 1:
    case 2: c[0] = {h1, top}; c[1] = {h0, top}; c[2] = {h0, bottom}; c[3] = {h1, bottom}; break;
    default: c[0] = {h0, bottom}; c[1] = {h0, top}; c[2] = {h1, top}; c[3] = {h1, bottom}; break;
    }
    for(const corner &k : c)
    {
        if(alongy) attribf(fixed, k.h, k.z);
        else attribf(k.h, fixed, k.z);
        if(normal) attribf(normal->x, normal->y, normal->z);
        // The coordinates come from world positions rather than from the quad's corners, so the
        // texture runs on unbroken between neighbouring sides of one orient.
        attribf(k.h * fallxscale, (k.z + fallscroll) * fallyscale);
    }
}

void drawglassenvquad(const materialsurface &m, const vec3f *normal)
{
    if(m.orient > 5) return;
    beginquads(normal, 3);
    vec3f c[4];
    matcorners(m, 0.1f, c);
    const vec3f cam = curcamera ? curcamera->pos : vec3f(0, 0, 0);
    int d = m.orient >> 1;
    for(const vec3f &p : c)
    {
        attribf(p.x, p.y, p.z);
        if(normal) attribf(normal->x, normal->y, normal->z);
        // The vector from the camera to the corner, with its component along the face's normal
        // negated, is the mirrored view ray that looks up the cube map. It needs three texture
        // components, which is why beginquads gets 3.
        vec3f r = p;
        r -= cam;
        r[d] = -r[d];
        attribf(r.x, r.y, r.z);
    }
}

// ---------------------------------------------------------------------------
// Drawing

namespace
{
    // Named shaders looked up on first use; a missing one is looked up again.
    shaderprogram *cachedmatshader(shaderprogram *&s, const char *name)
    {
        if(!s) s = lookupvalidshader(name);
        return s;
    }

    shaderprogram *glassshader = nullptr, *lavashader = nullptr, *lavaglareshader = nullptr, *fallenvshader = nullptr,
                  *fallrefractshader = nullptr, *fallenvrefractshader = nullptr;

    void bindmatshader(shaderprogram *&s, const char *name)
    {
        // When the lookup finds nothing, the shader bound before stays in use.
        if(shaderprogram *p = cachedmatshader(s, name)) bindshader(p);
    }

    void setcolourbytes(const uchar *c, int alpha)
    {
        // The colour is one constant attribute for the whole batch, not a value per vertex, so a
        // new colour needs a new batch.
        glVertexAttrib4f(attribcolor, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, alpha / 255.0f);
    }

    void setcolour(int r, int g, int b) { glVertexAttrib4f(attribcolor, r / 255.0f, g / 255.0f, b / 255.0f, 1); }

    // The edit display's fill (drawn multiplying by one minus it) and
    // outline colours of a material kind; false for kinds not shown.
    bool editfillcolour(int kind)
    {
        // Since the scene is multiplied by one minus the fill, water's 255, 128, 0 removes red,
        // halves green and keeps blue, which leaves a blue tint.
        switch(kind)
        {
        case matwater: setcolour(255, 128, 0); return true;
        case matlava: setcolour(0, 128, 255); return true;
        case matglass: setcolour(255, 0, 0); return true;
        case matnoclip: setcolour(255, 0, 255); return true;
        case matclip: setcolour(0, 255, 255); return true;
        case matgameclip: setcolour(0, 0, 255); return true;
        case matdeath: setcolour(192, 192, 192); return true;
        case matalpha: setcolour(0, 255, 0); return true;
        default: return false;
        }
    }

    bool editoutlinecolour(int kind)
    {
        switch(kind)
        {
        case matwater: setcolour(0, 0, 85); return true;
        case matlava: setcolour(85, 40, 0); return true;
        case matglass: setcolour(0, 85, 85); return true;
        case matnoclip: setcolour(0, 85, 0); return true;
        case matclip: setcolour(85, 0, 0); return true;
        case matgameclip: setcolour(85, 85, 0); return true;
        case matdeath: setcolour(40, 40, 40); return true;
        case matalpha: setcolour(85, 0, 85); return true;
        default: return false;
        }
    }

    // Draws the queued quads with the state in force now and adds their triangles to the frame's
    // count.
    void endbatch() { othertris += endimmediate(); }

    float slotscale(const matslot &slot) { return slot.variants && slot.variants->scale > 0 ? slot.variants->scale : 1; }

    gltexture *slottex(const matslot &slot, int i) { return i < slot.textures.length ? slot.textures.buf[i].texture : nullptr; }

    GLuint slottexid(const matslot &slot, int i)
    {
        gltexture *t = slottex(slot, i);
        if(t) return t->id;
        return notexture ? notexture->id : 0;
    }

    void texscales(const gltexture *t, float scale)
    {
        // A missing texture or a zero size counts as 1, which avoids a division by zero. At scale
        // 1 a texture 512 wide gets 8 / 512 and so repeats every 64 units.
        float w = t && t->w ? t->w : 1, h = t && t->h ? t->h : 1;
        fallxscale = 8 / (w * scale);
        fallyscale = 8 / (h * scale);
    }

    // The rise of the top edge of a fall: the wave's height at a time.
    float wavelift(float t)
    {
        // A parabola stands in for a sine with period 2 pi. At t = 0 p is -0.5 and w is 0; a
        // quarter period later p is -0.25 and w is -1. The result stays between -1.5 and -0.7, or
        // at -1.1 without vertwater.
        float p = t / float(2 * M_PI);
        p = p - std::floor(p) - 0.5f;
        float w = (8 - 16 * std::fabs(p)) * p;
        return -1.1f + (vertwater ? 0.4f * w : 0);
    }

    void bindunit(int unit, GLenum target, GLuint id)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(target, id);
    }

    // The state of a pass while it draws; a fog kind of 0 is black fog.
    struct matstate
    {
        int lastmat = -1, lastorient = -1, lastfallmat = -1, envmap = 0, fogkind = 1;
        bool depthwrites = true, blending = false;

        void depth(bool on)
        {
            // GL is called only on a change, so the flags must match the real state: a pass starts
            // with depth writes on and blending off, and switching either directly during the pass
            // would break this.
            if(on != depthwrites) glDepthMask(on ? GL_TRUE : GL_FALSE);
            depthwrites = on;
        }
        void blend(bool on)
        {
            if(on != blending)
            {
                if(on) glEnable(GL_BLEND);
                else glDisable(GL_BLEND);
            }
            blending = on;
        }
    };

    // Water falls of material mat; false when its slot cannot draw them.
    bool setupwaterfall(matstate &st, const materialsurface &m)
    {
        // Sides of one material share their state whatever their orient, so a change of orient
        // alone needs no setup.
        if(m.material == st.lastmat) return true;
        matslot &slot = lookupmaterialslot(m.material & 31, true);
        // Sides use texture 1, so at least two are needed. Returning before endbatch leaves the
        // state of the previous surfaces untouched.
        if(!slot.loaded || slot.textures.length < 2) return false;
        endbatch();
        float scale = slotscale(slot);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, slottexid(slot, 1));
        fallwave = wavelift(gamemillis * 0.0016666667f);
        fallscroll = gamemillis * 0.016f;
        texscales(slottex(slot, 1), scale);
        const uchar *c = getwaterfallcolour(m.material);
        // A fall colour of pure black means none was set, and the water's own colour is used.
        if(!c[0] && !c[1] && !c[2]) c = getwatercolour(m.material);
        setcolourbytes(c, 192);
        int fog = getwaterfog(m.material);
        bool passes = inreflection || inrefraction;
        // Without fog depth and environment map the fall is an opaque, untextured sheet, so it
        // writes depth.
        if(!fog && !waterfallenv)
        {
            bindshader(foggednotextureshader);
            st.fogkind = 1;
            st.blend(false);
            st.depth(true);
        }
        else if((!waterfallrefract || passes) && !waterfallenv)
        {
            // The result is the source plus the background times the source: 0.5 over 0.4 gives
            // 0.5 + 0.4 * 0.5 = 0.7. The background stays visible, so no depth is written.
            glBlendFunc(GL_ONE, GL_SRC_COLOR);
            bindshader(foggedshader);
            st.fogkind = 0;
            st.blend(true);
            st.depth(false);
        }
        else
        {
            st.fogkind = 1;
            if(waterfallrefract && fog && !passes)
            {
                // Here the background reaches the shader through the refraction texture, so the
                // fall is drawn without blending and can write depth. Reflection and refraction
                // passes do not take this path.
                if(waterfallenv) bindmatshader(fallenvrefractshader, "waterfallenvrefract");
                else bindmatshader(fallrefractshader, "waterfallrefract");
                st.blend(false);
                st.depth(true);
            }
            else
            {
                // Reached only with waterfallenv on, since the conditions above send the other
                // cases elsewhere. A fog depth of 0 makes the fall opaque.
                bindmatshader(fallenvshader, "waterfallenv");
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                st.blend(fog != 0);
                st.depth(fog == 0);
            }
            // Lava and glass touch unit 0 only, so the textures on units 1 to 3 survive them and
            // are bound again only for another water material.
            if(m.material != st.lastfallmat)
            {
                gltexture *dudv = slottex(slot, 5);
                if(!dudv) dudv = notexture;
                float h = dudv && dudv->h ? dudv->h : 1;
                // 0.128 is the 8 of texscales times the 0.016 of fallscroll, so this texture
                // scrolls at the same speed in world units as the fall's main texture.
                LOCALPARAMF(dudvoffset, 0, gamemillis * 0.128f / (h * scale), 0, 0);
                bindunit(1, GL_TEXTURE_2D, slottexid(slot, 4));
                bindunit(2, GL_TEXTURE_2D, slottexid(slot, 5));
                if(waterfallenv) bindunit(3, GL_TEXTURE_CUBE_MAP, slot.envmap());
                // The refraction texture does not depend on the material, so it is bound once, at
                // the first fall that gets here; lastfallmat is still negative then.
                if(waterfallrefract && !(inreflection && inrefraction) && st.lastfallmat < 0)
                {
                    glActiveTexture(GL_TEXTURE4);
                    bindwaterfallrefraction();
                }
                // The code that follows binds to the active unit and expects it to be unit 0.
                glActiveTexture(GL_TEXTURE0);
                st.lastfallmat = m.material;
            }
        }
        return true;
    }

    // Lava tops and sides; false when its slot cannot draw them.
    bool setuplava(matstate &st, const materialsurface &m, gltexture *&toptex, float &topscale)
    {
        bool top = m.orient == 5;
        matslot &slot = lookupmaterialslot(m.material & 31, true);
        topscale = slotscale(slot);
        toptex = slottex(slot, 0);
        // Tops use texture 0 and sides texture 1, so a switch between them needs a new binding
        // even within one material. Sides of different orient share theirs.
        if(m.material != st.lastmat || st.lastorient == 5 || top)
        {
            int index = top ? 0 : 1;
            if(!slot.loaded || slot.textures.length <= index) return false;
            endbatch();
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, slottexid(slot, index));
            if(!top)
            {
                // The same wave as on water falls but slower: its period is 2 pi * 2000 ms, about
                // 12.6 seconds, against about 3.8 for water.
                fallwave = wavelift(gamemillis * 0.0005f);
                fallscroll = gamemillis * 0.0053333333f;
                texscales(slottex(slot, 1), topscale);
            }
        }
        if(m.material != st.lastmat)
        {
            st.depth(true);
            st.blend(false);
            float f = gamemillis * 0.0005f;
            // A triangle wave that repeats every 2000 ms: q is 0 at 0 ms and 1 at 1000 ms. The
            // brightness then swings between 0.5 and 1, or between 0.625 and 0.7 with glare on.
            float q = 1 - 2 * std::fabs(f - std::floor(f) - 0.5f);
            float g = glare ? 0.625f + 0.075f * q : (q + 1) / 2;
            glVertexAttrib4f(attribcolor, g, g, g, 1);
            if(inglarepass) bindmatshader(lavaglareshader, "lavaglare");
            else bindmatshader(lavashader, "lava");
        }
        st.fogkind = 1;
        return true;
    }

    void setupglass(matstate &st, const materialsurface &m)
    {
        // Index 0 means the surface has no environment map.
        bool env = m.envmapindex && glassenv;
        // Checked apart from the material, because panes of one glass material can use different
        // maps.
        if(env && m.envmapindex != st.envmap)
        {
            endbatch();
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_CUBE_MAP, lookupenvmap(m.envmapindex));
            st.envmap = m.envmapindex;
        }
        if(m.material == st.lastmat) return;
        endbatch();
        st.blend(true);
        st.depth(false);
        const uchar *tint = glasstint(m.material);
        if(!env)
        {
            // Without a map the pane is a flat tint at alpha 40 of 255, about 16 percent.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            setcolourbytes(tint, 40);
            bindshader(foggednotextureshader);
            st.fogkind = 1;
        }
        else
        {
            glBlendFunc(GL_ONE, GL_SRC_ALPHA);
            setcolourbytes(tint, 255);
            bindmatshader(glassshader, "glass");
        }
    }

    void drawsurfaces(const growarray<materialsurface *> &list, matstate &st)
    {
        int lastfog = st.fogkind, lastformat = -1;
        for(materialsurface *mp : list)
        {
            const materialsurface &m = *mp;
            int kind = m.material & ~3;
            // Glass also has to agree on its environment map, otherwise the bound cube map would
            // be the wrong one.
            bool same = m.material == st.lastmat && m.orient == st.lastorient &&
                        (kind != matglass || !st.envmap || !m.envmapindex || m.envmapindex == st.envmap);
            gltexture *lavatex = nullptr;
            float lavascale = 1;
            if(kind == matwater && m.orient == 5) continue;
            if(kind != matwater && kind != matlava && kind != matglass) continue;
            if(!same)
            {
                // A failed setup skips the surface without recording its material, so the next
                // surface goes through setup again.
                if(kind == matwater && !setupwaterfall(st, m)) continue;
                if(kind == matlava && !setuplava(st, m, lavatex, lavascale)) continue;
                if(kind == matglass) setupglass(st, m);
                st.lastmat = m.material;
                st.lastorient = m.orient;
                // The fog colour changes only after the queued quads are out, as they still need
                // the old one.
                if(st.fogkind != lastfog)
                {
                    endbatch();
                    setfogcolor(st.fogkind ? curfogcolor : vec3f(0, 0, 0));
                    lastfog = st.fogkind;
                }
                if(boundshader) flushshaderparams();
            }
            else if(kind == matlava && m.orient == 5)
            {
                // Setup was skipped for this repeated top, and the texture and scale start out
                // empty for each surface, so they are fetched here.
                matslot &slot = lookupmaterialslot(m.material & 31, true);
                lavatex = slottex(slot, 0);
                lavascale = slotscale(slot);
            }
            // Quads of another vertex format start a batch of their own.
            bool envquad = kind == matglass && m.envmapindex && glassenv;
            // Each number stands for one vertex layout: 0 position only, 1 with two texture
            // components, 2 the same with a normal, 3 a normal and three components, 4 whatever
            // renderlavasurface emits.
            int format = kind == matwater ? (waterfallenv ? 2 : 1) : kind == matlava ? (m.orient == 5 ? 4 : 1) : envquad ? 3 : 0;
            if(format != lastformat) endbatch();
            lastformat = format;
            switch(kind)
            {
            case matwater: drawliquidside(m, waterfallenv ? &matnormals[m.orient] : nullptr); break;
            case matlava:
                if(m.orient == 5)
                {
                    if(boundshader) flushshaderparams();
                    renderlavasurface(m, lavatex, lavascale);
                }
                else drawliquidside(m, nullptr);
                break;
            default:
                if(envquad) drawglassenvquad(m, &matnormals[m.orient]);
                else drawmatsurface(m, 0.1f);
                break;
            }
        }
        endbatch();
        // Hands back the fog colour in force, so that rendermaterials knows whether to restore it.
        st.fogkind = lastfog;
    }

    void drawedit(const growarray<materialsurface *> &list)
    {
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
        glEnable(GL_BLEND);
        bindshader(foggednotextureshader);
        // Under this blend black leaves the scene unchanged, so fogging to black makes the fill
        // fade out with distance.
        setfogcolor(vec3f(0, 0, 0));
        int last = -1;
        bool shown = false;
        for(materialsurface *m : list)
        {
            if(m->material != last)
            {
                endbatch();
                shown = editfillcolour(m->material & ~3);
                last = m->material;
            }
            if(shown) drawmatsurface(*m, -0.1f);
        }
        endbatch();
    }
}

void drawmatoutlines(const growarray<materialsurface *> &list)
{
    bindshader(foggednotextureshader);
    enablepolygonoffset(GL_POLYGON_OFFSET_LINE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    int last = -1;
    bool shown = false;
    // The edit list is sorted near to far; walking it backwards draws the nearest outlines last,
    // on top of the others.
    for(int i = list.length - 1; i >= 0; i--)
    {
        const materialsurface &m = *list.buf[i];
        if(m.material != last)
        {
            endbatch();
            shown = editoutlinecolour(m.material & ~3);
            last = m.material;
        }
        if(shown) drawmatsurface(m, -0.1f);
    }
    // Must come before the polygon mode is reset, or the last quads would be drawn filled.
    endbatch();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    disablepolygonoffset(GL_POLYGON_OFFSET_LINE);
}

void rendermaterials()
{
    growarray<materialsurface *> list;
    gathervisiblemats(list);
    // Leaves before any GL state has been touched.
    if(list.empty()) return;
    // Earlier passes (blob shadows, say) unbind the vertex buffer without
    // telling the immediate layer: it sets up its buffer and arrays anew.
    disableattribs();
    // Surfaces such as glass and water sides are seen from both sides.
    glDisable(GL_CULL_FACE);
    setglobalparamvec3("camera", curcamera ? curcamera->pos : vec3f(0, 0, 0));
    matstate st;
    bool edit = editdisplay();
    if(edit)
    {
        drawedit(list);
        // drawedit does not get the state record, so its black fog and enabled blending are noted
        // here for the restoring below.
        st.fogkind = 0;
        st.blending = true;
    }
    else drawsurfaces(list, st);
    // Set without consulting the record, so later passes find depth writes on and blending off
    // whichever path was taken.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // Comes before the outlines, which are thus fogged with the normal colour and not with black.
    if(!st.fogkind) setfogcolor(curfogcolor);
    if(edit && !wireframe) drawmatoutlines(list);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_CULL_FACE);
}
