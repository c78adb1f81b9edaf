// The sky box, the cloud box, the cloud layer and the fog dome; the loading
// of their textures and the rule that decides whether the sky is drawn
// before the world geometry.
#include "effects/sky.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "edit/editmode.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/frame.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "render/occlusion.h"
#include "render/va.h"
#include "script/script.h"
#include "shared/channel.h"
#include "shared/files.h"
#include "shared/runtime.h"
#include "shared/strings.h"
#include "shared/vec.h"
#include "world/octree.h"

// Draws the sky as layers around the eye: a box, then an optional cloud box, cloud layer and fog
// dome. drawskybox is the entry point: it loads textures still waiting, finds which box sides and
// heights can show through skyfacemask and skyclip, sets the depth state and runs the layers in
// order. Each layer relies on the shader, colour attribute and sky matrix set just before it. The
// dome is a mesh kept in two GL buffers, rebuilt when its settings change and released by
// cleanupsky.
gltexture *skytextures[6] = {}, *cloudtextures[6] = {}, *cloudlayertexture = nullptr;

namespace
{
    // Names set while there was no GL (map settings run by tools and
    // headless checks) load when the sky is next drawn.
    bool skyboxwaiting = false, cloudboxwaiting = false, cloudlayerwaiting = false;
}

// An empty name clears the waiting flag and loads nothing, so skytextures keeps its former
// pointers.
SVARMF(skybox, "", {
    skyboxwaiting = skybox[0] && !glversion;
    if(skybox[0] && glversion) loadsky(skybox, skytextures);
});
HVARM(skyboxcolour, 0, 0xFFFFFF, 0xFFFFFF);
// Spin is in degrees per second and is added to the fixed yaw in setskymatrix.
VARM(spinsky, -720, 0, 720);
VARM(yawsky, 0, 0, 360);
// The cloud box is drawn only while its name is non-empty, so pointers left in cloudtextures after
// clearing the name go unused.
SVARMF(cloudbox, "", {
    cloudboxwaiting = cloudbox[0] && !glversion;
    if(cloudbox[0] && glversion) loadsky(cloudbox, cloudtextures);
});
HVARM(cloudboxcolour, 0, 0xFFFFFF, 0xFFFFFF);
FVARM(cloudboxalpha, 0, 1, 1);
VARM(spinclouds, -720, 0, 720);
VARM(yawclouds, 0, 0, 360);
// Bottom of the cloud box as a fraction of box height, used only when the sky itself is not
// clipped from below. At 0.5 the clouds start level with the eye.
FVARM(cloudclip, 0, 0.5f, 1);
SVARMF(cloudlayer, "", {
    cloudlayerwaiting = cloudlayer[0] && !glversion;
    if(cloudlayer[0] && glversion) loadskyoverlay();
});
FVARM(cloudoffsetx, 0, 0, 1);
FVARM(cloudoffsety, 0, 0, 1);
// Scroll is in texture repeats per second.
FVARM(cloudscrollx, -16, 0, 16);
FVARM(cloudscrolly, -16, 0, 16);
// Divides the texture span, so a larger value enlarges the clouds; the lower limit keeps the
// divisor above zero.
FVARM(cloudscale, 0.001f, 1, 64);
VARM(spincloudlayer, -720, 0, 720);
VARM(yawcloudlayer, 0, 0, 360);
// A fraction of the box's half width, measured from the eye: negative puts the layer below it, and
// 0 turns the layer off.
FVARM(cloudheight, -1, 0.2f, 1);
// The share of the layer's radius over which it fades out at the rim.
FVARM(cloudfade, 0, 0.2f, 1);
FVARM(cloudalpha, 0, 1, 1);
VARM(cloudsubdiv, 4, 16, 64);
HVARM(cloudcolour, 0, 0xFFFFFF, 0xFFFFFF);
// With 1 the dome is drawn after the clouds and tints them; with 0 it goes between the sky box and
// the clouds.
VARM(fogdomeclouds, 0, 1, 1);
VARM(skytexture, 0, 1, 1);
VARP(sparklyfix, 0, 0, 1);
VAR(showsky, 0, 1, 1);
VAR(clipsky, 0, 1, 1);
// Squeezes the depth range so that the sky lands exactly on the farthest depth.
VAR(clampsky, 0, 1, 1);

namespace
{
    // fogdomecolour split into red, green and blue; its change handler keeps the two in step.
    uchar fogdomebytes[3] = {0, 0, 0};
}

FVARM(fogdomeheight, -1, -0.5f, 1);
// Opacity at the top of the dome; fogdomemax is the opacity at the horizon, and 0 there switches
// the dome off.
FVARM(fogdomemin, 0, 0, 1);
FVARM(fogdomemax, 0, 0, 1);
VARM(fogdomecap, 0, 1, 1);
// Height on the unit dome where the mesh stops: 1 closes it at the zenith, 0 leaves only the
// horizon ring for the cap.
FVARM(fogdomeclip, 0, 1, 1);
// 0 selects the current fog colour rather than black, as drawdome shows.
HVARMF(fogdomecolour, 0, 0, 0xFFFFFF,
{
    fogdomebytes[0] = uchar(fogdomecolour >> 16);
    fogdomebytes[1] = uchar(fogdomecolour >> 8);
    fogdomebytes[2] = uchar(fogdomecolour);
});

namespace
{
    // The order is shared: index i is bit i of the face masks, entry i of a texture set and row i
    // of the table in drawenvbox.
    const char *const sidenames[6] = {"lf", "rt", "ft", "bk", "dn", "up"};

    shaderprogram *skyboxshader = nullptr, *skyboxglareshader = nullptr, *skyfogshader = nullptr;

    // Looked up on first use; a missing shader is looked up again next time.
    shaderprogram *findshader(shaderprogram *&s, const char *name)
    {
        if(!s) s = lookupvalidshader(name);
        return s;
    }

    // Sky names come with maps and coop edits: they must stay inside the
    // packages folder and must not carry image commands.
    bool acceptskyname(const char *name)
    {
        if(strchr(name, '<'))
        {
            conprintf(conmsgerror, "sky texture %s may not use image commands", name);
            return false;
        }
        const char *path = normalizedcopy(name);
        // A leading slash or a drive letter such as "C:" makes the path absolute, which would
        // escape the folder.
        bool climbs = path[0] == '/' || path[0] == '\\' || (path[0] && path[1] == ':');
        // Goes component by component so that only a whole ".." is refused; a name such as
        // "night..1" passes.
        for(const char *p = path; *p && !climbs;)
        {
            size_t len = strcspn(p, "/\\");
            if(len == 2 && p[0] == '.' && p[1] == '.') climbs = true;
            p += len;
            if(*p) p++;
        }
        if(climbs) conprintf(conmsgerror, "sky texture %s is outside the packages folder", name);
        return !climbs;
    }

    gltexture *orfallback(gltexture *t) { return t ? t : notexture; }

    void bindtex(gltexture *t)
    {
        // The fallback can itself be null, hence the second test before reading the id.
        t = orfallback(t);
        glBindTexture(GL_TEXTURE_2D, t ? t->id : 0);
    }

    // Shared by the boxes, the cloud layer and the dome, so each must set it before drawing.
    localparamref skymatrixparam("skymatrix");

    // The camera's rotation without its translation, turned about z by the
    // fixed yaw and the spin so far, through the projection.
    void setskymatrix(int yaw, int spin)
    {
        mat4f sky = viewmatrix;
        // Dropping the translation keeps the eye at the sky's centre however far the camera moves.
        sky.d = vec4f(0, 0, 0, sky.d.w);
        // Computed in double and reduced to one turn before narrowing: a float can no longer hold
        // every millisecond after 16777216 of them, under five hours, and the spin would start to
        // jerk.
        double angle = -(yaw * M_PI / 180) - double(gamemillis) * spin * M_PI / 180 / 1000;
        matrixrotatez(sky, float(std::fmod(angle, 2 * M_PI)));
        mat4f m;
        m.mul(projmatrix, sky);
        setlocalparammatrix(skymatrixparam, m.data());
    }

    void colourattrib(int colour, float alpha)
    {
        // A constant attribute value, used for every vertex while no colour array is enabled.
        // 0xFF8000 gives about 1, 0.5, 0.
        glVertexAttrib4f(attribcolor, ((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                         (colour & 0xFF) / 255.0f, alpha);
    }
}

void loadsky(const char *base, gltexture **set)
{
    // A refused name leaves the set as it was.
    if(!acceptskyname(base)) return;
    const char *star = strchr(base, '*');
    for(int i = 0; i < 6; i++)
    {
        const char *side = sidenames[i];
        fixedstring name;
        if(star)
        {
            // The star becomes the side's name; such names are tried as given.
            fixedstring pattern;
            // The bound counts the terminator, so only the text before the star is copied:
            // "night*.png" has its star at 5, the bound is 6, and the first side becomes
            // "nightlf.png".
            copybounded(pattern, base, minimum(size_t(star - base) + 1, size_t(fixedstringsize)));
            appendbounded(pattern, side);
            appendbounded(pattern, star + 1);
            copybounded(name, joindirpath("packages", pattern));
            set[i] = loadtexture(name, 3, true, false);
        }
        else
        {
            // Without a star, "night" becomes "packages/night_lf.jpg" for the first side.
            copybounded(name, joindirpath("packages", base));
            appendbounded(name, "_");
            appendbounded(name, side);
            appendbounded(name, ".jpg");
            set[i] = loadtexture(name, 3, true, false);
            if(set[i] == notexture)
            {
                size_t len = strlen(name);
                // Overwrites just the three letters of the extension; the 4 leaves room for the
                // terminator.
                if(len >= 3) copybounded(name + len - 3, "png", 4);
                set[i] = loadtexture(name, 3, true, false);
            }
        }
        // A failed side is reported and keeps the placeholder texture, and the remaining sides
        // still load.
        if(set[i] == notexture) conprintf(conmsgerror, "could not load side %s of sky texture %s", side, base);
    }
}

void loadskyoverlay()
{
    if(!acceptskyname(cloudlayer)) return;
    fixedstring name;
    copybounded(name, joindirpath("packages", cloudlayer));
    if(!strchr(name, '.'))
    {
        // No extension: ".jpg", and ".png" when that does not load.
        appendbounded(name, ".jpg");
        // This trial load only settles the extension; the load further down stores the result for
        // the name that remains.
        if(loadtexture(name, 0, true, false) == notexture)
        {
            size_t len = strlen(name);
            if(len >= 3) copybounded(name + len - 3, "png", 4);
        }
    }
    cloudlayertexture = loadtexture(name, 0, true, false);
    if(cloudlayertexture == notexture) conprintf(conmsgerror, "could not load sky overlay texture %s", cloudlayer);
}

// Translates the world sides through which sky is visible into the box faces to draw once the box
// is turned. Any spin or uneven yaw can bring each upright face into view, so one visible side
// asks for all four: 0x05 at yaw 45 gives 0x0F. Top and bottom bits pass through unchanged. The
// yaw must not be negative, because it selects a table row.
int yawskyfaces(int faces, int yaw, int spin)
{
    if(spin || yaw % 90)
        return faces & 0x0F ? faces | 0x0F : faces;
    // Which old side each new side shows, for a quarter, half and three
    // quarter turn.
    static const int turns[3][4] = {{3, 2, 0, 1}, {1, 0, 3, 2}, {2, 3, 1, 0}};
    int quarter = (yaw / 90) % 4;
    // Catches 0 and also 360, whose quarter count of 4 wraps to 0.
    if(!quarter) return faces;
    int out = faces & 0x30;
    // At yaw 90, a mask of 0x08 matches the first entry of the first row, 3, and yields 0x01.
    for(int i = 0; i < 4; i++)
        if(faces & (1 << turns[quarter - 1][i])) out |= 1 << i;
    return out;
}

bool renderskyfirst()
{
    if(explicitsky && (skytexture || editmode)) return true;
    // Compares the sky area with nine tenths of the six faces of the world cube. The products are
    // taken in double because a mapsize of 65536 squared overflows an int.
    return sparklyfix && skyarea / (6.0 * double(mapsize) * double(mapsize)) < 0.9;
}

// Draws the chosen faces of a box with half width w, cut to the heights between lower and upper,
// which are fractions of its full height. An empty range draws nothing.
void drawenvbox(int w, float lower, float upper, int faces, gltexture **set)
{
    if(lower >= upper) return;
    // Texture rows run downwards and are cut by the same fractions as the heights, so clipping
    // crops the picture instead of squashing it. With w 512, lower 0.5 and upper 1, z runs from 0
    // to 512 and t from 0.5 to 0.
    float t1 = 1 - lower, t2 = 1 - upper;
    float z1 = std::ceil((lower - 0.5f) * 2 * w), z2 = std::ceil((upper - 0.5f) * 2 * w);
    float fw = float(w);
    struct corner { float s, t, x, y, z; };
    // Each face's four corners; the strip runs corner 4, 3, 1, 2.
    const corner box[6][4] = {
        {{0, t2, -fw, -fw, z2}, {1, t2, -fw, fw, z2}, {1, t1, -fw, fw, z1}, {0, t1, -fw, -fw, z1}},
        {{1, t1, fw, -fw, z1}, {0, t1, fw, fw, z1}, {0, t2, fw, fw, z2}, {1, t2, fw, -fw, z2}},
        {{1, t1, -fw, -fw, z1}, {0, t1, fw, -fw, z1}, {0, t2, fw, -fw, z2}, {1, t2, -fw, -fw, z2}},
        {{1, t1, fw, fw, z1}, {0, t1, -fw, fw, z1}, {0, t2, -fw, fw, z2}, {1, t2, fw, fw, z2}},
        {{0, 1, -fw, fw, -fw}, {0, 0, fw, fw, -fw}, {1, 0, fw, -fw, -fw}, {1, 1, -fw, -fw, -fw}},
        {{0, 1, fw, fw, fw}, {0, 0, -fw, fw, fw}, {1, 0, -fw, -fw, fw}, {1, 1, fw, -fw, fw}},
    };
    defvertex(3);
    deftexcoord0(2);
    for(int i = 0; i < 6; i++)
    {
        if(!(faces & (1 << i))) continue;
        // Once the walls are cut short, the floor or the lid no longer meets their edge, so it is
        // left out.
        if(i == 4 && lower > 0) continue;
        if(i == 5 && upper < 1) continue;
        bindtex(set[i]);
        beginprim(GL_TRIANGLE_STRIP);
        for(int c : {3, 2, 0, 1})
        {
            const corner &v = box[i][c];
            attribf(v.x, v.y, v.z);
            attribf(v.s, v.t);
        }
        othertris += endimmediate();
    }
    guarddisableattribs();
}

// Draws a flat disc at one height in two parts that share an edge. Positions and texture
// coordinates shrink by the same factor, so the pattern runs on across that edge: with w 1000,
// cloudfade 0.2 and cloudscale 1, the inner factors are 800 and 0.4, the outer ones 1000 and 0.5.
void drawcloudlayer(int w, float tx, float ty)
{
    float r = (1 - cloudfade) * w, ts = (1 - cloudfade) * 0.5f / cloudscale, tw = 0.5f / cloudscale;
    float z = w * cloudheight;
    float cr = ((cloudcolour >> 16) & 0xFF) / 255.0f, cg = ((cloudcolour >> 8) & 0xFF) / 255.0f, cb = (cloudcolour & 0xFF) / 255.0f;
    bindtex(cloudlayertexture);
    auto direction = [](int i) {
        float a = float(-2 * M_PI * i / cloudsubdiv), s = std::sin(a), c = std::cos(a);
        // The vector has length sqrt(2) and starts on a diagonal. With cloudsubdiv 4 the points
        // are (1, 1), (1, -1), (-1, -1) and (-1, 1), so the layer spans the box's whole square.
        return vec2f(c - s, c + s);
    };

    // The solid middle.
    defvertex(3);
    deftexcoord0(2);
    glVertexAttrib4f(attribcolor, cr, cg, cb, cloudalpha);
    beginprim(GL_TRIANGLE_FAN);
    // The last step repeats the first direction to close the disc.
    for(int i = 0; i <= cloudsubdiv; i++)
    {
        vec2f d = direction(i);
        attribf(d.x * r, d.y * r, z);
        attribf(d.x * ts + tx, d.y * ts + ty);
    }
    othertris += endimmediate();

    // The rim, fading out.
    defvertex(3);
    deftexcoord0(2);
    // The alpha now differs between inner and outer vertices, so the constant colour used for the
    // middle is not enough.
    defcolor(4, GL_FLOAT);
    beginprim(GL_TRIANGLE_STRIP);
    for(int i = 0; i <= cloudsubdiv; i++)
    {
        vec2f d = direction(i);
        attribf(d.x * r, d.y * r, z);
        attribf(d.x * ts + tx, d.y * ts + ty);
        attribf(cr, cg, cb, cloudalpha);
        attribf(d.x * w, d.y * w, z);
        attribf(d.x * tw + tx, d.y * tw + ty);
        attribf(cr, cg, cb, 0);
    }
    othertris += endimmediate();
    guarddisableattribs();
}

void drawskybox(int farplane, bool first)
{
    if(skyboxwaiting && skybox[0]) loadsky(skybox, skytextures);
    if(cloudboxwaiting && cloudbox[0]) loadsky(cloudbox, cloudtextures);
    if(cloudlayerwaiting && cloudlayer[0]) loadskyoverlay();
    // Cleared whether or not the loads succeeded, so a bad name is not retried every frame.
    skyboxwaiting = cloudboxwaiting = cloudlayerwaiting = false;
    vec3f eye = curcamera ? curcamera->pos : vec3f(0, 0, 0);
    // From outside the world cube, in a reflection or while editing, the whole box is drawn
    // instead of only the sides found visible.
    bool outside = editmode || inreflection || eye.x < 0 || eye.y < 0 || eye.z < 0 ||
                   eye.x >= mapsize || eye.y >= mapsize || eye.z >= mapsize;
    bool notest = false;
    if(!first)
    {
        if(outside)
        {
            // All six sides, with no raised bottom.
            skyfacemask = 0x3F;
            skyclip = 0;
        }
        else
        {
            skyfacemask = 0;
            skyclip = INT_MAX;
            for(vertexarray *va = visiblevas; va; va = va->next)
            {
                // Arrays matching both conditions add neither sides nor a clip height.
                if(va->occlusionstate >= 2 && (va->skysides & 0x80)) continue;
                skyfacemask |= va->skysides & 0x3F;
                // The box may start at the lowest floor among the arrays. That fails when the eye
                // is at or above an array's floor and a side other than the top is open, since the
                // view can then pass below the floor; 0 gives up clipping.
                if(!(va->skysides & 0x1F) || eye.z < va->skyfloor) skyclip = minimum(skyclip, va->skyfloor);
                else skyclip = 0;
            }
            // Leaves before any GL state has been touched.
            if(!skyfacemask) return;
        }
    }
    else
    {
        // The sky faces go into the depth buffer only; the box then fills
        // what lies behind them.
        notest = outside || !sparklyfix || inrefraction;
        if(nocolorshader) bindshader(nocolorshader);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        bool drawn = drawskyfaces(notest);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour mask is already restored, so this early return leaves nothing switched off.
        if(!drawn && !outside) return;
        if(drawn && !outside && !skyfacemask && !ati_skybox_bug) notest = false;
        if(outside)
        {
            skyfacemask = 0x3F;
            skyclip = 0;
        }
    }

    // Clip heights in box units: 0 the bottom, 1 the top of the box.
    float lower = 0, upper = 1;
    // Until the conversion below, lower is a world height, and 0 means not clipped. One unit is
    // taken off as a margin under the floor.
    if(clipsky && skyclip - 1 > 0) lower = float(skyclip - 1);
    // A water pass needs only one side of the water plane, so the plane caps the box from above or
    // from below.
    if(reflectheight < mapsize)
    {
        if(inrefraction < 0) upper = (reflectheight - eye.z) * 0.5f / mapsize + 0.5f;
        else lower = maximum(reflectheight, lower);
    }
    // With skyclip 513, an eye height of 256 and mapsize 1024, lower is 512 and becomes 256 * 0.5
    // / 1024 + 0.5 = 0.625.
    if(lower != 0) lower = (lower - eye.z) * 0.5f / mapsize + 0.5f;

    shaderprogram *boxshader = inglarepass ? findshader(skyboxglareshader, "skyboxglare") : findshader(skyboxshader, "skybox");
    if(boxshader) bindshader(boxshader);

    // Drawn after the world, the sky must lose to anything nearer yet still pass at equal depth,
    // because clamped sky equals a buffer cleared to 1. Drawn first, the test is reversed so that
    // the box covers the nearer depths left by the sky faces.
    if(!first) glDepthFunc(GL_LEQUAL);
    else if(notest) glDisable(GL_DEPTH_TEST);
    else glDepthFunc(GL_GEQUAL);
    // The layers overlap at the same distance and must not hide each other or later geometry
    // through the depth buffer.
    glDepthMask(GL_FALSE);
    if(clampsky) glDepthRange(1, 1);

    colourattrib(skyboxcolour, 1);
    setskymatrix(yawsky, spinsky);
    int w = farplane / 2;
    drawenvbox(w, lower, upper, yawskyfaces(skyfacemask, yawsky, spinsky), skytextures);

    if(!inglarepass)
    {
        // A refraction that fades at the water line keeps its alpha channel.
        if(refractfade) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        if(fogdomemax && !fogdomeclouds)
        {
            drawfogdome(farplane);
            // The dome bound its own shader, and the cloud box needs the box shader again.
            if(boxshader) bindshader(boxshader);
        }
        if(cloudbox[0])
        {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            colourattrib(cloudboxcolour, cloudboxalpha);
            setskymatrix(yawclouds, spinclouds);
            // A sky already clipped from below keeps its own bottom; otherwise cloudclip applies.
            drawenvbox(w, lower == 0 ? cloudclip : lower, upper, yawskyfaces(skyfacemask, yawclouds, spinclouds), cloudtextures);
            glDisable(GL_BLEND);
        }
        // A layer under the eye can show through the four walls or the floor, 0x1F; one above it
        // through the walls or the top, 0x2F.
        if(cloudlayer[0] && cloudheight != 0 && (skyfacemask & (cloudheight < 0 ? 0x1F : 0x2F)))
        {
            // The disc is wound one way only but may be seen from above or below.
            glDisable(GL_CULL_FACE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            setskymatrix(yawcloudlayer, spincloudlayer);
            // The layer's texture repeats, so only the scroll's fraction counts.
            double sx = std::fmod(double(gamemillis) * cloudscrollx * 0.001, 1.0) + cloudoffsetx,
                   sy = std::fmod(double(gamemillis) * cloudscrolly * 0.001, 1.0) + cloudoffsety;
            drawcloudlayer(w, float(sx), float(sy));
            glDisable(GL_BLEND);
            glEnable(GL_CULL_FACE);
        }
        if(fogdomemax && fogdomeclouds) drawfogdome(farplane);
        if(refractfade) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    if(clampsky) glDepthRange(0, 1);
    glDepthMask(GL_TRUE);
    // The untested case switched the test off without changing its function, so each branch undoes
    // only what was done above.
    if(first && notest) glEnable(GL_DEPTH_TEST);
    else glDepthFunc(GL_LESS);

    // Limited to the editor's main view; water passes and other view targets get no outlines.
    if(first && !inreflection && !inrefraction && !viewtarget && editmode && showsky)
    {
        // The sky faces outlined for the editor.
        if(notextureshader) bindshader(notextureshader);
        glDepthMask(GL_FALSE);
        if(!wireframe)
        {
            enablepolygonoffset(GL_POLYGON_OFFSET_LINE);
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        }
        glVertexAttrib4f(attribcolor, 0.5f, 0, 0.5f, 1);
        drawskyfaces(true);
        // With wireframe on the frame draws everything as lines: leave it so.
        if(!wireframe)
        {
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            disablepolygonoffset(GL_POLYGON_OFFSET_LINE);
        }
        glDepthMask(GL_TRUE);
    }
}

// ---------------------------------------------------------------------------
// Fog dome

unsigned domevbuf = 0, domeibuf = 0;
// The cap's indices follow the dome's in one buffer, so drawing just the first domeindexcount
// leaves the cap out.
int domevertcount = 0, domeindexcount = 0, domecapindexcount = 0;

namespace
{
    // What the mesh was built with.
    struct domeparams
    {
        uchar colour[3];
        float minalpha, maxalpha, capsize, clip;
        bool operator==(const domeparams &o) const
        {
            return !memcmp(colour, o.colour, 3) && minalpha == o.minalpha && maxalpha == o.maxalpha &&
                   capsize == o.capsize && clip == o.clip;
        }
    } builtdome;

    struct domemesh
    {
        std::vector<domevertex> verts;
        // Indices are 16 bits wide, so a mesh may hold at most 65536 vertices.
        std::vector<ushort> indices;
        uchar r = 0, g = 0, b = 0;

        int add(float x, float y, float z, uchar a)
        {
            verts.push_back({x, y, z, r, g, b, a});
            return int(verts.size()) - 1;
        }
        void triangle(int a, int b, int c)
        {
            indices.push_back(ushort(a));
            indices.push_back(ushort(b));
            indices.push_back(ushort(c));
        }

        // The vertex halfway along the arc from a to b, with a's colour and
        // the alpha graded by height between them.
        int midpoint(int ia, int ib)
        {
            // Copies, not references: the push_back below may move the vector's storage.
            const domevertex a = verts[ia], b = verts[ib];
            vec3f m = vec3f(a.x + b.x, a.y + b.y, a.z + b.z).normalize();
            int alpha = a.a;
            // From alpha 200 at height 0 to alpha 100 at height 1, a midpoint at height 0.707 gets
            // 129. Equal heights would divide by zero, so they keep a's alpha.
            if(a.z != b.z) alpha = int(a.a + (int(b.a) - int(a.a)) * (m.z - a.z) / (b.z - a.z));
            verts.push_back({m.x, m.y, m.z, a.r, a.g, a.b, uchar(clampvalue(alpha, 0, 255))});
            return int(verts.size()) - 1;
        }

        // Splits triangle n (its first index / 3) into four: the middle one
        // takes its place, the corners are appended; then each again.
        void subdivide(int n, int depth)
        {
            if(depth <= 0) return;
            // Read before the slot is overwritten with the middle triangle.
            int v0 = indices[3 * n], v1 = indices[3 * n + 1], v2 = indices[3 * n + 2];
            int m01 = midpoint(v0, v1), m12 = midpoint(v1, v2), m20 = midpoint(v2, v0);
            indices[3 * n] = ushort(m01);
            indices[3 * n + 1] = ushort(m12);
            indices[3 * n + 2] = ushort(m20);
            // Taken before the corners are appended; deeper calls only append, so these three
            // positions stay valid for the loop below. Each level multiplies the triangles by
            // four.
            int first = int(indices.size() / 3);
            triangle(v0, m01, m20);
            triangle(m01, v1, m12);
            triangle(m20, m12, v2);
            subdivide(n, depth - 1);
            for(int i = 0; i < 3; i++) subdivide(first + i, depth - 1);
        }
    };

    vec3f horizonpoint(int degrees)
    {
        const vec2f &sc = sincosdeg[sincosindex(degrees)];
        return vec3f(sc.x, sc.y, 0);
    }
}

// Builds the mesh on the unit sphere and uploads it. The colour comes from builtdome, which must
// be filled in first; a negative capsize means no cap.
void gendome(float minalpha, float capsize)
{
    domemesh mesh;
    mesh.r = builtdome.colour[0];
    mesh.g = builtdome.colour[1];
    mesh.b = builtdome.colour[2];
    bool cap = capsize >= 0;
    mesh.verts.reserve(cap ? 258 : 257);
    mesh.indices.reserve(cap ? 960 : 768);
    uchar zenith = uchar(clampvalue(int(minalpha * 255), 0, 255)), horizon = uchar(clampvalue(int(fogdomemax * 255), 0, 255));
    float clip = fogdomeclip;
    if(clip >= 1)
    {
        mesh.add(0, 0, 1, zenith);
        for(int j = 0; j < 16; j++)
        {
            // Steps of 22.5 degrees, cut to whole ones for the table lookup: 0, 22, 45, 67.
            vec3f p = horizonpoint(j * 45 / 2);
            mesh.add(p.x, p.y, 0, horizon);
        }
        for(int j = 0; j < 16; j++) mesh.triangle(1 + (j + 1) % 16, 1 + j, 0);
        // Two levels turn 16 triangles into 256, hence the 768 indices reserved.
        for(int j = 0; j < 16; j++) mesh.subdivide(j, 2);
    }
    else if(clip > 0)
    {
        // Radius of the unit sphere at the clip height: a clip of 0.6 gives 0.8.
        float ring = std::sqrt(1 - clip * clip);
        for(int j = 0; j < 16; j++)
        {
            int a = j * 45 / 2;
            vec3f p = horizonpoint(a), q = horizonpoint(a + 11);
            mesh.add(p.x * ring, p.y * ring, clip, zenith);
            mesh.add(p.x, p.y, 0, horizon);
            mesh.add(q.x, q.y, 0, horizon);
        }
        for(int j = 0; j < 16; j++)
        {
            int u = 3 * ((j + 1) % 16);
            mesh.triangle(3 * j + 2, 3 * j + 1, 3 * j);
            mesh.triangle(u, 3 * j + 2, 3 * j);
            mesh.triangle(u, u + 1, 3 * j + 2);
        }
        // One level is enough here, as the band starts with 48 triangles; it ends with 192.
        for(int n = 0; n < 48; n++) mesh.subdivide(n, 1);
    }
    else
    {
        // No dome surface at all, just the 64 ring points the cap needs; without a cap there are
        // no indices and drawdome draws nothing.
        for(int k = 0; k < 64; k++)
        {
            vec3f p = horizonpoint(int(std::floor(5.625 * k)));
            mesh.add(p.x, p.y, 0, horizon);
        }
    }
    domeindexcount = int(mesh.indices.size());
    domecapindexcount = 0;
    if(cap)
    {
        // The horizon ring counter-clockwise from +x, closed by a cone down to
        // the cap's centre.
        std::vector<int> ring;
        // The exact comparison works because horizon vertices are added at height 0 and midpoints
        // between them stay at 0.
        for(int i = 0; i < int(mesh.verts.size()); i++)
            if(mesh.verts[i].z == 0) ring.push_back(i);
        std::stable_sort(ring.begin(), ring.end(), [&](int ia, int ib) {
            const domevertex &a = mesh.verts[ia], &b = mesh.verts[ib];
            bool uppera = a.y >= 0, upperb = b.y >= 0;
            // The upper half comes first with x falling, then the lower half with x rising, which
            // walks once round the circle.
            if(uppera != upperb) return uppera;
            return uppera ? a.x > b.x : a.x < b.x;
        });
        int centre = mesh.add(0, 0, -capsize, horizon);
        int n = int(ring.size());
        for(int m = 0; m < n; m++) mesh.triangle(ring[m], ring[(m + 1) % n], centre);
        domecapindexcount = int(mesh.indices.size()) - domeindexcount;
    }
    domevertcount = int(mesh.verts.size());

    if(!domevbuf) glGenBuffers(1, &domevbuf);
    if(!domeibuf) glGenBuffers(1, &domeibuf);
    glBindBuffer(GL_ARRAY_BUFFER, domevbuf);
    glBufferData(GL_ARRAY_BUFFER, mesh.verts.size() * sizeof(domevertex), mesh.verts.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, domeibuf);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.size() * sizeof(ushort), mesh.indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void drawdome()
{
    // Cap depth in units of the dome's own height, chosen so that its centre lands half a farplane
    // below the eye. A fogdomeheight of -0.5 gives 0.5 / 1.5 = 0.333; at 1 the divisor would be
    // zero, so there is no cap.
    float capsize = fogdomecap && fogdomeheight < 1 ? (fogdomeheight + 1) / (1 - fogdomeheight) : -1;
    domeparams want;
    if(fogdomecolour) memcpy(want.colour, fogdomebytes, 3);
    else
    {
        want.colour[0] = uchar(fogcolour >> 16);
        want.colour[1] = uchar(fogcolour >> 8);
        want.colour[2] = uchar(fogcolour);
    }
    want.minalpha = fogdomemin;
    want.maxalpha = fogdomemax;
    want.capsize = capsize;
    want.clip = fogdomeclip;
    // The buffer test is needed as well, since after cleanupsky the settings may still match while
    // the mesh is gone.
    if(!domevbuf || !(want == builtdome))
    {
        // Must precede gendome, which takes the colour from it.
        builtdome = want;
        gendome(minimum(fogdomemax, fogdomemin), capsize);
    }
    int count = domeindexcount + (fogdomecap ? domecapindexcount : 0);
    if(count <= 0) return;

    guarddisableattribs();
    glBindBuffer(GL_ARRAY_BUFFER, domevbuf);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, domeibuf);
    attribpointer(attribvertex, 3, GL_FLOAT, sizeof(domevertex), nullptr);
    // The colour bytes start after three 4-byte floats and are normalised to the range 0 to 1.
    attribpointer(attribcolor, 4, GL_UNSIGNED_BYTE, sizeof(domevertex), reinterpret_cast<const void *>(12), 1);
    enableattrib(attribvertex);
    enableattrib(attribcolor);
    glDrawRangeElements(GL_TRIANGLES, 0, GLuint(domevertcount - 1), count, GL_UNSIGNED_SHORT, nullptr);
    othertris += domevertcount;
    drawcalls++;
    disableattribs();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void drawfogdome(int farplane)
{
    if(shaderprogram *s = findshader(skyfogshader, "skyfog")) bindshader(s);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The unit dome stretched to the far plane around the camera, its
    // horizon ring at farplane x `fogdomeheight` / 2.
    mat4f dome = viewmatrix;
    // Saved before the axis is scaled, because the lift below needs its unscaled length.
    vec4f up = dome.c;
    float half = float(farplane / 2);
    dome.a = dome.a * half;
    dome.b = dome.b * half;
    // With farplane 1000 and fogdomeheight -0.5, the ring sits at -250 and the height is 750, so
    // the zenith reaches 500, half the farplane.
    dome.c = dome.c * ((0.5f - 0.5f * fogdomeheight) * farplane);
    float lift = farplane * fogdomeheight * 0.5f;
    // Replaces the camera's translation, so the dome stays centred on the eye apart from the lift
    // along the world's up axis.
    dome.d = vec4f(up.x * lift, up.y * lift, up.z * lift, dome.d.w);
    mat4f m;
    m.mul(projmatrix, dome);
    setlocalparammatrix(skymatrixparam, m.data());
    drawdome();
    glDisable(GL_BLEND);
}

// Needs a current GL context. Zeroed buffer names make the next drawdome rebuild the mesh, and
// null shaders are looked up again on use; the sky textures are not touched.
void cleanupsky()
{
    if(domevbuf) glDeleteBuffers(1, &domevbuf);
    if(domeibuf) glDeleteBuffers(1, &domeibuf);
    domevbuf = domeibuf = 0;
    domevertcount = domeindexcount = domecapindexcount = 0;
    skyboxshader = skyboxglareshader = skyfogshader = nullptr;
}
