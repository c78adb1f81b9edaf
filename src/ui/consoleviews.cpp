// The normal, full and mini console views and the open command line.
#include "ui/consoleviews.h"

#include <cmath>

#include "game/game.h"
#include "script/script.h"
#include "shell/clock.h"
#include "ui/commandline.h"
#include "ui/console.h"
#include "ui/font.h"
#include "ui/gui.h"

VAR(fullconsole, 0, 0, 1);
ICOMMAND(toggleconsole, "", (), fullconsole ^= 1);

// A zero `confade` or `miniconfade` keeps lines at any age. A zero `miniconsize` or `miniconwidth`
// turns the mini console off.
VARP(consize, 0, 5, 100);
VARP(miniconsize, 0, 5, 100);
VARP(miniconwidth, 0, 40, 100);
VARP(confade, 0, 30, 60);
VARP(miniconfade, 0, 30, 60);
VARP(fullconsize, 0, 75, 100);

// The rounded-up height of a console line wrapped at the width.
static int conlineheight(const char *text, int width)
{
    float w, h;
    textbounds(text, w, h, width);
    return int(std::ceil(h));
}

int drawconlines(int skip, int fade, int width, int height, int offset, int filter, int y, int direction)
{
    int n = conlines.count, first = minimum(skip, n);
    if(fade)
    {
        if(!skip)
        {
            // The lines still young enough: from the oldest line towards the
            // newest, the first one inside the fade time and all newer ones.
            int young = 0;
            for(int i = n - 1; i >= 0; i--)
                if(totalmillis - conlines.line(i).time < fade * 1000) { young = i + 1; break; }
            n = young;
        }
        else first = maximum(first - 1, 0);
    }

    int total = 0;
    for(int i = 0; i < n; i++)
    {
        // The run grows towards older lines. Once it reaches the oldest, it takes in newer ones by
        // moving `first` back, so a view scrolled far still fills up. With n = 10 and first = 7
        // the order is 7, 8, 9, 6, 5.
        int idx = first + i < n ? first + i : --first;
        const conline &l = conlines.line(idx);
        // Filtered lines take no height but stay inside the run, so the drawing loops must repeat
        // this test.
        if(!(l.type & filter)) continue;
        total += conlineheight(l.text, width);
        if(total > height)
        {
            n = i;
            // The line that did not fit was added at the newer end, so the run must start after it
            // again.
            if(first == idx) first++;
            break;
        }
    }

    // Index 0 is the newest line, so drawing downwards starts at the highest index. Either way the
    // newest line ends up lowest.
    if(direction > 0)
    {
        for(int i = n - 1; i >= 0; i--)
        {
            const conline &l = conlines.line(first + i);
            if(!(l.type & filter)) continue;
            drawtext(l.text, float(offset), float(y), 255, 255, 255, 255, -1, width);
            y += conlineheight(l.text, width);
        }
    }
    else
    {
        for(int i = 0; i < n; i++)
        {
            const conline &l = conlines.line(first + i);
            if(!(l.type & filter)) continue;
            y -= conlineheight(l.text, width);
            drawtext(l.text, float(offset), float(y), 255, 255, 255, 255, -1, width);
        }
    }
    return y + offset;
}

int drawconsole(int w, int h, int abovehud)
{
    const int fh = FONTH;
    bool full = fullconsole != 0;
    int pad, offset, height;
    if(full)
    {
        pad = fh;
        offset = 0;
        // Rounded down to whole lines: 75 percent of 1800 is 1350, which gives 1344 at a line
        // height of 64. Without a font `fh` is 0 and must not divide.
        height = fh > 0 ? fullconsize * h / 100 / fh * fh : 0;
    }
    else
    {
        pad = fh / 3;
        offset = fh / 4;
        height = fh * consize;
    }
    int inset = pad + offset;
    height = minimum(height, h - 2 * inset);
    int width = w - 2 * inset;
    if(!full && game::activeclientmode) width -= game::activeclientmode->hudconsolemargin(w, h);

    if(full) drawskinbox(offset, offset, offset + width + 2 * pad, offset + height + 2 * pad);
    int top = drawconlines(conscroll, full ? 0 : confade, width, height, inset, full ? fullconfilter : confilter, 0, 1);
    if(full) return 2 * inset + height;

    // The height limit stops the mini console from growing up into the normal one. If no room is
    // left, the first line already exceeds it and nothing is drawn.
    if(miniconsize && miniconwidth)
        drawconlines(miniconscroll, miniconfade, (w - 2 * inset) * miniconwidth / 100,
                     minimum(fh * miniconsize, abovehud - top), inset, miniconfilter, abovehud, -1);
    return top;
}

int drawcommandline(int x, int y, int maxwidth)
{
    if(commandmillis < 0) return 0;
    const char *prompt = commandprompt ? commandprompt : ">";
    fixedstring text;
    formatfixed(text, "%s %s", prompt, commandtext);
    float w, h;
    textbounds(text, w, h, maxwidth);
    int height = int(std::ceil(h));
    // The cursor index must count the prompt and the space after it: with prompt ">" cursor 2
    // becomes 4. A cursor of -1 goes after the last character.
    int cursor = commandcursor >= 0 ? commandcursor + int(strlen(prompt)) + 1 : int(strlen(text));
    drawtext(text, float(x), float(y - height), 255, 255, 255, 255, cursor, maxwidth);
    return height;
}
