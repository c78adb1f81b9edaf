// Water and lava tops: the per-variant settings, the water planes of the
// frame (records reused from frame to frame), the level of detail and wave
// mesh, and the drawing of the water tops with their shaders.
#include "effects/liquids.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "edit/editmode.h"
#include "effects/grass.h"
#include "effects/matrender.h"
#include "effects/matsurfs.h"
#include "effects/sky.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "gl/texture.h"
#include "lighting/lightcolours.h"
#include "lighting/pvs.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/mapmodels.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/runtime.h"
#include "world/entities.h"
#include "world/octree.h"
#include "world/worldops.h"

// ---------------------------------------------------------------------------
// Per-variant settings

namespace
{
    enum { defaultwatercolour = 0x144650, defaultlavacolour = 0xFF4000 };

    // The starting bytes spell out the default colours, so a lookup made before a setting stores
    // its bytes still gives the default.
    uchar watercolours[4][3] = {{0x14, 0x46, 0x50}, {0x14, 0x46, 0x50}, {0x14, 0x46, 0x50}, {0x14, 0x46, 0x50}};
    uchar waterfallcolours[4][3] = {};
    uchar lavacolours[4][3] = {{0xFF, 0x40, 0x00}, {0xFF, 0x40, 0x00}, {0xFF, 0x40, 0x00}, {0xFF, 0x40, 0x00}};

    // Stores the colour's bytes; a zero colour takes the default when there is one.
    void setcolourbytes(int &var, uchar *bytes, int fallback)
    {
        // The variable itself is rewritten, so reading the setting back gives the default and not
        // 0. With a fallback of 0, as the waterfall colours have, zero stays zero.
        if(!var && fallback) var = fallback;
        // Red is the highest byte: 0xFF4000 is stored as 255, 64, 0.
        bytes[0] = uchar((var >> 16) & 0xFF);
        bytes[1] = uchar((var >> 8) & 0xFF);
        bytes[2] = uchar(var & 0xFF);
    }
}

// The index is the row of the byte tables that the colour setters write. It must equal the low two
// bits of the material, since the getters look the row up by them.
#define LIQUIDVARS(name, index)                                                                              \
    HVARMF(name##colour, 0, defaultwatercolour, 0xFFFFFF, setcolourbytes(name##colour, watercolours[index], defaultwatercolour)); \
    VARM(name##fog, 0, 150, 10000);                                                                          \
    VARM(name##spec, 0, 150, 1000);                                                                          \
    HVARMF(name##fallcolour, 0, 0, 0xFFFFFF, setcolourbytes(name##fallcolour, waterfallcolours[index], 0));
LIQUIDVARS(water, 0)
LIQUIDVARS(water2, 1)
LIQUIDVARS(water3, 2)
LIQUIDVARS(water4, 3)
#undef LIQUIDVARS

#define LAVAVARS(name, index)                                                                              \
    HVARMF(name##colour, 0, defaultlavacolour, 0xFFFFFF, setcolourbytes(name##colour, lavacolours[index], defaultlavacolour)); \
    VARM(name##fog, 0, 50, 10000);
LAVAVARS(lava, 0)
LAVAVARS(lava2, 1)
LAVAVARS(lava3, 2)
LAVAVARS(lava4, 3)
#undef LAVAVARS

const uchar *getwatercolour(int mat) { return watercolours[mat & 3]; }
// Masking with 3 picks the variant, so the caller may pass a material with other bits set. The
// pointer leads into the table, so its bytes follow later changes of the setting.
const uchar *getwaterfallcolour(int mat) { return waterfallcolours[mat & 3]; }
const uchar *getlavacolour(int mat) { return lavacolours[mat & 3]; }

int getwaterfog(int mat)
{
    // Filled on each call so that it holds the present values. The order must match the indices
    // given to LIQUIDVARS.
    const int fogs[4] = {waterfog, water2fog, water3fog, water4fog};
    return fogs[mat & 3];
}

int getwaterspec(int mat)
{
    const int specs[4] = {waterspec, water2spec, water3spec, water4spec};
    return specs[mat & 3];
}

int getlavafog(int mat)
{
    const int fogs[4] = {lavafog, lava2fog, lava3fog, lava4fog};
    return fogs[mat & 3];
}

// ---------------------------------------------------------------------------
// Settings of the water planes and their shaders

static void waterchanged()
{
    // Dropping the records frees textures the new settings no longer want; claim makes the wanted
    // ones again. The shaders follow because their names depend on the same settings.
    cleanreflections();
    preloadwatershaders();
}

VARFP(waterreflect, 0, 1, 1, waterchanged());
VARFP(waterrefract, 0, 1, 1, waterchanged());
VARFP(waterfade, 0, 1, 1, waterchanged());
VARFP(waterenvmap, 0, 1, 1, waterchanged());
// This setting changes shader names only, so the textures are kept.
VARFP(waterfallenv, 0, 1, 1, preloadwatershaders());
// The value is the base 2 logarithm of the texture side: 6 gives 64 texels, 8 gives 256, 10 gives
// 1024, before the texture size limit is applied.
VARFP(reflectsize, 6, 8, 10, cleanreflections());
// 0 draws the water without occlusion queries, 1 goes by the newest query alone, and 2 also keeps
// the query before it, so that a plane is hidden only when both find it occluded.
VAR(oqwater, 0, 2, 2);
VARP(watersubdiv, 0, 2, 3);
VARP(waterlod, 0, 1, 3);
VARP(waterfallrefract, 0, 0, 1);
VARP(reflectdist, 0, 2000, 10000);
VARFP(vertwater, 0, 1, 1, geometrychanged(true));

watershadernames choosewatershaders(bool glarepass, int target)
{
    // The glare pass and target 2 have no shader for water seen from below; renderwater skips a
    // surface above the camera when the name is null.
    if(glarepass) return {"waterglare", nullptr};
    if(target == 2) return {"notexture", nullptr};
    watershadernames s;
    // Reflection wins over the environment map, so the map's shaders are chosen only when
    // waterreflect is off.
    if(!waterenvmap || waterreflect)
    {
        if(waterrefract) s.main = waterfade ? "waterfade" : "waterrefract";
        else s.main = waterreflect ? "waterreflect" : "water";
    }
    else if(!waterrefract) s.main = "waterenv";
    else s.main = waterfade ? "waterenvfade" : "waterenvrefract";
    if(!waterrefract) s.under = "underwater";
    else s.under = waterfade ? "underwaterfade" : "underwaterrefract";
    return s;
}

namespace
{
    // Set by the first forced preload and not cleared afterwards. Until then a changed setting
    // loads no shaders.
    bool watershaderswanted = false;

    // A named shader, looked up until it is found with a usable variant.
    struct cachedshader
    {
        // Only the pointer is stored, so a name must outlive the cache; the names from
        // choosewatershaders are string literals.
        const char *name = nullptr;
        shaderprogram *s = nullptr;
    };
    // choosewatershaders can give twelve different names, so sixteen entries hold them all.
    cachedshader shadercache[16];

    shaderprogram *findwatershader(const char *name)
    {
        if(!name) return nullptr;
        for(cachedshader &c : shadercache)
        {
            if(c.name && !strcmp(c.name, name))
            {
                if(!c.s) c.s = lookupvalidshader(name);
                return c.s;
            }
            // Entries fill from the front and are not removed, so the first empty one proves that
            // the name is not in the cache yet.
            if(!c.name)
            {
                c.name = name;
                c.s = lookupvalidshader(name);
                return c.s;
            }
        }
        return lookupvalidshader(name);
    }
}

void preloadwatershaders(bool force)
{
    if(force) watershaderswanted = true;
    if(!watershaderswanted) return;
    useshaderbyname("waterglare");
    watershadernames s = choosewatershaders(false, 0);
    useshaderbyname(s.main);
    if(s.under) useshaderbyname(s.under);
    if(waterfallenv) useshaderbyname("waterfallenv");
    if(waterfallrefract) useshaderbyname(waterfallenv ? "waterfallenvrefract" : "waterfallrefract");
}

// ---------------------------------------------------------------------------
// Records

waterreflection reflections[maxreflections], waterfallrefraction;
// Counts the planes claimed by the latest queryreflections. The waterfall record is not counted,
// and renderwater returns at once when this is 0.
int nreflections = 0;

namespace
{
    // One framebuffer and one depth buffer serve the textures of all records, which are attached
    // in turn. That works only because the textures share one side length.
    GLuint reflectfb = 0, reflectdb = 0;
    // Formats that gave a complete framebuffer, 0 while none is known. They outlive
    // cleanreflections, so later textures need no new search.
    GLenum reflectformat = 0, refractformat = 0, depthformat = 0;
    bool refractalpha = false;
    int passesthisframe = 0;

    bool framebuffercomplete() { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
}

namespace
{
    int wantedside();
}

void genwatertex(GLuint &tex, bool refract)
{
    // Only a refraction texture with waterfade on needs an alpha channel. When that need changes,
    // the remembered format no longer fits and is dropped, which forces a new search below.
    bool alpha = refract && waterrefract && waterfade;
    if(refract && alpha != refractalpha)
    {
        refractalpha = alpha;
        refractformat = 0;
    }
    int side = wantedside();
    glGenTextures(1, &tex);
    // Zeroed texels give the texture defined contents. It can be sampled before anything is
    // rendered into it, since drawreflections serves at most maxreflect planes a frame while
    // renderwater draws them all.
    std::vector<uchar> zero(size_t(side) * side * 4, 0);
    GLenum &format = refract ? refractformat : reflectformat;
    // With the format known and both buffers present there is nothing left to find out, so no
    // framebuffer needs binding.
    if(format && reflectfb && reflectdb)
    {
        createtexture(tex, side, side, zero.data(), 3, 1, format);
        return;
    }
    if(!reflectfb) glGenFramebuffers(1, &reflectfb);
    glBindFramebuffer(GL_FRAMEBUFFER, reflectfb);
    const GLenum colours[] = {GL_RGBA, GL_RGBA8, GL_RGB, GL_RGB8};
    // Without alpha the search starts at GL_RGB, the third entry.
    int first = alpha ? 0 : 2;
    GLenum found = 0;
    for(int i = first; i < 4 && !found; i++)
    {
        // A format can be known while the buffers are gone, because cleanreflections deletes only
        // the buffers. Then it is tried once, and the loop ends whether it works or not.
        GLenum f = format ? format : colours[i];
        createtexture(tex, side, side, zero.data(), 3, 1, f);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        if(framebuffercomplete()) found = f;
        if(format) break;
    }
    // Stays 0 when no format was complete, so the next texture searches again.
    format = found;
    if(!reflectdb)
    {
        glGenRenderbuffers(1, &reflectdb);
        // A new renderbuffer has no storage. Forgetting the depth format sends it through the loop
        // below, which allocates the storage; the other branch only attaches what is there.
        depthformat = 0;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, reflectdb);
    if(!depthformat)
    {
        const GLenum depths[] = {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT32};
        for(GLenum d : depths)
        {
            glRenderbufferStorage(GL_RENDERBUFFER, d, side, side);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, reflectdb);
            if(framebuffercomplete())
            {
                depthformat = d;
                break;
            }
        }
    }
    else glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, reflectdb);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

namespace
{
    // Side of the textures now in the records, 0 when there are none. queryreflections compares it
    // with the wanted side.
    int reflectionside = 0;

    int wantedside()
    {
        // Takes the smaller of the two limits, where a value of 0 or less means no limit. With
        // maxtexsize 512 and hwtexsize 4096 the limit is 512; with maxtexsize 0 it is 4096.
        return reflecttexside(reflectsize, maxtexsize > 0 && (maxtexsize < hwtexsize || hwtexsize <= 0) ? maxtexsize : hwtexsize);
    }
}

int reflecttexside(int sizelog2, int limit)
{
    {
        // Halving keeps the side a power of two: size 10 under a limit of 600 goes from 1024 to
        // 512. A limit of 0 or less leaves the side alone.
        int side = 1 << sizelog2;
        while(side > limit && limit > 0) side /= 2;
        return side;
    }
}

namespace
{
    void claim(waterreflection &r, materialsurface *m)
    {
        if(r.height != m->origin.z || r.material != m->material)
        {
            r.material = m->material;
            r.height = m->origin.z;
            r.prevquery = nullptr;
        }
        nreflections++;
        // Marks a record claimed during the gathering in progress. queryreflections then adds one
        // to each record, so the claimed ones end at 0 and the others grow older.
        r.age = -1;
        // If the last pass into this texture was not followed by a draw, its matrix was never
        // taken. Taking this frame's matrix instead would not match the picture in the texture.
        r.projpending = false;
        r.surfaces.shrink(0);
        r.surfaces.add(m);
        r.depth = m->waterdepth;
            // Target 2 draws no reflection passes and binds no reflection textures, so none are
            // made for it.
            if(viewtarget == 2) return;
        if(waterreflect && !r.tex) genwatertex(r.tex, false);
        if(waterrefract && !r.refracttex) genwatertex(r.refracttex, true);
    }
}

void addreflection(materialsurface *m)
{
    waterreflection *free = nullptr, *oldest = nullptr;
    for(waterreflection &r : reflections)
    {
        // A negative height marks an unused record, as cleanreflections leaves it. A free record
        // is preferred to taking over the oldest one.
        if(r.height < 0)
        {
            if(!free) free = &r;
        }
        else if(r.height == m->origin.z && r.material == m->material)
        {
            r.surfaces.add(m);
            r.depth = maximum(r.depth, int(m->waterdepth));
            // An age below 0 means the record was already claimed this frame, so adding to the
            // list was enough. Otherwise claim starts the list over with m, which also drops the
            // entry just added, so m is not listed twice.
            if(r.age < 0) return;
            claim(r, m);
            return;
        }
        else if(!oldest || r.age > oldest->age) oldest = &r;
    }
    waterreflection *r = free ? free : oldest;
    // When even the oldest record has an age below 0, all of them are taken by this frame's planes
    // and the surface is dropped.
    if(!r || r->age < 0) return;
    claim(*r, m);
}

void addwaterfallrefraction(materialsurface *m)
{
    waterreflection &r = waterfallrefraction;
    // The first waterfall face of a frame empties the list, and later ones find the age at -1 and
    // only add themselves. All waterfalls share this one record.
    if(r.age >= 0)
    {
        r.age = -1;
        r.projpending = false;
        r.surfaces.shrink(0);
        r.material = matwater;
        // Waterfall faces lie at many heights, so no plane height fits. drawreflections passes its
        // own z for this record and does not read this value.
        r.height = INT_MAX;
    }
    r.surfaces.add(m);
    // Asked for as a plain reflection texture, so it gets the format without alpha even when
    // waterfade is on.
    if(!r.refracttex && viewtarget != 2) genwatertex(r.refracttex, false);
}

bool reflectionvisible(waterreflection &r)
{
    // Doubt counts as visible: queries switched off, no query issued, or a query object that now
    // belongs to another owner and so says nothing about this record.
    if(!oqfrags || !oqwater || !r.query || r.query->owner != &r) return true;
    if(r.prevquery && r.prevquery->owner == &r && !r.prevquery->isoccluded()) return true;
    return !r.query->isoccluded();
}

void cleanreflections()
{
    auto clean = [](waterreflection &r) {
        // The negative height hands the record back to addreflection as free.
        r.material = -1;
        r.height = -1;
        if(r.tex) glDeleteTextures(1, &r.tex);
        if(r.refracttex) glDeleteTextures(1, &r.refracttex);
        r.tex = r.refracttex = 0;
        r.query = r.prevquery = nullptr;
    };
    for(waterreflection &r : reflections) clean(r);
    clean(waterfallrefraction);
    // With 0 here the next queryreflections takes the new side without cleaning a second time.
    reflectionside = 0;
    if(reflectfb) glDeleteFramebuffers(1, &reflectfb);
    if(reflectdb) glDeleteRenderbuffers(1, &reflectdb);
    reflectfb = reflectdb = 0;
}

// The variable exists only so that the registration runs during static initialisation.
static bool reflectionscleared = addmapreset(mapresetreflections, cleanreflections);

// Gathers the water of the visible arrays into the records, ages them and issues their occlusion
// queries. It has to run before drawreflections and renderwater, which rely on the surface lists
// and ages it leaves.
void queryreflections()
{
    nreflections = 0;
    int side = wantedside();
    // Must come before the gathering, because claim makes missing textures at the new side and the
    // shared depth buffer has to match them.
    if(side != reflectionside && reflectionside) cleanreflections();
    reflectionside = side;
    for(vertexarray *va = visiblevas; va; va = va->next)
    {
        if(!va->materialcount || va->frustumclass >= 2 || va->occlusionstate >= 2) continue;
        for(int i = 0; i < va->materialcount; i++)
        {
            materialsurface &m = va->materials[i];
            // The orient holds the axis in its upper bits and the direction in the lowest, so 4 is
            // a face looking down and 5 one looking up. Undersides are not gathered.
            if((m.material & matvolume) != matwater || m.orient == 4)
            {
                // The loop's own step is added to the skip: at entry 5 with a skipcount of 3 the
                // next entry looked at is 9.
                i += m.skipcount;
                continue;
            }
            if(m.orient == 5) addreflection(&m);
            else if(waterfallrefract && getwaterfog(m.material)) addwaterfallrefraction(&m);
            else i += m.skipcount;
        }
    }
    for(waterreflection &r : reflections)
    {
        r.age++;
        // A plane hidden from the current view cell keeps its claim and textures. The empty list
        // alone makes the query, the passes and renderwater leave it out.
        if(r.age == 0 && r.surfaces.length && viewcellwaterbits && waterplanehidden(r.height)) r.surfaces.shrink(0);
    }
    if(waterfallrefract)
    {
        waterreflection &r = waterfallrefraction;
        r.age++;
        if(r.age == 0 && r.surfaces.length && viewcellwaterbits && waterplanehidden(-1)) r.surfaces.shrink(0);
    }
    if((editmode && showmat && !viewtarget) || !oqfrags || !oqwater || viewtarget == 2) return;
    bool drawn = false;
    auto issue = [&](waterreflection &r) {
        // The old query must be saved before the next line replaces it. A record left without a
        // query counts as visible.
        r.prevquery = oqwater == 2 ? r.query : nullptr;
        r.query = r.used() && r.claimedthisframe() && r.surfaces.length ? newquery(&r) : nullptr;
        if(!r.query) return;
        // Only the first query of the frame sets up the shader and the masks; the block after the
        // last query restores them once.
        queryreflection(r, !drawn);
        drawn = true;
    };
    if(waterreflect || waterrefract)
        for(waterreflection &r : reflections) issue(r);
    if(waterfallrefract) issue(waterfallrefraction);
    if(drawn)
    {
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_CULL_FACE);
        guarddisableattribs();
    }
    // Sends the queries to the driver now, so that results can be ready by the time they are read.
    glFlush();
}

void drawmaterialquad(const materialsurface &m, float offset, float margin, float mirror)
{
    // Quads gather in one open batch, so many calls cost one draw. The caller must end it with
    // endimmediate before changing any state the quads depend on.
    if(!immediatebuf.position)
    {
        defvertex();
        beginprim(GL_QUADS);
    }
    // The other two axes follow the normal's axis in turn. Orient 5 gives d = 2, u = 0, v = 1: a
    // horizontal quad with usize along x and vsize along y.
    int d = m.orient >> 1, u = (d + 1) % 3, v = (d + 2) % 3;
    vec3f o(m.origin.x, m.origin.y, m.origin.z);
    if(mirror >= 0) o.z = 2 * mirror - o.z;
    // Outward normal: positive for odd orients; move against it.
    o[d] += (m.orient & 1) ? -offset : offset;
    vec3f corners[4];
    for(int i = 0; i < 4; i++) corners[i] = o;
    float u0 = -margin, u1 = m.usize + margin, v0 = -margin, v1 = m.vsize + margin;
    corners[0][u] += u0; corners[0][v] += v0;
    corners[1][u] += u1; corners[1][v] += v0;
    corners[2][u] += u1; corners[2][v] += v1;
    corners[3][u] += u0; corners[3][v] += v1;
    for(const vec3f &c : corners) attribf(c.x, c.y, c.z);
}

void queryreflection(waterreflection &r, bool first)
{
    if(first)
    {
        if(shaderprogram *s = lookupvalidshader("nocolor")) bindshader(s);
        glDepthMask(GL_FALSE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDisable(GL_CULL_FACE);
    }
    glBeginQuery(GL_SAMPLES_PASSED, r.query->id);
    const vec3f &cam = curcamera->pos;
    for(materialsurface *m : r.surfaces)
    {
        float offset = 0.1f;
        if(m->orient == 5)
        {
            offset = 1.1f;
            if(vertwater)
            {
                // Waves move up to 0.4 either way. Looking level or down over water at least one
                // unit deep, the quad sits at the troughs, 1.5 below the origin; otherwise it sits
                // at the crests, 0.7 below.
                offset += curcamera->pitch <= 0 && m->waterdepth >= 0.9f ? 0.4f : -0.4f;
                // A quad at eye level is seen edge on and may cover no samples though the water is
                // in view, so it is moved one more unit in the direction already chosen.
                if(std::fabs(m->origin.z - offset - cam.z) < 0.5f && m->waterdepth > 1.9f)
                    offset += curcamera->pitch <= 0 ? 1 : -1;
            }
        }
        drawmaterialquad(*m, offset, 0, -1);
    }
    // The quads are only batched until here. Ending the query first would leave them uncounted and
    // the water would seem occluded.
    othertris += endimmediate();
    glEndQuery(GL_SAMPLES_PASSED);
}

// ---------------------------------------------------------------------------
// Level of detail and the wave mesh

int calcwatersubdiv(int x, int y, int z, int size)
{
    const vec3f &c = curcamera->pos;
    float dist;
    // Over the block's own footprint only the height difference counts, so a large block does not
    // look distant merely because its centre is.
    if(c.x >= x && c.x < x + size && c.y >= y && c.y < y + size) dist = std::fabs(c.z - float(z));
    else
    {
        vec3f centre(x + size / 2, y + size / 2, z + size / 2);
        // 0.71 is about half the diagonal of a unit square, so this is roughly the distance to the
        // block's outline and not to its centre.
        dist = centre.dist(c) - size * 0.71f;
    }
    // A block beside the camera can come out closer than nothing: level 0.
    int level = maximum(int(dist) / (32 << waterlod), 0) + watersubdiv;
    // The result is a mesh step in world units. With waterlod 1 and watersubdiv 2, a distance of
    // 200 gives level 200 / 64 + 2 = 5 and a step of 32. From level 31 on the shift would overflow
    // an int, so the step becomes INT_MAX.
    return level >= 31 ? INT_MAX : 1 << level;
}

namespace
{
    // Set by renderlavasurface and read for each lava vertex, so they must hold the right values
    // before any lava is emitted.
    float lavascroll = 0, lavaxscale = 1, lavayscale = 1;

    void emitliquidvertex(float x, float y, float z, int kind)
    {
        attribf(x, y, z);
        if(kind == matlava) attribf((x + lavascroll) * lavaxscale, (y + lavascroll) * lavayscale);
        else attribf(x / 8, y / 8);
    }
}

float waterwaveheight(float x, float y, int bx, int by, int z, int size, int kind, int millis)
{
    // Radians per millisecond: water takes about 3.8 seconds for a cycle and lava about 12.6.
    double c = kind == matlava ? 0.0005 : 1.0 / 600;
    double k = 59.0 / (23.0 * size * size) / (2 * M_PI);
    double o = double(millis) * c / (2 * M_PI);
    o -= std::floor(o);
    // The product is zero on all four edges of the block, so there the height depends on time
    // alone. Neighbouring blocks therefore meet without cracks even when their sizes or steps
    // differ.
    double phase = double(y - (by + size)) * (x - (bx + size)) * (y - by) * (x - bx) * k + o;
    double d = phase - std::floor(phase) - 0.5;
    // Two parabola halves stand in for a sine. With d from -0.5 to 0.5 the extremes lie at d =
    // -0.25 and 0.25 and reach 0.4, so the surface stays between z - 1.5 and z - 0.7.
    return float(z - 1.1 + 0.4 * (8 - 16 * std::fabs(d)) * d);
}

void renderwaterstrip(int step, int x, int y, int z, int size, int kind)
{
    if(kind != matwater && kind != matlava) return;
    // A step of 0 would divide by zero below and never advance the loops.
    if(step <= 0) step = size;
    defvertex();
    deftexcoord0();
    beginimmediate(GL_TRIANGLE_STRIP, (size + 1) * size * 2 / step);
    int x2 = x + size, y2 = y + size;
    for(int cx = x; cx < x2; cx += step)
    {
        for(int cy = y; cy <= y2; cy += step)
        {
            emitliquidvertex(cx, cy, waterwaveheight(cx, cy, x, y, z, size, kind, gamemillis), kind);
            emitliquidvertex(cx + step, cy, waterwaveheight(cx + step, cy, x, y, z, size, kind, gamemillis), kind);
        }
        // Each column is a strip of its own; run together, triangles would stretch from the end of
        // one column to the start of the next.
        markmultidraw();
    }
    othertris += endimmediate();
}

int renderwaterlod(int x, int y, int z, int size, int kind)
{
    // The return value is a contract with the caller: a step of at least twice the size means that
    // nothing was drawn here, and the caller has to cover the block, perhaps as part of a larger
    // one.
    int step = calcwatersubdiv(x, y, z, size);
    int leaf = 32 << waterlod;
    if(size > leaf && step < size)
    {
        int half = size / 2;
        const int corners[4][2] = {{x, y}, {x + half, y}, {x + half, y + half}, {x, y + half}};
        int results[4];
        step = INT_MAX;
        for(int i = 0; i < 4; i++)
        {
            results[i] = renderwaterlod(corners[i][0], corners[i][1], z, half, kind);
            step = std::min(step, results[i]);
        }
        // Some quarter needed a finer mesh, so the quarters cannot be merged. Those that left
        // themselves undrawn, with a result of at least 2 * half, are each drawn as a single quad.
        if(step < size)
        {
            for(int i = 0; i < 4; i++)
                if(results[i] >= size) renderwaterstrip(half, corners[i][0], corners[i][1], z, half, kind);
        }
        else if(step < 2 * size) renderwaterstrip(size, x, y, z, size, kind);
        return step;
    }
    // For a block of 64, steps up to 64 are drawn here; a step of 128 is left to the caller, which
    // may cover four such blocks at once.
    if(step < 2 * size) renderwaterstrip(std::min(step, size), x, y, z, size, kind);
    return step;
}

void drawliquidsurface(const ivec3 &o, int usize, int vsize, int kind)
{
    if(kind != matwater && kind != matlava) return;
    if(vertwater && viewtarget != 2)
    {
        // The outermost call has no parent to merge into, so a block still undrawn is drawn here
        // as one quad. The mesh takes vsize as the side of a square.
        if(renderwaterlod(o.x, o.y, o.z, vsize, kind) >= 2 * vsize) renderwaterstrip(vsize, o.x, o.y, o.z, vsize, kind);
        return;
    }
    if(!immediatebuf.position)
    {
        defvertex();
        deftexcoord0();
        beginprim(GL_QUADS);
    }
    // The same level that the waves swing around, so flat and waving water agree.
    float z = o.z - 1.1f;
    emitliquidvertex(o.x, o.y, z, kind);
    emitliquidvertex(o.x + usize, o.y, z, kind);
    emitliquidvertex(o.x + usize, o.y + vsize, z, kind);
    emitliquidvertex(o.x, o.y + vsize, z, kind);
    othertris += 4;
}

void drawliquidsurface(const materialsurface &m, int kind) { drawliquidsurface(m.origin, m.usize, m.vsize, kind); }

void renderlavasurface(const materialsurface &m, gltexture *tex, float scale)
{
    lavascroll = gamemillis * 0.001f;
    // A missing texture or a zero size counts as one texel, which keeps the divisions below
    // defined.
    float w = tex && tex->w ? tex->w : 1, h = tex && tex->h ? tex->h : 1;
    if(scale <= 0) scale = 1;
    // One repeat covers w * scale / 8 world units: a texture 512 texels wide at scale 1 repeats
    // every 64 units.
    lavaxscale = 8 / (w * scale);
    lavayscale = 8 / (h * scale);
    drawliquidsurface(m, matlava);
}

// ---------------------------------------------------------------------------
// Drawing the water tops

namespace
{
    localparamref watermatrixparam("watermatrix");

    void setprojtexmatrix(waterreflection &r)
    {
        // The matrix is taken at the first draw after a pass and then kept. In frames where this
        // plane gets no pass, its older picture is still projected with the view it was rendered
        // from.
        if(r.projpending)
        {
            r.projmat = camprojmatrix;
            r.projmat.cliptotexture(0.5f, 0.5f);
            r.projpending = false;
        }
        setlocalparammatrix(watermatrixparam, r.projmat.data());
    }

    // Leaves the given unit active, which is why renderwater goes back to unit 0 after its
    // bindings.
    void bindunit(int unit, GLuint id)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, id);
    }

    GLuint slottexture(const matslot &slot, int i)
    {
        if(i < slot.textures.length && slot.textures.buf[i].texture) return slot.textures.buf[i].texture->id;
        return notexture ? notexture->id : 0;
    }
}

// Binds to whichever texture unit is active, so the caller has to select the unit first.
void bindwaterfallrefraction()
{
    GLuint tex = waterfallrefraction.refracttex;
    glBindTexture(GL_TEXTURE_2D, tex ? tex : (notexture ? notexture->id : 0));
    setprojtexmatrix(waterfallrefraction);
}

void renderwater()
{
    if((editmode && showmat && !viewtarget) || !nreflections) return;
    bool plain = !inglarepass && viewtarget != 2;
    // Water tops are drawn from above and from below, so neither side may be culled.
    glDisable(GL_CULL_FACE);
    if(plain)
    {
        if(!waterrefract)
        {
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            // The result is the shader's colour plus the background times the shader's alpha, so
            // alpha here is the share of the background that shows through.
            glBlendFunc(GL_ONE, GL_SRC_ALPHA);
        }
        else if(waterfade)
        {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
    }
    const vec3f &cam = curcamera->pos;
    GLOBALPARAMF(camera, cam.x, cam.y, cam.z, 0);
    GLOBALPARAMF(millis, gamemillis * 0.001f);
    vec3f fallback;
    // Stands in for the light colour on surfaces without a light source: for each channel the
    // larger of ambient and skylight.
    for(int i = 0; i < 3; i++) fallback[i] = std::max(ambientcolor[i], skylightcolor[i]);
    watershadernames names = choosewatershaders(inglarepass, viewtarget);
    for(waterreflection &r : reflections)
    {
        if(!r.used() || !r.claimedthisframe() || !r.surfaces.length) continue;
        if(!inglarepass && !reflectionvisible(r)) continue;
        float surface = r.height - 1.1f;
        bool below = surface > cam.z;
        shaderprogram *s = findwatershader(below ? names.under : names.main);
        if(below && !s) continue;
        if(s) bindshader(s);
        if(plain)
        {
            // Unit 0 carries the reflection if there is one, otherwise the refraction when the
            // environment map is off; with the map on and no reflection, the cube map goes there
            // further down.
            if(waterreflect && r.tex) bindunit(0, r.tex);
            else if(waterrefract && !waterenvmap && r.refracttex) bindunit(0, r.refracttex);
            if(waterreflect || waterrefract) setprojtexmatrix(r);
            if(waterrefract)
            {
                bindunit(3, r.refracttex ? r.refracttex : (notexture ? notexture->id : 0));
                if(waterfade) LOCALPARAMF(waterheight, below ? surface - 2 : surface + 2);
            }
        }
        matslot &slot = static_cast<matslot &>(lookupmaterialslot(r.material & 31, true));
        bindunit(1, slottexture(slot, 2));
        bindunit(2, slottexture(slot, 3));
        glActiveTexture(GL_TEXTURE0);
        if(plain && waterenvmap && !waterreflect)
        {
            GLuint env = slot.envmap();
            glActiveTexture(GL_TEXTURE0);
            if(env) glBindTexture(GL_TEXTURE_CUBE_MAP, env);
        }
        const uchar *colour = getwatercolour(r.material);
        glVertexAttrib4f(attribcolor, colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1);
        float spec = getwaterspec(r.material) / 100.0f;
        int fog = getwaterfog(r.material);
        const worldent *lastlight = nullptr;
        int lastdepth = -1;
        // Needed because a first surface without a light equals the initial null lastlight, and
        // its parameters would otherwise never be set.
        bool first = true;
        for(materialsurface *m : r.surfaces)
        {
            const worldent *light = m->lightsource && m->lightsource->type == entlight ? m->lightsource : nullptr;
            if(first || light != lastlight)
            {
                // Quads already batched belong to the old parameters and have to be drawn before
                // these change.
                othertris += endimmediate();
                if(light)
                {
                    LOCALPARAMF(lightpos, light->o.x, light->o.y, light->o.z);
                    // A radius of 0 stands for an unlimited light and is replaced by eight map
                    // sizes.
                    LOCALPARAMF(lightradius, light->attr1 ? light->attr1 : mapsize * 8);
                    LOCALPARAMF(lightcolor, light->attr2 / 255.0f * spec, light->attr3 / 255.0f * spec, light->attr4 / 255.0f * spec);
                }
                else
                {
                    LOCALPARAMF(lightpos, mapsize / 2, mapsize / 2, mapsize);
                    LOCALPARAMF(lightradius, mapsize * 8);
                    LOCALPARAMF(lightcolor, fallback.x / 255 * spec, fallback.y / 255 * spec, fallback.z / 255 * spec);
                }
                lastlight = light;
            }
            if(plain && !waterrefract && (first || m->waterdepth != lastdepth))
            {
                othertris += endimmediate();
                // Opacity grows with depth: 100 units deep with fog 150 gives 0.5, capped at 0.95.
                // Without fog it is 1. The minimum is 0.3 from above when there is a reflection or
                // environment map, and 0.6 otherwise.
                float a = fog ? std::min(m->waterdepth * 0.75f / fog, 0.95f) : 1;
                float floor = !below && (waterreflect || waterenvmap) ? 0.3f : 0.6f;
                a = std::max(a, floor);
                LOCALPARAMF(depth, a, 1 - a);
                lastdepth = m->waterdepth;
            }
            first = false;
            // Has to precede the surface, because the wave mesh is drawn at once inside the call.
            flushshaderparams();
            drawliquidsurface(*m, matwater);
        }
        othertris += endimmediate();
    }
    if(plain)
    {
        if(!waterrefract)
        {
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
        else if(waterfade) glDisable(GL_BLEND);
    }
    glEnable(GL_CULL_FACE);
}

// ---------------------------------------------------------------------------
// Reflection and refraction passes

VARP(maxreflect, 1, 2, 8);
// 0 turns the mask off; any other value is also the margin in world units added around each mask
// quad.
VAR(maskreflect, 0, 2, 16);
VAR(reflectscissor, 0, 1, 1);
VAR(reflectvfc, 0, 1, 1);
VARM(refractclear, 0, 0, 1);

namespace
{
    // Carried from frame to frame so that planes beyond the limit get their turn.
    int lastreflection = 0;
}

int reflectionpasses() { return passesthisframe; }

// Starts after the record drawn last and comes to that record at the very end. With records 0 and
// 1 seen, most 1 and last 0 it picks 1, and the next call picks 0, so the two alternate.
int pickreflections(int last, int most, const bool seen[maxreflections], int order[maxreflections])
{
    int count = 0;
    for(int n = 1; n <= maxreflections && count < most; n++)
    {
        int i = (last + n) % maxreflections;
        if(seen[i]) order[count++] = i;
    }
    return count;
}

bool calcreflectionscissor(const waterreflection &r, int side, const mat4f &camproj, vec2f &low, vec2f &high, int &sx, int &sy,
                           int &sw, int &sh)
{
    // Wherever this function returns false the outputs are untouched, so the caller's box keeps
    // its full range and scissoring stays off.
    if(!r.surfaces.length) return false;
    vec3f bbmin(1e16f, 1e16f, 1e16f), bbmax(-1e16f, -1e16f, -1e16f);
    for(const materialsurface *m : r.surfaces)
    {
        int d = m->orient >> 1, u = (d + 1) % 3, v = (d + 2) % 3;
        vec3f lo(m->origin.x, m->origin.y, m->origin.z), hi = lo;
        hi[u] += m->usize;
        hi[v] += m->vsize;
        for(int i = 0; i < 3; i++)
        {
            bbmin[i] = std::min(bbmin[i], lo[i]);
            bbmax[i] = std::max(bbmax[i], hi[i]);
        }
    }
    // The drawn surface lies 1.1 below the origin with waves of 0.4: a top at height 100 spans
    // 98.5 to 99.3.
    bbmin.z -= 0.4f + 1.1f;
    bbmax.z += 0.4f - 1.1f;
    vec4f clip[8];
    vec2f smin(1, 1), smax(-1, -1);
    for(int i = 0; i < 8; i++)
    {
        vec3f c((i & 1 ? bbmax : bbmin).x, (i & 2 ? bbmax : bbmin).y, (i & 4 ? bbmax : bbmin).z);
        clip[i] = camproj.transform(c);
        // Only corners in front of the near plane can be divided by w; one behind it would land in
        // a meaningless place on the screen.
        if(clip[i].z >= -clip[i].w)
        {
            vec2f p(clip[i].x / clip[i].w, clip[i].y / clip[i].w);
            smin.x = std::min(smin.x, p.x);
            smin.y = std::min(smin.y, p.y);
            smax.x = std::max(smax.x, p.x);
            smax.y = std::max(smax.y, p.y);
        }
    }
    if(smin.x >= smax.x || smin.y >= smax.y) return false;
    for(int i = 0; i < 8; i++)
    {
        const vec4f &p = clip[i];
        if(p.z >= -p.w) continue;
        for(int k = 0; k < 3; k++)
        {
            // Flipping one bit of the index gives the corner at the other end of a box edge. Where
            // an edge crosses the near plane, the crossing point takes the place of the corner
            // behind it.
            const vec4f &o = clip[i ^ (1 << k)];
            if(o.z < -o.w) continue;
            // Share of the way from p to o where z = -w. If z + w is -1 at p and 3 at o, then t =
            // -1 / (-1 - 3) = 0.25.
            float t = (p.z + p.w) / ((p.z + p.w) - (o.z + o.w));
            float w = p.w + t * (o.w - p.w);
            vec2f q((p.x + t * (o.x - p.x)) / w, (p.y + t * (o.y - p.y)) / w);
            smin.x = std::min(smin.x, q.x);
            smin.y = std::min(smin.y, q.y);
            smax.x = std::max(smax.x, q.x);
            smax.y = std::max(smax.y, q.y);
        }
    }
    if(smin.x <= -1 && smin.y <= -1 && smax.x >= 1 && smax.y >= 1) return false;
    smin.x = std::clamp(smin.x, -1.0f, 1.0f);
    smin.y = std::clamp(smin.y, -1.0f, 1.0f);
    smax.x = std::clamp(smax.x, -1.0f, 1.0f);
    smax.y = std::clamp(smax.y, -1.0f, 1.0f);
    if(reflectvfc)
    {
        // Narrows the range later handed to calcfrustumplanes, so the scene is culled to the part
        // of the view that the water covers.
        low.x = std::clamp(low.x, smin.x, smax.x);
        low.y = std::clamp(low.y, smin.y, smax.y);
        high.x = std::clamp(high.x, smin.x, smax.x);
        high.y = std::clamp(high.y, smin.y, smax.y);
    }
    // Rounds outwards to whole pixels. With side 256 and x from -0.5 to 0.3, the left edge is 64,
    // the right edge 166.4 becomes 167, and the width is 103.
    sx = int(std::floor((smin.x + 1) / 2 * side));
    sy = int(std::floor((smin.y + 1) / 2 * side));
    sw = std::max(int(std::ceil((smax.x + 1) / 2 * side)) - sx, 0);
    sh = std::max(int(std::ceil((smax.y + 1) / 2 * side)) - sy, 0);
    return true;
}

void maskreflection(waterreflection &r, float offset, bool mirror, bool fill)
{
    const uchar *c = getwatercolour(r.material);
    if(!maskreflect)
    {
        if(fill)
        {
            glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        else glClear(GL_DEPTH_BUFFER_BIT);
        return;
    }
    // Depth is cleared to 0, the nearest value, and the water quads then write 1, the farthest.
    // With GL_LESS restored at the end, the scene can only appear where the quads were drawn.
    glClearDepth(0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1);
    glDepthRange(1, 1);
    glDepthFunc(GL_ALWAYS);
    glDisable(GL_CULL_FACE);
    if(fill)
    {
        if(shaderprogram *s = lookupvalidshader("notexture")) bindshader(s);
        glVertexAttrib4f(attribcolor, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1);
    }
    else
    {
        if(shaderprogram *s = lookupvalidshader("nocolor")) bindshader(s);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    }
    float mirrorheight = mirror ? r.height + offset : -1;
    for(materialsurface *m : r.surfaces) drawmaterialquad(*m, -offset, maskreflect, mirrorheight);
    othertris += endimmediate();
    // The scene drawn next into the reflection binds index buffers of its
    // own (models): the quad indices must not be taken as still bound.
    guarddisableattribs();
    if(!fill) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDepthFunc(GL_LESS);
    glDepthRange(0, 1);
}

// The scene seen in the water at height z: mirrored above it, or through it.
void drawreflection(float z, bool refract, int fogdepth, const uchar *colour)
{
    (void)fogdepth;
    (void)colour;
    reflectheight = z;
    mat4f savedview = viewmatrix;
    // The sign tells the drawing code which side is looked at: -1 with the camera at or above the
    // plane, 1 with it below.
    if(refract) inrefraction = curcamera->pos.z >= z ? -1 : 1;
    else
    {
        inreflection = true;
        mat4f mirror;
        mirror.a = vec4f(1, 0, 0, 0);
        mirror.b = vec4f(0, 1, 0, 0);
        mirror.c = vec4f(0, 0, -1, 0);
        // Maps a height h to 2 * z - h: with the plane at 100, a point at 110 lands at 90.
        mirror.d = vec4f(0, 0, 2 * z, 1);
        viewmatrix.mul(savedview, mirror);
        setcameramatrices(false, true);
        // Mirroring reverses the winding of each triangle, so the faces to cull are now the front
        // ones.
        glCullFace(GL_FRONT);
        // The visible arrays were found for the unmirrored view, so a list of its own is built for
        // this one. Refraction keeps the camera's view and needs none.
        reflectedvas = nullptr;
        findreflectedarrays(rootvertexarrays, 1);
    }
    drawworldgeometry(0, false);
    drawmapmodels();
    drawskybox(int(farplane), false);
    rendergrass();
    rendermaterials();
    if(!refract)
    {
        glCullFace(GL_BACK);
        viewmatrix = savedview;
        setcameramatrices(false, true);
    }
    inreflection = false;
    inrefraction = 0;
    // A height beyond any geometry means that no water plane is being rendered.
    reflectheight = 1e16f;
}

namespace
{
    bool pass(waterreflection &r, bool &started, int side)
    {
        if(!started)
        {
            glViewport(0, 0, side, side);
            glBindFramebuffer(GL_FRAMEBUFFER, reflectfb);
            started = true;
        }
        r.projpending = true;
        return true;
    }

    struct scissorbox
    {
        bool on = false;
        int x = 0, y = 0, w = 0, h = 0;
        vec2f low = vec2f(-1, -1), high = vec2f(1, 1);
    };

    void rendertarget(GLuint tex, waterreflection &r, const scissorbox &b, float clipz, float offset, bool mirror, bool fill,
                      bool scene, float z, bool refract, int fog, const uchar *colour)
    {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        if(b.on)
        {
            // The scissor box limits the clears in maskreflection as well, so texels outside it
            // keep their old contents.
            glScissor(b.x, b.y, b.w, b.h);
            glEnable(GL_SCISSOR_TEST);
        }
        maskreflection(r, offset, mirror, fill);
        if(scene)
        {
            calcfrustumplanes(clipz, b.low, b.high);
            drawreflection(z, refract, fog, colour);
            // The planes are global state; without this call, drawing after the pass would be
            // culled to the water's box.
            calcfrustumplanes();
        }
        if(b.on) glDisable(GL_SCISSOR_TEST);
    }
}

void drawreflections()
{
    passesthisframe = 0;
    if((editmode && showmat && !viewtarget) || viewtarget == 2) return;
    int side = wantedside();
    bool started = false;
    const vec3f &cam = curcamera->pos;
    static const uchar black[3] = {0, 0, 0};
    if(waterreflect || waterrefract)
    {
        bool seen[maxreflections];
        for(int i = 0; i < maxreflections; i++)
        {
            waterreflection &r = reflections[i];
            // Planes that were not claimed, are empty or are occluded do not use up any of the
            // maxreflect turns.
            seen[i] = r.used() && r.claimedthisframe() && r.surfaces.length && reflectionvisible(r);
        }
        int order[maxreflections];
        int count = pickreflections(lastreflection, maxreflect, seen, order);
        for(int k = 0; k < count; k++)
        {
            int i = order[k];
            waterreflection &r = reflections[i];
            pass(r, started, side);
            lastreflection = i;
            scissorbox b;
            if(reflectscissor) b.on = calcreflectionscissor(r, side, camprojmatrix, b.low, b.high, b.x, b.y, b.w, b.h);
            float z = r.height - 1.1f;
            // The mirror image is only seen from above, so with the camera under the surface just
            // the refraction is rendered.
            if(waterreflect && r.tex && z <= cam.z)
            {
                rendertarget(r.tex, r, b, z, -1.1f, true, false, true, z, false, -1, black);
                passesthisframe++;
            }
            if(waterrefract && r.refracttex)
            {
                int fog = getwaterfog(r.material);
                // Filling with the water colour gives the mask quads a background: when
                // refractclear asks for it, when the variant has no fog, or when very deep water
                // is seen from above.
                bool fill = refractclear || !fog || (r.depth >= 10000 && z <= cam.z);
                // Without fog and without waterfade the scene is left out, and the plain water
                // colour is the whole picture.
                rendertarget(r.refracttex, r, b, -1, -1.1f, false, fill, fog || waterfade, z, true, fog, getwatercolour(r.material));
                passesthisframe++;
            }
        }
    }
    waterreflection &f = waterfallrefraction;
    if(waterfallrefract && f.refracttex && f.used() && f.claimedthisframe() && f.surfaces.length && reflectionvisible(f))
    {
        pass(f, started, side);
        scissorbox b;
        if(reflectscissor) b.on = calcreflectionscissor(f, side, camprojmatrix, b.low, b.high, b.x, b.y, b.w, b.h);
        rendertarget(f.refracttex, f, b, -1, -0.1f, false, false, true, -1, true, -1, black);
        passesthisframe++;
    }
    if(started)
    {
        // Only needed after a pass, since the first one switched the viewport and the framebuffer.
        glViewport(0, 0, screenw, screenh);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}
