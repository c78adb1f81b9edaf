// Drawing the world geometry: texture batches and the world passes.
//
// A view's vertex arrays are not drawn one by one. The world pass walks the
// visible (or reflected) list front to back and appends each array's element
// ranges to one batch list, where ranges of equal GL state (vertex buffer,
// dynamic-light mask, shader, slot, lightmap, environment map, scroll axis)
// form groups kept in sorted order; drawing the list binds each group's state
// once and issues one indexed draw per range. Every GL state change goes
// through a `renderstate` so that unchanged state is never set again.
//
// The world pass may first fill the depth buffer alone (with occlusion
// queries over arrays believed hidden), then draws the lit arrays, arrays
// wholly in fog with one fog shader, the blended top layers of two-layer
// faces and, under water, the caustics. Alpha faces are drawn later in the
// frame by `drawalphageometry`, back faces first. Main thread only, with the
// GL context current.
#pragma once

#include "gl/glfuncs.h"
#include "shared/containers.h"
#include "shared/geom.h"

struct elementrange;
struct texslot;
struct vertexarray;
struct vslot;
struct shaderprogram;

// ---------------------------------------------------------------------------
// Render state of one world or alpha pass (on the caller's stack)

struct renderstate
{
    bool colormask = true, depthmask = true, blending = false;
    int alphaing = 0;                 // 0 none, 1 back faces of alpha ranges, 2 front faces
    GLuint vbuf = 0;                  // bound world vertex buffer, 0 none
    bool vbufall = false;             // bound with every world attribute, not position only
    bool vattribs = false;            // world vertex attributes enabled
    bool vquery = false;              // box-query attributes enabled
    vec3f colorscale = vec3f(1, 1, 1);
    float alphascale = 0;             // last "colorparams" written
    GLuint textures[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    texslot *curslot = nullptr, *texgenslot = nullptr;     // whose textures are bound / scroll written
    vslot *curvslot = nullptr, *texgenvslot = nullptr;
    vec2f texgenscroll = vec2f(0, 0);
    int texgendim = -1;               // last orientation written to "texgenscroll", -1 none
    int visibledynlights = 0;         // dynamic lights set for the current array
    uint dynlightmask = 0;            // and that array's light mask
};

// ---------------------------------------------------------------------------
// Batches

// Appends count ranges of the array whose indices start at byte offset
// `indices` of its index buffer; with ranges null the array's opaque ranges,
// or with an alpha kind in the state its back (and for kind 2 also front)
// alpha ranges after the opaque and blended ones.
void addgeombatches(renderstate &cur, vertexarray *va, const elementrange *ranges = nullptr, int count = 0,
                    size_t indices = 0);
// Draws and empties the list: pass 0 lit (lightmaps bound), 2 caustics.
void drawgeombatches(renderstate &cur, int pass);
void cleargeombatches();
// Groups and batches in the list (for tests and statistics).
int geombatchgroups();
int geombatchcount();
// Binds an array's buffers: mode 0 every world attribute, else position only.
void bindarraybuffers(renderstate &cur, int mode, const vertexarray *va);
// The texture unit 0 .. 7 binding through the state.
void bindstatetexture(renderstate &cur, int unit, GLuint tex, GLenum target = GL_TEXTURE_2D);
// The variant a range draws with (slot 1's, or the dummy, for unknown
// indices), prepared on first use.
vslot &batchvslot(int slotindex);

// ---------------------------------------------------------------------------
// World passes

// The view's world geometry; causticsblend 0..1 (0 none); waterfog: a
// refraction seen through water with depth fog.
void drawworldgeometry(float causticsblend, bool waterfog);
// The alpha ranges of the visible (or reflected) arrays.
void drawalphageometry(bool waterfog);
// "colorparams" (2, 2, 2, 1), "camera", "ambient", "millis"; unit 0 selected.
void setworldparams();
// Caustics wanted (force) and, when `caustics` is on, their shader and the
// 32 animation frames loaded once.
void loadcaustics(bool force);
// GL reset: the caustics texture entries are forgotten (loaded again next time).
void cleanupcaustics();
// Releases the batch and alpha lists' storage (exit).
void freegeometrylists();

// ---------------------------------------------------------------------------
// Plain draws of the visible arrays (positions only)

// Edit mode's wireframe outline in `outlinecolour`, through walls unless
// `dtoutline`; the frame drawer calls it after the world geometry.
void drawworldoutline();
// The blend brush's texture (a GL name) over the geometry of the world
// rectangle x..x+w, y..y+h, in `blendbrushcolor`.
void renderblendbrush(GLuint tex, float x, float y, float w, float h);
// The depth-effects target's content: the arrays overlapping the box, with
// "depthfxworld" scaled by 1/scale (numranges > 0: one range per channel;
// 0: every channel alike) or, for numranges < 0, "depthfxsplitworld" packed
// over -numranges channels. At most four channels or ranges.
void renderdepthobstacles(const vec3f &boxmin, const vec3f &boxmax, float scale, const float *ranges, int numranges);

// The sky faces of the visible arrays (the reflected ones in a water
// reflection); with explicitonly only the faces textured with the sky slot.
// Fills the sky statistics below; true when any sky index was seen.
bool drawskyfaces(bool explicitonly);
// Its steps: the arrays below a reflected list's entries (inherit >= 3
// overrides their class); one array's statistics; one array's sky draw.
void drawreflectedskyfaces(const growarray<vertexarray *> &list, int inherit);
void addskybounds(const vertexarray *va);
void drawarraysky(const vertexarray *va, bool explicitonly);
// The sky statistics of the last drawskyfaces: bits 0..5 the sky-box faces
// seen; the lowest sky floor seen (0: the camera is at or above one with
// side faces; 2147483647 none); edge-sky and sky-slot indices seen.
extern int skyfacemask, skyclip, skyindexcount, explicitskycount;

// View flags the frame drawer sets for an extra pass: the glare target is
// being drawn; a refraction fades at the water line; its fog depth.
extern bool inglarepass, refractfade;
extern int refractfogdepth;

// Script settings.
extern int zpass, batchgeom, oqdist, oqmm, envpass, outline, outlinecolour, dtoutline, blendbrushcolor;
extern int caustics, causticscale, causticmillis;
extern float causticcontrast;

// ---------------------------------------------------------------------------
// Frame statistics (zeroed by the frame drawer; shown by the HUD)

// Vertices and triangles of the lit world pass; vertices of world arrays in
// depth-only, caustics and helper sweeps; geometry of everything else; draw
// calls; group binds of the batch list.
extern int worldvertsdrawn, worldtrisdrawn, extraverts, othertris, drawcalls, batchbinds;
