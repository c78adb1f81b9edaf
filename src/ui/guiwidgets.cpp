// The GUI's sliders, pictures (images, slot views, model, player and prefab
// previews), text fields backed by text editors, and text boxes.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "edit/prefab.h"
#include "game/gamescene.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "gl/texture.h"
#include "models/model.h"
#include "models/rendermodel.h"
#include "physics/dynent.h"
#include "render/camera.h"
#include "render/geometry.h"
#include "render/hud.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "shared/strings.h"
#include "ui/font.h"
#include "ui/gui_local.h"
#include "ui/textedit.h"

// ---------------------------------------------------------------------------
// Sliders

void gui::slider(int &value, int vmin, int vmax, int colour, const char *label)
{
    // Must come before the position is saved, since it may open a new tab and move cury. The
    // position in turn is saved before drawbar, whose layout call moves the cursor past the bar.
    autotab();
    int x0 = curx, y0 = cury;
    drawbar((FONTH * 2) / 3, 1);
    if(!visible() || guilayoutpass) return;
    fixedstring number;
    if(!label)
    {
        formatfixed(number, "%d", value);
        label = number;
    }
    int lw = textwidth(label);
    // In 64 bits: a slider over a whole int range must neither overflow nor
    // divide by zero.
    long long range = vmax != vmin ? (long long)vmax - vmin : 1;
    // Both along and range carry a sign, so a slider whose vmin is above its vmax works too: from
    // 10 to 0 with value 4 they are -6 and -10, which puts the label 0.6 of the way.
    long long along = (long long)value - vmin;
    bool row = guirow();
    bool hit;
    int lx, ly;
    if(row)
    {
        hit = ishit(FONTH, ysize, x0, y0);
        lx = x0 + (FONTH - lw) / 2;
        // In a row the slider stands upright with vmin at the bottom, and the label climbs as the
        // value nears vmax.
        ly = y0 + ysize - int(along * (ysize - FONTH) / range) - FONTH;
    }
    else
    {
        hit = ishit(xsize, FONTH, x0, y0);
        lx = x0 + int(along * (xsize - lw) / range) + FONTH / 2 - lw / 2;
        ly = y0;
    }
    if(row ? onscreen(x0, y0, FONTH, ysize) : onscreen(x0, y0, xsize, FONTH))
        shadowtext(label, lx, ly, hit ? 0xFF0000 : colour, hit && actionon, hit);
    if(!hit || !actionon) return;

    // Dragging: the value under the cursor, stopped at the limits.
    float o = row ? y0 + ysize - FONTH / 2 - hity : hitx - x0 - FONTH / 2;
    // The same travel that the label has above, so the label keeps up with the cursor.
    float m = row ? ysize - FONTH : xsize - lw;
    // A label as wide as the bar leaves no travel, and the division below needs a positive one.
    if(m <= 0) return;
    // One step more than the difference gives each value an equal stretch of the bar. From 0 to 4
    // over a travel of 100 there are 5 steps of 20 units: 50 gives 2.5, cut to 2, and the far end
    // gives 5, which the last clamp brings back to 4.
    double steps = vmin < vmax ? double(vmax) - vmin + 1 : double(vmax) - vmin - 1;
    // Clamped while still a double, so that a cursor far outside the bar cannot give a number too
    // large for the integer conversion.
    double r = clampvalue(o * steps / m, -std::fabs(steps), std::fabs(steps));
    long long v = (long long)vmin + (long long)r;
    v = clampvalue(v, (long long)minimum(vmin, vmax), (long long)maximum(vmin, vmax));
    if(v != value) value = int(v);
}

// ---------------------------------------------------------------------------
// Pictures

// The side of a square item: 2 text rows at scale 1 (0, less or NaN count
// as 1), at most the tallest item.
static int squaresize(float scale)
{
    return int(2 * FONTH * (scale > 0 ? minimum(scale, guimaxrows / 2.0f) : 1));
}

// Both passes reserve the same square. The picture itself is 4 units smaller, which leaves room
// for the shadow drawicon puts 4 units down and right. A null texture shows notexture instead.
int gui::image(gltexture *t, float scale, bool overlaid)
{
    autotab();
    int size = squaresize(scale);
    if(!visible() || guilayoutpass) return layout(size, size);
    bool hit = ishit(size, size, curx, cury);
    if(onscreen(curx, cury, size, size)) drawicon(t ? t : notexture, overlaid, curx, size - 4, hit);
    return layout(size, size);
}

// Draws at the cursor without moving it; slotview does the layout. A loaded slot is shown from its
// own textures with the variant's colour, glow and layer, any other from its thumbnail. A slot
// with nothing to show leaves the square empty.
void gui::drawslot(vslot &vs, int size, bool overlaid, bool hit)
{
    if(!vs.slot || vs.slot->textures.empty()) return;
    texslot &slot = *vs.slot;
    gltexture *t = nullptr, *glowtex = nullptr, *layertex = nullptr;
    vslot *layer = nullptr;
    if(slot.loaded)
    {
        t = slot.textures[0].texture;
        if(!t || t == notexture) return;
        // Only the first glow texture counts.
        for(const slottex &st : slot.textures)
            if(st.type == texglow)
            {
                glowtex = st.texture;
                break;
            }
        // A layer of 0 means none. One whose slot lacks a first texture is ignored, so layer and
        // layertex are set together or not at all.
        if(vs.layer)
        {
            vslot &l = lookupvslot(vs.layer);
            if(l.slot && !l.slot->textures.empty() && l.slot->textures[0].texture)
            {
                layer = &l;
                layertex = l.slot->textures[0].texture;
            }
        }
    }
    else
    {
        t = genslotthumbnail(slot);
        if(!t || t == notexture) return;
    }
    if(t->w <= 0 || t->h <= 0) return;
    // Keeps the texture's proportions on a square: for 512 x 256, xt is 1 and yt 0.5, so the
    // division further down makes the coordinates run to 1 across and to 2 down instead of
    // stretching the image.
    float xt = minimum(1.0f, t->w / float(t->h)), yt = minimum(1.0f, t->h / float(t->w));

    if(hit && actionon)
    {
        guibindnotexture();
        guicolour(0, 0, 0, 0.75f);
        drawrect(curx + 4, cury + 4, size, size);
        guibindhud();
    }
    static shaderprogram *rgbshader = nullptr;
    // Looked up once and kept. If the lookup gives null, the shader already bound stays in use and
    // the next call tries again.
    if(!rgbshader) rgbshader = useshaderbyname("hudrgb");
    if(rgbshader) bindshader(rgbshader);
    vec3f base = hit ? vec3f(1, 0.5f, 0.5f) : overlaid ? vec3f(1, 1, 1) : guilight;

    // The corners' texture coordinates, turned and offset as the variant says.
    float tc[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float ox = float(vs.offset[0]), oy = float(vs.offset[1]);
    // The offset goes through the same swap and flips as the corners, in the same order, so that
    // it still shifts along the right axis. The clamp keeps the table index within 0 to 7.
    const texrotation &rot = texrotationtable[clampvalue(vs.rotation, 0, 7)];
    if(rot.swapxy)
    {
        swapvalues(ox, oy);
        // Here c points at a row of tc, so the change is made in the array itself.
        for(float *c : tc) swapvalues(c[0], c[1]);
    }
    if(rot.flipx)
    {
        ox = -ox;
        for(float *c : tc) c[0] = -c[0];
    }
    if(rot.flipy)
    {
        oy = -oy;
        for(float *c : tc) c[1] = -c[1];
    }
    for(float *c : tc)
    {
        // Offsets are in texels: 64 on a texture 256 wide shifts the image by 0.25.
        c[0] = c[0] / xt - ox / t->w;
        c[1] = c[1] / yt - oy / t->h;
    }
    // Draws with whatever texture, colour and blending are set at the time of the call; the base,
    // glow and layer all share the corners in tc. Corner 3 goes before corner 2 because a strip
    // takes the bottom left first.
    auto quad = [&](float x, float y, float w, float h) {
        defvertex(2);
        deftexcoord0();
        beginprim(GL_TRIANGLE_STRIP);
        attribf(x, y); attribfv(tc[0], 2);
        attribf(x + w, y); attribfv(tc[1], 2);
        attribf(x, y + h); attribfv(tc[3], 2);
        attribf(x + w, y + h); attribfv(tc[2], 2);
        othertris += endimmediate();
    };

    glBindTexture(GL_TEXTURE_2D, t->id);
    vec3f c = slot.loaded ? base * vs.colorscale : base;
    guicolour(c.x, c.y, c.z, 1);
    quad(curx, cury, size, size);
    if(glowtex && glowtex != notexture)
    {
        // Glow is added to the base already drawn. The usual blending must be back before the
        // layer and later items are drawn.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glBindTexture(GL_TEXTURE_2D, glowtex->id);
        // Normally the glow keeps its own colour, undimmed by guilight; only a hit or overlaid
        // slot tints it.
        vec3f g = hit || overlaid ? vs.glowcolor * base : vs.glowcolor;
        guicolour(g.x, g.y, g.z, 1);
        quad(curx, cury, size, size);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if(layer && layertex != notexture)
    {
        glBindTexture(GL_TEXTURE_2D, layertex->id);
        vec3f l = base * layer->colorscale;
        guicolour(l.x, l.y, l.z, 1);
        // The layer covers the bottom right quarter. Subtracting the half instead of reusing it
        // makes odd sizes reach the edge: at 61 it starts at 30 and is 31 wide.
        quad(curx + size / 2, cury + size / 2, size - size / 2, size - size / 2);
    }
    guibindhud();
    if(overlaid) drawoverlay(curx, cury, size);
}

int gui::slotview(vslot &v, float scale, bool overlaid)
{
    autotab();
    int size = squaresize(scale);
    if(!visible() || guilayoutpass) return layout(size, size);
    bool hit = ishit(size, size, curx, cury);
    if(onscreen(curx, cury, size, size)) drawslot(v, size - 4, overlaid, hit);
    return layout(size, size);
}

// The distance at which a thing of that bounding radius fills the preview.
static float previewdistance(float rx, float ry, float rz)
{
    // The radius across x and y is the diagonal, so a turning model stays in view at every yaw. A
    // sphere of radius r fits a view at r / sin(half angle): with fovy 60, full 10 and an aspect
    // of 1 or more this gives 10 * 1.15 / 0.5 = 23, the 1.15 being a margin. Below an aspect of 1
    // the width can become the tighter limit.
    float xy = std::sqrt(rx * rx + ry * ry), full = std::sqrt(rz * rz + xy * xy);
    float aspect = curaspect > 0 ? curaspect : 1;
    float s = std::sin(fovy / 2 * float(M_PI / 180));
    return maximum(full, xy / aspect) * 1.15f / (s > 0 ? s : 1);
}

// One turn every 10 seconds of game time.
static float previewyaw()
{
    return std::fmod(gamemillis * 0.036f, 360.0f);
}

// The frame of every preview; the content is drawn by `content` between the
// preview's start and end.
template<class F> static int drawpreview(gui &g, float scale, bool overlaid, F content)
{
    g.autotab();
    int size = squaresize(scale);
    // Returns before content runs, so a preview that is not drawn does none of the work in its
    // callback, such as loading a model.
    if(!g.visible() || guilayoutpass || !g.onscreen(curx, cury, size, size)) return g.layout(size, size);
    bool hit = g.ishit(size, size, curx, cury);
    int s = size - 4;
    if(overlaid && hit && actionon)
    {
        guibindnotexture();
        guicolour(0, 0, 0, 0.75f);
        g.drawrect(curx + 4, cury + 4, s, s);
        guibindhud();
    }
    // The pixel rectangle, counted from the bottom left of the window.
    int x0 = int(std::floor((g.scale.x * curx + g.origin.x) * screenw));
    // Panel y grows downwards and window y upwards, so the square's lower edge gives y0: an edge
    // 0.75 down a window 1000 high becomes 250. Low edges are rounded down and high ones up, so
    // the rectangle covers the whole square.
    int y0 = int(std::floor((1 - ((cury + s) * g.scale.y + g.origin.y)) * screenh));
    int x1 = int(std::ceil(((curx + s) * g.scale.x + g.origin.x) * screenw));
    int y1 = int(std::ceil((1 - (cury * g.scale.y + g.origin.y)) * screenh));
    glDisable(GL_BLEND);
    startmodelpreview(x0, y0, x1 - x0, y1 - y0, overlaid);
    content();
    endmodelpreview();
    // From here to the blend function, the state that the other items draw with is set again after
    // the preview.
    guibindhud();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if(overlaid)
    {
        if(hit)
        {
            guibindnotexture();
            // Multiplies the pixels already there by the colour set next: red stays and green and
            // blue are halved. This tints the finished preview, since content is not told about
            // the hit.
            glBlendFunc(GL_ZERO, GL_SRC_COLOR);
            guicolour(1, 0.5f, 0.5f, 1);
            g.drawrect(curx, cury, s, s);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            guibindhud();
        }
        g.drawoverlay(curx, cury, s);
    }
    return g.layout(size, size);
}

int gui::playerpreview(int model, int team, int weapon, float scale, bool overlaid)
{
    return drawpreview(*this, scale, overlaid, [&] { game::renderplayerpreview(model, team, weapon); });
}

int gui::modelpreview(const char *name, int anim, float scale, bool overlaid)
{
    return drawpreview(*this, scale, overlaid, [&] {
        ::model *m = loadmodel(name);
        // Without a model the square stays empty but keeps its frame and its room.
        if(!m) return;
        entitylight light;
        light.color = vec3f(1, 1, 1);
        light.dir = vec3f(0, -0.4472136f, 0.8944272f);
        light.millis = -1;
        vec3f c, r;
        m->boundbox(c, r);
        float d = previewdistance(r.x, r.y, r.z), p = modelpreviewpitch * float(M_PI / 180);
        // Subtracting c puts the middle of the bounding box, not the model's origin, at distance d
        // in the direction given by the pitch: at pitch 0 and d 100 it lies 100 along y.
        vec3f pos(-c.x, std::cos(p) * d - c.y, std::sin(p) * d - c.z);
        rendermodel(&light, name, anim, pos, previewyaw(), 0, 0, nullptr, nullptr, 0, 0, 1);
    });
}

int gui::prefabpreview(const char *name, const vec3f &colour, float scale, bool overlaid)
{
    return drawpreview(*this, scale, overlaid, [&] { previewprefab(name, colour); });
}

// ---------------------------------------------------------------------------
// Text boxes and fields

void gui::textbox(const char *text, int width, int height, int colour)
{
    width = clampvalue(width, 1, int(guimaxcols));
    height = clampvalue(height, 0, int(guimaxrows));
    // Width counts half text heights and height counts rows.
    int w = width * (FONTH / 2), tw, th;
    // Measured in both passes with wrapping at w, so both reserve the same room; text taller than
    // the asked rows makes the box grow.
    textbounds(text, tw, th, w);
    if(visible() && !guilayoutpass && onscreen(curx, cury, w, maximum(height * FONTH, th)))
        drawtext(text, curx, cury, colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF, 255, -1, w);
    layout(w, maximum(height * FONTH, th));
}

// The line of `e` whose band holds y (from the scroll line on) and the
// character at (x, y) in it; false when y lies below the shown lines.
static bool fieldpos(texteditor &e, int x, int y, int &line, int &index)
{
    int top = 0;
    for(int i = maximum(e.scrolly, 0); i < e.lines.length; i++)
    {
        int h = e.lineheight(i);
        // Stops at the first line that does not fit whole, even if y falls on its visible part.
        if(top + h > e.pixelheight) break;
        if(y >= top && y < top + h)
        {
            line = i;
            index = textindexat(e.lines[i].text, float(x), float(y - top), e.linewrap ? e.pixelwidth : -1);
            return true;
        }
        top += h;
    }
    return false;
}

// Clips what follows to the panel's rectangle at (x, y) of w x h, as
// far as a screen rectangle can; false (nothing clipped) when the
// rectangle reaches behind the eye.
static bool clipto(const gui &g, float x, float y, float w, float h)
{
    float b[4];
    if(!g.screenbox(x, y, w, h, b)) return false;
    GLint view[4];
    glGetIntegerv(GL_VIEWPORT, view);
    // Maps -1..1 to viewport pixels: 0 in a viewport 800 wide gives 400 plus its left edge. The
    // clamp comes first, so a rectangle partly off screen is cut at the viewport's edge.
    auto px = [&](float v, int at, int size) { return at + int(std::lround((clampvalue(v, -1.0f, 1.0f) + 1) * 0.5f * size)); };
    int x1 = px(b[0], view[0], view[2]), x2 = px(b[2], view[0], view[2]);
    int y1 = px(b[1], view[1], view[3]), y2 = px(b[3], view[1], view[3]);
    // On true the scissor test stays on, and the caller has to turn it off after drawing.
    glScissor(x1, y1, x2 - x1, y2 - y1);
    glEnable(GL_SCISSOR_TEST);
    return true;
}

// The layout pass brings the editor's text and size up to date; the draw pass then handles the
// mouse, ends or continues the edit and draws, using the size stored before. The result is null
// except when an edit ends without being aborted; it then points at the current line's text in the
// editor, not at a copy.
static char *dofield(gui &g, const char *name, int colour, int length, int height, const char *initval, int initmode, int fieldtype)
{
    // Negative lengths wrap; heights of 0 or less make one line.
    length = clampvalue(length, -int(guimaxcols), int(guimaxcols));
    height = clampvalue(height, 0, int(guimaxrows));
    texteditor *e = useeditor(name, initmode, false, initval);
    if(guilayoutpass)
    {
        // The field follows the value while it is not being edited.
        if(initval && e->mode == editorfocused && (e != currentfocus() || fieldmode == fieldshow) && strcmp(e->lines[0].text, initval))
            e->clear(initval);
        e->linewrap = length < 0;
        e->maxx = e->linewrap ? -1 : length;
        // A height of 0 or less allows one line, anything else sets no limit and brings the scroll
        // handling below.
        e->maxy = height <= 0 ? 1 : -1;
        e->pixelwidth = std::abs(length) * (FONTH / 2);
        // A single wrapped line is as tall as its text, so the field grows as the text wraps.
        if(length < 0 && height <= 0)
        {
            int w, h;
            textbounds(e->lines[0].text, w, h, e->pixelwidth);
            e->pixelheight = h;
        }
        else e->pixelheight = FONTH * maximum(height, 1);
    }
    // The extra half text height is a margin of FONTH / 4 on either side, the same offset the text
    // is drawn and hit-tested with.
    int w = e->pixelwidth + FONTH / 2, h = e->pixelheight;
    // A field of several lines keeps its scroll slider beside it.
    bool scrolled = e->maxy != 1, ownrow = scrolled && !guirow();
    // Opening a list inside a column makes a row, which puts the slider beside the field and makes
    // it stand upright. Inside a row that is already so, and no list is opened.
    if(ownrow) g.pushlist();

    char *result = nullptr;
    if(g.visible() && !guilayoutpass)
    {
        e->rendered = true;
        bool hit = g.ishit(w, h, curx, cury);
        if(hit && (mousebuttons & guidown))
        {
            // A key field starts empty on each click, whereas an edit field keeps its text.
            if(fieldtype == fieldkey) e->clear();
            useeditor(name, initmode, true);
            e->mark(false);
            fieldmode = fieldtype;
        }
        // Read after the click is handled, so the press that starts an edit can also place the
        // cursor.
        bool editing = fieldmode != fieldshow && e == currentfocus();
        if(hit && editing && (mousebuttons & guipressed) && fieldtype == fieldedit)
        {
            int line, index;
            // Rounded down, because a plain conversion would turn -0.5 into 0 and count a point
            // just outside as inside.
            int x = int(std::floor(hitx - (curx + FONTH / 4))), y = int(std::floor(hity - cury));
            if(fieldpos(*e, x, y, line, index))
            {
                if(mousebuttons & guidragged)
                {
                    e->mx = index;
                    e->my = line;
                }
                else
                {
                    e->cx = index;
                    e->cy = line;
                }
            }
        }
        if(editing)
        {
            // Moving the cursor off the field ends the edit just as a commit does and returns the
            // text; only an abort drops the result.
            if(fieldmode == fieldabort || fieldmode == fieldcommit || !hit)
            {
                // Has to test fieldmode before the next line resets it.
                if(fieldmode != fieldabort) result = e->currentline().text;
                fieldmode = fieldshow;
                e->active = e->mode != editorfocused;
            }
            else fieldsactive = true;
        }
        else fieldsactive = true;
        if(g.onscreen(curx, cury, w, h))
        {
            // A value longer than the field and the cursor after it stay
            // inside the frame.
            bool clipped = clipto(g, curx, cury, w, h);
            e->draw(curx + FONTH / 4, cury, colour, hit && editing);
            if(clipped) glDisable(GL_SCISSOR_TEST);

            guibindnotexture();
            glDisable(GL_BLEND);
            if(editing) guicolour(1, 0, 0, 1);
            else guicolour(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f, 1);
            g.drawrect(curx, cury, w, h, true);
            glEnable(GL_BLEND);
            guibindhud();
        }
    }
    // Outside the visible block, so the field takes its room in both passes and on hidden tabs.
    g.layout(w, h);

    if(scrolled)
    {
        // The first line of the longest run of last lines that fits.
        int n = 0, sum = 0;
        for(int i = e->lines.length - 1; i >= 0; i--)
        {
            sum += e->lineheight(i);
            if(sum > e->pixelheight)
            {
                n = i + 1;
                break;
            }
        }
        if(n > 0)
        {
            int old = e->scrolly;
            // Running from n to 0 puts the end of the text at the bottom of the upright slider and
            // its first line at the top.
            g.slider(e->scrolly, n, 0, colour);
            if(e->scrolly != old) e->cy = e->scrolly;
        }
        // Closes the row opened above; ownrow is only set together with scrolled, so the two calls
        // stay paired.
        if(ownrow) g.poplist();
    }
    return result;
}

char *gui::field(const char *name, int colour, int length, int height, const char *initval, int initmode)
{
    return dofield(*this, name, colour, length, height, initval, initmode, fieldedit);
}

char *gui::keyfield(const char *name, int colour, int length, int height, const char *initval, int initmode)
{
    return dofield(*this, name, colour, length, height, initval, initmode, fieldkey);
}
