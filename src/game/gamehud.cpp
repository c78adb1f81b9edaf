// The game HUD: the spectator label, the status block with its icons, the
// ammunition HUD and bar, the game clock; the crosshair choice.
#include "game/hud.h"

#include <cstdio>
#include <cstring>

#include "game/life.h"
#include "game/players.h"
#include "game/scoreboard.h"
#include "game/session.h"
#include "game/spectating.h"
#include "game/tables.h"
#include "game/weapons.h"
#include "gl/gl.h"
#include "gl/glemu.h"
#include "gl/shader.h"
#include "gl/texture.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/hud.h"
#include "render/minimap.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/font.h"
#include "world/entities.h"

namespace game
{
    VARP(ammohud, 0, 1, 1);
    VARP(gameclock, 0, 0, 1);
    FVARP(gameclockscale, 1e-3f, 0.75f, 1e3f);
    HVARP(gameclockcolour, 0, 0xFFFFFF, 0xFFFFFF);
    VARP(gameclockalpha, 0, 255, 255);
    HVARP(gameclocklowcolour, 0, 0xFFC040, 0xFFFFFF);
    VARP(gameclockalign, -1, 0, 1);
    // The position is a fraction of the screen, so it holds at any resolution; ammobarx and
    // ammobary work the same way.
    FVARP(gameclockx, 0, 0.50f, 1);
    FVARP(gameclocky, 0, 0.03f, 1);
    VARP(ammobar, 0, 0, 1);
    VARP(ammobaralign, -1, 0, 1);
    VARP(ammobarhorizontal, 0, 0, 1);
    VARP(ammobarflip, 0, 0, 1);
    VARP(ammobarhideempty, 0, 1, 1);
    VARP(ammobarsep, 0, 20, 500);
    VARP(ammobarcountsep, 0, 20, 500);
    FVARP(ammobarcountscale, 0.5f, 1.5f, 2);
    FVARP(ammobarx, 0, 0.025f, 1.0f);
    FVARP(ammobary, 0, 0.5f, 1.0f);
    FVARP(ammobarscale, 0.1f, 0.5f, 1.0f);
    VARP(teamcrosshair, 0, 1, 1);
    // Milliseconds for which the hit crosshair stays after a hit; 0 turns it off.
    VARP(hitcrosshair, 0, 425, 1000);

    // An entry of -1 is an empty place, which listedgun rejects, so the lists can be shorter than
    // their arrays.
    int ammohudup[3] = {-1, -1, -1}, ammohuddown[3] = {-1, -1, -1}, ammohudcycle[7] = {-1, -1, -1, -1, -1, -1, -1};

    namespace
    {
        enum { iconsize = 120 };
        const char *const itematlas = "packages/hud/items.png";

        // Fills a gun list from the command's arguments, the rest -1.
        void setgunlist(int *list, int size, scriptvalue *args, int n)
        {
            // The whole list is rewritten, so running the command with fewer guns removes the
            // earlier ones. Arguments beyond the size are ignored.
            for(int i = 0; i < size; i++)
            {
                const char *text = i < n ? valuestr(args[i]) : nullptr;
                list[i] = text ? gunindex(text) : -1;
            }
        }
        ICOMMAND(ammohudup, "V", (scriptvalue *args, int n), setgunlist(ammohudup, 3, args, n));
        ICOMMAND(ammohuddown, "V", (scriptvalue *args, int n), setgunlist(ammohuddown, 3, args, n));
        ICOMMAND(ammohudcycle, "V", (scriptvalue *args, int n), setgunlist(ammohudcycle, 7, args, n));

        void text(const char *s, float x, float y, int colour = 0xFFFFFF, int alpha = 255)
        {
            hudpaint->text(s, x, y, colour, alpha);
        }
        float textwidthof(const char *s)
        {
            float w = 0, h = 0;
            hudpaint->measure(s, w, h);
            return w;
        }
        float textheightof(const char *s)
        {
            float w = 0, h = 0;
            hudpaint->measure(s, w, h);
            return h;
        }

        // The viewed player's game record: the local player or the one
        // followed; null when the view belongs to neither.
        gameplayer *viewedgameplayer()
        {
            // The viewed object may be something other than a game player, so it is compared with
            // the two known records instead of being cast.
            const dynent *v = viewedplayer();
            if(v && v == localgameplayer) return localgameplayer;
            gameplayer *f = followingplayer();
            return v && v == f ? f : nullptr;
        }

        // The range test protects the ammo array from the -1 of empty list places.
        bool hasammo(const gameplayer *d, int gun) { return gun >= 0 && gun < numplayerguns && d->ammo[gun] > 0; }
        // A gun the ammunition HUD lists: a player's gun with ammunition,
        // not the selected one.
        bool listedgun(const gameplayer *d, int gun) { return hasammo(d, gun) && gun != d->gunselect; }

        // What one ammunition pickup of the gun adds (0 for guns without).
        int itemamount(int gun)
        {
            // Searches the ammunition items for the one whose info names the gun. The ammunition
            // bar uses the amount as its measure of a full stock.
            for(int type = entshells; type <= entcartridges; type++)
                if(itemtable[type - firstitemtype].info == gun) return itemtable[type - firstitemtype].add;
            return 0;
        }

        // "SPECTATOR" and, while following, the followed player's name,
        // right-aligned above the bottom strip.
        void drawspectatorlabel(float width)
        {
            float blanksw = 0, blanksh = 0;
            hudpaint->measure("  ", blanksw, blanksh);
            float right = width - blanksw;
            const gameplayer *f = followingplayer();
            // With nobody followed a blank stands in for the name, so the line keeps its height
            // and the label stays in place.
            const char *name = f ? colorname(f) : " ";
            float nw = 0, nh = 0;
            hudpaint->measure(name, nw, nh);
            float nametop = 1650 - maximum(nh, blanksh);
            if(f) text(name, right - nw, nametop, statuscolor(f, 0xFFFFFF));
            float sw = 0, sh = 0;
            hudpaint->measure("SPECTATOR", sw, sh);
            text("SPECTATOR", right - sw, nametop - maximum(sh, blanksh));
        }

        void drawammohud(const gameplayer *d)
        {
            // The coordinates here are in a space 3.2 times finer than the status block: x 3584 is
            // 1120 there, and a 120 unit icon is 37.5 wide.
            hudpaint->pushscale(0.3125f);
            // k counts only the icons drawn, so skipped guns leave no gaps. The up list grows
            // downwards; the down list is read from its end and grows upwards, which keeps its
            // last gun at the bottom.
            for(int i = 0, k = 0; i < 3; i++)
                if(listedgun(d, ammohudup[i])) drawitemicon(ammohudup[i] + 4, 3584, 5292 + iconsize * k++);
            for(int i = 2, k = 0; i >= 0; i--)
                if(listedgun(d, ammohuddown[i])) drawitemicon(ammohuddown[i] + 4, 3080, 5532 - iconsize * k++);
            // p becomes the place after the selected gun, so the cycle starts with the next one;
            // it stays 0 when the gun is not in the list. e counts the icons to be drawn.
            int p = 0, e = 0;
            for(int i = 0; i < 7; i++)
            {
                if(!p && ammohudcycle[i] == d->gunselect) p = i + 1;
                else if(listedgun(d, ammohudcycle[i])) e++;
            }
            // Centres the row on 3392, as each icon takes 120. With three icons x starts at 3572
            // and they are drawn at 3452, 3332 and 3212, so the next gun is on the right.
            float x = 3392 + 60 * e;
            for(int i = 0; i < 7; i++)
            {
                int gun = ammohudcycle[(p + i) % 7];
                if(!listedgun(d, gun)) continue;
                x -= iconsize;
                drawitemicon(gun + 4, x, 5160);
            }
            hudpaint->popscale();
        }

        // Health, armour and ammunition with their icons.
        void drawstatus(const gameplayer *d)
        {
            bool dead = d->state == statedead;
            bool gunshown = d->gunselect >= 0 && d->gunselect < numplayerguns;
            char num[16];
            // The numbers are drawn at double size and their coordinates are doubled too: 90, 822
            // lands at 180, 1644, just right of the health icon.
            hudpaint->pushscale(2);
            snprintf(num, sizeof(num), "%d", dead ? 0 : d->health);
            text(num, 90, 822);
            if(!dead)
            {
                if(d->armour)
                {
                    snprintf(num, sizeof(num), "%d", d->armour);
                    text(num, 335, 822);
                }
                if(gunshown)
                {
                    snprintf(num, sizeof(num), "%d", d->ammo[d->gunselect]);
                    text(num, 580, 822);
                }
            }
            hudpaint->popscale();
            // In the item atlas cells 0 to 2 are the armour types, 3 is health, guns start at 4
            // and 11 is quad damage. The armour type is clamped so that it cannot reach another
            // group.
            drawitemicon(3, 20, 1650);
            if(dead) return;
            if(d->armour) drawitemicon(clampvalue(d->armourtype, 0, 2), 510, 1650);
            if(gunshown) drawitemicon(d->gunselect + 4, 1000, 1650);
            if(d->quadmillis) drawitemicon(11, 1490, 1650);
            if(ammohud) drawammohud(d);
        }

        void drawammobar(const gameplayer *d, int w, int h)
        {
            // The six places match guns 1 to 6, so the array cannot overflow. The selected gun is
            // listed even when it is empty.
            int shown[6], n = 0;
            for(int gun = 1; gun <= 6; gun++)
                if(!ammobarhideempty || d->ammo[gun] > 0 || gun == d->gunselect) shown[n++] = gun;
            if(!n) return;
            float s = ammobarscale, t = ammobarsep + iconsize;
            float dx = ammobarhorizontal ? 1 : 0, dy = ammobarhorizontal ? 0 : 1;
            // Shifts the first icon's centre from the anchor: alignment 1 starts there, 0 centres
            // the bar and -1 ends there. Six guns at a spacing of 140 and alignment 0 give -350.
            float o = (ammobaralign - 1) * (n - 1) * t / 2;
            // Three digits stand for the widest count, so the numbers keep the same distance from
            // their icons whatever they show.
            float m = ammobarhorizontal ? textheightof("000") : textwidthof("000");
            float b = m * ammobarcountscale / 2 + ammobarcountsep + iconsize / 2;
            if(ammobarflip) b = -b;
            float bx = ammobarhorizontal ? 0 : b, by = ammobarhorizontal ? b : 0;
            hudpaint->pushscale(s);
            for(int k = 0; k < n; k++)
            {
                int gun = shown[k], ammo = d->ammo[gun];
                // Dividing by the scale cancels it for the anchor: at width 1600, position 0.025
                // and scale 0.5 the value 80 ends up at pixel 40. The icon steps do get scaled.
                float cx = ammobarx * w / s + dx * (k * t + o), cy = ammobary * h / s + dy * (k * t + o);
                int alpha = ammo > 0 ? 255 : 127;
                drawitemicon(gun + 4, cx - iconsize / 2, cy - iconsize / 2, alpha);
                int full = itemamount(gun);
                // The measure is one pickup of the gun. If that adds 20, the count is white from
                // 20, amber from 10 to 19 and red from 1 to 9; at 0 it is white but half
                // transparent.
                int colour = !ammo || ammo >= full ? 0xFFFFFF : ammo * 2 >= full ? 0xFFC040 : 0xFF0000;
                char num[16];
                snprintf(num, sizeof(num), "%d", ammo);
                float tw = 0, th = 0;
                hudpaint->measure(num, tw, th);
                float c = ammobarcountscale;
                // The count has its own scale on top of the bar's, so its centre is divided by it
                // and half the text size is taken off afterwards.
                hudpaint->pushscale(c);
                text(num, (cx + bx) / c - tw / 2, (cy + by) / c - th / 2, colour, alpha);
                hudpaint->popscale();
            }
            hudpaint->popscale();
        }

        void drawgameclock(int w, int h)
        {
            // Never goes below zero, and a negative maplimit also shows 0:00. Parts of a second
            // are dropped: 75900 ms left shows 1:15.
            int secs = maplimit >= 0 ? maximum(maplimit - gamemillis, 0) / 1000 : 0;
            char clock[32];
            snprintf(clock, sizeof(clock), "%d:%02d", secs / 60, secs % 60);
            float tw = 0, th = 0;
            hudpaint->measure(clock, tw, th);
            float c = gameclockscale;
            // Alignment 1 ends the text at the position, 0 centres it and -1 starts it there.
            float x = gameclockx * w / c - (gameclockalign == 1 ? tw : gameclockalign == 0 ? tw / 2 : 0);
            float y = gameclocky * h / c - th / 2;
            hudpaint->pushscale(c);
            // The low colour applies as soon as the whole minutes reach 0, so from 0:59 down.
            text(clock, x, y, secs / 60 ? gameclockcolour : gameclocklowcolour, gameclockalpha);
            hudpaint->popscale();
        }

        // The GL painter: the HUD matrix, the current font, the item atlas.
        hudpainter glpainter;
        gltexture *atlas = nullptr;
    }

    // The HUD functions draw through this pointer instead of calling the painter directly, so they
    // do not depend on which one is set.
    hudpainter *hudpaint = &glpainter;

    // Scales the x and y axes on top of the current matrix, so nested calls multiply. Each call
    // needs its popscale, or what is drawn later stays scaled.
    void hudpainter::pushscale(float s)
    {
        pushhudmatrix();
        hudmatrix.a *= s;
        hudmatrix.b *= s;
        flushhudmatrix();
    }

    void hudpainter::popscale() { pophudmatrix(); }

    void hudpainter::text(const char *s, float x, float y, int colour, int alpha)
    {
        drawtext(s, x, y, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, alpha);
    }

    void hudpainter::measure(const char *s, float &w, float &h) { textbounds(s, w, h); }

    void hudpainter::image(const char *name, float x, float y, float size)
    {
        bindshader(hudshader);
        glVertexAttrib4f(attribcolor, 1, 1, 1, 1);
        if(settexture(name, 3)) drawhudquad(x, y, size);
    }

    void hudpainter::minimap(const gameplayer *d, float x, float y, float size, float alpha)
    {
        bindshader(hudshader);
        glVertexAttrib4f(attribcolor, 1, 1, 1, alpha);
        bool opaque = alpha >= 1;
        // An opaque map is drawn without blending, which must be on again for the HUD elements
        // that follow.
        if(opaque) glDisable(GL_BLEND);
        bindminimap();
        game::drawminimap(d, x, y, size);
        if(opaque) glEnable(GL_BLEND);
    }

    void hudpainter::radarblips(const gameplayer *d, float x, float y, float size)
    {
        bindshader(hudshader);
        glVertexAttrib4f(attribcolor, 1, 1, 1, 1);
        drawradarblips(d, x, y, size);
    }

    void hudpainter::icon(int cell, float x, float y, int alpha)
    {
        // Loaded at the first icon drawn and kept in atlas. When loading gives nothing, the icon
        // is left out and the next call tries again.
        if(!atlas) atlas = loadtexture(itematlas, 3, true, false);
        if(!atlas) return;
        // The atlas is a grid of four by four cells: the low two bits are the column and the rest
        // is the row. Cell 11 is column 3, row 2, so it starts at 0.75, 0.5.
        float tx = 0.25f * (cell & 3), ty = 0.25f * (cell >> 2), size = iconsize;
        bindshader(hudshader);
        glBindTexture(GL_TEXTURE_2D, atlas->id);
        glVertexAttrib4f(attribcolor, 1, 1, 1, alpha / 255.0f);
        defvertex(2);
        deftexcoord0();
        beginprim(GL_TRIANGLE_STRIP);
        attribf(x, y); attribf(tx, ty);
        attribf(x + size, y); attribf(tx + 0.25f, ty);
        attribf(x, y + size); attribf(tx, ty + 0.25f);
        attribf(x + size, y + size); attribf(tx + 0.25f, ty + 0.25f);
        endimmediate();
    }

    void drawitemicon(int icon, float x, float y, int alpha)
    {
        // The atlas has 16 cells; a number outside them draws nothing instead of reading past the
        // texture's edge.
        if(icon < 0 || icon > 15) return;
        hudpaint->icon(icon, x, y, alpha);
    }

    void drawgamehud(int w, int h)
    {
        gameplayer *local = localgameplayer, *v = viewedgameplayer();
        if(!local || !v || h <= 0) return;
        // The HUD's layout is 1800 units high at any resolution, and its width follows from the
        // window's shape: 1920 by 1080 gives a scale of 0.6 and a width of 3200.
        float scale = h / 1800.0f;
        hudpaint->pushscale(scale);
        // Depends on the local player, while the rest of the block shows the viewed one, so a
        // spectator sees the label together with the followed player's status.
        if(local->state == statespectator) drawspectatorlabel(w / scale);
        if(v->state != stateediting)
        {
            if(v->state != statespectator) drawstatus(v);
            if(activeclientmode) activeclientmode->drawmodehud(v, w, h);
        }
        hudpaint->popscale();
        bool playing = v->state == statealive || v->state == statespawning || v->state == statelagged;
        // Drawn after popscale because the ammunition bar, the clock and the scores work from the
        // window's own width and height.
        if(playing && ammobar) drawammobar(v, w, h);
        if(m_edit(activemode)) return;
        if(gameclock) drawgameclock(w, h);
        if(hudscore) drawhudscore(w, h);
    }

    // The colour is both input and output: it changes only for a teammate, low health or a waiting
    // gun, so the caller must fill it in first.
    int selectcrosshair(float &r, float &g, float &b)
    {
        // Without a player of the game's the plain crosshair stays.
        const gameplayer *v = viewedgameplayer();
        if(!v) return 0;
        // Gives -1 for a dead or spectating player. Other states that are not alive get the plain
        // crosshair 0 with the colour untouched.
        if(v->state == statedead || v->state == statespectator) return -1;
        if(v->state != statealive) return 0;
        int crosshair = 0;
        bool teammate = false;
        // A recent hit goes before the teammate test, so that crosshair shows even while aiming at
        // a teammate. A lasthit of 0 means that there was none.
        if(lasthit && gamemillis - lasthit < hitcrosshair) crosshair = 2;
        else if(teamcrosshair && m_teammode(activemode))
        {
            float fraction = 0;
            const dynent *o = raynearestdynent(v->pos, aimpos, v, fraction);
            // The kind is tested before the cast, since the ray can also meet objects that are not
            // players and have no team.
            if(o && o->kind == physplayer && !strcmp(static_cast<const gameplayer *>(o)->team, v->team))
            {
                r = g = 0;
                b = 1;
                crosshair = 1;
                teammate = true;
            }
        }
        // A teammate's blue is kept even at low health. The colours are also left out in editing
        // and instagib modes.
        if(!teammate && !m_edit(activemode) && !m_insta(activemode))
        {
            if(v->health <= 25) r = 1, g = 0, b = 0;
            else if(v->health <= 50) r = 1, g = 0.5f, b = 0;
        }
        // Halves whatever colour was chosen while the gun is not ready: the orange of 50 health,
        // (1, 0.5, 0), becomes (0.5, 0.25, 0).
        if(v->gunwait)
        {
            r *= 0.5f;
            g *= 0.5f;
            b *= 0.5f;
        }
        return crosshair;
    }

    float abovegamehud()
    {
        const dynent *v = viewedplayer();
        if(!v || v->state == stateediting || v->state == statespectator) return 1;
        // The status icons start at 1650 of the 1800 units, so about 0.917 of the height is free
        // above them. Without a status block the result is the full height.
        return 1650.0f / 1800.0f;
    }

    bool modehasobjectives() { return m_capture(activemode) || m_ctf(activemode) || m_collect(activemode); }
}
