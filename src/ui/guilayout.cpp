// Placing items inside nested lists: the layout pass measures every list,
// the draw pass replays the measures; springs share a list's spare room,
// struts and spaces reserve room, table columns line lists up, and tabs
// split the panel into pages.
#include <cstdio>

#include "shell/window.h"
#include "ui/font.h"
#include "ui/gui_local.h"

bool gui::visible() const { return !curtab || *curtab == tabpos; }

bool gui::screenbox(float x, float y, float w, float h, float box[4]) const
{
    box[0] = box[1] = 1e30f;
    box[2] = box[3] = -1e30f;
    for(int i = 0; i < 4; i++)
    {
        vec4f p = guiprojection.transform(vec4f(i & 1 ? x + w : x, i & 2 ? y + h : y, 0, 1));
        if(p.w <= 1e-6f) return false;
        box[0] = minimum(box[0], p.x / p.w);
        box[2] = maximum(box[2], p.x / p.w);
        box[1] = minimum(box[1], p.y / p.w);
        box[3] = maximum(box[3], p.y / p.w);
    }
    return true;
}

bool gui::onscreen(float x, float y, float w, float h) const
{
    float b[4];
    // A corner at or behind the eye: the projection says nothing sure.
    if(!screenbox(x, y, w, h, b)) return true;
    if(b[2] < -1 || b[0] > 1 || b[3] < -1 || b[1] > 1) return false;
    return (b[2] - b[0]) * screenw >= 2 && (b[3] - b[1]) * screenh >= 2;
}

int gui::layout(int w, int h)
{
    if(guilayoutpass)
    {
        if(guirow())
        {
            xsize += w;
            ysize = maximum(ysize, h);
        }
        else
        {
            ysize += h;
            xsize = maximum(xsize, w);
        }
        return 0;
    }
    bool hit = ishit(w, h, curx, cury);
    if(guirow()) curx += w;
    else cury += h;
    return hit && visible() ? mousebuttons | guirollover : 0;
}

bool gui::ishit(int w, int h, int x, int y)
{
    if(focusedgui != this) return false;
    if(guimergehits) return guirow() ? x <= hitx && hitx < x + w : y <= hity && hity < y + h;
    if(guirow()) h = ysize;
    else w = xsize;
    return x <= hitx && hitx < x + w && y <= hity && hity < y + h;
}

void gui::autotab()
{
    if(!curtab) return;
    // Items before the first tab: the panel has no tabs (in both passes, so
    // that the draw pass shows what the layout pass measured).
    if(!tabpos)
    {
        curtab = nullptr;
        return;
    }
    if(!guiautotabon || curdepth != 0) return;
    int limit = FONTH * guiautotab;
    if(guilayoutpass ? limit < ysize : limit < cury + ysize) tab(nullptr, tabcolor);
}

bool gui::shouldtab()
{
    if(!curtab || !guiautotabon) return false;
    int limit = FONTH * guiautotab;
    if(guilayoutpass)
    {
        int r = limit - ysize;
        if(r < 0) return true;
        for(int i = guilists.inrange(curlist) ? guilists[curlist].parent : -1; guilists.inrange(i); i = guilists[i].parent)
        {
            r -= guilists[i].h;
            if(r < 0) return true;
        }
        return false;
    }
    int r = limit - cury;
    if(r < ysize) return true;
    for(int i = guilists.inrange(curlist) ? guilists[curlist].parent : -1; guilists.inrange(i); i = guilists[i].parent)
        if(r < guilists[i].h) return true;
    return false;
}

bool gui::allowautotab(bool on)
{
    bool old = guiautotabon;
    guiautotabon = on;
    return old;
}

bool gui::mergehits(bool on)
{
    bool old = guimergehits;
    guimergehits = on;
    return old;
}

void gui::tab(const char *name, int colour)
{
    if(curdepth != 0) return;
    if(colour) tabcolor = colour;
    tabpos++;
    char number[16];
    if(!name)
    {
        snprintf(number, sizeof(number), "%d", tabpos);
        name = number;
    }
    int w = maximum(textwidth(name) - 24, 0);
    if(guilayoutpass)
    {
        tabheight = maximum(tabheight, ysize);
        ysize = 0;
    }
    else
    {
        cury = -ysize;
        int x1 = curx + tabx, y1 = -ysize - FONTH - 120;
        if(curtab && focusedgui == this && x1 <= hitx && hitx < x1 + w + 112 && y1 <= hity && hity < -ysize &&
           (!guiclicktab || (mousebuttons & guidown)))
            *curtab = tabpos;
        int passes = is2d ? 1 : 2;
        bool selected = visible();
        if(onscreen(x1, y1, w + 112, FONTH + 120))
        {
            if(selected) drawskin(x1 - 92, y1 - 28, w, FONTH - 24, 10, 9, passes, guilight, skinalpha);
            else drawskin(x1 - 548, y1 - 28, w, FONTH - 24, 19, 9, passes, guilight, skinalpha);
            shadowtext(name, x1 + (w > 0 ? 44 : 50), y1 + 44, tabcolor, selected, false);
        }
    }
    tabx += w + 112;
}

void gui::pushlist()
{
    if(guilayoutpass)
    {
        if(guilists.inrange(curlist))
        {
            guilists[curlist].w = xsize;
            guilists[curlist].h = ysize;
        }
        guilistrec &l = guilists.add();
        l.parent = curlist;
        l.w = l.h = 0;
        l.springs = 0;
        l.curspring = 0;
        l.column = -1;
        curlist = guilists.length - 1;
        xsize = ysize = 0;
    }
    else
    {
        curlist = nextlist++;
        if(curlist >= guilists.length)
        {
            // More lists than the layout pass saw: an empty one.
            guilistrec &l = guilists.add();
            l.parent = -1;
            l.w = l.h = 0;
            l.springs = 0;
            l.curspring = 0;
            l.column = -1;
            curlist = guilists.length - 1;
        }
        guilistrec &l = guilists[curlist];
        l.curspring = 0;
        if(l.springs > 0)
        {
            // Along its own direction the list keeps the enclosing extent,
            // which its springs share out.
            if(guirow()) xsize = l.w;   // the new list is a column
            else ysize = l.h;           // the new list is a row
        }
        else
        {
            xsize = l.w;
            ysize = l.h;
        }
    }
    curdepth++;
}

void gui::poplist()
{
    if(!guilists.inrange(curlist)) return;
    guilistrec &l = guilists[curlist];
    if(guilayoutpass)
    {
        l.w = xsize;
        l.h = ysize;
        if(l.column >= 0) columns[l.column] = maximum(columns[l.column], guirow() ? ysize : xsize);
    }
    curlist = l.parent;
    curdepth--;
    if(guilists.inrange(curlist))
    {
        int w = xsize, h = ysize;
        // Back to where the closed list started, in the enclosing list's
        // direction of the closed list.
        if(!guirow()) curx -= w;   // the closed list was a row
        else cury -= h;            // the closed list was a column
        guilistrec &p = guilists[curlist];
        xsize = p.w;
        ysize = p.h;
        if(!guilayoutpass && p.springs > 0 && guilists.inrange(p.parent))
        {
            const guilistrec &g = guilists[p.parent];
            if(guirow()) xsize = g.w;
            else ysize = g.h;
        }
        layout(w, h);
    }
}

void gui::spring(int weight)
{
    if(!guilists.inrange(curlist)) return;
    // Weights are shares: a list's sum and the share arithmetic stay in range.
    weight = clampvalue(weight, 0, 0xFFFF);
    guilistrec &l = guilists[curlist];
    if(guilayoutpass)
    {
        if(l.parent >= 0) l.springs = minimum(l.springs + weight, 1 << 30);
        return;
    }
    int next = minimum(l.curspring + weight, l.springs);
    if(l.curspring >= next) return;
    int spare = guirow() ? xsize - l.w : ysize - l.h;
    int w = int((long long)next * spare / l.springs - (long long)l.curspring * spare / l.springs);
    if(guirow()) layout(w, 0);
    else layout(0, w);
    l.curspring = next;
}

void gui::strut(float size)
{
    if(guirow()) layout(0, int(FONTH * guiclampsize(size, guimaxrows)));
    else layout(int((FONTH / 2) * guiclampsize(size, guimaxcols)), 0);
}

void gui::space(float size)
{
    if(guirow()) layout(int((FONTH / 2) * guiclampsize(size, guimaxcols)), 0);
    else layout(0, int(FONTH * guiclampsize(size, guimaxrows)));
}

void gui::column(int index)
{
    if(guilayoutpass && index >= 0 && index < 16 && guilists.inrange(curlist)) guilists[curlist].column = index;
}

void finishcolumns(gui &g)
{
    if(!guilists.inrange(g.firstlist)) return;
    // The outermost list is a column whose extent is still the open one.
    int outer = g.firstlist;
    if(guilists[outer].column >= 0) g.columns[guilists[outer].column] = maximum(g.columns[guilists[outer].column], xsize);
    // Depths of the records through their parents (a parent always comes
    // before its children).
    static growarray<int> depths;
    depths.shrink(0);
    for(int i = outer; i < guilists.length; i++)
    {
        int p = guilists[i].parent;
        int d = p >= outer && p < i ? depths[p - outer] + 1 : 0;
        depths.add(d);
        int c = guilists[i].column;
        if(c < 0) continue;
        int need = g.columns[c];
        if(d & 1)
        {
            // A row as tall as its column: it and every enclosing column
            // grow, and each enclosing row must hold the grown column.
            for(int j = i; guilists.inrange(j);)
            {
                guilistrec &row = guilists[j];
                if(row.h >= need) break;
                int grow = need - row.h;
                row.h = need;
                int k = row.parent;
                if(k == outer || !guilists.inrange(k))
                {
                    ysize += grow;
                    break;
                }
                guilists[k].h += grow;
                need = guilists[k].h;
                j = guilists[k].parent;
            }
        }
        else
        {
            // A column as wide as its column: likewise across.
            int last = -1;
            for(int j = i; guilists.inrange(j);)
            {
                int &w = j == outer ? xsize : guilists[j].w;
                if(w >= need) break;
                int grow = need - w;
                w = need;
                last = need;
                if(j == outer) break;
                int k = guilists[j].parent;
                if(!guilists.inrange(k)) break;
                guilists[k].w += grow;
                need = guilists[k].w;
                j = guilists[k].parent;
            }
            if(last >= 0) xsize = maximum(xsize, last);
        }
    }
}
