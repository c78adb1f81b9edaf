// Text drawn with the default font: glyph coverage of the character set, OCR
// of drawn text, colour codes against the palette, the blinking cursor.
#include "hudcanvas.h"

#include "shared/charset.h"
#include "shell/clock.h"
#include "ui/console.h"
#include "ui/consoleviews.h"
#include "render/geometry.h"

using namespace hudcanvas;

TEST(defaultfont, everyprintablecodehasaglyph)
{
    REQUIRE_CANVAS();
    bitmapfont *f = findfont("default");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(currentfont, f);
    EXPECT_EQ(f->lineheight, 64);
    ASSERT_EQ(f->textures.length, 1);
    gltexture *t = f->textures[0];
    ASSERT_NE(t, notexture);
    EXPECT_NE(t->id, 0u);
    EXPECT_LT(t->imagew, 1024);
    EXPECT_LT(t->imageh, 1024);
    for(int c = 1; c < 256; c++)
    {
        if(!ischarprint(uchar(c))) continue;
        const fontglyph *g = f->glyph(c);
        ASSERT_NE(g, nullptr) << "code " << c;
        EXPECT_GT(g->advance, 0) << "code " << c;
        EXPECT_LE(g->x + g->w, t->imagew) << "code " << c;
        EXPECT_LE(g->y + g->h, t->imageh) << "code " << c;
    }
    // The blank and the control codes have none: the layout handles them.
    for(int c : {9, 10, 11, 12, 13, 32}) EXPECT_EQ(f->glyph(c), nullptr) << "code " << c;
}

TEST(drawtext, echoedtextreadsbackthroughocr)
{
    REQUIRE_CANVAS();
    ASSERT_TRUE(hastesseract()) << "tesseract-ocr is needed (scripts/setup.sh installs it)";
    clearconsole();
    conscroll = 0;
    fullconsole = 0;
    runscript("echo \"hello world 0123\"");
    ASSERT_EQ(conlines.count, 1);
    // The console in the HUD's text space at the usual text scale.
    const float scale = 0.33f;
    begin(scale);
    int cw = int(width / scale), ch = int(height / scale);
    drawconsole(cw, ch, ch - FONTH);
    std::string text = ocr("echo");
    EXPECT_NE(text.find("hello world 0123"), std::string::npos) << "tesseract read: " << text;
}

TEST(drawtext, colourcodespickthepalette)
{
    REQUIRE_CANVAS();
    begin();
    // "s" saves red, "1" and "2" change the saved copy, "r" brings red back.
    const char *text = "\f3red \fs\f1blue \f2gold\fr red";
    drawtext(text, 0, 0, 255, 255, 255);
    std::vector<unsigned char> p = pixels();
    float x1, x2, x3, y;
    textcursorpos(text, 6, x1, y);    // start of "blue"
    textcursorpos(text, 15, x2, y);   // start of "gold"
    textcursorpos(text, 23, x3, y);   // the second "red"
    int fh = FONTH;
    const int red[3] = {255, 64, 64}, blue[3] = {96, 160, 255}, gold[3] = {255, 192, 64};
    struct { int from, to; const int *want, *other; } words[] = {
        {0, int(x1), red, blue}, {int(x1), int(x2), blue, red}, {int(x2), int(x3), gold, blue}, {int(x3), width, red, gold},
    };
    for(const auto &w : words)
    {
        EXPECT_GT(countcolour(p, w.from, 0, w.to, fh, w.want[0], w.want[1], w.want[2]), 40) << "word at " << w.from;
        EXPECT_EQ(countcolour(p, w.from, 0, w.to, fh, w.other[0], w.other[1], w.other[2], 6), 0) << "word at " << w.from;
    }
    // Nothing of the codes themselves is drawn: "3", "1", "s" or "r" would
    // add white glyph cores.
    EXPECT_EQ(countcolour(p, 0, 0, width, fh, 255, 255, 255, 6), 0);

    // Negative alpha: the caller's colour throughout, codes still hidden.
    begin();
    drawtext(text, 0, 0, 0, 255, 0, -255);
    p = pixels();
    EXPECT_GT(countcolour(p, 0, 0, width, fh, 0, 255, 0), 200);
    EXPECT_EQ(countcolour(p, 0, 0, width, fh, 255, 64, 64, 6), 0);
    EXPECT_EQ(countcolour(p, 0, 0, width, fh, 96, 160, 255, 6), 0);
    float w1, h1, w2, h2;
    textbounds(text, w1, h1);
    textbounds("red blue gold red", w2, h2);
    EXPECT_FLOAT_EQ(w1, w2);
}

TEST(drawtext, cursorblinksattheindex)
{
    REQUIRE_CANVAS();
    int saved = totalmillis;
    float endx, y;
    textcursorpos("ab", 2, endx, y);
    // Past the end the cursor sits at the end; it shows while
    // totalmillis / 250 is odd.
    struct { int millis; bool shown; } cases[] = {{250, true}, {499, true}, {500, false}, {750, true}, {1000, false}};
    for(const auto &c : cases)
    {
        totalmillis = c.millis;
        begin();
        drawtext("ab", 0, 0, 255, 255, 255, 255, 99);
        std::vector<unsigned char> p = pixels();
        EXPECT_EQ(countlit(p, int(endx) + 2, 0, int(endx) + 60, 2 * FONTH) > 0, c.shown) << c.millis;
        EXPECT_GT(countlit(p, 0, 0, int(endx), FONTH), 0);
    }
    // Wrapped text puts a cursor at the line's end onto the next line.
    totalmillis = 250;
    begin();
    float aw, ah;
    textbounds("aaaa", aw, ah);
    drawtext("aaaa", 0, 0, 255, 255, 255, 255, 4, int(aw));
    std::vector<unsigned char> p = pixels();
    EXPECT_EQ(countlit(p, int(aw) + 2, 0, width, 2 * FONTH), 0);
    EXPECT_GT(countlit(p, 0, FONTH, int(aw), 2 * FONTH), 0);
    totalmillis = saved;
}

TEST(drawtext, glyphtexturesaredrawninonebatchpercolour)
{
    REQUIRE_CANVAS();
    begin();
    int before = othertris;
    drawtext("one batch of plain text", 0, 0, 255, 255, 255);
    int plain = othertris - before;
    EXPECT_EQ(plain, 4 * 19);   // quads of the 19 glyphs, blanks have none
    before = othertris;
    drawtextf("%d %s", 0, FONTH, 42, "x");
    EXPECT_EQ(othertris - before, 4 * 3);
}

TEST(drawtext, fonttexturescomebackafteragldrop)
{
    REQUIRE_CANVAS();
    gltexture *t = currentfont->textures[0];
    cleanuptexture(t);
    EXPECT_EQ(t->id, 0u);
    ASSERT_TRUE(reloadfonts());
    EXPECT_NE(t->id, 0u);
    EXPECT_EQ(t->imagew, 512);
    begin();
    drawtext("back", 0, 0, 255, 255, 255);
    EXPECT_GT(countlit(pixels(), 0, 0, 200, FONTH), 100);
}

TEST(drawtext, texttransformplacesglyphsin3d)
{
    REQUIRE_CANVAS();
    // Glyph corners (x, y) go to a*x + b*y + d: here half size, moved right
    // and down by 400 and 300 units.
    const mat3x4f m(vec3f(0.5f, 0, 0), vec3f(0, 0.5f, 0), vec3f(0, 0, 1), vec3f(400, 300, 0));
    begin();
    texttransform = &m;
    drawtext("moved", 0, 0, 255, 255, 255);
    texttransform = nullptr;
    std::vector<unsigned char> p = pixels();
    float w, h;
    textbounds("moved", w, h);
    int lit = countlit(p);
    EXPECT_GT(lit, 50);
    EXPECT_EQ(countlit(p, 390, 290, 400 + int(w / 2) + 10, 300 + int(h / 2) + 10), lit);
}
