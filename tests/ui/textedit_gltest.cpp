// A text editor drawn into its area: scrolling to the cursor, the selection
// highlight and the bar beside wrapped lines, read back as pixels.
#include "hudcanvas.h"

#include "ui/textedit.h"

using namespace hudcanvas;

namespace
{
    texteditor &editorwith(std::initializer_list<const char *> lines, int width, int rows)
    {
        freeeditors();
        texteditor &e = *useeditor("drawn", editorforever, true);
        e.clear(nullptr);
        for(const char *l : lines) e.lines.add().set(l);
        e.pixelwidth = width;
        e.pixelheight = rows * FONTH;
        return e;
    }
}

TEST(texteditordraw, scrollsandhighlights)
{
    REQUIRE_CANVAS();
    const int x = 100, y = 100, w = 640;
    const int fh = FONTH;

    // The cursor on the last of four lines in a two-row area: the view scrolls
    // so that it is the bottom row, and nothing is drawn below the area.
    texteditor &e = editorwith({ "one", "two", "three", "four" }, w, 2);
    e.cy = 3;
    begin();
    e.draw(x, y, 0xFFFFFF, true);
    EXPECT_EQ(e.scrolly, 2);
    std::vector<unsigned char> p = pixels();
    EXPECT_GT(countlit(p, x, y, x + w, y + fh), 0);
    EXPECT_GT(countlit(p, x, y + fh, x + w, y + 2 * fh), 0);
    EXPECT_EQ(countlit(p, 0, y + 2 * fh, width, height), 0);
    // Moving up past the first shown line scrolls back to it.
    e.cy = 0;
    begin();
    e.draw(x, y, 0xFFFFFF, false);
    EXPECT_EQ(e.scrolly, 0);

    // A selection over two lines: from its start to the right edge on the
    // first row, from the left edge to its end on the second.
    texteditor &s = editorwith({ "abcdef", "ghijkl", "mno" }, w, 3);
    s.cx = 2;
    s.cy = 0;
    s.mx = 3;
    s.my = 1;
    float sx, sy, ex, ey;
    textcursorpos("abcdef", 2, sx, sy);
    textcursorpos("ghijkl", 3, ex, ey);
    float linew, lineh;
    textbounds("abcdef", linew, lineh);
    begin();
    s.draw(x, y, 0xFFFFFF, false);
    p = pixels();
    const int r = 160, g = 128, b = 128;
    // Past the end of the text on the first row the highlight is plain.
    int right = x + int(linew) + 8;
    EXPECT_EQ(countcolour(p, right, y + 4, x + w - 1, y + fh - 4, r, g, b), (x + w - 1 - right) * (fh - 8));
    EXPECT_EQ(countcolour(p, x + w + 1, y, width, y + fh, r, g, b), 0);
    EXPECT_EQ(countcolour(p, 0, y + 4, x + int(sx) - 1, y + fh - 4, r, g, b), 0);
    // The second row is lit up to the selection's end only; the third not.
    EXPECT_GT(countcolour(p, x, y + fh, x + int(ex), y + 2 * fh, r, g, b), 0);
    EXPECT_EQ(countcolour(p, x + int(ex) + 1, y + fh, width, y + 2 * fh, r, g, b), 0);
    EXPECT_EQ(countcolour(p, 0, y + 2 * fh, width, height, r, g, b), 0);

    // A line wrapped onto more rows gets a bar at the left from its second
    // row down.
    texteditor &wrapped = editorwith({ "a long line of words that cannot fit in one row", "b" }, 320, 6);
    wrapped.linewrap = true;
    float ww, wh;
    textbounds(wrapped.lines[0].text, ww, wh, 320);
    ASSERT_GT(wh, fh);
    begin();
    wrapped.draw(x, y, 0xFFFFFF, false);
    p = pixels();
    const int bar = countcolour(p, x - fh / 4, y, x, y + int(wh), 128, 160, 128);
    EXPECT_EQ(bar, (fh / 4) * (int(wh) - fh));
    EXPECT_EQ(countcolour(p, x - fh / 4, y + int(wh), x, height, 128, 160, 128), 0);
    freeeditors();
}
