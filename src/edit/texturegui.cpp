// The texture browser and the recent-texture panel.
#include "edit/texturegui.h"

#include <cmath>

#include "edit/editmode.h"
#include "edit/texedit.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/slots.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/hud.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/gui.h"
#include "ui/menus.h"
#include "world/worldops.h"

// Shows the slots as pages of clickable previews and draws the strip of recent textures at the
// right of the screen. showtexgui opens or closes the browser, and queuetexturegui then either
// hands it to the gui code or closes it when edit mode ends or the camera moves away. A click in a
// cell paints through edittexbyindex. The strip has no open state of its own: it is visible while
// texpanelcountdown, which edittex refills, is above zero, and it is centred on curtexpos.
VARP(texguiwidth, 1, 15, 1000);
VARP(texguiheight, 1, 8, 1000);
VARP(texguitime, 0, 25, 1000);
VARP(texgui2d, 0, 1, 1);

namespace
{
    int lastthumbnailmillis = 0;

    struct texturegui : g3d_callback
    {
        bool texguiopen = false;
        vec3f texguipos = vec3f(0, 0, 0);
        int texguiopenmillis = 0;
        // 1-based; tabs are off at 0, which would leave every page empty.
        int texguipage = 1;

        void gui(g3d_gui &g, bool firstpass) override
        {
            (void)firstpass;
            g.start(texguiopenmillis, 0.04f, &texguipage, true);
            int perpage = texguiwidth * texguiheight;
            // Rounds up: with 15 by 8 cells, 120 slots fit one page and 121 need two. The maximum
            // keeps one page when there are no slots.
            int pages = maximum(1, (slots.length + perpage - 1) / perpage);
            for(int page = 0; page < pages; page++)
            {
                // Every page declares its tab, but cells are laid out for the chosen page alone,
                // so thumbnails are not generated for hidden pages.
                g.tab(page ? nullptr : "Textures", 0xAAFFAA);
                if(page != texguipage - 1) continue;
                for(int row = 0; row < texguiheight; row++)
                {
                    g.pushlist();
                    // At 15 by 8, page 1, row 2, column 3 is slot 3 + (2 + 8) * 15 = 153.
                    for(int col = 0; col < texguiwidth; col++) cell(g, col + (row + page * texguiheight) * texguiwidth);
                    g.poplist();
                }
            }
            g.end();
        }

        void cell(g3d_gui &g, int i)
        {
            if(i >= slots.length)
            {
                // Blank cells past the last slot keep the grid at its full size on the last page.
                g.slotview(dummyvslot, 1, false);
                return;
            }
            texslot &slot = *slots[i];
            if(slot.textures.empty()) return;
            if(!slot.loaded && !slot.thumbnail)
            {
                // At most one thumbnail per texguitime milliseconds.
                if(totalmillis - lastthumbnailmillis < texguitime)
                {
                    g.slotview(dummyvslot, 1, false);
                    return;
                }
                genslotthumbnail(slot);
                lastthumbnailmillis = totalmillis;
            }
            vslot &vs = slot.variants ? *slot.variants : dummyvslot;
            // The & binds before the &&, so this tests for a button release over the cell. A slot
            // whose thumbnail came out as notexture cannot be picked, nor can a variant without a
            // valid index.
            if(g.slotview(vs, 1, true) & guiup && (slot.loaded || slot.thumbnail != notexture) && vs.index >= 0)
            {
                edittexbyindex(vs.index, true);
                // Painting happens in the middle of drawing the gui, so the shader is set again
                // for the cells that follow.
                bindshader(hudshader);
            }
        }

        void show(int mode)
        {
            // Mode 0 toggles, 1 opens and any other value closes. Opening an open browser returns
            // below without moving it or resetting its page.
            bool open = mode ? mode == 1 : !texguiopen;
            if(open == texguiopen) return;
            texguiopen = open;
            if(!open) return;
            // True if a texture was applied since the browser last opened, so it must be tested
            // before texguiopenmillis is updated. With 120 cells a page, slot 130 opens page 130 /
            // 120 + 1 = 2.
            if(lastappliedmillis >= texguiopenmillis && slots.length)
            {
                const vslot &vs = lookupvslot(lastappliedtex, false);
                int slot = vs.slot ? vs.slot->index : 0;
                texguipage = clampvalue(slot, 0, slots.length - 1) / (texguiwidth * texguiheight) + 1;
            }
            if(curcamera)
            {
                // Places the browser menudistance away in the horizontal view direction; yaw 0
                // points along +y. Pitch is ignored, so looking up or down does not shift it.
                float yaw = curcamera->yaw * float(M_PI) / 180.0f;
                texguipos = curcamera->pos + vec3f(-sinf(yaw), cosf(yaw), 0) * float(menudistance);
                if(localplayer) texguipos.z -= localplayer->eyeheight - 1;
            }
            texguiopenmillis = totalmillis;
            g3d_resetcursor();
        }
    };
    texturegui browser;
}

bool texguishown() { return browser.texguiopen; }

void queuetexturegui()
{
    if(!browser.texguiopen) return;
    updatetexmru();
    if(!editmode)
    {
        browser.texguiopen = false;
        return;
    }
    // The distance check is skipped when both 2D settings are on, as the browser's world position
    // then does not matter.
    if((!texgui2d || !gui2d) && curcamera && curcamera->pos.dist(browser.texguipos) > menuautoclose)
    {
        browser.texguiopen = false;
        return;
    }
    gui3dadd(&browser, browser.texguipos, texgui2d ? guiscreenwhen2d : 0);
}

ICOMMAND(showtexgui, "i", (int *mode), {
    if(editblocked(true)) return;
    browser.show(*mode);
});

namespace
{
    // The first texture of a type in the slot, else null.
    gltexture *slottexture(const texslot &slot, int type)
    {
        for(const slottex &t : slot.textures) if(t.type == type) return t.texture;
        return nullptr;
    }

    void panelquad(float x, float y, float s, const float tc[4][2])
    {
        defvertex(2);
        deftexcoord0();
        beginprim(GL_TRIANGLE_STRIP);
        // A strip needs its corners in zigzag order, while tc runs around the square. Hence tc[3]
        // is sent before tc[2].
        attribf(x, y);
        attribfv(tc[0], 2);
        attribf(x + s, y);
        attribfv(tc[1], 2);
        attribf(x, y + s);
        attribfv(tc[3], 2);
        attribf(x + s, y + s);
        attribfv(tc[2], 2);
        endimmediate();
    }

    // The unit square's corners as the world shows the variant: turned,
    // the aspect kept (the shorter side repeats), offset by its texels.
    void panelcoords(const vslot &vs, const gltexture &t, float tc[4][2])
    {
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        float ox = float(vs.offset[0]), oy = float(vs.offset[1]);
        const texrotation &rot = texrotationtable[clampvalue(vs.rotation, 0, 7)];
        // A 512 by 256 texture gives xt = 1 and yt = 0.5, so v runs from 0 to 2 and the texture
        // repeats twice vertically, undistorted.
        float xt = minimum(1.0f, t.w / float(t.h)), yt = minimum(1.0f, t.h / float(t.w));
        for(int k = 0; k < 4; k++)
        {
            float u = corners[k][0], v = corners[k][1];
            if(rot.flipx) u = -u;
            if(rot.flipy) v = -v;
            if(rot.swapxy) std::swap(u, v);
            tc[k][0] = u / xt;
            tc[k][1] = v / yt;
        }
        // The offsets follow the swapped axes, so that each is divided by the matching texture
        // side below: 64 texels on a side of 256 shift by 0.25.
        if(rot.swapxy) std::swap(ox, oy);
        for(int k = 0; k < 4; k++)
        {
            tc[k][0] -= ox / t.w;
            tc[k][1] -= oy / t.h;
        }
    }

    gltexture *firsttexture(vslot &vs)
    {
        // Falls back to notexture instead of null, so callers can read its size and id unchecked.
        if(!vs.slot || vs.slot->textures.empty() || !vs.slot->textures[0].texture) return notexture;
        return vs.slot->textures[0].texture;
    }
}

void rendertexturepanel(int w, int h)
{
    // Counts down before the early return, so the time also runs out outside edit mode. The check
    // on h guards the divisions by it below.
    texpanelcountdown -= framestep;
    if(texpanelcountdown <= 0 || !editmode || h <= 0) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    pushhudmatrix();
    // The strip is laid out in a space 1800 units high whatever the window size; a window 900 high
    // gives k = 0.5. The width in these units is w * 1800 / h, which x uses below.
    float k = h / 1800.0f;
    hudmatrix.a *= k;
    hudmatrix.b *= k;
    static shaderprogram *rgbshader = nullptr;
    // Looked up once and kept; a failed lookup is tried again on the next call.
    if(!rgbshader) rgbshader = useshaderbyname("hudrgb");
    if(rgbshader) bindshader(rgbshader);
    flushhudmatrix();
    // Fades over the last second: opaque down to 1000 ms left, half transparent at 500.
    float alpha = minimum(texpanelcountdown / 1000.0f, 1.0f);
    int y = 50;
    for(int i = 0; i < 7; i++)
    {
        // The fourth of seven places is curtexpos, drawn larger. Positions outside the list leave
        // a gap, so the current texture keeps its place at either end of the list.
        int s = i == 3 ? 285 : 220, pos = curtexpos + i - 3;
        if(!recenttextures.inrange(pos))
        {
            y += s + 10;
            continue;
        }
        vslot &vs = lookupvslot(recenttextures[pos], true);
        gltexture *tex = firsttexture(vs), *glowtex = nullptr, *layertex = nullptr;
        vslot *layer = nullptr;
        if(vs.slot && vs.slot->texmask & (1 << texglow)) glowtex = slottexture(*vs.slot, texglow);
        if(vs.layer)
        {
            layer = &lookupvslot(vs.layer, true);
            layertex = firsttexture(*layer);
        }
        float tc[4][2];
        panelcoords(vs, *tex, tc);
        float x = w * 1800.0f / h - s - 50, fy = float(y), fs = float(s);
        glBindTexture(GL_TEXTURE_2D, tex->id);
        for(int pass = 0; pass < 3; pass++)
        {
            if(pass == 0)
            {
                // The first pass draws a black square, then shrinks the area by 10 and moves it by
                // 5, which leaves a border 5 units wide around the later passes.
                glVertexAttrib4f(attribcolor, 0, 0, 0, alpha);
                panelquad(x, fy, fs, tc);
                fs -= 10;
                x += 5;
                fy += 5;
                continue;
            }
            if(pass == 1)
            {
                glVertexAttrib4f(attribcolor, vs.colorscale.x, vs.colorscale.y, vs.colorscale.z, alpha);
                panelquad(x, fy, fs, tc);
                if(layertex && layer)
                {
                    // The layer variant covers the lower right quarter, with its own rotation,
                    // offset and colour.
                    float ltc[4][2];
                    panelcoords(*layer, *layertex, ltc);
                    glBindTexture(GL_TEXTURE_2D, layertex->id);
                    glVertexAttrib4f(attribcolor, layer->colorscale.x, layer->colorscale.y, layer->colorscale.z, alpha);
                    panelquad(x + fs / 2, fy + fs / 2, fs / 2, ltc);
                }
                continue;
            }
            if(!glowtex) break;
            // Glow is added on top of the colour pass. Normal blending must be restored
            // afterwards, or the next entry's black border would add nothing and vanish.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glBindTexture(GL_TEXTURE_2D, glowtex->id);
            glVertexAttrib4f(attribcolor, vs.glowcolor.x, vs.glowcolor.y, vs.glowcolor.z, alpha);
            panelquad(x, fy, fs, tc);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        y += s + 15;
    }
    pophudmatrix();
    bindshader(hudshader);
}
