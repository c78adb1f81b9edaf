// Drawing a text editor into its field: scrolling, the selection and the lines.
#include "gl/gl.h"
#include "gl/shader.h"
#include "render/geometry.h"
#include "ui/font.h"
#include "ui/textedit.h"

// A filled rectangle in the bound colour ("hudnotexture" bound).
static void fillrect(float x1, float y1, float x2, float y2)
{
    defvertex(2);
    beginprim(GL_TRIANGLE_STRIP);
    // Left and right alternate from top to bottom, the order in which a strip of four corners
    // forms two triangles covering the rectangle.
    attribf(x1, y1);
    attribf(x2, y1);
    attribf(x1, y2);
    attribf(x2, y2);
    othertris += endimmediate();
}

void texteditor::draw(int x, int y, int colour, bool hit)
{
    int wrap = linewrap ? pixelwidth : -1;
    int sx, sy, ex, ey;
    // Region also clamps the cursor, so cy is a valid line for the scrolling below.
    bool selection = region(sx, sy, ex, ey);
    int fonth = FONTH;

    // Keep the cursor's line in view.
    if(cy < scrolly) scrolly = cy;
    else if(scrolly >= 0)
    {
        int h = 0;
        for(int i = cy; i >= scrolly; i--)
        {
            h += lineheight(i);
            if(h > pixelheight)
            {
                scrolly = i + 1;
                break;
            }
        }
    }
    int first = clampvalue(scrolly, 0, lines.length);

    // The shown lines: from the first while they fit, with their tops.
    int shown = first, total = 0;
    growarray<int> tops;
    for(; shown < lines.length; shown++)
    {
        int h = lineheight(shown);
        if(total + h > pixelheight) break;
        tops.add(total);
        total += h;
    }
    int lastfit = shown - 1;

    if(selection && ey >= first && sy <= lastfit)
    {
        // Defaults for a selection that reaches beyond the shown lines: from the top left corner
        // to the right end of the bottom row.
        float psx = 0, psy = 0, pex = float(pixelwidth), pey = float(pixelheight - fonth);
        if(sy >= first)
        {
            textcursorpos(lines[sy].text, sx, psx, psy, wrap);
            psy += tops[sy - first];
        }
        if(ey <= lastfit)
        {
            textcursorpos(lines[ey].text, ex, pex, pey, wrap);
            pey += tops[ey - first];
        }
        bindshader(hudnotextureshader);
        glVertexAttrib4f(attribcolor, 160 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1);
        if(psy == pey) fillrect(x + psx, y + psy, x + pex, y + psy + fonth);
        else
        {
            // Over several rows: the first to the right edge, a full-width block for the rows
            // between, if any, and the last up to the selection's end.
            fillrect(x + psx, y + psy, x + pixelwidth, y + psy + fonth);
            if(pey - psy > fonth) fillrect(x, y + psy + fonth, x + pixelwidth, y + pey);
            fillrect(x, y + pey, x + pex, y + pey + fonth);
        }
        // The text below is drawn with this shader, over the selection.
        bindshader(hudshader);
    }

    int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    for(int i = first; i < shown; i++)
    {
        int top = y + tops[i - first], h = lineheight(i);
        drawtext(lines[i].text, float(x), float(top), r, g, b, 255, hit && i == cy ? cx : -1, wrap);
        if(h > fonth)
        {
            // A bar beside a wrapped line marks its continuation rows.
            bindshader(hudnotextureshader);
            glVertexAttrib4f(attribcolor, 128 / 255.0f, 160 / 255.0f, 128 / 255.0f, 1);
            // The bar is a quarter of a row wide, left of the text, and starts one row down.
            fillrect(x - fonth / 4.0f, float(top + fonth), float(x), float(top + h));
            bindshader(hudshader);
        }
    }
}
