// Text, button and title lines, icons, bars (separators and progress) and
// list backgrounds, with the drawing helpers every item shares.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "render/geometry.h"
#include "ui/font.h"
#include "ui/gui_local.h"

namespace
{
    // Takes the pointer by reference so that each accessor below fills its own static on first
    // use; once it is set, later calls return it without going back to loadtexture.
    gltexture *loadguitexture(gltexture *&t, const char *name)
    {
        if(!t) t = loadtexture(name, 3, true, true);
        return t;
    }
    gltexture *skintex = nullptr, *overlaytex = nullptr, *slidertex = nullptr;
}

gltexture *guiskintex() { return loadguitexture(skintex, "data/guiskin.png"); }
gltexture *guioverlaytex() { return loadguitexture(overlaytex, "data/guioverlay.png"); }
gltexture *guislidertex() { return loadguitexture(slidertex, "data/guislider.png"); }

gltexture *guiicon(const char *name)
{
    char path[260];
    // A name with a dot anywhere is used as it stands, any other gets .jpg: "menu" becomes
    // packages/icons/menu.jpg, while "menu.png" keeps its ending. Longer paths are cut to fit the
    // buffer.
    snprintf(path, sizeof(path), "packages/icons/%s%s", name, strchr(name, '.') ? "" : ".jpg");
    return loadtexture(path, 3, true, true);
}

void guibindhud() { bindshader(hudshader); }
void guibindnotexture() { bindshader(hudnotextureshader); }
void guicolour(float r, float g, float b, float a) { glVertexAttrib4f(attribcolor, r, g, b, a); }

int textwidth(const char *text)
{
    float w, h;
    textbounds(text, w, h);
    // Rounded up, so the room reserved in a layout is not narrower than the measured text.
    return int(std::ceil(w));
}

void drawtexquad(float x, float y, float w, float h, int turn)
{
    static const float corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    // Keeps corners[turn + 3] inside the five entries. With turn 1 the top left corner gets (1, 0)
    // and the top right (1, 1), a quarter turn of the image, which drawbar uses for its flat bars.
    turn &= 1;
    defvertex(2);
    deftexcoord0();
    beginprim(GL_TRIANGLE_STRIP);
    attribf(x, y); attribfv(corners[turn], 2);
    attribf(x + w, y); attribfv(corners[turn + 1], 2);
    attribf(x, y + h); attribfv(corners[turn + 3], 2);
    attribf(x + w, y + h); attribfv(corners[turn + 2], 2);
    othertris += endimmediate();
}

void gui::shadowtext(const char *text, int x, int y, int colour, bool shadow, bool force)
{
    if(shadow) drawtext(text, x + 4, y + 4, 0, 0, 0, -192);
    drawtext(text, x, y, colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF, force ? -255 : 255);
}

void gui::drawrect(float x, float y, float w, float h, bool lines)
{
    defvertex(2);
    beginprim(lines ? GL_LINE_LOOP : GL_TRIANGLE_STRIP);
    // A line loop walks round the edge while a strip zigzags from the top pair to the bottom pair,
    // so the last two corners come in opposite order.
    if(lines)
    {
        attribf(x, y);
        attribf(x + w, y);
        attribf(x + w, y + h);
        attribf(x, y + h);
    }
    else
    {
        attribf(x, y);
        attribf(x + w, y);
        attribf(x, y + h);
        attribf(x + w, y + h);
    }
    othertris += endimmediate();
}

void gui::drawoverlay(int x, int y, int size)
{
    glBindTexture(GL_TEXTURE_2D, guioverlaytex()->id);
    guicolour(guilight.x, guilight.y, guilight.z, 1);
    drawtexquad(x, y, size, size);
}

void gui::drawicon(gltexture *t, bool overlaid, int x, int size, bool hit)
{
    float xs = float(size), ys = float(size);
    int xoff = 0, yoff = 0;
    // The longer side fills the square and the shorter one is centred: a 200 x 100 texture at size
    // 60 is drawn 60 x 30, starting 15 units down.
    if(t->w > t->h)
    {
        ys = size * t->h / float(t->w);
        yoff = int((size - ys) / 2);
    }
    else if(t->h > t->w)
    {
        xs = size * t->w / float(t->h);
        xoff = int((size - xs) / 2);
    }
    glBindTexture(GL_TEXTURE_2D, t->id);
    // The shadow goes first so that the icon covers it.
    if(hit && actionon)
    {
        guicolour(0, 0, 0, 0.75f);
        drawtexquad(x + xoff + 4, cury + yoff + 4, xs, ys);
    }
    if(hit) guicolour(1, 0.5f, 0.5f, 1);
    else if(overlaid) guicolour(1, 1, 1, 1);
    else guicolour(guilight.x, guilight.y, guilight.z, 1);
    drawtexquad(x + xoff, cury + yoff, xs, ys);
    if(overlaid) drawoverlay(x, cury, size);
}

// Every return goes through layout with the same w and h, so the item takes equal room whether it
// is measured, hidden, off screen or drawn. The result is layout's mouse state, 0 in the layout
// pass.
int gui::drawbutton(const char *text, int colour, const char *icon, bool clickable, bool center)
{
    autotab();
    bool hastext = text && text[0];
    int w = (icon ? (hastext ? FONTH + 6 : FONTH - 4) : 0) + (hastext ? textwidth(text) : 0), h = FONTH;
    if(!visible() || guilayoutpass) return layout(w, h);

    int x = curx;
    bool hit = clickable && ishit(w, h, curx, cury);
    // In a row xsize is the length of the whole row, not room for this item, so a title is centred
    // in columns only.
    if(center && !guirow()) x += (xsize - w) / 2;
    if(!onscreen(x, cury, w, h)) return layout(w, h);
    if(icon)
    {
        // An icon name that starts with a space draws nothing but still takes the icon's width,
        // which keeps the text in line with items that have one.
        if(icon[0] != ' ') drawicon(guiicon(icon), false, x, FONTH - 4, hit);
        if(!hastext) return layout(w, h);
        x += FONTH + 6;
    }
    // Titles are shadowed at all times; other text only when it is hit while actionon is set.
    shadowtext(text, x, cury, hit ? 0xFF0000 : colour, center || (hit && actionon != center), hit);
    return layout(w, h);
}

int gui::text(const char *text, int colour, const char *icon) { return drawbutton(text, colour, icon, false, false); }
int gui::button(const char *text, int colour, const char *icon) { return drawbutton(text, colour, icon, true, false); }
int gui::title(const char *text, int colour, const char *icon) { return drawbutton(text, colour, icon, false, true); }

int gui::drawbar(int size, float fraction)
{
    if(visible() && !guilayoutpass && (guirow() ? onscreen(curx, cury, FONTH, ysize) : onscreen(curx, cury, xsize, FONTH)))
    {
        glBindTexture(GL_TEXTURE_2D, guislidertex()->id);
        float x, y, w, h, fx, fy, fw, fh;
        int turn;
        if(!guirow())
        {
            x = curx;
            y = cury + FONTH / 2 - size / 2;
            w = xsize;
            h = size;
            fx = x; fy = y; fw = w * fraction; fh = h;
            turn = 1;
        }
        else
        {
            x = curx + FONTH / 2 - size / 2;
            y = cury;
            w = size;
            h = ysize;
            // An upright bar fills from the bottom: with h 400 and fraction 0.25 the fill starts
            // 300 units down and is 100 high.
            fx = x; fy = y + (1 - fraction) * h; fw = w; fh = h * fraction;
            turn = 0;
        }
        // The faint full-length bar shows the part still unfilled; from 0.99 on the fill covers
        // nearly all of it.
        if(fraction < 0.99f)
        {
            guicolour(guilight.x, guilight.y, guilight.z, 0.375f);
            drawtexquad(x, y, w, h, turn);
        }
        guicolour(guilight.x, guilight.y, guilight.z, 1);
        drawtexquad(fx, fy, fw, fh, turn);
    }
    // Reserves one text row along the list and nothing across it, so a bar spans the list without
    // widening it.
    return guirow() ? layout(FONTH, 0) : layout(0, FONTH);
}

void gui::separator()
{
    autotab();
    drawbar(FONTH / 3, 1);
}

void gui::progress(float fraction)
{
    autotab();
    drawbar((FONTH * 4) / 5, fraction);
}

// The extent of the list `levels` up from the open one along one axis; a
// list with springs that runs along that axis has its enclosing list's.
static int parentextent(int levels, bool across)
{
    int i = curlist, depth = curdepth;
    for(; levels > 0 && guilists.inrange(i) && guilists.inrange(guilists[i].parent); levels--)
    {
        i = guilists[i].parent;
        depth--;
    }
    if(!guilists.inrange(i)) return across ? xsize : ysize;
    const guilistrec &l = guilists[i];
    // Direction alternates with each level and depth 0 is a column, so an odd depth is a row.
    bool row = (depth & 1) != 0;
    if(l.springs > 0 && row == across && guilists.inrange(l.parent))
        return across ? guilists[l.parent].w : guilists[l.parent].h;
    return across ? l.w : l.h;
}

void gui::background(int colour, int parentw, int parenth)
{
    // There is no layout call here: a background takes no room and leaves the cursor alone, so the
    // items placed after it are drawn over it.
    if(guilayoutpass) return;
    int w = parentw > 0 ? parentextent(parentw, true) : xsize, h = parenth > 0 ? parentextent(parenth, false) : ysize;
    if(!onscreen(curx, cury, w, h)) return;
    // drawrect gives positions without texture coordinates, hence this shader; the hud shader is
    // bound again afterwards for the items that follow.
    guibindnotexture();
    guicolour((colour >> 16) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f, 128 / 255.0f);
    drawrect(curx, cury, w, h);
    guibindhud();
}
